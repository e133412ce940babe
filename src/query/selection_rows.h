#pragma once
// A filter selection's result read from the data set as it is shown. The run keeps
// only the rowids of the selected rows, in the order the selection's query gives
// them (4 bytes a row; 8 where a rowid passes 32 bits). A row's cells are read when
// the grid asks for them, a block of rows at a time by rowid, and a few blocks are
// kept; its sums, search and quick filter are queries of the data set under the
// selection's condition, each with its values bound, and the search and the quick
// filter give a selection of this kind again. So the memory it holds does not grow
// with the cells of the result, and goes with the grid that shows it.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "grid/cell_blocks.h"
#include "grid/row_source.h"
#include "store/database/db.h"

namespace tallymar::query {

// What a selection reads: its output columns of its table, under its condition.
struct Selection {
  std::filesystem::path file;        // the data set
  std::string table;                 // as the database spells it
  std::vector<std::string> columns;  // the output columns, as the query names them
  Dataset heads;                     // their heads and types, without cells
  std::string where;                 // the conditions joined by AND, "" for none; "?" placeholders
  std::vector<db::Value> values;     // of the placeholders, in order
};

// Rows read and kept per block, and blocks kept.
inline constexpr int64_t kSelectionBlockRows = 512;
inline constexpr size_t kSelectionBlocksKept = 8;

class SelectionRows : public grid::RowSource {
 public:
  // Empty until load() has run.
  explicit SelectionRows(Selection selection);
  ~SelectionRows() override;
  SelectionRows(const SelectionRows&) = delete;
  SelectionRows& operator=(const SelectionRows&) = delete;

  // Finds the selected rows in the data set (on any thread): a large table in parts
  // side by side. The task counts the rows and may cancel. Throws QueryError when
  // the data set cannot be opened, db::Error when a query fails, and
  // tallymar::Cancelled at a cancel.
  void load(grid::TaskContext* task = nullptr);

  const Dataset& heads() const override { return selection_.heads; }
  int64_t rowCount() const override { return selection_.heads.rowcount; }
  // Reads the block of the row when it is not kept (on the thread that shows the
  // result); a row gone from the data set since the run shows no cells.
  std::string cell(int64_t row, int64_t column) const override;
  // Reads the rows on a connection of its own, a block at a time.
  void forEachRow(const std::function<bool(const std::vector<std::string_view>& cells)>& visit,
                  grid::TaskContext* task = nullptr) const override;
  bool readsTheDataSet() const override { return true; }
  grid::DerivedResult sums(grid::TaskContext* task = nullptr) const override;
  grid::DerivedResult search(const std::string& text, grid::TaskContext* task = nullptr) const override;
  grid::DerivedResult quickFilter(const std::string& value, int64_t column,
                                  grid::TaskContext* task = nullptr) const override;

  // Blocks read since the run (for the tests of what it keeps).
  int64_t blocksRead() const { return blocks_.blocksRead(); }

 private:
  int64_t rowidAt(int64_t row) const;
  void open(db::Connection& db, grid::TaskContext* task) const;
  // Reads the rows [first, first + count) into `cells` on `db`.
  void readBlock(db::Connection& db, int64_t first, int64_t count, std::vector<std::string>& cells) const;
  // The selection narrowed by one more condition, loaded.
  std::shared_ptr<SelectionRows> narrowed(const std::string& condition, db::Value value,
                                          grid::TaskContext* task) const;

  Selection selection_;
  std::vector<uint32_t> rowids32_;
  std::vector<int64_t> rowids64_;  // used instead where a rowid does not fit 32 bits

  mutable std::mutex mutex_;
  mutable std::unique_ptr<db::Connection> db_;
  mutable grid::CellBlocks blocks_{kSelectionBlockRows, kSelectionBlocksKept};
};

}  // namespace tallymar::query
