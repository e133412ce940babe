// The content document of an ODS package: the dataset as sheets of typed cells,
// one XML construct per line with CR LF line ends. The same line grammar serves the
// in-memory document and the content file, so both give the same bytes for a
// dataset that fits one sheet.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/number_locale.h"
#include "platform/number_text.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "store/values/dates.h"
#include "store/values/xml_text.h"
#include "writers/ods/ods_write.h"

namespace {

constexpr int64_t kSheetColumns = 16384;
constexpr int64_t kSheetRows = 1048576;

constexpr std::string_view kContentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<office:document-content"
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:msoxl=\"http://schemas.microsoft.com/office/excel/formula\">\r\n"
    "<office:font-face-decls>\r\n"
    "<style:font-face style:name=\"Calibri\" svg:font-family=\"Calibri\"/>\r\n"
    "</office:font-face-decls>\r\n"
    "<office:automatic-styles>\r\n"
    "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:parent-style-name=\"Default\""
    " style:data-style-name=\"N0\"/>\r\n"
    "<style:style style:name=\"ce2\" style:family=\"table-cell\" style:parent-style-name=\"Default\""
    " style:data-style-name=\"N0\">\r\n"
    "<style:text-properties fo:font-weight=\"bold\" style:font-weight-asian=\"bold\""
    " style:font-weight-complex=\"bold\"/>\r\n"
    "</style:style>\r\n"
    "<style:style style:name=\"ce3\" style:family=\"table-cell\" style:parent-style-name=\"Default\""
    " style:data-style-name=\"N0\">\r\n"
    "<style:text-properties fo:font-style=\"italic\" style:font-style-asian=\"italic\""
    " style:font-style-complex=\"italic\"/>\r\n"
    "</style:style>\r\n"
    "<style:style style:name=\"co1\" style:family=\"table-column\">\r\n"
    "<style:table-column-properties fo:break-before=\"auto\" style:column-width=\"1.69333333333333cm\"/>\r\n"
    "</style:style>\r\n"
    "<style:style style:name=\"ro1\" style:family=\"table-row\">\r\n"
    "<style:table-row-properties style:row-height=\"15pt\" style:use-optimal-row-height=\"true\""
    " fo:break-before=\"auto\"/>\r\n"
    "</style:style>\r\n"
    "<style:style style:name=\"ta1\" style:family=\"table\" style:master-page-name=\"mp1\">\r\n"
    "<style:table-properties table:display=\"true\" style:writing-mode=\"lr-tb\"/>\r\n"
    "</style:style>\r\n"
    "</office:automatic-styles>\r\n"
    "<office:body>\r\n"
    "<office:spreadsheet>\r\n"
    "<table:calculation-settings table:case-sensitive=\"false\""
    " table:search-criteria-must-apply-to-whole-cell=\"false\"/>\r\n";

constexpr std::string_view kContentTail =
    "</office:spreadsheet>\r\n"
    "</office:body>\r\n"
    "</office:document-content>\r\n";

constexpr std::string_view kRowStart = "<table:table-row table:style-name=\"ro1\">\r\n";
constexpr std::string_view kRowEnd = "</table:table-row>\r\n";
constexpr std::string_view kEmptyCell = "<table:table-cell/>\r\n";

// Appends to an in-memory document.
struct StringSink {
  std::string& text;
  void append(std::string_view s) { text.append(s); }
  void check() {}
};

// Appends to the content file; a failed write ends the document.
struct FileSink {
  tallymar::platform::BufferedWriter& writer;
  tallymar::platform::AtomicFile& file;
  void append(std::string_view s) { writer.append(s); }
  void check() {
    if (writer.failed()) throw tallymar::Failure("cannot write the content file: " + file.error());
  }
};

void appendNumber(std::string& out, int64_t n) { out += std::to_string(n); }

// "<table:table-cell table:number-columns-repeated="N"/>": the empty cell that
// stretches a row to the sheet's width. Omitted when the columns already fill it.
template <class Sink>
void rowFiller(Sink& out, int64_t colcount, std::string& scratch) {
  int64_t repeat = kSheetColumns - 1 - colcount;
  if (repeat <= 0) return;
  scratch.assign("<table:table-cell table:number-columns-repeated=\"");
  appendNumber(scratch, repeat);
  scratch += "\"/>\r\n";
  out.append(scratch);
}

// Text of a string cell: escaped, valid UTF-8, and without characters XML forbids.
std::string cellText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  tallymar::appendXmlEscaped(out, raw);
  return out;
}

