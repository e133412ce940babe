#pragma once
// A small XLSX writer: a workbook with sheets, cell formats, and text, number and
// date cells, saved under a temporary name beside its target (an AtomicFile) and
// put in place only when the whole file has been written: by itself, or together
// with the other files of an export that comes in several.
//
// It writes the workbook's parts itself (xlsx/sheet.h): text cells as inline
// strings, cell XML put together without formatted printing, and the parts
// compressed at a fast level (xlsx/deflate.h), which the ZIP container
// (xlsx/zip_writer.h) stores as they are. A workbook of a million rows is
// written in about the time it takes to read the rows.
//
// Every failure (a file that cannot be made, a cell the format cannot hold, a save
// that does not complete) is thrown as xlsx::Error, so no caller can mistake a
// failed workbook for a written one.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/outcome.h"
#include "store/values/dates.h"

namespace tallymar::xlsx {

class Sheet;

// A failure of the output file: the workbook is not written.
class Error : public Failure {
 public:
  Error(const std::string& message, int code) : Failure(code, message, /*io=*/true) {}
  // errno for a file-system failure; 0 for what the file format cannot hold.
  int code() const { return number(); }
};

enum class Align { General, Left, Center, Right };

struct FormatSpec {
  Align align = Align::General;
  bool bold = false;
  // A built-in number format of Office Open XML (0 General, 3 "#,##0", 4 "#,##0.00", ...).
  int builtinNumberFormat = 0;
  // A custom number format such as "yyyy-mm-dd"; takes the place of the built-in one.
  std::string customNumberFormat;
};

// A cell format made by Workbook::addFormat; valid while its workbook lives.
class Format {
 public:
  Format() = default;

 private:
  friend class Workbook;
  friend class Worksheet;
  explicit Format(uint32_t xf) : xf_(xf) {}
  uint32_t xf_ = 0;  // the cell style; 0 is the default
};

// Rows and columns count from 0, as in the file format.
class Worksheet {
 public:
  Worksheet() = default;
  // Width of the columns first..last, in character units.
  void setColumnWidth(uint16_t first, uint16_t last, double width);
  // Screen gridlines on or off (on is the file format's default).
  void showGridlines(bool show);
  // An empty text gives a blank cell that carries the format. A text longer than
  // the 32,767 characters a cell holds (counted as spreadsheet programs count
  // them, a character beyond U+FFFF as two) is cut there, between two characters;
  // returns the characters left out, 0 when the text was written whole.
  size_t writeString(uint32_t row, uint16_t column, std::string_view text, Format format);
  void writeNumber(uint32_t row, uint16_t column, double value, Format format);
  // A date cell; the date must lie between 1900-01-01 and 9999-12-31.
  void writeDate(uint32_t row, uint16_t column, const CivilDate& date, Format format);

 private:
  friend class Workbook;
  explicit Worksheet(Sheet* sheet) : sheet_(sheet) {}
  Sheet* sheet_ = nullptr;
};

struct WorkbookOptions {
  // Rows are written to disk as soon as a later row is started, so memory does not
  // grow with the number of rows; each sheet must then be written row by row, in
  // increasing row order (a cell of an earlier row is refused).
  bool constantMemory = false;
};

class Workbook {
 public:
  // Prepares a workbook for `target`: reserves its temporary file in the target's
  // folder. Throws Error when that folder cannot take the file.
  explicit Workbook(std::filesystem::path target, WorkbookOptions options = {});
  // A workbook written into `file` (open, beside its target), which its owner puts
  // in place: save() only completes it. Throws Error when `file` is not open.
  Workbook(tallymar::platform::AtomicFile& file, WorkbookOptions options = {});
  // A workbook that was not saved leaves nothing behind.
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  Format addFormat(const FormatSpec& spec);
  // Sheets appear in the file in the order they are added.
  Worksheet addWorksheet(const std::string& name);
  // Writes the file and renames it over the target (for a workbook given its
  // file: closes that file, complete). Throws Error on any failure; the target is
  // then left as it was.
  void save();

  const std::filesystem::path& target() const { return target_; }

 private:
  void discard();
  std::string stylesXml() const;
  std::filesystem::path target_;
  std::optional<tallymar::platform::AtomicFile> own_;  // the file of a workbook that puts itself in place
  tallymar::platform::AtomicFile* file_;
  WorkbookOptions options_;
  std::vector<FormatSpec> formats_;  // the cell styles after the default one, in order
  std::vector<std::unique_ptr<Sheet>> sheets_;
};

// The name of part file `part` (from 1) of an export split over several files: in
// the target's folder, the target's name with its first ".XLSX" removed (letter case
// ignored), "_", the part number in at least three digits, and ".XLSX".
std::filesystem::path partFilePath(const std::filesystem::path& target, int64_t part);

// The place an export to `target` holds while its files take their places
// (platform::AtomicFile::commitTogether): named after what it replaces, its part
// files, as partFilePath names them without their number (o.xlsx, o.XLSX and o
// all give o_.XLSX in the target's folder). Exports whose part files share their
// names hold one place, so that a second waits for the first whole, whatever
// letter case or extension either gave the workbook.
std::filesystem::path partsPlace(const std::filesystem::path& target);

// The names of the sheets of the workbook `file`, in their order; nothing where it
// is no workbook (no ZIP package, or none with a workbook part that names its sheets).
std::optional<std::vector<std::string>> workbookSheets(const std::filesystem::path& file);

// The files under the names of part files of an export to `target`, from number
// `first` on up to the first number missing: those an export that writes fewer
// parts, or the target alone, replaces (`ours`: workbooks of just the export's
// `sheets`, in any order), and those it leaves where they are (`others`: anything
// else under such a name, a file of the user's or a workbook of other sheets).
struct PartFiles {
  std::vector<std::filesystem::path> ours, others;
};
PartFiles partFilesFrom(const std::filesystem::path& target, int64_t first, std::vector<std::string> sheets);

}  // namespace tallymar::xlsx
