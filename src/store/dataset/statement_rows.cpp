#include "store/dataset/statement_rows.h"

#include <string>

namespace tallymar {

namespace {

bool hasTable(db::Connection& db) {
  auto st = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  st.bind(1, kStatementRowsTable);
  return st.step();
}

}  // namespace

StatementRowsRecord::StatementRowsRecord(db::Connection& db, int64_t& next) : next_(next) {
  db.executeOrThrow(std::string("CREATE TABLE IF NOT EXISTS ") + kStatementRowsTable +
                    " (TableName TEXT, FirstRowid INTEGER, LastRowid INTEGER, Statement INTEGER, "
                    "PRIMARY KEY (TableName, FirstRowid)) WITHOUT ROWID");
  if (next_ < 0) {
    // Numbered on from the statements of a data set recorded before.
    auto last = db.prepare(std::string("SELECT IFNULL(MAX(Statement), -1) FROM ") + kStatementRowsTable);
    next_ = last.step() ? last.integer(0) + 1 : 0;
  }
  // A run under a rowid a removed statement set free takes that statement's place.
  const std::string insert = std::string("INSERT OR REPLACE INTO ") + kStatementRowsTable +
                             " (TableName, FirstRowid, LastRowid, Statement) VALUES (?, ?, ?, ?)";
  insertOne_ = db.prepare(insert);
  std::string batch = insert;
  for (size_t k = 1; k < kBatch; ++k) batch += ", (?, ?, ?, ?)";
  insertBatch_ = db.prepare(batch);
  held_.reserve(kBatch + 8);
}

void StatementRowsRecord::add(std::span<const RowidRuns::Run> rows, std::span<const RowidRuns::Run> balances) {
  const int64_t statement = lastAdded_ = next_++;
  for (const auto& [table, runs] : {std::pair{"Transactions", rows}, std::pair{"Balansen", balances}})
    for (const RowidRuns::Run& run : runs) held_.push_back({table, run.first, run.last, statement});
  if (held_.size() < kBatch) return;
  insertBatch_.reset();
  int p = 1;
  for (size_t k = 0; k < kBatch; ++k) {
    const Held& h = held_[k];
    insertBatch_.bind(p, h.table).bind(p + 1, h.first).bind(p + 2, h.last).bind(p + 3, h.statement);
    p += 4;
  }
  insertBatch_.run();
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(kBatch));
}

void StatementRowsRecord::takeBackLast() {
  while (!held_.empty() && held_.back().statement == lastAdded_) held_.pop_back();
}

void StatementRowsRecord::write(const Held& run) {
  insertOne_.reset();
  insertOne_.bind(1, run.table).bind(2, run.first).bind(3, run.last).bind(4, run.statement);
  insertOne_.run();
}

void StatementRowsRecord::flush() {
  for (const Held& run : held_) write(run);
  held_.clear();
}

void ForgetStatementRows(db::Connection& db, const char* table, std::span<const RowidRuns::Run> runs) {
  if (runs.empty() || !hasTable(db)) return;
  auto forget = db.prepare(std::string("DELETE FROM ") + kStatementRowsTable +
                           " WHERE TableName = ? AND FirstRowid >= ? AND LastRowid <= ?");
  for (const RowidRuns::Run& run : runs) {
    forget.reset();
    forget.bind(1, table).bind(2, run.first).bind(3, run.last);
    forget.run();
  }
}

void DropStatementRows(db::Connection& db) {
  db.executeOrThrow(std::string("DROP TABLE IF EXISTS ") + kStatementRowsTable);
}

ReadStatements::ReadStatements(db::Connection& dataSet) {
  if (!hasTable(dataSet)) return;
  known_ = true;
  dataSet_ = &dataSet;
  seek_ = dataSet.prepare(std::string("SELECT FirstRowid, LastRowid, Statement FROM ") + kStatementRowsTable +
                          " WHERE TableName = ? AND FirstRowid <= ? ORDER BY FirstRowid DESC LIMIT 1");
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
  db::Statement& seek = *seek_;
  seek.reset();
  seek.bind(1, at.table).bind(2, rowid);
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
    at.walk = dataSet_->prepare(std::string("SELECT FirstRowid, LastRowid, Statement FROM ") + kStatementRowsTable +
                                " WHERE TableName = ? AND FirstRowid > ? ORDER BY FirstRowid");
  at.walk->reset();
  at.walk->bind(1, at.table).bind(2, at.first);
  return rowid <= at.last ? at.statement : -1;
}

}  // namespace tallymar
