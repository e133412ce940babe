#pragma once
// Reads an XLSX file back for tests: sheets in order, cells with their type, value
// and format, column widths and the gridline setting. An XLSX file is a ZIP of XML
// parts; this reads them with libzip and pugixml, independently of the writer.
#include <zip.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallymar::test::xlsx {

struct Style {
  int numFmtId = 0;
  std::string numFmtCode;  // custom code, or "" for a built-in format
  bool bold = false;
  std::string align;  // horizontal alignment, "" for general
};

struct Cell {
  std::string type;  // the t attribute: "s", "inlineStr", "str", "b", or "" for a number
  std::string text;  // the string of a text cell, the raw <v> of any other
  bool hasValue = false;
  int style = 0;
  bool isText() const { return type == "s" || type == "inlineStr" || type == "str"; }
  bool isNumber() const { return type.empty() || type == "n"; }
  double number() const {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
  }
};

struct Sheet {
  std::string name;
  std::map<std::pair<int, int>, Cell> cells;  // (row, column), both from 0
  std::map<int, double> widths;               // column (from 0) -> width in characters, as set
  bool gridlines = true;
  const Cell* at(int row, int column) const {
    auto it = cells.find({row, column});
    return it == cells.end() ? nullptr : &it->second;
  }
  // The number of rows that hold at least one cell.
  int usedRows() const {
    std::map<int, bool> rows;
    for (const auto& [rc, c] : cells) rows[rc.first] = true;
    return static_cast<int>(rows.size());
  }
  // The text of a cell ("" when there is no cell).
  std::string text(int row, int column) const {
    const Cell* c = at(row, column);
    return c ? c->text : std::string();
  }
};

struct Book {
  std::vector<Sheet> sheets;
  std::vector<Style> styles;  // cellXfs, by index
  const Sheet& sheet(const std::string& name) const {
    for (const Sheet& s : sheets)
      if (s.name == name) return s;
    throw std::runtime_error("no sheet " + name);
  }
  std::vector<std::string> sheetNames() const {
    std::vector<std::string> out;
    for (const Sheet& s : sheets) out.push_back(s.name);
    return out;
  }
  const Style& style(const Cell& c) const { return styles.at(static_cast<size_t>(c.style)); }
};

namespace detail {

inline std::optional<std::string> entry(zip_t* z, const std::string& name) {
  zip_stat_t st;
  if (zip_stat(z, name.c_str(), 0, &st) != 0) return std::nullopt;
  zip_file_t* f = zip_fopen(z, name.c_str(), 0);
  if (!f) return std::nullopt;
  std::string out(static_cast<size_t>(st.size), '\0');
  zip_int64_t n = zip_fread(f, out.data(), st.size);
  zip_fclose(f);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return std::nullopt;
  return out;
}

inline pugi::xml_document parse(zip_t* z, const std::string& name) {
  auto bytes = entry(z, name);
  if (!bytes) throw std::runtime_error("missing part " + name);
  pugi::xml_document doc;
  auto r = doc.load_buffer(bytes->data(), bytes->size());
  if (!r) throw std::runtime_error("bad XML in " + name + ": " + r.description());
  return doc;
}

// All <t> texts below a node, joined (a string item may be split in runs).
inline std::string texts(pugi::xml_node node) {
  std::string out;
  for (pugi::xpath_node t : node.select_nodes(".//t")) out += t.node().text().get();
  return out;
}

// "AB12" -> (11, 27): row and column from 0.
inline std::pair<int, int> reference(const std::string& ref) {
  int col = 0;
  size_t i = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + (ref[i++] - 'A' + 1);
  int row = 0;
  std::from_chars(ref.data() + i, ref.data() + ref.size(), row);
  return {row - 1, col - 1};
}

}  // namespace detail