void typedCell(std::string& line, std::string_view valueType, std::string_view valueAttribute,
               std::string_view value, std::string_view style, std::string_view display) {
  line.assign("<table:table-cell office:value-type=\"");
  line += valueType;
  line += '"';
  if (!valueAttribute.empty()) {
    line += ' ';
    line += valueAttribute;
    line += "=\"";
    line += value;
    line += '"';
  }
  line += " table:style-name=\"";
  line += style;
  line += "\"><text:p>";
  line += display;
  line += "</text:p></table:table-cell>\r\n";
}

// One data cell by its column type; an empty text, an unknown type and an
// unreadable date give the empty cell. An amount's display text carries the
// user's decimal separator; its value always the point.
void dataCell(std::string& line, std::string_view text, int64_t type, std::string_view decimalPoint) {
  if (text.empty()) {
    line.assign(kEmptyCell);
    return;
  }
  switch (type) {
    case kText:
    case kCode:
      typedCell(line, "string", {}, {}, "ce1", cellText(text));
      return;
    case kAmount: {
      std::string number = tallymar::formatFixed(tallymar::leadingDouble(text), 2);
      std::string display = number;
      if (size_t point = display.find('.'); point != std::string::npos) display.replace(point, 1, decimalPoint);
      typedCell(line, "float", "office:value", number, "ce1", display);
      return;
    }
    case kWholeNumber: {
      std::string number = tallymar::formatFixed(tallymar::leadingDouble(text), 0);
      typedCell(line, "float", "office:value", number, "ce1", number);
      return;
    }
    case kDate: {
      auto date = tallymar::parseIsoDate(text);
      if (!date) {
        line.assign(kEmptyCell);
        return;
      }
      std::string year = tallymar::zeroPad(date->year, 4);
      std::string month = tallymar::zeroPad(date->month, 2);
      std::string day = tallymar::zeroPad(date->day, 2);
      typedCell(line, "date", "office:date-value", year + "-" + month + "-" + day, "ce1",
                day + "-" + month + "-" + year);
      return;
    }
    default:
      line.assign(kEmptyCell);
  }
}

}  // namespace

std::string ODSwrite::escapeXMLdata(std::string_view text) { return tallymar::escapeXMLdata(text); }

std::string ODSwrite::MakeValidUTF8(std::string_view text, bool zeroTranslate) const {
  return tallymar::MakeValidUTF8(text, zeroTranslate);
}

