#include "grid/stored_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <thread>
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

}  // namespace

void addListTests(db::Connection& db) {
  sqlite3_create_function_v2(db.handle(), "list_contains", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             &sqlContains, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db.handle(), "list_equals", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &sqlEquals,
                             nullptr, nullptr, nullptr);
}

namespace {

// Opens the data set for a list, with the list's two tests.
void openList(db::Connection& db, TaskContext* task) {
  if (!analyses::openDataSet(db)) throw tallymar::Failure("the data set cannot be opened");
  if (task) db.cancelWith(&task->cancelFlag());
  addListTests(db);
}

std::string selectList(const Pelterix::ListParts& parts) {
  std::string sql = "SELECT ";
  for (const Pelterix::ListColumn& c : parts.columns) {
    if (&c != &parts.columns.front()) sql += ", ";
    sql += c.sql;
  }
  return sql;
}

}  // namespace

StoredRows::StoredRows(Pelterix::ListParts parts) : parts_(std::move(parts)) {
  for (const Pelterix::ListColumn& c : parts_.columns) heads_.AddHead(c.heading, ColumnTypeFromLetter(c.letter));
}

StoredRows::~StoredRows() = default;

namespace {

// One slice of the list by rowid, read on a connection and thread of its own: what
// its first pass found, and where its second puts each value's rows.
struct Slice {
  int64_t from = 0, to = 0;  // rowids, both included
  db::Connection db;
  ValueMap counts;  // a value's rows; after the first pass, where the next of them goes
  int64_t nulls = 0, rows = 0, largest = 0;
  bool otherValues = false;  // a value that is no text, or too many distinct ones
  std::exception_ptr failure;
};

// The list's rows of the slice, rowid and ordering value, in the order of the data set.
db::Statement sliceValues(Slice& slice, const Pelterix::ListParts& parts) {
  auto st = slice.db.prepare("SELECT rowid, " + parts.orderBy + " FROM Transactions" +
                             (parts.where.empty() ? " WHERE" : " WHERE (" + parts.where.substr(7) + ") AND") +
                             " rowid BETWEEN ? AND ?");
  db::bindAll(st, parts.params);
  const int first = static_cast<int>(parts.params.size()) + 1;
  st.bind(first, slice.from);
  st.bind(first + 1, slice.to);
  return st;
}

// Runs `work` on every slice, each on a thread of its own (the first on this one),
// and throws the first failure once all have ended.
void onEverySlice(std::vector<Slice>& slices, const std::function<void(Slice&)>& work) {
  std::vector<std::thread> threads;
  auto guarded = [&work](Slice& slice) {
    try {
      work(slice);
    } catch (...) {
      slice.failure = std::current_exception();
    }
  };
  for (size_t k = 1; k < slices.size(); ++k) threads.emplace_back(guarded, std::ref(slices[k]));
  guarded(slices[0]);
  for (std::thread& t : threads) t.join();
  for (Slice& slice : slices)
    if (slice.failure) std::rethrow_exception(slice.failure);
}

}  // namespace

