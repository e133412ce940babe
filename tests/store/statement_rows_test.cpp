// Which statement of its file each row and balance was read in, as the import
// records it and the division reads it back.
#include "store/dataset/statement_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tallymar::RowidRuns;

struct Lookup {
  bool balance;
  int64_t rowid;
  int64_t statement;  // -1: none recorded
};

// Rows asked in their order, balances out of it, rowids between runs and past the
// last, and a run whose rows were removed and whose rowids a later statement took.
TEST(StatementRows, EachRowAndBalanceIsFoundInTheStatementItWasReadIn) {
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(":memory:", true)) << db.lastError();
  int64_t next = -1;
  {
    tallymar::StatementRowsRecord record(db, next);
    // Statement 0: rows 1-3, balances 1-2; 1: rows 4-9 and 12-13 (another
    // source's rows 10-11 between), balances 3-4; 2: rows 10-11, balance 5.
    const std::vector<RowidRuns::Run> rows0{{1, 3}}, rows1{{4, 9}, {12, 13}}, rows2{{10, 11}};
    const std::vector<RowidRuns::Run> bal0{{1, 2}}, bal1{{3, 4}}, bal2{{5, 5}};
    EXPECT_EQ(record.add(rows0, bal0), 0);
    EXPECT_EQ(record.add(rows1, bal1), 1);
    EXPECT_EQ(record.add(rows2, bal2), 2);
    record.flush();
  }
  EXPECT_EQ(next, 3);
  // Statement 1 is left out: its runs go with its rows, and a statement stored
  // after it under the rowids set free is found, not the one removed. A file of
  // its own numbers on.
  tallymar::ForgetStatementRows(db, "Transactions", std::vector<RowidRuns::Run>{{4, 9}, {12, 13}});
  tallymar::ForgetStatementRows(db, "Balansen", std::vector<RowidRuns::Run>{{3, 4}});
  {
    tallymar::StatementRowsRecord record(db, next);
    const std::vector<RowidRuns::Run> rows{{12, 20}}, balances{{3, 4}};
    EXPECT_EQ(record.add(rows, balances), 3);
    record.flush();
  }
  EXPECT_EQ(next, 4);

  tallymar::ReadStatements read(db);
  ASSERT_TRUE(read.known());
  const Lookup lookups[] = {
      {false, 1, 0}, {false, 3, 0},  {false, 4, -1}, {false, 9, -1},   {false, 10, 2}, {false, 11, 2},
      {false, 12, 3}, {false, 20, 3}, {false, 21, -1}, {false, 30, -1}, {false, 2, 0},  // behind the walk
      {true, 5, 2},  {true, 1, 0},   {true, 4, 3},   {true, 3, 3},    {true, 2, 0},   {true, 6, -1},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE((l.balance ? "balance " : "row ") + std::to_string(l.rowid));
    EXPECT_EQ(l.balance ? read.ofBalance(l.rowid) : read.ofRow(l.rowid), l.statement);
  }

  // No file was our own export.
  for (int64_t n = 0; n < 4; ++n) EXPECT_FALSE(read.ours(n)) << n;

  // Day statements make the balances anew: nothing is recorded any more.
  tallymar::DropStatementRows(db);
  tallymar::ReadStatements none(db);
  EXPECT_FALSE(none.known());
  EXPECT_EQ(none.ofRow(1), -1);
}

// A file our writers wrote is ours whole, its statements without entries too;
// another file's statements are not. A statement recorded later never takes the
// number, and so the mark, of one of ours whose rows were removed since.
TEST(StatementRows, EveryStatementOfAFileOurWritersWroteIsRecordedAsOurs) {
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(":memory:", true)) << db.lastError();
  int64_t next = -1;
  const std::vector<RowidRuns::Run> rows{{1, 2}}, balances{{1, 2}}, quiet{{3, 4}}, bank{{3, 3}}, bankBalances{{5, 6}};
  {
    tallymar::StatementRowsRecord record(db, next);
    record.add({}, quiet);
    record.add(rows, balances);
    record.flush(/*ours=*/true);
  }
  {
    tallymar::StatementRowsRecord record(db, next);
    record.add(bank, bankBalances);
    record.flush();
  }
  tallymar::ReadStatements read(db);
  EXPECT_TRUE(read.ours(0));
  EXPECT_TRUE(read.ours(1));
  EXPECT_FALSE(read.ours(2));
  EXPECT_FALSE(read.ours(-1));
  tallymar::DropStatementRows(db);
  EXPECT_FALSE(tallymar::ReadStatements(db).ours(0));

  // Our file's statements left out (their runs forgotten), then a bank's file read
  // into the same data set: its statement is not ours.
  next = -1;
  {
    tallymar::StatementRowsRecord record(db, next);
    record.add(rows, balances);
    record.flush(/*ours=*/true);
  }
  tallymar::ForgetStatementRows(db, "Transactions", rows);
  tallymar::ForgetStatementRows(db, "Balansen", balances);
  next = -1;
  int64_t numbered = -1;
  {
    tallymar::StatementRowsRecord record(db, next);
    numbered = record.add(bank, bankBalances);
    record.flush();
  }
  EXPECT_FALSE(tallymar::ReadStatements(db).ours(numbered)) << numbered;
}

// A data set whose import wrote both kinds of run in one table is read as it
// stands, and the next import takes its runs over into the two tables.
TEST(StatementRows, RunsWrittenInOneTableAreReadAndTakenOver) {
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(":memory:", true)) << db.lastError();
  db.executeOrThrow(
      "CREATE TABLE StatementRows (TableName TEXT, FirstRowid INTEGER, LastRowid INTEGER, Statement INTEGER, "
      "PRIMARY KEY (TableName, FirstRowid)) WITHOUT ROWID;"
      "INSERT INTO StatementRows VALUES ('Transactions', 1, 3, 0), ('Balansen', 1, 2, 0), "
      "('Transactions', 4, 6, 1), ('Balansen', 3, 4, 1)");
  const Lookup lookups[] = {{false, 2, 0}, {false, 5, 1}, {false, 7, -1}, {true, 2, 0}, {true, 3, 1}, {true, 5, -1}};
  const auto expectFound = [&lookups](tallymar::ReadStatements& read) {
    ASSERT_TRUE(read.known());
    for (const Lookup& l : lookups) {
      SCOPED_TRACE((l.balance ? "balance " : "row ") + std::to_string(l.rowid));
      EXPECT_EQ(l.balance ? read.ofBalance(l.rowid) : read.ofRow(l.rowid), l.statement);
    }
  };
  {
    tallymar::ReadStatements read(db);
    expectFound(read);
  }
  int64_t next = -1;
  {
    tallymar::StatementRowsRecord record(db, next);
    const std::vector<RowidRuns::Run> rows{{10, 11}}, balances{{8, 9}};
    record.add(rows, balances);
    record.flush();
  }
  EXPECT_EQ(next, 3);  // numbered on from the runs taken over
  auto columns = db.prepare("PRAGMA table_info(StatementRows)");
  while (columns.step()) EXPECT_NE(columns.textView(1), "TableName");
  tallymar::ReadStatements read(db);
  expectFound(read);
  EXPECT_EQ(read.ofRow(11), 2);
  EXPECT_EQ(read.ofBalance(9), 2);
}

}  // namespace