// The document of one dataset. The memory route always writes one sheet; the file
// route starts a new sheet after every iMaxRowsPerSheet data rows and writes no
// sheet at all for a dataset without cells.
template <class Sink>
void ODSwrite::writeContent(Sink& out, bool viaFile) {
  const std::string decimalPoint = tallymar::platform::userNumberLocale().decimalPoint;
  iRowCount = 0;
  if (!datasetIN) throw tallymar::Failure("no dataset to export");
  const Dataset& ds = *datasetIN;
  const int64_t colcount = ds.colcount;
  const auto cellCount = static_cast<int64_t>(ds.sData.size());
  if (colcount <= 0 && cellCount > 0) throw tallymar::Failure("the dataset has cells but no columns");
  const int64_t rowsPerSheet = iMaxRowsPerSheet > 0 ? iMaxRowsPerSheet : kMaxRowsPerSheet;

  std::vector<int64_t> types;
  std::string heading;
  std::string line;
  std::string scratch;
  types.reserve(static_cast<size_t>(std::max<int64_t>(colcount, 0)));
  for (int64_t c = 1; c <= colcount; ++c) {
    types.push_back(ds.GetType(c));
    typedCell(scratch, "string", {}, {}, "ce2", cellText(ds.GetHead(c)));
    heading += scratch;
  }

  out.append(kContentHead);
  if (!(viaFile && cellCount == 0)) {
    int64_t sheetCount = 1;
    int64_t index = 0;
    for (int64_t sheet = 1; sheet <= sheetCount; ++sheet) {
      int64_t rowsThisSheet = 0;
      bool sheetFull = false;
      scratch.assign("<table:table table:name=\"Blad");
      appendNumber(scratch, sheet);
      scratch +=
          "\" table:style-name=\"ta1\">\r\n"
          "<table:table-column table:style-name=\"co1\" table:number-columns-repeated=\"16384\""
          " table:default-cell-style-name=\"ce1\"/>\r\n";
      out.append(scratch);
      out.append(kRowStart);
      out.append(heading);
      rowFiller(out, colcount, scratch);
      out.append(kRowEnd);

      while (index < cellCount) {
        const int64_t column = index % colcount;
        if (column == 0) {
          if (bCancel) throw tallymar::Failure("export cancelled");
          out.check();
          ++iRowCount;
          ++rowsThisSheet;
          if (viaFile && rowsThisSheet == rowsPerSheet) {
            sheetFull = true;
            ++sheetCount;
          }
          out.append(kRowStart);
        }
        dataCell(line, ds.sData[static_cast<size_t>(index)], types[static_cast<size_t>(column)],
                 decimalPoint);
        out.append(line);
        ++index;
        if (column == colcount - 1) {
          rowFiller(out, colcount, scratch);
          out.append(kRowEnd);
          if (sheetFull) break;
        } else if (index == cellCount) {
          // A last row that stops short of the row's end: its missing cells are empty.
          for (int64_t c = column + 1; c < colcount; ++c) out.append(kEmptyCell);
          rowFiller(out, colcount, scratch);
          out.append(kRowEnd);
        }
      }

      // The rows below the data, declared as one repeated row up to the sheet's limit.
      if (const int64_t repeat = kSheetRows - 2 - rowsThisSheet; repeat > 0) {
        scratch.assign("<table:table-row table:number-rows-repeated=\"");
        appendNumber(scratch, repeat);
        scratch +=
            "\" table:style-name=\"ro1\">\r\n"
            "<table:table-cell table:number-columns-repeated=\"16384\"/>\r\n"
            "</table:table-row>\r\n";
        out.append(scratch);
      }
      out.append("</table:table>\r\n");
    }
  }
  out.append(kContentTail);
  out.check();
}

std::string ODSwrite::ODSmaakContent() {
  std::string text;
  if (datasetIN) {
    // About 60 bytes of markup per cell besides its text; one allocation in most cases.
    size_t estimate = 4096 + datasetIN->sData.size() * 64;
    for (size_t i = 0; i < datasetIN->sData.size() && i < 4096; ++i) estimate += datasetIN->sData[i].size();
    text.reserve(estimate);
  }
  StringSink sink{text};
  writeContent(sink, false);
  return text;
}

void ODSwrite::ODSmaakContentfile() {
  if (!datasetIN) throw tallymar::Failure("no dataset to export");
  if (fContentFile.empty()) throw tallymar::Failure("no content file named");
  tallymar::platform::AtomicFile file(fContentFile);
  if (!file.open()) throw tallymar::Failure("cannot create the content file: " + file.error());
  {
    tallymar::platform::BufferedWriter writer(file, 1 << 20);
    FileSink sink{writer, file};
    writeContent(sink, true);
    if (!writer.flush()) throw tallymar::Failure("cannot write the content file: " + file.error());
  }
  if (!file.commit()) throw tallymar::Failure("cannot write the content file: " + file.error());
}