void StoredRows::load(TaskContext* task) {
  if (task) task->beginCounting();
  std::atomic<int64_t> counted{0};
  const auto count = [&](int64_t n) {
    const int64_t now = counted.fetch_add(n) + n;
    if (task) {
      task->setCount(now);
      task->checkCancel();
    }
  };

  // The slices: a few for a large list, side by side; one for a small one.
  int64_t lowest = 0, highest = -1;
  {
    db::Connection db;
    openList(db, task);
    // Each on its own, so each reads one end of the table instead of all of it.
    auto st = db.prepare("SELECT (SELECT MIN(rowid) FROM Transactions), (SELECT MAX(rowid) FROM Transactions)");
    if (st.step() && !st.isNull(0)) {
      lowest = st.integer(0);
      highest = st.integer(1);
    }
  }
  const int64_t span = highest - lowest + 1;
  const int64_t sliceCount = span >= storedSlicedFrom ? std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, 4) : 1;
  std::vector<Slice> slices(static_cast<size_t>(sliceCount));
  for (int64_t k = 0; k < sliceCount; ++k) {
    Slice& slice = slices[static_cast<size_t>(k)];
    slice.from = k == 0 ? std::numeric_limits<int64_t>::min() : lowest + span * k / sliceCount;
    slice.to = k + 1 == sliceCount ? std::numeric_limits<int64_t>::max() : lowest + span * (k + 1) / sliceCount - 1;
    openList(slice.db, task);
    // Both passes in one read transaction: they meet the same rows.
    slice.db.begin();
  }
  struct EndReads {
    std::vector<Slice>& slices;
    ~EndReads() {
      for (Slice& slice : slices) slice.db.rollback();
    }
  } endReads{slices};

  // First pass: how many rows each value orders, and the largest rowid.
  onEverySlice(slices, [&](Slice& slice) {
    auto st = sliceValues(slice, parts_);
    int64_t pending = 0;
    while (st.step()) {
      slice.largest = std::max(slice.largest, st.integer(0));
      const int type = st.columnType(1);
      if (type == SQLITE_NULL) {
        ++slice.nulls;
      } else if (type != SQLITE_TEXT || slice.counts.size() >= storedDistinctValuesMost) {
        slice.otherValues = true;
      } else if (auto it = slice.counts.find(st.textView(1)); it != slice.counts.end()) {
        ++it->second;
      } else {
        slice.counts.emplace(std::string(st.textView(1)), 1);
      }
      ++slice.rows;
      if (++pending == kCountEvery) {
        count(pending);
        pending = 0;
      }
    }
    count(pending);
  });
  int64_t rows = 0, largest = 0, nulls = 0;
  bool bySorter = false;
  ValueMap values;
  for (const Slice& slice : slices) {
    rows += slice.rows;
    largest = std::max(largest, slice.largest);
    nulls += slice.nulls;
    bySorter = bySorter || slice.otherValues;
    for (const auto& [value, n] : slice.counts) values[value] += n;
    bySorter = bySorter || values.size() >= storedDistinctValuesMost;
  }

  const bool narrow = largest >= 0 && largest <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max());
  rowids32_.clear();
  rowids64_.clear();
  if (narrow) rowids32_.resize(static_cast<size_t>(rows));
  else rowids64_.resize(static_cast<size_t>(rows));
  auto place = [this, narrow](size_t at, int64_t rowid) {
    if (narrow) rowids32_[at] = static_cast<uint32_t>(rowid);
    else rowids64_[at] = rowid;
  };
  const auto changed = [] { return tallymar::Failure("the transactions changed while they were read"); };

  if (bySorter) {
    for (Slice& slice : slices) slice.counts = {};
    values = {};
    auto st = slices[0].db.prepare("SELECT rowid FROM Transactions" + parts_.where + " ORDER BY " + parts_.orderBy +
                                   ", rowid");
    db::bindAll(st, parts_.params);
    size_t at = 0;
    while (st.step()) {
      if (at >= static_cast<size_t>(rows)) throw changed();
      place(at++, st.integer(0));
      if (at % kCountEvery == 0 && task) task->checkCancel();
    }
    if (at != static_cast<size_t>(rows)) throw changed();
  } else {
    // Each value's first place: rows without one first, then the values in the
    // order of their bytes, as the data set orders texts; within a value, slice by
    // slice, so its rows stay in the order the data set meets them.
    std::vector<ValueMap::value_type*> ordered;
    ordered.reserve(values.size());
    for (auto& entry : values) ordered.push_back(&entry);
    std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    int64_t next = nulls;
    for (auto* entry : ordered) {
      const int64_t n = entry->second;
      entry->second = next;
      next += n;
    }
    int64_t nextNull = 0;
    for (Slice& slice : slices) {
      const int64_t sliceNulls = slice.nulls;
      slice.nulls = nextNull;
      nextNull += sliceNulls;
      for (auto& [value, n] : slice.counts) {
        int64_t& first = values.find(value)->second;
        const int64_t mine = n;
        n = first;
        first += mine;
      }
    }
    // Second pass: every rowid in its place.
    onEverySlice(slices, [&](Slice& slice) {
      auto st = sliceValues(slice, parts_);
      int64_t seen = 0;
      while (st.step()) {
        int64_t* slot = &slice.nulls;
        if (st.columnType(1) != SQLITE_NULL) {
          auto it = slice.counts.find(st.textView(1));
          if (it == slice.counts.end()) throw changed();
          slot = &it->second;
        }
        if (++seen > slice.rows || *slot >= rows) throw changed();
        place(static_cast<size_t>((*slot)++), st.integer(0));
        if (seen % kCountEvery == 0 && task) task->checkCancel();
      }
      if (seen != slice.rows) throw changed();
    });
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

std::string StoredRows::cell(int64_t row, int64_t column) const {
  if (!validCell(row, column)) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    const std::vector<std::string>& cells = blocks_.cellsOf(row, [this](int64_t first, std::vector<std::string>& read) {
      if (!db_) {
        auto db = std::make_unique<db::Connection>();
        openList(*db, nullptr);
        db_ = std::move(db);
      }
      readBlock(*db_, first, std::min(kStoredBlockRows, rowCount() - first), read);
    });
    const auto index = static_cast<size_t>((row % kStoredBlockRows) * heads_.colcount + column);
    return index < cells.size() ? cells[index] : std::string();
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