// A cell's text as a spreadsheet program shows it: each _xHHHH_ (four hex digits,
// the x in either case) is the character U+HHHH. The texts read() gives are the
// file's own, not read so.
inline std::string shown(std::string_view text) {
  const auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (i + 7 <= text.size() && text[i] == '_' && (text[i + 1] == 'x' || text[i + 1] == 'X') && text[i + 6] == '_' &&
        hex(text[i + 2]) >= 0 && hex(text[i + 3]) >= 0 && hex(text[i + 4]) >= 0 && hex(text[i + 5]) >= 0) {
      const unsigned code = static_cast<unsigned>(hex(text[i + 2]) << 12 | hex(text[i + 3]) << 8 |
                                                  hex(text[i + 4]) << 4 | hex(text[i + 5]));
      if (code < 0x80) {
        out.push_back(static_cast<char>(code));
      } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
      }
      i += 7;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

inline Book read(const std::filesystem::path& file) {
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("not a ZIP file: " + file.string());
  struct Closer {
    zip_t* z;
    ~Closer() { zip_discard(z); }
  } closer{z};

  Book book;
  std::vector<std::string> shared;
  if (detail::entry(z, "xl/sharedStrings.xml")) {
    auto doc = detail::parse(z, "xl/sharedStrings.xml");
    for (auto si : doc.child("sst").children("si")) shared.push_back(detail::texts(si));
  }

  auto styles = detail::parse(z, "xl/styles.xml");
  std::map<int, std::string> codes;
  for (auto f : styles.child("styleSheet").child("numFmts").children("numFmt"))
    codes[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
  std::vector<bool> fontBold;
  for (auto f : styles.child("styleSheet").child("fonts").children("font")) fontBold.push_back(bool(f.child("b")));
  for (auto xf : styles.child("styleSheet").child("cellXfs").children("xf")) {
    Style s;
    s.numFmtId = xf.attribute("numFmtId").as_int();
    if (codes.count(s.numFmtId)) s.numFmtCode = codes[s.numFmtId];
    size_t font = xf.attribute("fontId").as_uint();
    s.bold = font < fontBold.size() && fontBold[font];
    s.align = xf.child("alignment").attribute("horizontal").value();
    book.styles.push_back(s);
  }

  auto rels = detail::parse(z, "xl/_rels/workbook.xml.rels");
  std::map<std::string, std::string> targets;
  for (auto r : rels.child("Relationships").children("Relationship"))
    targets[r.attribute("Id").value()] = r.attribute("Target").value();

  auto wb = detail::parse(z, "xl/workbook.xml");
  for (auto s : wb.child("workbook").child("sheets").children("sheet")) {
    Sheet sheet;
    sheet.name = s.attribute("name").value();
    auto doc = detail::parse(z, "xl/" + targets[s.attribute("r:id").value()]);
    auto ws = doc.child("worksheet");
    auto view = ws.child("sheetViews").child("sheetView");
    if (auto g = view.attribute("showGridLines")) sheet.gridlines = g.as_bool();
    // The file stores a width with the cell padding of the default font (7-pixel
    // digits, 5 pixels of padding): w characters are stored as trunc((7w + 5) / 7 * 256) / 256.
    for (auto col : ws.child("cols").children("col")) {
      const double stored = col.attribute("width").as_double();
      for (int c = col.attribute("min").as_int(); c <= col.attribute("max").as_int(); ++c)
        sheet.widths[c - 1] = (std::round(stored * 7) - 5) / 7;
    }
    for (auto row : ws.child("sheetData").children("row")) {
      for (auto c : row.children("c")) {
        Cell cell;
        cell.type = c.attribute("t").value();
        cell.style = c.attribute("s").as_int();
        if (cell.type == "inlineStr") {
          cell.text = detail::texts(c.child("is"));
          cell.hasValue = true;
        } else if (auto v = c.child("v")) {
          cell.text = v.text().get();
          cell.hasValue = true;
          if (cell.type == "s") cell.text = shared.at(static_cast<size_t>(std::stoi(cell.text)));
        }
        sheet.cells[detail::reference(c.attribute("r").value())] = cell;
      }
    }
    book.sheets.push_back(std::move(sheet));
  }
  return book;
}

}  // namespace tallymar::test::xlsx
