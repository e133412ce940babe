/*
 * Turns a filter selection into a list of rowids and answers the grid's reads through it. load()
 * must run first: it scans the table, in parts or as one query, fills one of the two rowid lists
 * and sets the row count that the other methods go by. cell() then fetches a block through a kept
 * connection under a mutex, while forEachRow() and sums() each open their own. Search and quick
 * filter add a condition to a copy of the selection and load that as a new object.
 */
#include "query/selection_rows.h"

#include <algorithm>
#include <limits>

#include "grid/stored_rows.h"
#include "grid/task_runner.h"
#include "platform/outcome.h"
#include "query/query_builder.h"
#include "query/table_parts.h"
#include "store/program/modules.h"

namespace tallymar::query {

namespace {

// Rows found between two reports of the parts' progress: the parts share the
// counter, so each adds its rows in batches.
constexpr int64_t kRowsPerReport = 1024;

// An empty list gives "", which rowidsInOrder tests to leave out the comma before rowid.
std::string columnList(const std::vector<std::string>& columns) {
  std::string list;
  for (const std::string& column : columns) list += (list.empty() ? "" : ", ") + column;
  return list;
}

// The rowids of the selection, read in parts side by side: each part's in table
// order, the parts joined in their order.
template <typename Id>
std::vector<Id> rowidsInParts(const Selection& selection, const std::vector<RowidRange>& ranges,
                              grid::TaskContext* task) {
  // The range takes ?1 and ?2, so SQLite numbers the anonymous placeholders of the condition from
  // 3, which is why bindAll starts there. The parentheses keep the range test applied to the
  // condition as a whole.
  const std::string sql = "SELECT rowid FROM " + selection.table + " WHERE rowid BETWEEN ?1 AND ?2" +
                          (selection.where.empty() ? "" : " AND (" + selection.where + ")");
  std::vector<std::vector<Id>> parts(ranges.size());
  // Progress is measured in rowids passed, not rows found, because the number of matches is
  // unknown until the end. Both ends of a range count, hence the + 1: 1 to 1000 spans 1000.
  int64_t span = 0;
  for (const RowidRange& range : ranges) span += range.last - range.first + 1;
  std::atomic<int64_t> passed{0};  // rowids passed by all parts together
  runInParts(selection.file, ranges, task ? &task->cancelFlag() : nullptr,
             [&](db::Connection& connection, const RowidRange& range, size_t part, const std::atomic<bool>& stop) {
               grid::addListTests(connection);
               db::Statement st = connection.prepare(sql);
               st.bind(1, range.first).bind(2, range.last);
               db::bindAll(st, selection.values, 3);
               // Each part appends to its own vector, so the parts need no lock between them; the
               // progress counter is the state they share here.
               std::vector<Id>& ids = parts[part];
               int64_t unreported = 0, reportedTo = range.first;
               auto report = [&](int64_t rowid) {
                 if (!task) return;
                 task->addCount(unreported);
                 unreported = 0;
                 // fetch_add returns the sum before the addition, so this part's advance is added
                 // once more to get the new total.
                 const int64_t total =
                     passed.fetch_add(rowid - reportedTo, std::memory_order_relaxed) + (rowid - reportedTo);
                 reportedTo = rowid;
                 task->setShare(static_cast<double>(total) / static_cast<double>(span));
               };
               while (!stop.load(std::memory_order_relaxed) && st.step()) {
                 if (task) task->checkCancel();
                 const int64_t rowid = st.integer(0);
                 ids.push_back(static_cast<Id>(rowid));
                 if (++unreported == kRowsPerReport) report(rowid);
               }
               // Reports the last incomplete batch and the rowids behind the last match. In a
               // range 1 to 1000 with its last report at rowid 900, this adds 1001 - 900 = 101, so
               // the part's advances add up to its full span.
               report(range.last + 1);
             });
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<Id> ids;
  ids.reserve(total);
  for (auto& part : parts) {
    ids.insert(ids.end(), part.begin(), part.end());
    // Swapping with an empty vector releases the part's memory at once, which clear() need not do,
    // so the copied parts do not stay beside the joined list.
    std::vector<Id>().swap(part);
  }
  return ids;
}

// The rowids of the selection as its own query gives them, its columns read with
// them: a table with an index may be read in the index's order, and the rows then
// keep that order.
template <typename Id>
std::vector<Id> rowidsInOrder(db::Connection& db, const Selection& selection, grid::TaskContext* task) {
  const std::string columns = columnList(selection.columns);
  db::Statement st = db.prepare("SELECT " + columns + (columns.empty() ? "" : ", ") + "rowid FROM " +
                                selection.table + (selection.where.empty() ? "" : " WHERE " + selection.where));
  db::bindAll(st, selection.values);
  // rowid comes after the output columns, so their number is its zero-based index.
  const int rowidColumn = static_cast<int>(selection.columns.size());
  std::vector<Id> ids;
  while (st.step()) {
    if (task) {
      task->checkCancel();
      task->addCount();
    }
    ids.push_back(static_cast<Id>(st.integer(rowidColumn)));
  }
  return ids;
}

}  // namespace

// The heads come in as a Dataset; cells and row count are dropped so that rowCount() is 0 until
// load() sets it.
SelectionRows::SelectionRows(Selection selection) : selection_(std::move(selection)) {
  selection_.heads.sData.clear();
  selection_.heads.rowcount = 0;
}

SelectionRows::~SelectionRows() = default;

// With create off, a missing file is an error instead of a new empty database. SQL functions
// belong to one SQLite connection, so the list tests are added on each one opened here.
void SelectionRows::open(db::Connection& db, grid::TaskContext* task) const {
  if (!db.open(selection_.file, /*create=*/false))
    throw QueryError("the data set cannot be opened: " + db.lastError());
  if (task) db.cancelWith(&task->cancelFlag());
  grid::addListTests(db);
}

void SelectionRows::load(grid::TaskContext* task) {
  if (task) task->beginCounting();
  try {
    db::Connection db;
    open(db, task);
    // Each end on its own, so each reads one end of the table instead of all of it.
    int64_t lowest = 0, highest = 0;
    {
      auto st = db.prepare("SELECT (SELECT MIN(rowid) FROM " + selection_.table + "), (SELECT MAX(rowid) FROM " +
                           selection_.table + ")");
      // MIN and MAX over an empty table are NULL; both ends then stay 0 and the narrow list is
      // used.
      if (st.step() && !st.isNull(0)) {
        lowest = st.integer(0);
        highest = st.integer(1);
      }
    }
    // Decided from the whole table's ends, before it is known which rows match. A highest rowid of
    // 4294967295 still fits; 4294967296, or a negative lowest one, selects the 64-bit list.
    const bool narrow = lowest >= 0 && highest <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max());
    const std::vector<RowidRange> ranges = rowidParts(db, selection_.table);
    rowids32_.clear();
    rowids64_.clear();
    if (narrow) {
      rowids32_ = ranges.empty() ? rowidsInOrder<uint32_t>(db, selection_, task)
                                 : rowidsInParts<uint32_t>(selection_, ranges, task);
    } else {
      rowids64_ = ranges.empty() ? rowidsInOrder<int64_t>(db, selection_, task)
                                 : rowidsInParts<int64_t>(selection_, ranges, task);
    }
  } catch (const db::Error& e) {
    // A cancel interrupts the running statement, which surfaces as a database error; it is turned
    // into Cancelled only if the task did ask for it. Other errors pass on unchanged.
    if (e.interrupted() && task && task->cancelRequested()) throw tallymar::Cancelled{};
    throw;
  }
  // At most one list is filled, so an empty 32-bit list means the 64-bit one counts; with no match
  // both are empty and the result is 0.
  const auto rows = static_cast<int64_t>(rowids32_.empty() ? rowids64_.size() : rowids32_.size());
  selection_.heads.rowcount = rows;
  if (task) {
    task->beginRows(rows);
    task->setCount(rows);
  }
  // Kept blocks are addressed by row number, and those numbers now stand for other rowids. cell()
  // uses the same mutex.
  std::lock_guard<std::mutex> lock(mutex_);
  blocks_.clear();
}

