#pragma once
// The transaction list read from the data set as it is shown. Opening it reads
// only each row's rowid and ordering value, in two passes over the list (the
// distinct values and their counts first, then each rowid put in its place; a
// large list in slices side by side), and
// keeps the rowids in list order: 4 bytes a row. A row's cells are read when the
// grid asks for them, a block of rows at a time by rowid, and a few blocks are kept;
// its sums, search and quick filter are queries of the data set, each with its
// values bound, and the search and the quick filter give a list of this kind again.
// So the memory it holds does not grow with the cells of the list.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analyses/pelterix.h"
#include "grid/cell_blocks.h"
#include "grid/row_source.h"

namespace tallymar::db {
class Connection;
}

namespace tallymar::grid {

// Beyond this many distinct ordering values (a list ordered by something else
// than its days) the data set sorts the rowids itself, in the bounded memory of its
// sorter. A variable, so that the tests take both ways on a small list.
inline size_t storedDistinctValuesMost = 100000;

// From this many rowids on, the list's rows are found in up to four slices by
// rowid side by side, each on a connection and thread of its own.
inline int64_t storedSlicedFrom = 200000;

// Rows read and kept per block, and blocks kept.
inline constexpr int64_t kStoredBlockRows = 512;
inline constexpr size_t kStoredBlocksKept = 8;

// Gives a connection the two tests the lists read from the data set narrow by:
// list_contains(text, cell, ...), the search (one of the cells holds the text, as the
// search of a list in memory finds it), and list_equals(cell, value), the quick filter.
void addListTests(db::Connection& db);

class StoredRows : public RowSource, public std::enable_shared_from_this<StoredRows> {
 public:
  // A list over `parts` (the transaction list's, narrowed by its condition); empty
  // until load() has run.
  explicit StoredRows(Pelterix::ListParts parts);
  ~StoredRows() override;
  StoredRows(const StoredRows&) = delete;
  StoredRows& operator=(const StoredRows&) = delete;

  // Finds the rows of the list and their order in the data set (on any thread; the
  // task counts the rows and may cancel). Throws tallymar::Failure when the data
  // set cannot be read, tallymar::Cancelled at a cancel.
  void load(TaskContext* task = nullptr);

  const Dataset& heads() const override { return heads_; }
  int64_t rowCount() const override { return heads_.rowcount; }
  // Reads the block of the row when it is not kept (on the thread that shows the
  // list); a row gone from the data set since the list was opened shows no cells.
  std::string cell(int64_t row, int64_t column) const override;
  // Reads the rows on a connection of its own, a block at a time.
  void forEachRow(const std::function<bool(const std::vector<std::string_view>& cells)>& visit,
                  TaskContext* task = nullptr) const override;
  bool readsTheDataSet() const override { return true; }
  DerivedResult sums(TaskContext* task = nullptr) const override;
  DerivedResult search(const std::string& text, TaskContext* task = nullptr) const override;
  DerivedResult quickFilter(const std::string& value, int64_t column, TaskContext* task = nullptr) const override;

  // Blocks read since the list was opened (for the tests of what it keeps).
  int64_t blocksRead() const { return blocks_.blocksRead(); }

 private:
  int64_t rowidAt(int64_t row) const;
  // Reads the rows [first, first + count) into `cells` on `db`.
  void readBlock(db::Connection& db, int64_t first, int64_t count, std::vector<std::string>& cells) const;
  // A list of the same columns narrowed by one more condition, loaded.
  std::shared_ptr<StoredRows> narrowed(const std::string& condition, std::vector<Pelterix::SqlValue> values,
                                       TaskContext* task) const;

  Pelterix::ListParts parts_;
  Dataset heads_;
  std::vector<uint32_t> rowids32_;
  std::vector<int64_t> rowids64_;  // used instead where a rowid does not fit 32 bits

  mutable std::mutex mutex_;
  mutable std::unique_ptr<db::Connection> db_;
  mutable CellBlocks blocks_{kStoredBlockRows, kStoredBlocksKept};
};

}  // namespace tallymar::grid
