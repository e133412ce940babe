#pragma once
// Which statement of its file each stored row and balance was read in, kept in the
// data set beside the rows. The rows and balances alone no longer say it: a
// statement's columns are shared by every statement of its number in its file
// (banks give one number to every statement, and an MT942 report may follow the
// statement of its number), and an entry may be dated after the statement's
// closing day. The import knows where the file began and ended each statement
// (its divider sees the balances and rows in the order the file gave them), so it
// writes that down, and the division of the stored statements
// (statement_division.h) follows it: a statement the bank wrote as one stays one,
// whatever its entries' dates, and a report after it stays a statement of its own.
//
// Two tables of the data set, one row per run of rowids, found by its first
// rowid (their rowid, so that a lookup is one seek and a run written after the
// others is appended):
//   StatementRows       the runs of Transactions rows
//   StatementBalances   the runs of Balansen rows
// with the columns
//   FirstRowid, LastRowid   the run: every row of the table in it was read in
//               this statement, and no row of another
//   Statement   the statement's number, counted through the import from 0
// and a third, OurStatements (Statement), of the statements our own writers wrote
// (every statement of a file that one layout of ours wrote whole,
// store/statements/our_exports.h, decided once as the file is stored): the ledger's
// readings take it (store/dataset/ledger_records.h), their balances are dated by
// their entries, not as the bank dated them, and the account's chain may move them
// (store/statements/account_chain.h, store/dataset/balance_lookup.h).
// A data set made before the tables existed, or renumbered into day statements
// (which makes its balances anew), has none: its statements are divided by the
// rows' amounts and days alone. One that holds both kinds of run in one table
// StatementRows (TableName, FirstRowid, LastRowid, Statement), as the import
// first wrote them, is read as it is and rewritten in two at the next import.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "store/database/db.h"
#include "store/dataset/statement_tally.h"

namespace tallymar {

inline constexpr const char* kStatementRowsTable = "StatementRows";
inline constexpr const char* kStatementBalancesTable = "StatementBalances";
inline constexpr const char* kOurStatementsTable = "OurStatements";

// Writes the runs of each statement an import stores, in the transaction of its
// file. The runs are held back and written kBatch at a time, one statement of the
// engine for many (a statement of the engine costs more than the run it writes).
class StatementRowsRecord {
 public:
  static constexpr size_t kBatch = 32;

  // Makes the tables where the data set on `db` has none. `next` numbers the
  // statements through the import's files: below 0 at the first, it is set on from
  // the statements recorded before. Throws db::Error.
  StatementRowsRecord(db::Connection& db, int64_t& next);
  // One statement: the runs of its Transactions and of its Balansen rows. Returns
  // its number.
  int64_t add(std::span<const RowidRuns::Run> rows, std::span<const RowidRuns::Run> balances);
  // Writes what is held back: before the file's transaction is committed. `ours`:
  // our own writers wrote the file (StatementTally::ours()), and every statement
  // of it is recorded as ours.
  void flush(bool ours = false);

 private:
  struct PendingRun {
    int64_t first, last, statement;
  };
  // Writes the first `count` runs held of a table (0: rows, 1: balances).
  void write(size_t table, size_t count);

  db::Connection& db_;
  db::Statement insertOne_[2], insertBatch_[2];
  int64_t& next_;
  int64_t firstOfFile_ = 0;
  std::vector<PendingRun> held_[2];
};

// Forgets the runs that lie within `runs` of `table` ("Transactions" or
// "Balansen"), whose rows are being removed: a row stored later under a rowid set
// free must not count as read in the statement removed. Nothing where the data set
// has no such table.
void ForgetStatementRows(db::Connection& db, const char* table, std::span<const RowidRuns::Run> runs);
// The same for many removals on one connection (an import that leaves out many
// statements): the tables looked up and the statements prepared once.
class StatementRowsForget {
 public:
  explicit StatementRowsForget(db::Connection& db);
  void forget(const char* table, std::span<const RowidRuns::Run> runs);

 private:
  std::optional<db::Statement> forget_[2];  // rows, balances; none where the data set has no record
};
// Drops the table: the balances it names are made anew. Throws db::Error.
void DropStatementRows(db::Connection& db);

// The statement each row and balance was read in, as the data set on `dataSet`
// recorded it. Rows asked in the order of their rowids (and mostly the balances)
// walk the runs forward, one step a run; a rowid behind the runs walked takes a seek.
class ReadStatements {
 public:
  explicit ReadStatements(db::Connection& dataSet);
  // Whether the data set recorded where its statements were read.
  bool known() const { return known_; }
  // The statement of a Transactions row; -1 where none is recorded. Asked for the
  // rows in the order of their rowids, most rows take no seek.
  int64_t ofRow(int64_t rowid) { return find(rows_, rowid); }
  // The statement of a Balansen row; -1 where none is recorded.
  int64_t ofBalance(int64_t rowid) { return find(balances_, rowid); }
  // Whether our own writers wrote the statement numbered `statement`.
  bool ours(int64_t statement);

 private:
  // The runs of one table, walked forward from the last one found.
  struct Cursor {
    explicit Cursor(const char* of) : table(of) {}
    const char* table;                  // of the rows: "Transactions" or "Balansen"
    std::optional<db::Statement> seek;  // the run that begins at or before a rowid
    int64_t first = 1, last = 0, statement = -1;  // the run found last (none at first)
    std::optional<db::Statement> walk;            // the runs after it, while it walks
  };
  int64_t find(Cursor& at, int64_t rowid);

  // What follows FROM in a query of `at`'s runs, up to a condition on FirstRowid:
  // the table and the start of its WHERE.
  std::string runsOf(const Cursor& at) const;

  bool known_ = false;
  bool oneTable_ = false;  // both kinds of run in one table, told apart by TableName
  std::optional<db::Statement> isOurs_;  // none where the data set records no statement as ours
  db::Connection* dataSet_ = nullptr;
  Cursor rows_{"Transactions"}, balances_{"Balansen"};
};

}  // namespace tallymar
