#include "xlsx/sheet.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "platform/files.h"
#include "xlsx/workbook.h"
#include "xlsx/zip_writer.h"

namespace tallymar::xlsx {

namespace {

constexpr uint32_t kRows = 1048576;
constexpr uint32_t kColumns = 16384;
constexpr size_t kMaxTextCharacters = 32767;
// Rows gather to this much XML before they are compressed, and compressed data to
// a megabyte before it goes to the temporary file.
constexpr size_t kPiece = 1 << 18;
constexpr size_t kSpill = 1 << 20;

// Characters a cell's text cannot hold as they are: the markup's own, and the
// control characters XML 1.0 has no place for, written in the file format's
// _xHHHH_ form. Tab and line feed stay. An underscore that begins such a form in
// the text itself ("_x0041_") is written as the form of an underscore, "_x005F_",
// or a spreadsheet program would read the text as the character it names.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = c != '\t' && c != '\n';
  t['&'] = t['<'] = t['>'] = t['_'] = true;
  return t;
}();

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether `text` holds at `at` what a spreadsheet program reads as one character
// written _xHHHH_ (the x in either case).
bool escapeFormAt(std::string_view text, size_t at) {
  if (text.size() - at < 7 || text[at] != '_' || (text[at + 1] != 'x' && text[at + 1] != 'X') || text[at + 6] != '_')
    return false;
  return isHex(text[at + 2]) && isHex(text[at + 3]) && isHex(text[at + 4]) && isHex(text[at + 5]);
}

void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!kEscaped[c] || (c == '_' && !escapeFormAt(text, i))) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: {
        const char code[] = {'_', 'x', '0', '0', kHex[c >> 4], kHex[c & 15], '_'};
        out.append(code, sizeof code);
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
}

// The bytes of `text` a cell holds: the text itself when it fits, else its first
// kMaxTextCharacters characters as a spreadsheet counts them (in UTF-16 units, so
// a character beyond the Basic Multilingual Plane counts twice), never splitting
// one. `leftOut` gets the characters beyond, counted the same way.
size_t bytesACellHolds(std::string_view text, size_t& leftOut) {
  leftOut = 0;
  // No more characters than bytes, and no more units than bytes either.
  if (text.size() <= kMaxTextCharacters) return text.size();
  size_t units = 0, fits = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    const size_t width = c >= 0xF0 ? 2 : 1;
    if (fits == text.size() && units + width > kMaxTextCharacters) fits = i;
    if (fits != text.size()) leftOut += width;
    units += width;
  }
  return fits;
}

void appendNumber(std::string& out, uint64_t v) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
}

void appendColumn(std::string& out, uint16_t column) {
  char letters[3];
  int n = 0;
  for (unsigned c = column + 1u; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) out.push_back(letters[--n]);
}

void appendReference(std::string& out, uint32_t row, uint16_t column) {
  appendColumn(out, column);
  appendNumber(out, row + 1ull);
}

// The width a column gets in the file for `width` characters of the default font
// (Calibri 11: digits 7 pixels wide, 5 pixels of padding), as spreadsheet programs
// round it to whole pixels and 1/256 of a character.
double fileWidth(double width) {
  constexpr double kDigit = 7.0, kPadding = 5.0;
  if (width <= 0) return 0;
  const double pixels = width < 1 ? std::floor(width * (kDigit + kPadding) + 0.5)
                                   : std::floor(width * kDigit + 0.5) + kPadding;
  return std::floor(pixels / kDigit * 256.0) / 256.0;
}

void appendDouble(std::string& out, double v) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
}

}  // namespace

Sheet::Sheet(std::string name, bool constantMemory, std::filesystem::path folder, std::string shownAs)
    : name_(std::move(name)), constantMemory_(constantMemory), folder_(std::move(folder)), shownAs_(std::move(shownAs)) {}

Sheet::~Sheet() {
  if (spillFd_ >= 0) ::close(spillFd_);
}

