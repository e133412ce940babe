#include "grid/stored_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "analyses/analysis_support.h"
#include "grid/task_runner.h"
#include "platform/outcome.h"
#include "store/database/db.h"
#include "store/program/modules.h"

namespace tallymar::grid {

namespace {

// The task's count is updated every this many rows.
constexpr int64_t kCountEvery = 4096;

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using ValueMap = std::unordered_map<std::string, int64_t, TextHash, std::equal_to<>>;

std::string textOf(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text ? std::string(text, static_cast<size_t>(sqlite3_value_bytes(value))) : std::string();
}
std::string_view viewOf(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

// list_contains(text, cell, ...): 1 when one of the cells holds the text, as the
// search of a list in memory finds it (a NULL cell is an empty one).
void sqlContains(sqlite3_context* context, int argc, sqlite3_value** argv) {
  auto* search = static_cast<CellSearch*>(sqlite3_get_auxdata(context, 0));
  if (!search) {
    search = new CellSearch(textOf(argv[0]));
    sqlite3_set_auxdata(context, 0, search, [](void* p) { delete static_cast<CellSearch*>(p); });
    // The engine may have dropped it at once; ask again for the one it keeps.
    search = static_cast<CellSearch*>(sqlite3_get_auxdata(context, 0));
    if (!search) {
      const CellSearch once(textOf(argv[0]));
      bool found = false;
      for (int i = 1; i < argc && !found; ++i) found = once.matches(viewOf(argv[i]));
      sqlite3_result_int(context, found ? 1 : 0);
      return;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (search->matches(viewOf(argv[i]))) {
      sqlite3_result_int(context, 1);
      return;
    }
  }
  sqlite3_result_int(context, 0);
}

// list_equals(cell, value): the quick filter's test.
void sqlEquals(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3_result_int(context, cellEquals(viewOf(argv[0]), viewOf(argv[1])) ? 1 : 0);
}

// Opens the data set for a list, with the list's two tests.
void openList(db::Connection& db, TaskContext* task) {
  if (!analyses::openDataSet(db)) throw tallymar::Failure("the data set cannot be opened");
  if (task) db.cancelWith(&task->cancelFlag());
  sqlite3_create_function_v2(db.handle(), "list_contains", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             &sqlContains, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db.handle(), "list_equals", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &sqlEquals,
                             nullptr, nullptr, nullptr);
}

std::string selectList(const Pelterix::ListParts& parts) {
  std::string sql = "SELECT ";
  for (const Pelterix::ListColumn& c : parts.columns) {
    if (&c != &parts.columns.front()) sql += ", ";
    sql += c.sql;
  }
  return sql;
}

// The values of the list's rows, read in the order of the data set.
db::Statement orderValues(db::Connection& db, const Pelterix::ListParts& parts) {
  auto st = db.prepare("SELECT rowid, " + parts.orderBy + " FROM Transactions" + parts.where);
  db::bindAll(st, parts.params);
  return st;
}

// A read transaction over both passes of load(), so they meet the same rows.
class ReadTransaction {
 public:
  explicit ReadTransaction(db::Connection& db) : db_(db) { db_.begin(); }
  ~ReadTransaction() { db_.rollback(); }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  db::Connection& db_;
};

}  // namespace

StoredRows::StoredRows(Pelterix::ListParts parts) : parts_(std::move(parts)) {
  for (const Pelterix::ListColumn& c : parts_.columns) heads_.AddHead(c.heading, ColumnTypeFromLetter(c.letter));
}

StoredRows::~StoredRows() = default;

void StoredRows::load(TaskContext* task) {
  db::Connection db;
  openList(db, task);
  ReadTransaction read(db);
  if (task) task->beginCounting();

  // First pass: how many rows each value orders, and the largest rowid.
  ValueMap counts;
  int64_t nulls = 0, rows = 0, largest = 0;
  bool bySorter = false;
  {
    auto st = orderValues(db, parts_);
    while (st.step()) {
      largest = std::max(largest, st.integer(0));
      const int type = st.columnType(1);
      if (type == SQLITE_NULL) {
        ++nulls;
      } else if (type != SQLITE_TEXT || counts.size() >= storedDistinctValuesMost) {
        bySorter = true;
      } else if (auto it = counts.find(st.textView(1)); it != counts.end()) {
        ++it->second;
      } else {
        counts.emplace(std::string(st.textView(1)), 1);
      }
      if (++rows % kCountEvery == 0 && task) task->setCount(rows);
    }
  }
  const bool narrow = largest >= 0 && largest <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max());
  rowids32_.clear();
  rowids64_.clear();
  auto place = [&](size_t at, int64_t rowid) {
    if (narrow) rowids32_[at] = static_cast<uint32_t>(rowid);
    else rowids64_[at] = rowid;
  };
  if (narrow) rowids32_.resize(static_cast<size_t>(rows));
  else rowids64_.resize(static_cast<size_t>(rows));

  if (bySorter) {
    counts = {};
    auto st = db.prepare("SELECT rowid FROM Transactions" + parts_.where + " ORDER BY " + parts_.orderBy + ", rowid");
    db::bindAll(st, parts_.params);
    size_t at = 0;
    while (st.step()) {
      if (at >= static_cast<size_t>(rows)) throw tallymar::Failure("the transactions changed while they were read");
      place(at++, st.integer(0));
    }
    if (at != static_cast<size_t>(rows)) throw tallymar::Failure("the transactions changed while they were read");
  } else {
    // Each value's first place: rows without one first, then the values in the
    // order of their bytes, as the data set orders texts.
    std::vector<ValueMap::value_type*> values;
    values.reserve(counts.size());
    for (auto& entry : counts) values.push_back(&entry);
    std::sort(values.begin(), values.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    int64_t next = nulls;
    for (auto* entry : values) {
      const int64_t count = entry->second;
      entry->second = next;
      next += count;
    }
    int64_t nextNull = 0;
    // Second pass: every rowid in its place, rows of one value in the order met.
    auto st = orderValues(db, parts_);
    int64_t seen = 0;
    while (st.step()) {
      int64_t* slot = &nextNull;
      if (st.columnType(1) != SQLITE_NULL) {
        auto it = counts.find(st.textView(1));
        if (it == counts.end()) throw tallymar::Failure("the transactions changed while they were read");
        slot = &it->second;
      }
      if (++seen > rows) throw tallymar::Failure("the transactions changed while they were read");
      place(static_cast<size_t>((*slot)++), st.integer(0));
      if (seen % kCountEvery == 0 && task) task->checkCancel();
    }
    if (seen != rows) throw tallymar::Failure("the transactions changed while they were read");
  }
  if (task) task->setCount(rows);
  heads_.rowcount = rows;
  std::lock_guard<std::mutex> lock(mutex_);
  blocks_.clear();
}

int64_t StoredRows::rowidAt(int64_t row) const {
  return rowids32_.empty() && !rowids64_.empty() ? rowids64_[static_cast<size_t>(row)]
                                                  : static_cast<int64_t>(rowids32_[static_cast<size_t>(row)]);
}

void StoredRows::readBlock(db::Connection& db, int64_t first, int64_t count, std::vector<std::string>& cells) const {
  const auto cols = static_cast<size_t>(heads_.colcount);
  auto st = db.prepare(selectList(parts_) + " FROM Transactions WHERE rowid = ?");
  cells.assign(static_cast<size_t>(count) * cols, std::string());
  for (int64_t r = 0; r < count; ++r) {
    st.reset();
    st.bind(1, rowidAt(first + r));
    if (!st.step()) continue;  // gone since the list was opened
    for (size_t c = 0; c < cols; ++c) cells[static_cast<size_t>(r) * cols + c].assign(st.textView(static_cast<int>(c)));
  }
}

const StoredRows::Block& StoredRows::block(int64_t index) const {
  for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
    if (it->index != index) continue;
    blocks_.splice(blocks_.begin(), blocks_, it);
    return blocks_.front();
  }
  if (!db_) {
    auto db = std::make_unique<db::Connection>();
    openList(*db, nullptr);
    db_ = std::move(db);
  }
  Block fresh;
  fresh.index = index;
  const int64_t first = index * kStoredBlockRows;
  readBlock(*db_, first, std::min(kStoredBlockRows, rowCount() - first), fresh.cells);
  ++blocksRead_;
  blocks_.push_front(std::move(fresh));
  if (blocks_.size() > kStoredBlocksKept) blocks_.pop_back();
  return blocks_.front();
}

std::string StoredRows::cell(int64_t row, int64_t column) const {
  if (!validCell(row, column)) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    const Block& b = block(row / kStoredBlockRows);
    const auto index = static_cast<size_t>((row % kStoredBlockRows) * heads_.colcount + column);
    return index < b.cells.size() ? b.cells[index] : std::string();
  } catch (const tallymar::Failure&) {
    // The data set cannot be read any more (taken away under the open list): the
    // row shows no cells rather than ending the program.
    return {};
  }
}

void StoredRows::forEachRow(const std::function<bool(const std::vector<std::string_view>& cells)>& visit,
                            TaskContext* task) const {
  db::Connection db;
  openList(db, task);
  const auto cols = static_cast<size_t>(heads_.colcount);
  std::vector<std::string> cells;
  std::vector<std::string_view> row(cols);
  for (int64_t first = 0; first < rowCount(); first += kStoredBlockRows) {
    if (task) task->checkCancel();
    const int64_t count = std::min(kStoredBlockRows, rowCount() - first);
    readBlock(db, first, count, cells);
    for (int64_t r = 0; r < count; ++r) {
      for (size_t c = 0; c < cols; ++c) row[c] = cells[static_cast<size_t>(r) * cols + c];
      if (!visit(row)) return;
    }
  }
}

DerivedResult StoredRows::sums(TaskContext* task) const {
  auto out = std::make_shared<Dataset>();
  out->AddHead(RIVIruFUNCT::Tekst(212), kText);
  out->AddHead(RIVIruFUNCT::Tekst(333), kAmount);
  // Each column's total, its cells read as numbers as the grid shows them: an
  // empty or wordy cell counts 0.
  std::string sql;
  std::vector<int64_t> summed;
  for (int64_t c = 0; c < columnCount(); ++c) {
    const int64_t type = heads_.GetType(c + 1);
    if (type != kAmount && type != kWholeNumber) continue;
    sql += (summed.empty() ? "SELECT TOTAL(" : ", TOTAL(") + parts_.columns[static_cast<size_t>(c)].sql + ")";
    summed.push_back(c);
  }
  if (!summed.empty()) {
    db::Connection db;
    openList(db, task);
    auto st = db.prepare(sql + " FROM Transactions" + parts_.where);
    db::bindAll(st, parts_.params);
    if (!st.step()) throw tallymar::Failure("the column totals could not be read");
    for (size_t i = 0; i < summed.size(); ++i) {
      out->AppendCell(heads_.GetHead(summed[i] + 1));
      out->AppendCell(totalText(st.real(static_cast<int>(i))));
    }
  }
  out->FinishBulk();
  return {out, sumsWindowName(), nullptr};
}

std::shared_ptr<StoredRows> StoredRows::narrowed(const std::string& condition, std::vector<Pelterix::SqlValue> values,
                                                 TaskContext* task) const {
  Pelterix::ListParts parts = parts_;
  parts.where += (parts.where.empty() ? " WHERE (" : " AND (") + condition + ")";
  parts.params.insert(parts.params.end(), std::make_move_iterator(values.begin()),
                      std::make_move_iterator(values.end()));
  auto list = std::make_shared<StoredRows>(std::move(parts));
  list->load(task);
  return list;
}

DerivedResult StoredRows::search(const std::string& text, TaskContext* task) const {
  std::string condition = "list_contains(?";
  for (const Pelterix::ListColumn& c : parts_.columns) condition += ", " + c.sql;
  condition += ")";
  auto list = narrowed(condition, {text}, task);
  return {std::make_shared<Dataset>(list->heads()), searchWindowName(text), list};
}

DerivedResult StoredRows::quickFilter(const std::string& value, int64_t column, TaskContext* task) const {
  if (column < 0 || column >= columnCount()) {
    auto none = std::make_shared<Dataset>(heads_);
    none->rowcount = 0;
    return {none, quickFilterWindowName("", value), nullptr};
  }
  auto list = narrowed("list_equals(" + parts_.columns[static_cast<size_t>(column)].sql + ", ?)", {value}, task);
  return {std::make_shared<Dataset>(list->heads()), quickFilterWindowName(heads_.GetHead(column + 1), value), list};
}

}  // namespace tallymar::grid