// Does no range check: the caller must pass a row from 0 up to, but not including, rowCount().
int64_t SelectionRows::rowidAt(int64_t row) const {
  return rowids32_.empty() ? rowids64_[static_cast<size_t>(row)]
                           : static_cast<int64_t>(rowids32_[static_cast<size_t>(row)]);
}

// Cells are stored row after row: with 3 columns, row 2, column 1 lies at 2 * 3 + 1 = 7. One
// statement is reset and bound again for each rowid, which keeps the order of the rowid list. A
// row that is not found leaves its cells empty, so the rows after it keep their places.
void SelectionRows::readBlock(db::Connection& db, int64_t first, int64_t count,
                              std::vector<std::string>& cells) const {
  const auto cols = static_cast<size_t>(selection_.heads.colcount);
  auto st = db.prepare("SELECT " + columnList(selection_.columns) + " FROM " + selection_.table +
                       " WHERE rowid = ?");
  cells.assign(static_cast<size_t>(count) * cols, std::string());
  for (int64_t r = 0; r < count; ++r) {
    st.reset();
    st.bind(1, rowidAt(first + r));
    if (!st.step()) continue;  // gone since the run
    for (size_t c = 0; c < cols; ++c)
      cells[static_cast<size_t>(r) * cols + c].assign(st.textView(static_cast<int>(c)));
  }
}