void Sheet::setColumnWidth(uint16_t first, uint16_t last, double width) {
  if (first > last) std::swap(first, last);
  if (last >= kColumns) throw Error("column width: column beyond the last of a sheet", 0);
  // A width set again over part of an earlier range takes that part.
  std::vector<Width> kept;
  for (const Width& w : widths_) {
    if (w.last < first || w.first > last) {
      kept.push_back(w);
      continue;
    }
    if (w.first < first) kept.push_back({w.first, static_cast<uint16_t>(first - 1), w.width});
    if (w.last > last) kept.push_back({static_cast<uint16_t>(last + 1), w.last, w.width});
  }
  kept.push_back({first, last, width});
  widths_ = std::move(kept);
}

Sheet::Row& Sheet::rowFor(uint32_t row, uint16_t column) {
  if (row >= kRows) throw Error("cell: row beyond the last of a sheet", 0);
  if (column >= kColumns) throw Error("cell: column beyond the last of a sheet", 0);
  if (!any_) {
    any_ = true;
    rowMin_ = rowMax_ = row;
    colMin_ = colMax_ = column;
  } else {
    rowMin_ = std::min(rowMin_, row);
    rowMax_ = std::max(rowMax_, row);
    colMin_ = std::min(colMin_, column);
    colMax_ = std::max(colMax_, column);
  }
  if (!constantMemory_) return rows_[row];
  if (hasCurrent_ && row == currentNumber_) return current_;
  if (hasCurrent_ && row < currentNumber_) throw Error("cell: a row after a later one was written", 0);
  if (hasCurrent_) emit(currentNumber_, current_);
  hasCurrent_ = true;
  currentNumber_ = row;
  return current_;
}

void Sheet::open(Row& row, uint32_t number, uint16_t column, uint32_t xf) {
  std::string& x = row.xml;
  x += "<c r=\"";
  appendReference(x, number, column);
  if (xf != 0) {
    x += "\" s=\"";
    appendNumber(x, xf);
  }
  x += '"';
}

void Sheet::close(Row& row, uint16_t column, size_t start) {
  if (!row.spans.empty() && row.spans.back().column >= column) row.ordered = false;
  row.spans.push_back({column, static_cast<uint32_t>(start), static_cast<uint32_t>(row.xml.size() - start)});
}

size_t Sheet::text(uint32_t row, uint16_t column, std::string_view value, uint32_t xf) {
  if (value.empty()) {
    blank(row, column, xf);
    return 0;
  }
  size_t leftOut = 0;
  value = value.substr(0, bytesACellHolds(value, leftOut));
  Row& r = rowFor(row, column);
  const size_t start = r.xml.size();
  open(r, row, column, xf);
  // Spaces or line breaks at either end are kept only when the file says so.
  const auto edge = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  r.xml += edge(value.front()) || edge(value.back()) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                                     : " t=\"inlineStr\"><is><t>";
  appendEscaped(r.xml, value);
  r.xml += "</t></is></c>";
  close(r, column, start);
  return leftOut;
}

void Sheet::number(uint32_t row, uint16_t column, double value, uint32_t xf) {
  if (!std::isfinite(value)) throw Error("number cell: not a number a cell holds", 0);
  Row& r = rowFor(row, column);
  const size_t start = r.xml.size();
  open(r, row, column, xf);
  r.xml += "><v>";
  appendDouble(r.xml, value);
  r.xml += "</v></c>";
  close(r, column, start);
}

void Sheet::serial(uint32_t row, uint16_t column, int64_t value, uint32_t xf) {
  Row& r = rowFor(row, column);
  const size_t start = r.xml.size();
  open(r, row, column, xf);
  r.xml += "><v>";
  appendNumber(r.xml, static_cast<uint64_t>(value));
  r.xml += "</v></c>";
  close(r, column, start);
}

void Sheet::blank(uint32_t row, uint16_t column, uint32_t xf) {
  // A blank cell without a style is no cell at all.
  if (xf == 0) {
    if (row >= kRows || column >= kColumns) throw Error("cell: beyond the last row or column of a sheet", 0);
    return;
  }
  Row& r = rowFor(row, column);
  const size_t start = r.xml.size();
  open(r, row, column, xf);
  r.xml += "/>";
  close(r, column, start);
}

