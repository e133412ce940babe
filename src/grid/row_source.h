#pragma once
// The rows a result grid shows, wherever they are: a Dataset held in memory
// (DatasetRows, every list but one), or the transaction list read from the data set
// a block at a time as it is shown (StoredRows, stored_rows.h), so a list of
// millions of rows holds no more memory than one of thousands. The grid shows,
// copies, drills into and exports either alike; the sums, the search and the quick
// filter are each source's own: worked out over the cells in memory, or asked of
// the data set.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/values/grid_dataset.h"

namespace tallymar::grid {

class RowSource;
class TaskContext;

// A list derived from a grid's (sums, search, quick filter) and the name of the
// grid that shows it. `data` holds its heads and types and, for a list in memory,
// its cells; a list read from the data set keeps its cells there (`rows`), and
// `data` gives its heads and its number of rows alone.
struct DerivedResult {
  std::shared_ptr<Dataset> data;
  std::string windowName;
  std::shared_ptr<RowSource> rows;
};

// The search's test of one cell: the text within it, letter case ignored.
class CellSearch {
 public:
  explicit CellSearch(std::string text);
  bool matches(std::string_view cell) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_, lower_;
  bool ascii_ = true;
};
// The quick filter's test of one cell: equal to the value, both trimmed, letter
// case ignored.
bool cellEquals(std::string_view cell, std::string_view value);

class RowSource {
 public:
  virtual ~RowSource() = default;
  // The heads and column types; its rowcount is the number of rows the list counts.
  virtual const Dataset& heads() const = 0;
  // The rows that have cells (a Dataset's last row may be partly filled).
  virtual int64_t rowCount() const = 0;
  int64_t columnCount() const { return heads().colcount; }
  // The cell (row and column from 0) as stored; "" outside the cells.
  virtual std::string cell(int64_t row, int64_t column) const = 0;
  bool validCell(int64_t row, int64_t column) const {
    return row >= 0 && column >= 0 && column < columnCount() && row < rowCount();
  }
  // Visits every row in order, its cells as stored, until the visitor answers false.
  // May run on any thread; `task`, when given, is checked for a cancel as it goes.
  virtual void forEachRow(const std::function<bool(const std::vector<std::string_view>& cells)>& visit,
                          TaskContext* task = nullptr) const = 0;
  // True when the source reads the data set, and so may take a while over all rows:
  // its derived lists and copies then run with the task window.
  virtual bool readsTheDataSet() const { return false; }

  // Totals of the amount and whole-number columns over every row.
  virtual DerivedResult sums(TaskContext* task = nullptr) const = 0;
  // Every row with at least one cell containing the text (letter case ignored).
  virtual DerivedResult search(const std::string& text, TaskContext* task = nullptr) const = 0;
  // Every row whose cell in `column` (from 0) equals the value (cellEquals). A column
  // outside the list gives no rows.
  virtual DerivedResult quickFilter(const std::string& value, int64_t column, TaskContext* task = nullptr) const = 0;
};

// A Dataset's rows, read in place (the Dataset is shared, never copied).
class DatasetRows : public RowSource {
 public:
  explicit DatasetRows(std::shared_ptr<const Dataset> data);
  const Dataset& heads() const override { return *data_; }
  int64_t rowCount() const override;
  std::string cell(int64_t row, int64_t column) const override;
  void forEachRow(const std::function<bool(const std::vector<std::string_view>& cells)>& visit,
                  TaskContext* task = nullptr) const override;
  DerivedResult sums(TaskContext* task = nullptr) const override;
  DerivedResult search(const std::string& text, TaskContext* task = nullptr) const override;
  DerivedResult quickFilter(const std::string& value, int64_t column, TaskContext* task = nullptr) const override;
  const Dataset& data() const { return *data_; }

 private:
  std::shared_ptr<const Dataset> data_;
};

// The names of the derived lists' grids.
std::string sumsWindowName();
std::string searchWindowName(const std::string& text);
std::string quickFilterWindowName(const std::string& heading, const std::string& value);
// Nine decimals of a column's total: binary fractions of cent amounts leave noise
// such as 0.30000000000000004, and nine decimals keep every real digit and drop it.
std::string totalText(double sum);

}  // namespace tallymar::grid