std::string SelectionRows::cell(int64_t row, int64_t column) const {
  if (!validCell(row, column)) return {};
  // Held until the cell is copied out, since `cells` refers into the kept blocks and db_ is
  // created under the same lock.
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    const std::vector<std::string>& cells = blocks_.cellsOf(row, [this](int64_t first, std::vector<std::string>& read) {
      if (!db_) {
        auto db = std::make_unique<db::Connection>();
        open(*db, nullptr);
        // Stored only after open() succeeded, so a failed open leaves db_ null and a later read
        // tries again.
        db_ = std::move(db);
      }
      // The last block may be shorter: of 1400 rows, the block starting at 1024 holds 376.
      readBlock(*db_, first, std::min(kSelectionBlockRows, rowCount() - first), read);
    });
    // Position within the block: with 4 columns, row 1300, column 2 gives (1300 % 512) * 4 + 2 =
    // 276 * 4 + 2 = 1106.
    const auto index = static_cast<size_t>((row % kSelectionBlockRows) * selection_.heads.colcount + column);
    return index < cells.size() ? cells[index] : std::string();
  } catch (const tallymar::Failure&) {
    // The data set cannot be read any more (taken away under the open result): the
    // row shows no cells rather than ending the program.
    return {};
  }
}

// The views passed to `visit` point into a buffer that the next block overwrites, so a visitor
// must copy what it keeps; returning false ends the walk. It leaves the kept blocks and their
// connection alone, and so takes no lock.
void SelectionRows::forEachRow(const std::function<bool(const std::vector<std::string_view>& cells)>& visit,
                               grid::TaskContext* task) const {
  db::Connection db;
  open(db, task);
  const auto cols = static_cast<size_t>(selection_.heads.colcount);
  std::vector<std::string> cells;
  std::vector<std::string_view> row(cols);
  for (int64_t first = 0; first < rowCount(); first += kSelectionBlockRows) {
    if (task) task->checkCancel();
    const int64_t count = std::min(kSelectionBlockRows, rowCount() - first);
    readBlock(db, first, count, cells);
    for (int64_t r = 0; r < count; ++r) {
      for (size_t c = 0; c < cols; ++c) row[c] = cells[static_cast<size_t>(r) * cols + c];
      if (!visit(row)) return;
    }
  }
}