void Sheet::emit(uint32_t number, Row& row) {
  xml_ += "<row r=\"";
  appendNumber(xml_, number + 1ull);
  xml_ += "\">";
  if (row.ordered) {
    xml_ += row.xml;
  } else {
    // Cells in column order; a cell written twice keeps what was written last.
    std::stable_sort(row.spans.begin(), row.spans.end(),
                     [](const Span& a, const Span& b) { return a.column < b.column; });
    for (size_t i = 0; i < row.spans.size(); ++i) {
      if (i + 1 < row.spans.size() && row.spans[i + 1].column == row.spans[i].column) continue;
      xml_.append(row.xml, row.spans[i].at, row.spans[i].size);
    }
  }
  xml_ += "</row>";
  row.xml.clear();
  row.spans.clear();
  row.ordered = true;
  if (xml_.size() >= kPiece) pack(false);
}

void Sheet::pack(bool last) {
  crc_ = crc32Of(crc_, xml_);
  size_ += xml_.size();
  deflater_.compress(xml_, packed_, last);
  xml_.clear();
  if (packed_.size() >= kSpill) {
    spill(packed_);
    packed_.clear();
  }
}

void Sheet::spill(std::string_view bytes) {
  if (spillFd_ < 0) {
    spillFd_ = tallymar::platform::openNamelessFile(folder_);
    if (spillFd_ < 0) {
      const int cause = errno;
      throw Error(tallymar::platform::writeErrorText(cause) + ": " + shownAs_, cause);
    }
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(spillFd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int cause = errno;
      throw Error(tallymar::platform::writeErrorText(cause) + ": " + shownAs_, cause);
    }
    done += static_cast<size_t>(n);
  }
  spilled_ += bytes.size();
}

std::string Sheet::head(bool selected) const {
  std::string h =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"";
  if (!any_) {
    h += "A1";
  } else {
    appendReference(h, rowMin_, colMin_);
    if (rowMin_ != rowMax_ || colMin_ != colMax_) {
      h += ':';
      appendReference(h, rowMax_, colMax_);
    }
  }
  h += "\"/><sheetViews><sheetView ";
  if (!gridlines_) h += "showGridLines=\"0\" ";
  if (selected) h += "tabSelected=\"1\" ";
  h += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
  if (!widths_.empty()) {
    std::vector<Width> widths = widths_;
    std::sort(widths.begin(), widths.end(), [](const Width& a, const Width& b) { return a.first < b.first; });
    h += "<cols>";
    for (const Width& w : widths) {
      h += "<col min=\"";
      appendNumber(h, w.first + 1ull);
      h += "\" max=\"";
      appendNumber(h, w.last + 1ull);
      h += "\" width=\"";
      appendDouble(h, fileWidth(w.width));
      h += w.width <= 0 ? "\" hidden=\"1\" customWidth=\"1\"/>" : "\" customWidth=\"1\"/>";
    }
    h += "</cols>";
  }
  h += "<sheetData>";
  return h;
}

void Sheet::save(ZipWriter& zip, const std::string& entry, bool selected) {
  if (constantMemory_) {
    if (hasCurrent_) emit(currentNumber_, current_);
    hasCurrent_ = false;
  } else {
    for (auto& [number, row] : rows_) emit(number, row);
    rows_.clear();
  }
  xml_ +=
      "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
      "footer=\"0.3\"/></worksheet>";
  pack(true);

  const std::string h = head(selected);
  std::vector<Piece> pieces(1);
  Deflater headDeflater;
  headDeflater.compress(h, pieces[0].bytes, false);
  // The rows that wait in the spill file are read from it as the archive is
  // written, which the workbook does before this sheet goes.
  if (spilled_ > 0) pieces.push_back({{}, spillFd_, spilled_});
  pieces.push_back({std::move(packed_), -1, 0});
  packed_.clear();
  zip.addDeflated(entry, crc32Joined(crc32Of(0, h), crc_, size_), h.size() + size_, std::move(pieces));
}

}  // namespace tallymar::xlsx
