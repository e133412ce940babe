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

StatementRowsRecord::StatementRowsRecord(db::Connection& db) {
  db.executeOrThrow(std::string("CREATE TABLE IF NOT EXISTS ") + kStatementRowsTable +
                    " (Statement INTEGER, TableName TEXT, FirstRowid INTEGER, LastRowid INTEGER)");
  // Numbered on from the statements of the files stored before.
  auto last = db.prepare(std::string("SELECT IFNULL(MAX(Statement), -1) FROM ") + kStatementRowsTable);
  if (last.step()) next_ = last.integer(0) + 1;
  insert_ = db.prepare(std::string("INSERT INTO ") + kStatementRowsTable +
                       " (Statement, TableName, FirstRowid, LastRowid) VALUES (?, ?, ?, ?)");
}

void StatementRowsRecord::add(std::span<const RowidRuns::Run> rows, std::span<const RowidRuns::Run> balances) {
  const int64_t statement = next_++;
  for (const auto& [table, runs] : {std::pair{"Transactions", rows}, std::pair{"Balansen", balances}}) {
    for (const RowidRuns::Run& run : runs) {
      insert_.reset();
      insert_.bind(1, statement).bind(2, table).bind(3, run.first).bind(4, run.last);
      insert_.run();
    }
  }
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

ReadStatements::ReadStatements(db::Connection& dataSet, db::Connection& store) {
  if (!hasTable(dataSet)) return;
  known_ = true;
  store.executeOrThrow(
      "CREATE TABLE scratch.srun (tbl INTEGER, first INTEGER, last INTEGER, statement INTEGER, "
      "PRIMARY KEY (tbl, first)) WITHOUT ROWID");
  auto add = store.prepare("INSERT OR REPLACE INTO srun (tbl, first, last, statement) VALUES (?, ?, ?, ?)");
  auto runs = dataSet.prepare(std::string("SELECT TableName = 'Balansen', FirstRowid, LastRowid, Statement FROM ") +
                              kStatementRowsTable + " WHERE TableName IN ('Transactions', 'Balansen')");
  while (runs.step()) {
    add.reset();
    add.bind(1, runs.integer(0)).bind(2, runs.integer(1)).bind(3, runs.integer(2)).bind(4, runs.integer(3));
    add.run();
  }
  seek_ = store.prepare(
      "SELECT first, last, statement FROM srun WHERE tbl = ? AND first <= ? ORDER BY first DESC LIMIT 1");
}

int64_t ReadStatements::find(Cursor& at, int table, int64_t rowid) {
  if (rowid >= at.first && rowid <= at.last) return at.statement;
  if (!seek_) return -1;
  db::Statement& seek = *seek_;
  seek.reset();
  seek.bind(1, static_cast<int64_t>(table)).bind(2, rowid);
  int64_t statement = -1;
  if (seek.step() && seek.integer(1) >= rowid) {
    at.first = seek.integer(0);
    at.last = seek.integer(1);
    at.statement = statement = seek.integer(2);
  }
  seek.reset();
  return statement;
}

}  // namespace tallymar