// Runs one query over the selection's condition instead of walking the stored rowids, so it sums
// what the data set holds now. The result has one row per amount or whole-number column, and none
// if there is no such column.
grid::DerivedResult SelectionRows::sums(grid::TaskContext* task) const {
  auto out = std::make_shared<Dataset>();
  out->AddHead(RIVIruFUNCT::Tekst(212), kText);
  out->AddHead(RIVIruFUNCT::Tekst(333), kAmount);
  // Each column's total, its cells read as numbers as the grid shows them: an
  // empty or wordy cell counts 0.
  std::string sql;
  std::vector<int64_t> summed;
  for (int64_t c = 0; c < columnCount(); ++c) {
    // Types and heads are numbered from 1, while `c` and selection_.columns count from 0.
    const int64_t type = selection_.heads.GetType(c + 1);
    if (type != kAmount && type != kWholeNumber) continue;
    // Columns a and b give "SELECT TOTAL(a), TOTAL(b)"; `summed` remembers which column each
    // result position belongs to. TOTAL yields 0.0 where SUM would yield NULL, as when no row
    // matches.
    sql += (summed.empty() ? "SELECT TOTAL(" : ", TOTAL(") + selection_.columns[static_cast<size_t>(c)] + ")";
    summed.push_back(c);
  }
  if (!summed.empty()) {
    db::Connection db;
    open(db, task);
    auto st = db.prepare(sql + " FROM " + selection_.table +
                         (selection_.where.empty() ? "" : " WHERE " + selection_.where));
    db::bindAll(st, selection_.values);
    if (!st.step()) throw tallymar::Failure("the column totals could not be read");
    for (size_t i = 0; i < summed.size(); ++i) {
      out->AppendCell(selection_.heads.GetHead(summed[i] + 1));
      out->AppendCell(grid::totalText(st.real(static_cast<int>(i))));
    }
  }
  out->FinishBulk();
  return {out, grid::sumsWindowName(), nullptr};
}

// The condition must hold exactly one placeholder. It is put last in the text, so its value goes
// last in the list: "a = ?" becomes "(a = ?) AND (list_equals(b, ?))". The parentheses keep each
// side whole.
std::shared_ptr<SelectionRows> SelectionRows::narrowed(const std::string& condition, db::Value value,
                                                       grid::TaskContext* task) const {
  Selection selection = selection_;
  selection.where = selection.where.empty() ? condition : "(" + selection.where + ") AND (" + condition + ")";
  selection.values.push_back(std::move(value));
  auto rows = std::make_shared<SelectionRows>(std::move(selection));
  rows->load(task);
  return rows;
}

grid::DerivedResult SelectionRows::search(const std::string& text, grid::TaskContext* task) const {
  auto rows = narrowed("list_contains(?, " + columnList(selection_.columns) + ")", text, task);
  return {std::make_shared<Dataset>(rows->heads()), grid::searchWindowName(text), rows};
}

grid::DerivedResult SelectionRows::quickFilter(const std::string& value, int64_t column,
                                               grid::TaskContext* task) const {
  if (column < 0 || column >= columnCount()) {
    auto none = std::make_shared<Dataset>(selection_.heads);
    // The copied heads carry this selection's row count, which has to be cleared for an empty
    // result.
    none->rowcount = 0;
    return {none, grid::quickFilterWindowName("", value), nullptr};
  }
  auto rows = narrowed("list_equals(" + selection_.columns[static_cast<size_t>(column)] + ", ?)", value, task);
  return {std::make_shared<Dataset>(rows->heads()),
          grid::quickFilterWindowName(selection_.heads.GetHead(column + 1), value), rows};
}

}  // namespace tallymar::query
