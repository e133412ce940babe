/*
 * Builds a workbook as a zip package of XML parts, written through an AtomicFile, and finds and
 * reads back the numbered files of an export in parts. Cells go straight from a Worksheet to its
 * Sheet, which turns them into XML; formats gather in the workbook, and a cell carries only an
 * index into the style table. Saving writes the small parts, then the sheets, and only then
 * commits or closes the file. A save or discard destroys the sheets, so cells must be written
 * before it and Worksheet handles not used after. The last functions name the part files and sort
 * those on disk by whether their sheet names match.
 */
#include "xlsx/workbook.h"

#include <fcntl.h>
#include <zip.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <new>
#include <system_error>

#include "platform/files.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "xlsx/deflate.h"
#include "xlsx/sheet.h"
#include "xlsx/zip_writer.h"

namespace fs = std::filesystem;

namespace tallymar::xlsx {

namespace {

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace of the r: prefix, and as the beginning of each relationship type
// in save().
constexpr const char* kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Text for an XML attribute value.
std::string attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Values stand between double quotes, so a quote in one would end it early: the number
      // format 0"kg" is written as 0&quot;kg&quot;.
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// A small part of the package, compressed whole.
void addPart(ZipWriter& zip, const std::string& name, const std::string& xml) {
  std::vector<Piece> packed(1);
  Deflater deflater;
  // Closing the stream in one piece means the CRC of the whole text can be used as it is, with no
  // joining as for a sheet's head and rows.
  deflater.compress(xml, packed[0].bytes, true);
  zip.addDeflated(name, crc32Of(0, xml), xml.size(), std::move(packed));
}

// Decides whether two specs share one entry of the style table; a field left out here would give
// cells the look of an earlier format.
bool sameFormat(const FormatSpec& a, const FormatSpec& b) {
  return a.align == b.align && a.bold == b.bold && a.builtinNumberFormat == b.builtinNumberFormat &&
         a.customNumberFormat == b.customNumberFormat;
}

// The days since 1899-12-31 that a spreadsheet counts for a date, with the 29
// February 1900 it counts as a day (so every date from March 1900 on is one more).
int64_t serialOf(const CivilDate& d) {
  // Days from 1970-01-01 of a proleptic Gregorian date.
  const auto days = [](int64_t y, int64_t m, int64_t day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end, where it shifts no later month.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The day of that March-based year, from 0: 1 March gives 0, 1 January gives (153 * 10 + 2) /
    // 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, 146097 days, and 719468 brings 1970-01-01 to 0: era 4 and year 369 of
    // it give 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
  };
  // Counting from 30 December makes dates from March 1900 right as they are: 1900-03-01 is 61.
  // Earlier ones come out one too high, so 1900-01-01 goes from 2 to 1 and 1900-02-28 from 60 to
  // 59. No real date gets 60, the counted 29 February.
  const int64_t serial = days(d.year, d.month, d.day) - days(1899, 12, 30);
  return serial < 61 ? serial - 1 : serial;
}

}  // namespace

void Worksheet::setColumnWidth(uint16_t first, uint16_t last, double width) { sheet_->setColumnWidth(first, last, width); }

void Worksheet::showGridlines(bool show) { sheet_->showGridlines(show); }

// Returns how many characters were cut from a text too long for a cell, 0 when it was written
// whole.
size_t Worksheet::writeString(uint32_t row, uint16_t column, std::string_view text, Format format) {
  return sheet_->text(row, column, text, format.xf_);
}

void Worksheet::writeNumber(uint32_t row, uint16_t column, double value, Format format) {
  sheet_->number(row, column, value, format.xf_);
}

void Worksheet::writeDate(uint32_t row, uint16_t column, const CivilDate& date, Format format) {
  // From 1900 on the serial of a date is 1 or more, which Sheet::serial relies on: it writes the
  // value as an unsigned number.
  if (date.year < 1900 || date.year > 9999) throw Error("date cell: year outside 1900-9999", 0);
  sheet_->serial(row, column, serialOf(date), format.xf_);
}

namespace {

// An open AtomicFile at `target`; Error where its folder takes no file.
tallymar::platform::AtomicFile& opened(tallymar::platform::AtomicFile& file) {
  if (!file.open()) throw Error(file.error(), file.errorNumber());
  // Handing the file back lets the constructor open it inside its initializer list, so a failure
  // throws before there is a Workbook.
  return file;
}

}  // namespace

// The members are initialized in the order of their declaration, not of this list: target_ must be
// ready before own_, and own_ before file_ takes its address.
Workbook::Workbook(fs::path target, WorkbookOptions options)
    : target_(std::move(target)), own_(std::in_place, target_), file_(&opened(*own_)), options_(options) {}

// The file stays the caller's: own_ is empty, so discard() leaves the file alone and save() closes
// it without a commit.
Workbook::Workbook(tallymar::platform::AtomicFile& file, WorkbookOptions options)
    : target_(file.target()), file_(&file), options_(options) {
  if (file.descriptor() < 0) throw Error("the output file is not open: " + target_.string(), EBADF);
}

Workbook::~Workbook() { discard(); }

void Workbook::discard() {
  // Destroying a sheet also closes its temporary file, so rows that waited there are gone.
  sheets_.clear();
  if (own_) own_->discard();
}

Format Workbook::addFormat(const FormatSpec& spec) {
  // Equal specs get the same number. Numbers begin at 1 because entry 0 of the style table is the
  // default style, for which a cell names no style.
  for (size_t i = 0; i < formats_.size(); ++i)
    if (sameFormat(formats_[i], spec)) return Format(static_cast<uint32_t>(i + 1));
  formats_.push_back(spec);
  return Format(static_cast<uint32_t>(formats_.size()));
}

Worksheet Workbook::addWorksheet(const std::string& name) {
  size_t characters = 0;
  // Counts characters rather than bytes by passing over UTF-8 continuation bytes, so an accented
  // letter of two bytes counts once.
  for (char c : name) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (name.empty() || characters > 31) throw Error("sheet name: empty or longer than 31 characters: " + name, 0);
  if (name.find_first_of("[]:*?/\\") != std::string::npos)
    throw Error("sheet name: holds a character a sheet name cannot: " + name, 0);
  if (name.front() == '\'' || name.back() == '\'')
    throw Error("sheet name: begins or ends with an apostrophe: " + name, 0);
  for (const auto& sheet : sheets_)
    if (textEqualsIgnoreCase(sheet->name(), name)) throw Error("sheet name: already used: " + name, 0);
  fs::path dir = tallymar::platform::followLinks(target_).parent_path();
  // A target given as a bare file name has an empty parent path, which means the current folder.
  if (dir.empty()) dir = ".";
  // Rows wait in temporary files in the target's own folder rather than in a /tmp
  // that may live in memory, or be small.
  sheets_.push_back(std::make_unique<Sheet>(name, options_.constantMemory, dir, target_.string()));
  return Worksheet(sheets_.back().get());
}

std::string Workbook::stylesXml() const {
  std::string numFmts, xfs;
  std::vector<std::string> codes;
  for (const FormatSpec& f : formats_) {
    // A custom code, when there is one, wins over the built-in number.
    int id = f.builtinNumberFormat;
    if (!f.customNumberFormat.empty()) {
      size_t i = 0;
      while (i < codes.size() && codes[i] != f.customNumberFormat) ++i;
      // Custom codes are numbered from 164 in order of first use, and formats with the same code
      // share a number: codes A, B, A give 164, 165, 164.
      if (i == codes.size()) {
        codes.push_back(f.customNumberFormat);
        numFmts += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" +
                   attribute(f.customNumberFormat) + "\"/>";
      }
      id = static_cast<int>(164 + i);
    }
    // Font 0 is the plain and font 1 the bold one of the fixed list below; the two must keep that
    // order.
    xfs += "<xf numFmtId=\"" + std::to_string(id) + "\" fontId=\"" + (f.bold ? "1" : "0") +
           "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
    if (id != 0) xfs += " applyNumberFormat=\"1\"";
    if (f.bold) xfs += " applyFont=\"1\"";
    const char* align = f.align == Align::Left     ? "left"
                        : f.align == Align::Center ? "center"
                        : f.align == Align::Right  ? "right"
                                                   : nullptr;
    // Alignment is a child element, so only an entry that has one needs a closing tag. Any other
    // value of align writes none.
    if (align)
      xfs += std::string(" applyAlignment=\"1\"><alignment horizontal=\"") + align + "\"/></xf>";
    else
      xfs += "/>";
  }
  std::string xml = std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + kMain + "\">";
  if (!codes.empty()) xml += "<numFmts count=\"" + std::to_string(codes.size()) + "\">" + numFmts + "</numFmts>";
  // The count is one more than formats_, for the default entry put first. The entries after it
  // must keep the order of formats_, since addFormat has already given out their positions.
  xml +=
      "<fonts count=\"2\"><font><sz val=\"11\"/><color rgb=\"FF000000\"/><name val=\"Calibri\"/><family val=\"2\"/>"
      "</font><font><b/><sz val=\"11\"/><color rgb=\"FF000000\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
      "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
      "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
      "</border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
      "</cellStyleXfs><cellXfs count=\"" +
      std::to_string(formats_.size() + 1) + "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>" +
      xfs +
      "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
      "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
  return xml;
}

void Workbook::save() {
  // The path is relative to xl/, as the workbook's relationships need it; the content types and
  // the zip entries put xl/ before it.
  const auto sheetFile = [](size_t i) { return "worksheets/sheet" + std::to_string(i + 1) + ".xml"; };
  try {
    ZipWriter zip(*file_, target_.string());
    std::string types = std::string(kXmlDeclaration) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                        "<Override PartName=\"/xl/styles.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    std::string sheets, rels;
    for (size_t i = 0; i < sheets_.size(); ++i) {
      // One number ties a sheet's parts together: its file name, its sheetId and its relationship
      // rId. The styles take the next rId after the last sheet, so none is used twice.
      const std::string id = std::to_string(i + 1);
      types += "<Override PartName=\"/xl/" + sheetFile(i) +
               "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
      sheets += "<sheet name=\"" + attribute(sheets_[i]->name()) + "\" sheetId=\"" + id + "\" r:id=\"rId" + id + "\"/>";
      rels += "<Relationship Id=\"rId" + id + "\" Type=\"" + kRelationships + "/worksheet\" Target=\"" + sheetFile(i) +
              "\"/>";
    }
    types += "</Types>";
    rels += "<Relationship Id=\"rId" + std::to_string(sheets_.size() + 1) + "\" Type=\"" + kRelationships +
            "/styles\" Target=\"styles.xml\"/>";
    addPart(zip, "[Content_Types].xml", types);
    addPart(zip, "_rels/.rels",
            std::string(kXmlDeclaration) +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" +
                kRelationships + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    addPart(zip, "xl/workbook.xml",
            std::string(kXmlDeclaration) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelationships +
                "\"><workbookPr/><bookViews><workbookView/></bookViews><sheets>" + sheets +
                "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>");
    addPart(zip, "xl/_rels/workbook.xml.rels",
            std::string(kXmlDeclaration) +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
                "</Relationships>");
    addPart(zip, "xl/styles.xml", stylesXml());
    // The first sheet is the one shown as selected.
    for (size_t i = 0; i < sheets_.size(); ++i) sheets_[i]->save(zip, "xl/" + sheetFile(i), i == 0);
    zip.finish();
  } catch (const Error&) {
    discard();
    throw;
  } catch (const std::bad_alloc&) {
    // Discarding first frees the sheets' memory, which building the message may need.
    discard();
    throw Error(tallymar::platform::writeErrorText(ENOMEM) + ": " + target_.string(), ENOMEM);
  }
  // Only now may the sheets go: their spilled rows are read from their temporary files while the
  // archive is written.
  sheets_.clear();
  if (!(own_ ? own_->commit() : file_->close())) {
    // The error number is taken before the discard can change it; when it is 0, the file's own
    // text explains the failure.
    const int cause = file_->errorNumber();
    discard();
    throw Error("cannot save " + target_.string() + ": " +
                    (cause ? tallymar::platform::writeErrorText(cause) : file_->error()),
                cause);
  }
}


namespace {

// The name the part files of an export to `target` begin with: the target's name
// with its first ".XLSX" removed, letter case ignored.
std::string partsStem(const fs::path& target) {
  std::string name = target.filename().string();
  size_t at = findIgnoreCase(name, ".XLSX");
  // Only the first match goes, wherever it stands: Report.xlsx gives Report, and a.xlsx.bak gives
  // a.bak.
  if (at != std::string::npos) name.erase(at, 5);
  return name;
}

}  // namespace

// Part 7 of Report.xlsx is Report_007.XLSX in the same folder.
fs::path partFilePath(const fs::path& target, int64_t part) {
  return target.parent_path() / (partsStem(target) + "_" + zeroPad(part, 3) + ".XLSX");
}

// The same name without a number, Report_.XLSX for Report.xlsx, so it is the name of no single
// part.
fs::path partsPlace(const fs::path& target) { return target.parent_path() / (partsStem(target) + "_.XLSX"); }

// Gives the sheet names in the order of the workbook part, or nothing when the file cannot be
// opened or read as expected. An empty list is a result too: a workbook part whose list holds no
// sheet.
std::optional<std::vector<std::string>> workbookSheets(const fs::path& file) {
  // A workbook part far beyond what any sheet list needs is no workbook of ours.
  constexpr zip_uint64_t kLargestWorkbookPart = 1 << 20;
  int error = 0;
  // Opened only for reading, so the package is dropped with zip_discard, which writes nothing
  // back.
  std::unique_ptr<zip_t, void (*)(zip_t*)> package(zip_open(file.c_str(), ZIP_RDONLY, &error), zip_discard);
  if (!package) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size is checked before the buffer below is allocated from it.
  if (zip_stat(package.get(), "xl/workbook.xml", 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      stat.size > kLargestWorkbookPart)
    return std::nullopt;
  // Declared after package so that it is closed first, while its archive still exists.
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> part(zip_fopen_index(package.get(), stat.index, 0), zip_fclose);
  if (!part) return std::nullopt;
  std::string xml(static_cast<size_t>(stat.size), '\0');
  if (zip_fread(part.get(), xml.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) return std::nullopt;
  // Each sheet is an element <sheet name="..." .../> inside <sheets>.
  const size_t list = xml.find("<sheets>"), end = xml.find("</sheets>");
  if (list == std::string::npos || end == std::string::npos || end < list) return std::nullopt;
  std::vector<std::string> sheets;
  // The space in the search text keeps <sheets> itself from matching. When no further sheet is
  // found, npos is not below end and the loop stops.
  for (size_t at = xml.find("<sheet ", list); at < end; at = xml.find("<sheet ", at + 1)) {
    const size_t close = xml.find('>', at);
    const size_t name = xml.find(" name=\"", at);
    // A name found past the element's end belongs to a later sheet, so this one has none.
    if (close == std::string::npos || name == std::string::npos || name > close) return std::nullopt;
    // The 7 is the length of the search text, whose leading space passes over attributes that
    // merely end in "name".
    const size_t from = name + 7, to = xml.find('"', from);
    if (to == std::string::npos || to > close) return std::nullopt;
    std::string value = xml.substr(from, to - from);
    // The ampersand must come last: a sheet named "&lt;" is stored as "&amp;lt;", and undoing
    // &amp; first would turn it into "<".
    for (const auto& [entity, ch] : {std::pair<std::string_view, std::string_view>{"&lt;", "<"},
                                     {"&gt;", ">"},
                                     {"&quot;", "\""},
                                     {"&apos;", "'"},
                                     {"&amp;", "&"}})
      value = replaceAll(value, entity, ch);
    sheets.push_back(std::move(value));
  }
  return sheets;
}

PartFiles partFilesFrom(const fs::path& target, int64_t first, std::vector<std::string> sheets) {
  // Both lists are sorted, so the sheets' order does not matter in the comparison.
  std::sort(sheets.begin(), sheets.end());
  PartFiles parts;
  std::error_code ec;
  for (int64_t p = first;; ++p) {
    const fs::path file = partFilePath(target, p);
    // The search ends at the first number without a file: with 001, 002 and 004 on disk, 004 is
    // not looked at. Passing ec makes a path that cannot be examined end it too, instead of
    // throwing.
    if (!fs::is_regular_file(file, ec)) break;
    // A file whose sheets cannot be read counts among the others.
    std::optional<std::vector<std::string>> found = workbookSheets(file);
    if (found) std::sort(found->begin(), found->end());
    (found && *found == sheets ? parts.ours : parts.others).push_back(file);
  }
  return parts;
}

}  // namespace tallymar::xlsx
