#pragma once
// The one table of the formats the program reads and writes. Each format is one
// entry: its code, how its first bytes are recognised, what the data-set summary
// and the job window call it, how the save dialog and the export choice offer it,
// and the functions that read and write it. The job runner, the command line, the
// job window's progress, the window's export commands and the shell all look a
// format up here; tests build a registry of their own with fake readers and writers.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome.h"
#include "store/job_context.h"

namespace tallymar::jobs {

// The code of "not a statement file": the job state shows it while a file that
// was not recognised is passed over.
inline constexpr std::string_view kNotAFormat = "00";

// How much of a file detection looks at.
inline constexpr size_t kDetectionBytes = 5000;

// Reads `file` (the job's input) into the job's data set and says how that ended.
using ReadFunction = std::function<tallymar::Outcome(const std::filesystem::path& file, tallymar::Job& job)>;
// Writes the job's data set to `target` (the job's output) and says how that ended.
using WriteFunction = std::function<tallymar::Outcome(const std::filesystem::path& target, tallymar::Job& job)>;

// How the job window counts a format's rows while it is read.
enum class Reading { None, Xml, Lines };

struct Format {
  std::string code{};         // the job's format code (CAMTMT940::sBANKtype)
  std::string fileKind{};     // per-file record in the data-set summary ("" when not read)
  std::string summaryKind{};  // the data set's FileType after a run of this format
  bool accountless = false;   // its rows belong to no statement account: the summary names the format
  Reading reading = Reading::None;
  // Whether the first bytes of a file are this format; empty for a format that is only written.
  std::function<bool(std::string_view head)> detect{};
  ReadFunction read{};            // empty when the format is not read
  WriteFunction write{};          // empty when the format is not written
  bool commandLineInput = false;  // the command line converts files of this format
  std::string outputType{};       // the command line's word for it as output ("" none)
  // The export choice: the shell's radio button, the save dialog's file type and
  // the proposed name's ending ("output.XLSX"); empty for a format not exported.
  std::string exportRadio{};
  std::string dialogLabel{};    // "XLSX/Excel"
  std::string nameEnding{};     // "XLSX"
  std::string extension{};      // "xlsx"
  int dialogOrder = 0;          // the order in which the window reads the export choices
  bool showAfterWrite = false;  // the desktop opens the written file (a page)
  // The export writes its descriptions structured or unstructured as the user
  // chooses, for the bank variants that have both (MT940).
  bool descriptionForms = false;
};

class FormatRegistry {
 public:
  // Adds `format`, replacing an entry of the same code. Detection tries the
  // entries in the order they were added.
  Format& add(Format format);
  // The entry of `code`; nullptr for "00" and any code the registry does not have.
  const Format* find(std::string_view code) const;
  Format* find(std::string_view code);
  // The entry whose command-line output word is `type` (upper case); nullptr when none.
  const Format* findOutputType(std::string_view type) const;
  // The entry whose export radio button is `radio`; nullptr when none.
  const Format* findExportRadio(std::string_view radio) const;
  // The first entry whose detection holds for the first bytes of a file; nullptr when none.
  const Format* detect(std::string_view head) const;
  // The exported formats in the window's order.
  std::vector<const Format*> exports() const;
  const std::vector<Format>& formats() const { return formats_; }
  // A copy that recognises the same formats but reads and writes none: the start
  // of a registry of fakes.
  FormatRegistry withoutHandlers() const;

 private:
  std::vector<Format> formats_;
};

// The program's formats.
const FormatRegistry& StandardFormats();

// The code of a format entry, or "00" for none.
std::string CodeOf(const Format* format);

}  // namespace tallymar::jobs
