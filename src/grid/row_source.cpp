/*
 * Works out a grid's sums, search and quick filter over a Dataset in memory, whose cells lie in
 * one flat array, row after row. A cell's place is row * colcount + column, and the last row may
 * stop short. Search and quick filter copy the matching rows into a new Dataset with the same
 * heads, while sums writes one row per numeric column. The source Dataset is only read. Long loops
 * ask the optional task for a cancel as they go.
 */
#include "grid/row_source.h"

#include <algorithm>
#include <cmath>

#include "grid/task_runner.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/program/modules.h"

namespace tallymar::grid {

namespace {

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
// below 0x80.
bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// A derived Dataset with the heads and types of `data`.
std::shared_ptr<Dataset> sameHeads(const Dataset& data) {
  auto out = std::make_shared<Dataset>();
  for (int64_t k = 1; k <= data.colcount; ++k) out->AddHead(data.GetHead(k), data.GetType(k));
  return out;
}

// Appends the row that begins at cell `begin`, as far as the cells reach.
void appendRow(Dataset& out, const Dataset& data, size_t begin) {
  // Clipped at the last cell because the last row may be partly filled. Callers append in row
  // order, so a short row can only come last and the rows before it stay aligned.
  const size_t end = std::min(begin + static_cast<size_t>(data.colcount), data.sData.size());
  for (size_t i = begin; i < end; ++i) out.AppendCell(data.sData[i]);
}

void checkCancel(TaskContext* task) {
  if (task) task->checkCancel();
}

}  // namespace

// ---- cell tests ----

CellSearch::CellSearch(std::string text) : text_(std::move(text)), lower_(toLowerText(text_)) {
  // The in-place search compares single bytes, so it is allowed only for an ASCII text whose
  // lower-cased form kept its length.
  ascii_ = isAscii(text_) && lower_.size() == text_.size();
}

// ASCII cells (nearly all) are searched in place without a lower-cased copy.
bool CellSearch::matches(std::string_view cell) const {
  if (ascii_ && isAscii(cell)) {
    auto it = std::search(cell.begin(), cell.end(), lower_.begin(), lower_.end(), [](char a, char b) {
      // Only the cell's byte is folded here, as lower_ already is.
      return platform::foldAscii(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    });
    // An empty text matches every cell. For an empty cell std::search returns end() even then,
    // hence the second test.
    return it != cell.end() || lower_.empty();
  }
  return containsIgnoreCase(cell, text_);
}

bool cellEquals(std::string_view cell, std::string_view value) {
  return textEqualsIgnoreCase(trimView(cell), trimView(value));
}

// ---- names ----

std::string sumsWindowName() { return RIVIruFUNCT::Tekst(322); }
std::string searchWindowName(const std::string& text) { return RIVIruFUNCT::Tekst(332) + " " + text; }
std::string quickFilterWindowName(const std::string& heading, const std::string& value) {
  return RIVIruFUNCT::Tekst(330) + " " + heading + " " + RIVIruFUNCT::Tekst(331) + " " + value;
}

std::string totalText(double sum) {
  sum = std::round(sum * 1e9) / 1e9;
  // A tiny negative sum such as -1e-12 rounds to -0.0, which equals 0 and is replaced so that no
  // minus sign shows.
  return formatShortest(sum == 0 ? 0.0 : sum);
}

// ---- a Dataset's rows ----

DatasetRows::DatasetRows(std::shared_ptr<const Dataset> data) : data_(std::move(data)) {
  // data_ is never null after this, so the other methods use it without a test.
  if (!data_) data_ = std::make_shared<Dataset>();
}

int64_t DatasetRows::rowCount() const {
  if (data_->colcount <= 0) return 0;
  const auto cells = static_cast<int64_t>(data_->sData.size());
  // Rounds up to count a partly filled last row: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows.
  return (cells + data_->colcount - 1) / data_->colcount;
}

std::string DatasetRows::cell(int64_t row, int64_t column) const {
  // Without the column's upper bound, column 3 of 3 would read the first cell of the next row.
  if (row < 0 || column < 0 || column >= data_->colcount) return {};
  const auto index = static_cast<size_t>(row * data_->colcount + column);
  return index < data_->sData.size() ? data_->sData[index] : std::string();
}

void DatasetRows::forEachRow(const std::function<bool(const std::vector<std::string_view>& cells)>& visit,
                             TaskContext* task) const {
  const Dataset& d = *data_;
  if (d.colcount <= 0) return;
  const auto cols = static_cast<size_t>(d.colcount);
  // One vector serves all rows, and its views point into the Dataset: a visitor that keeps a
  // cell's text must copy it.
  std::vector<std::string_view> cells(cols);
  for (size_t begin = 0; begin < d.sData.size(); begin += cols) {
    checkCancel(task);
    for (size_t c = 0; c < cols; ++c)
      cells[c] = begin + c < d.sData.size() ? std::string_view(d.sData[begin + c]) : std::string_view();
    if (!visit(cells)) return;
  }
}

DerivedResult DatasetRows::sums(TaskContext* task) const {
  const Dataset& data = *data_;
  auto out = std::make_shared<Dataset>();
  out->AddHead(RIVIruFUNCT::Tekst(212), kText);
  out->AddHead(RIVIruFUNCT::Tekst(333), kAmount);
  const int64_t rows = data.rowcount;
  for (int64_t c = 0; c < data.colcount; ++c) {
    const int64_t type = data.GetType(c + 1);
    if (type != kAmount && type != kWholeNumber) continue;
    checkCancel(task);
    double s = 0;
    for (int64_t r = 0; r < rows; ++r) {
      const auto index = static_cast<size_t>(r * data.colcount + c);
      // rowcount is held apart from the cells, so a row it counts may lack this one; a missing
      // cell adds nothing.
      if (index < data.sData.size()) s += leadingDouble(data.sData[index]);
    }
    out->AppendCell(data.GetHead(c + 1));
    out->AppendCell(totalText(s));
  }
  out->FinishBulk();
  return {out, sumsWindowName(), nullptr};
}

DerivedResult DatasetRows::search(const std::string& text, TaskContext* task) const {
  const Dataset& data = *data_;
  auto out = sameHeads(data);
  if (data.colcount > 0) {
    const CellSearch search(text);
    const size_t cols = static_cast<size_t>(data.colcount);
    size_t i = 0;
    while (i < data.sData.size()) {
      if (i % cols == 0) checkCancel(task);
      if (search.matches(data.sData[i])) {
        // Integer division finds the row's start: with 3 columns, a match at cell 4 gives 4 / 3 *
        // 3 = 3. Going on at cell 6 then keeps a row with several matches from being added twice.
        const size_t begin = i / cols * cols;
        appendRow(*out, data, begin);
        i = begin + cols;
      } else {
        ++i;
      }
    }
  }
  out->FinishBulk();
  return {out, searchWindowName(text), nullptr};
}

DerivedResult DatasetRows::quickFilter(const std::string& value, int64_t column, TaskContext* task) const {
  const Dataset& data = *data_;
  auto out = sameHeads(data);
  std::string heading;
  if (column >= 0 && column < data.colcount) {
    heading = data.GetHead(column + 1);
    const size_t cols = static_cast<size_t>(data.colcount);
    // Steps down the one column, a row's width at a time.
    for (size_t i = static_cast<size_t>(column); i < data.sData.size(); i += cols) {
      checkCancel(task);
      if (cellEquals(data.sData[i], value)) appendRow(*out, data, i / cols * cols);
    }
  }
  out->FinishBulk();
  return {out, quickFilterWindowName(heading, value), nullptr};
}

}  // namespace tallymar::grid
