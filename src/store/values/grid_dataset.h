#pragma once
// The one result type of analyses, filters and dataset exports: a grid of texts
// with a heading and a column type per column. Rows and columns count from 1.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>


// Column types: how users of a Dataset treat a column.
enum ColumnType : int64_t {
  kText = 1,         // "S" or any letter not listed
  kAmount = 2,       // "R"
  kDate = 3,         // "D"
  kCode = 4,         // "C"
  kWholeNumber = 5,  // "I"
};

// The type of a column letter of a query description ("R" 2, "D" 3, "C" 4, "I" 5, else 1).
int64_t ColumnTypeFromLetter(char letter);

class Dataset {
 public:
  int64_t colcount = 0;
  int64_t rowcount = 0;
  std::vector<std::string> sData;  // row-major: cell (r, c) is element (r-1)*colcount + (c-1)
  std::vector<std::string> sHead;
  std::vector<int64_t> stype;

  void clear();
  void AddHead(const std::string& heading, int64_t type);
  // Stores the cell, extending sData with empty cells where needed. Throws
  // std::logic_error on a Dataset without columns and std::out_of_range for a
  // cell before the first, leaving the object unchanged.
  void AddCell(const std::string& value, int64_t row, int64_t column);
  // Throw std::out_of_range for an element outside the stored ones.
  const std::string& GetCell(int64_t row, int64_t column) const;
  int64_t GetType(int64_t column) const;
  const std::string& GetHead(int64_t column) const;
  // First row (from 1) whose cell in `column` equals the value, ignoring case; -1 when none.
  int64_t SearchRow(const std::string& value, int64_t column) const;
  // Position (from 0) of the first heading equal to `heading`, ignoring case; -1 when none.
  int64_t SearchCol(const std::string& heading) const;

  // Bulk filling: append cells in row order, then set rowcount once.
  void AppendCell(std::string value) { sData.push_back(std::move(value)); }
  void FinishBulk();

 private:
  size_t element(int64_t row, int64_t column) const;
};

using DatasetPtr = std::shared_ptr<Dataset>;

