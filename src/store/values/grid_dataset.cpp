/*
 * Keeps a grid as one row-major vector of texts and derives the row count from how many cells are
 * stored. Headings come first, because AddHead raises colcount and that width fixes the place of
 * every cell. AddCell refreshes rowcount at each call, whereas cells appended in bulk count only
 * after FinishBulk.
 */
#include "store/values/grid_dataset.h"

#include <stdexcept>

#include "platform/text_case.h"

// Only capitals match: 'r' gives kText, like a letter not listed.
int64_t ColumnTypeFromLetter(char letter) {
  switch (letter) {
    case 'R': return kAmount;
    case 'I': return kWholeNumber;
    case 'D': return kDate;
    case 'C': return kCode;
    default: return kText;
  }
}

// A last row counts once at least half of it is filled: with 4 columns, 5 cells give (10+4)/8 = 1
// row and 6 cells give (12+4)/8 = 2.
static int64_t roundedRows(size_t cells, int64_t cols) {
  if (cols <= 0) return 0;
  // Nearest whole number; an exact half rounds up.
  return static_cast<int64_t>((2 * static_cast<int64_t>(cells) + cols) / (2 * cols));
}

void Dataset::clear() {
  sData.clear();
  sHead.clear();
  stype.clear();
  colcount = 0;
  rowcount = 0;
}

void Dataset::AddHead(const std::string& heading, int64_t type) {
  sHead.push_back(heading);
  stype.push_back(type);
  ++colcount;
}

void Dataset::AddCell(const std::string& value, int64_t row, int64_t column) {
  if (colcount <= 0) throw std::logic_error("Dataset::AddCell on a dataset without columns");
  int64_t e = (row - 1) * colcount + (column - 1);
  if (e < 0) throw std::out_of_range("Dataset::AddCell: cell before the first");
  auto idx = static_cast<size_t>(e);
  // Only ever grows, so overwriting an earlier cell keeps the row count.
  if (idx >= sData.size()) sData.resize(idx + 1);
  sData[idx] = value;
  rowcount = roundedRows(sData.size(), colcount);
}

size_t Dataset::element(int64_t row, int64_t column) const {
  int64_t e = (row - 1) * colcount + (column - 1);
  if (e < 0 || static_cast<size_t>(e) >= sData.size()) throw std::out_of_range("Dataset: cell out of range");
  return static_cast<size_t>(e);
}

const std::string& Dataset::GetCell(int64_t row, int64_t column) const { return sData[element(row, column)]; }

// Column 0 wraps to a huge index, which at() refuses.
int64_t Dataset::GetType(int64_t column) const { return stype.at(static_cast<size_t>(column - 1)); }

const std::string& Dataset::GetHead(int64_t column) const { return sHead.at(static_cast<size_t>(column - 1)); }

int64_t Dataset::SearchRow(const std::string& value, int64_t column) const {
  for (int64_t row = 1; row <= rowcount; ++row)
    if (tallymar::textEqualsIgnoreCase(GetCell(row, column), value)) return row;
  return -1;
}

// Counts from 0, so add 1 before passing the result to GetHead or GetType.
int64_t Dataset::SearchCol(const std::string& heading) const {
  for (size_t i = 0; i < sHead.size(); ++i)
    if (tallymar::textEqualsIgnoreCase(sHead[i], heading)) return static_cast<int64_t>(i);
  return -1;
}

void Dataset::FinishBulk() { rowcount = roundedRows(sData.size(), colcount); }

