#include "store/dataset/statement_rows.h"

#include <string>

namespace tallymar {

namespace {

constexpr const char* kRunTables[] = {kStatementRowsTable, kStatementBalancesTable};

bool hasTable(db::Connection& db, const char* name) {
  auto st = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  st.bind(1, name);
  return st.step();
}

// Whether the data set holds both kinds of run in one table, as the import first
// wrote them.
bool oneTable(db::Connection& db) {
  auto columns = db.prepare(std::string("PRAGMA table_info(") + kStatementRowsTable + ")");
  while (columns.step())
    if (columns.textView(1) == "TableName") return true;
  return false;
}

// The table of the runs of `table` ("Transactions" or "Balansen").
const char* runTableOf(std::string_view table) { return table == "Balansen" ? kStatementBalancesTable : kStatementRowsTable; }

// Makes the two tables, taking over the runs of the one table the import first
// wrote, so that what earlier imports recorded still divides their statements.
void makeTables(db::Connection& db) {
  const bool before = oneTable(db);
  if (before) db.executeOrThrow(std::string("ALTER TABLE ") + kStatementRowsTable + " RENAME TO StatementRowsBefore");
  for (const char* table : kRunTables)
    db.executeOrThrow(std::string("CREATE TABLE IF NOT EXISTS ") + table +
                      " (FirstRowid INTEGER PRIMARY KEY, LastRowid INTEGER, Statement INTEGER)");
  if (!before) return;
  for (const char* table : {"Transactions", "Balansen"}) {
    auto copy = db.prepare(std::string("INSERT OR REPLACE INTO ") + runTableOf(table) +
                           " SELECT FirstRowid, LastRowid, Statement FROM StatementRowsBefore WHERE TableName = ?");
    copy.bind(1, table);
    copy.run();
  }
  db.executeOrThrow("DROP TABLE StatementRowsBefore");
}

}  // namespace

StatementRowsRecord::StatementRowsRecord(db::Connection& db, int64_t& next) : db_(db), next_(next) {
  makeTables(db);
  if (next_ < 0) {
    // Numbered on from the statements of a data set recorded before, also past those
    // recorded as ours whose rows went since: a number is never given again, so no
    // statement takes over the mark of one removed.
    std::string query = std::string("SELECT MAX(IFNULL((SELECT MAX(Statement) FROM ") + kStatementRowsTable +
                        "), -1), IFNULL((SELECT MAX(Statement) FROM " + kStatementBalancesTable + "), -1)";
    if (hasTable(db, kOurStatementsTable))
      query += std::string(", IFNULL((SELECT MAX(Statement) FROM ") + kOurStatementsTable + "), -1)";
    auto last = db.prepare(query + ")");
    next_ = last.step() ? last.integer(0) + 1 : 0;
  }
  firstOfFile_ = next_;
  // A run under a rowid a removed statement set free takes that statement's place.
  for (size_t t = 0; t < 2; ++t) {
    const std::string insert = std::string("INSERT OR REPLACE INTO ") + kRunTables[t] +
                               " (FirstRowid, LastRowid, Statement) VALUES (?, ?, ?)";
    insertOne_[t] = db.prepare(insert);
    std::string batch = insert;
    for (size_t k = 1; k < kBatch; ++k) batch += ", (?, ?, ?)";
    insertBatch_[t] = db.prepare(batch);
    held_[t].reserve(kBatch + 8);
  }
}

int64_t StatementRowsRecord::add(std::span<const RowidRuns::Run> rows, std::span<const RowidRuns::Run> balances) {
  const int64_t statement = next_++;
  const std::span<const RowidRuns::Run> runs[] = {rows, balances};
  for (size_t t = 0; t < 2; ++t) {
    for (const RowidRuns::Run& run : runs[t]) held_[t].push_back({run.first, run.last, statement});
    if (held_[t].size() >= kBatch) write(t, kBatch);
  }
  return statement;
}

void StatementRowsRecord::write(size_t table, size_t count) {
  std::vector<PendingRun>& held = held_[table];
  if (count == kBatch) {
    db::Statement& batch = insertBatch_[table];
    batch.reset();
    int p = 1;
    for (size_t k = 0; k < kBatch; ++k, p += 3) batch.bind(p, held[k].first).bind(p + 1, held[k].last).bind(p + 2, held[k].statement);
    batch.run();
  } else {
    db::Statement& one = insertOne_[table];
    for (size_t k = 0; k < count; ++k) {
      one.reset();
      one.bind(1, held[k].first).bind(2, held[k].last).bind(3, held[k].statement);
      one.run();
    }
  }
  held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
}

void StatementRowsRecord::flush(bool ours) {
  for (size_t t = 0; t < 2; ++t) write(t, held_[t].size());
  const int64_t first = firstOfFile_;
  firstOfFile_ = next_;
  if (!ours || next_ == first) return;
  db_.executeOrThrow(std::string("CREATE TABLE IF NOT EXISTS ") + kOurStatementsTable +
                     " (Statement INTEGER PRIMARY KEY)");
  auto mark = db_.prepare(std::string("INSERT OR IGNORE INTO ") + kOurStatementsTable + " VALUES (?)");
  for (int64_t n = first; n < next_; ++n) {
    mark.reset();
    mark.bind(1, n).run();
  }
}

void ForgetStatementRows(db::Connection& db, const char* table, std::span<const RowidRuns::Run> runs) {
  if (runs.empty()) return;
  StatementRowsForget(db).forget(table, runs);
}

StatementRowsForget::StatementRowsForget(db::Connection& db) {
  if (!hasTable(db, kStatementRowsTable)) return;
  if (oneTable(db)) makeTables(db);
  // A run within [first, last] begins within it too: bounding its first rowid on
  // both sides keeps the search to the runs inside, not every run recorded after it.
  for (size_t t = 0; t < 2; ++t)
    forget_[t] = db.prepare(std::string("DELETE FROM ") + kRunTables[t] +
                            " WHERE FirstRowid BETWEEN ?1 AND ?2 AND LastRowid <= ?2");
}

void StatementRowsForget::forget(const char* table, std::span<const RowidRuns::Run> runs) {
  std::optional<db::Statement>& forget = forget_[runTableOf(table) == kStatementBalancesTable ? 1 : 0];
  if (!forget) return;
  for (const RowidRuns::Run& run : runs) {
    forget->reset();
    forget->bind(1, run.first).bind(2, run.last);
    forget->run();
  }
}

void DropStatementRows(db::Connection& db) {
  for (const char* table : kRunTables) db.executeOrThrow(std::string("DROP TABLE IF EXISTS ") + table);
  db.executeOrThrow(std::string("DROP TABLE IF EXISTS ") + kOurStatementsTable);
}

ReadStatements::ReadStatements(db::Connection& dataSet) {
  if (!hasTable(dataSet, kStatementRowsTable)) return;
  known_ = true;
  oneTable_ = oneTable(dataSet);
  dataSet_ = &dataSet;
  for (Cursor* at : {&rows_, &balances_})
    at->seek = dataSet.prepare("SELECT FirstRowid, LastRowid, Statement FROM " + runsOf(*at) +
                               " FirstRowid <= ?1 ORDER BY FirstRowid DESC LIMIT 1");
  if (hasTable(dataSet, kOurStatementsTable))
    isOurs_ = dataSet.prepare(std::string("SELECT 1 FROM ") + kOurStatementsTable + " WHERE Statement = ?1");
}

bool ReadStatements::ours(int64_t statement) {
  if (!isOurs_ || statement < 0) return false;
  isOurs_->reset();
  isOurs_->bind(1, statement);
  const bool found = isOurs_->step();
  isOurs_->reset();
  return found;
}

std::string ReadStatements::runsOf(const Cursor& at) const {
  if (oneTable_) return std::string(kStatementRowsTable) + " WHERE TableName = '" + at.table + "' AND";
  return std::string(runTableOf(at.table)) + " WHERE";
}

int64_t ReadStatements::find(Cursor& at, int64_t rowid) {
  if (rowid >= at.first && rowid <= at.last) return at.statement;
  if (!known_) return -1;
  // A few steps forward reach the run of a rowid just past the one found last.
  constexpr int kSteps = 4;
  if (at.walk && rowid > at.last) {
    for (int step = 0; step < kSteps && at.walk->step(); ++step) {
      at.first = at.walk->integer(0);
      at.last = at.walk->integer(1);
      at.statement = at.walk->integer(2);
      if (rowid < at.first) return -1;  // between two runs: not recorded
      if (rowid <= at.last) return at.statement;
    }
  }
  // Else the run that begins at or before it, and the walk on from there.
  db::Statement& seek = *at.seek;
  seek.reset();
  seek.bind(1, rowid);
  if (!seek.step()) {
    seek.reset();
    at.walk.reset();
    return -1;
  }
  at.first = seek.integer(0);
  at.last = seek.integer(1);
  at.statement = seek.integer(2);
  seek.reset();
  if (!at.walk)
    at.walk = dataSet_->prepare("SELECT FirstRowid, LastRowid, Statement FROM " + runsOf(at) +
                                " FirstRowid > ?1 ORDER BY FirstRowid");
  at.walk->reset();
  at.walk->bind(1, at.first);
  return rowid <= at.last ? at.statement : -1;
}

}  // namespace tallymar
