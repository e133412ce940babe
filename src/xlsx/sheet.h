#pragma once
// One worksheet of a workbook as it is written: its cells as SpreadsheetML, its
// column widths and view, and its part compressed as the rows come.
//
// A sheet in constant memory holds only the row being written: a later row sends
// it on, into the compressed part, which waits in memory and past a megabyte in a
// nameless temporary file in the workbook's folder. Otherwise rows are kept until
// the save and may come in any order. The sheet's head (its used range, widths and
// view) is known only then: it is compressed on its own and put before the rows.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/deflate.h"

namespace tallymar::xlsx {

class ZipWriter;

class Sheet {
 public:
  Sheet(std::string name, bool constantMemory, std::filesystem::path folder, std::string shownAs);
  ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  const std::string& name() const { return name_; }

  void setColumnWidth(uint16_t first, uint16_t last, double width);
  void showGridlines(bool show) { gridlines_ = show; }

  // A cell of style `xf` (0 for none); a blank of style 0 is no cell. A text
  // longer than a cell holds is cut to what it holds: the characters left out are
  // returned (0 for a text written whole).
  size_t text(uint32_t row, uint16_t column, std::string_view value, uint32_t xf);
  void number(uint32_t row, uint16_t column, double value, uint32_t xf);
  void serial(uint32_t row, uint16_t column, int64_t value, uint32_t xf);
  void blank(uint32_t row, uint16_t column, uint32_t xf);

  // Writes the sheet as the zip entry `entry`; `selected` for the sheet shown first.
  void save(ZipWriter& zip, const std::string& entry, bool selected);

 private:
  struct Span {
    uint16_t column;
    uint32_t at, size;
  };
  // The cells of one row as they were written, each as its XML.
  struct Row {
    std::string xml;
    std::vector<Span> spans;
    bool ordered = true;  // columns came in increasing order, each once
  };
  struct Width {
    uint16_t first, last;
    double width;
  };

  // The row a cell goes into, checking its place.
  Row& rowFor(uint32_t row, uint16_t column);
  // Starts a cell in `row`: its reference and style.
  void open(Row& row, uint32_t number, uint16_t column, uint32_t xf);
  void close(Row& row, uint16_t column, size_t start);
  // Appends `row`'s XML to the sheet's and compresses what has gathered.
  void emit(uint32_t number, Row& row);
  void pack(bool last);
  void spill(std::string_view bytes);
  std::string head(bool selected) const;

  std::string name_;
  bool constantMemory_;
  std::filesystem::path folder_;
  std::string shownAs_;
  bool gridlines_ = true;
  std::vector<Width> widths_;

  bool any_ = false;
  uint32_t rowMin_ = 0, rowMax_ = 0;
  uint16_t colMin_ = 0, colMax_ = 0;

  // Constant memory: the row being written (none before the first cell).
  bool hasCurrent_ = false;
  uint32_t currentNumber_ = 0;
  Row current_;
  // Otherwise: every row.
  std::map<uint32_t, Row> rows_;

  // The part's rows as XML not yet compressed, and what it came to so far.
  std::string xml_;
  std::string packed_;
  Deflater deflater_;
  uint32_t crc_ = 0;
  uint64_t size_ = 0;
  uint64_t packedSize_ = 0;
  int spillFd_ = -1;
  uint64_t spilled_ = 0;
};

}  // namespace tallymar::xlsx
