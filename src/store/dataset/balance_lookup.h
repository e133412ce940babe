#pragma once
// The balances of the data set's statements, as every export, the workbook's
// running balance and the daily chart use them. The bank's balances are the truth:
// a statement opens at the opening balance it has, of either type ("OPBD" or
// "PRCD"); a statement with only a closing balance opens at that balance less its
// movements; a statement with no balance of its own is carried on from the nearest
// statement of its account that has one; an account without any balance opens at
// 0.00, which is then an assumption the export names. A balance inside a statement
// is its opening plus its movements before that day, all dated by one date kind: the
// booking date, or the value date, where a row without a value date counts on its
// booking date.
//
// The data set is read once, on first need: its balances and rows divided into
// statements (statement_division.h), ordered and settled into a scratch store, which
// every later question reads. So an export of many statements stays linear in its
// rows and statements, and its memory does not grow with them: what is held is one
// statement at a time.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/database/db.h"
#include "store/dataset/row_scope.h"
#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar {

// Where a statement's opening balance comes from.
enum class OpeningSource {
  Stored,       // its own opening balance
  FromClosing,  // its own closing balance less its movements
  Carried,      // carried from another statement of the account
  Assumed,      // the account has no balance at all: 0.00
};

// One statement, as store/statements/statements.h tells them apart: its account and sequence
// number as stored (a missing one reads as the empty text), its balances and its
// rows: what the exports read of it.
struct StatementBalances {
  std::string account, sequence;
  std::string statementId;  // its identification as stored (StmtId)
  int64_t ordinal = 0;      // its place among the statements in export order, from 1
  std::string currency;     // the first currency its balances name, else its rows, blanks around it trimmed; or empty
  bool hasOpening = false, hasClosing = false;
  double storedOpening = 0, storedClosing = 0;  // signed
  std::string openingDate, closingDate;         // the stored balances' dates, YYYY-MM-DD or empty
  // Of a statement with neither an opening nor a closing balance: the types of the
  // balances it has all the same (an interim one, a bank's own), each once,
  // joined by ", " in the order stored; else empty.
  std::string otherTypes;
  int64_t rows = 0;
  double movements = 0;  // signed sum of every row
  // The day it stands at among the statements of its account: its closing
  // balance's date, else its latest dated row's by the date kind, else its
  // opening balance's, else that of the first balance it has.
  std::string day;
  double opening = 0;  // what it opens at
  OpeningSource source = OpeningSource::Stored;
  double closing() const { return opening + movements; }
  // Whether its closing balance as stored is where its opening and movements bring it.
  bool addsUp() const { return tallymar::addsUp(opening, movements, storedClosing); }
};

class BalanceLookup {
 public:
  // Reads the data set `dataSet`, rows dated by value date or by booking date.
  // Without a data set there are no statements and every balance is 0.
  BalanceLookup(const std::filesystem::path& dataSet, bool byValueDate);
  // The same, for an export or chart of the period of `scope` (its accounts play no
  // part here): the period opens at the balance before its first day and closes at
  // the balance after its last day, by the date kind. By value date an entry of a
  // later statement may be valued before the period and one of an earlier
  // statement after it; each balance below counts them where their dates put them.
  BalanceLookup(const std::filesystem::path& dataSet, bool byValueDate, const RowScope& scope);
  // The same, read through `dataSet`, a connection open on the data set that its
  // owner keeps open while the lookup lives, on the thread that asks it first, and
  // prepares for large sorts itself (db::boundSortMemory). An export reads its
  // statements through the connection it reads its rows through, so both come from
  // the one data set it opened, whatever its name names meanwhile (renamed, moved,
  // another file put in its place); a database error throws tallymar::db::Error.
  BalanceLookup(db::Connection& dataSet, bool byValueDate, const RowScope& scope);
  // It reads through a connection of its own or another's: it stays where it is made.
  BalanceLookup(const BalanceLookup&) = delete;
  BalanceLookup& operator=(const BalanceLookup&) = delete;

  // How many statements the data set holds.
  int64_t count();
  // The statement at place `ordinal` in export order (1 to count()); throws
  // std::out_of_range for another place.
  StatementBalances statement(int64_t ordinal);

  // The statements in export order, one at a time: by account, then by day, the
  // statements of one day in their chain, then by their numbers, then in the order
  // they were stored (chainOrder), and a statement whose dates moved it out of its
  // account's chain back where it fits (AccountChain). A walk holds one statement.
  class Walk {
   public:
    // Moves to the next statement; false past the last.
    bool next();
    const StatementBalances& statement() const { return current_; }

   private:
    friend class BalanceLookup;
    db::Statement rows_;
    StatementBalances current_;
  };
  // A walk from the statement at place `from` on.
  Walk walk(int64_t from = 1);

  // The balance of a statement at the start of `date` (YYYY-MM-DD): its opening
  // plus its movements dated before that day; with a period, plus the movements of
  // the account's later statements dated before the period and less those of its
  // earlier statements dated after it, so that the statements written for the
  // period open where the one written before them closed.
  double at(const StatementBalances& statement, const std::string& date);
  // The same for the statement of `account` and `sequenceNumber` (exact texts); of
  // several statements of that number, the first that has not closed before `date`,
  // else the last. 0 for a number the data set does not hold. A database error
  // throws tallymar::db::Error.
  double at(const std::string& account, const std::string& sequenceNumber, const std::string& date);

  // Where a statement written without rows opens (and closes): its opening, and
  // with a period, what at() adds to it up to the period's first day.
  double opening(const StatementBalances& statement);

  // The balance of an account at the start of `date`: at() of its first statement
  // with a movement on or after that day, at that day; after its last movement, its
  // last statement's closing balance.
  double accountAt(const std::string& account, const std::string& date);

  // The steps an account's balance takes between its statements from the start of
  // `date` on: for each statement after the one accountAt() starts from, where it
  // opens less where the one before it closes (the bank's own break, or the move of
  // an exchange rate), on its first day by the date kind. Steps of nothing are left
  // out; steps that fall on one day are added up.
  std::map<std::string, double> stepsAfter(const std::string& account, const std::string& date);

  // The signed movements of a statement of this lookup per day (YYYY-MM-DD), by
  // the date kind. Rows without any date count in its movements but on no day.
  std::map<std::string, double> days(const StatementBalances& statement);

  // Every account, once, in export order.
  std::vector<std::string> accounts();
  // The place in export order (`ordinal`) of the statement of the Transactions row
  // `rowid`; 0 for a row the data set did not hold when it was read.
  int64_t statementOf(int64_t rowid);
  // The same for the Balansen row `rowid`.
  int64_t statementOfBalance(int64_t rowid);
  // The first currency any row of `account` and `sequenceNumber` names (trimmed), or
  // empty: for a statement whose own balances and rows name none.
  std::string numberCurrency(std::string_view account, std::string_view sequenceNumber);

  // Every statement at once, in export order, held in memory: for a caller that
  // weighs a small data set's statements side by side. Whoever reads a whole data
  // set (an export, the chart, a conversion, day statements) walks it instead.
  const std::vector<StatementBalances>& statements();
  // The first statement of an account and sequence number in export order, or null
  // (of statements()).
  const StatementBalances* find(std::string_view account, std::string_view sequenceNumber);

 private:
  // A statement's signed movements on one day: the day as the number YYYYMMDD,
  // which orders as its text does.
  struct DaySum {
    int32_t day;
    double sum;
  };
  void load();
  void order();
  void settle();
  // Reads the days of the statement at `ordinal` and what the period adds to its
  // balances into daysOf_ and shiftOf_, unless they are there.
  void readDays(int64_t ordinal);
  // The place of the first statement of `account` with a movement on or after
  // `date`, or 0; `last` becomes the account's last statement's place, or 0.
  int64_t firstFrom(const std::string& account, const std::string& date, int64_t* last);
  // The first and last place of the statements of `account`, or {0, 0}.
  std::pair<int64_t, int64_t> rangeOf(const std::string& account);

  // Sets the period of `scope`, if it has one.
  void setPeriod(const RowScope& scope);

  db::Connection own_;           // the data set, where the lookup opened it itself
  db::Connection* db_ = nullptr;  // the data set read: own_, or its owner's connection
  db::Connection store_;  // the statements, divided and settled (a scratch database)
  bool available_ = false;
  bool loaded_ = false;
  bool byValueDate_ = false;
  bool period_ = false;
  std::string from_, to_;  // the period's first and last day, YYYY-MM-DD
  int64_t count_ = 0;
  db::Statement statementAt_, shiftAt_, daysOf_, runAt_, runAfter_, balanceAt_, accountRange_;
  // The days of one statement, and what the period adds to its balances.
  int64_t daysOrdinal_ = 0;
  double shift_ = 0;
  std::vector<DaySum> days_;
  // The run of Transactions rows last asked for: rows runFirst_ to before runEnd_
  // are of the statement at runOrdinal_.
  int64_t runFirst_ = 0, runEnd_ = 0, runOrdinal_ = 0;
  // statements(), once asked for, and its statements' indexes by account, then
  // sequence number, then index.
  bool held_ = false;
  std::vector<StatementBalances> all_;
  std::vector<uint32_t> byNumber_;
  friend std::string createStatementOrder(db::Connection& db, BalanceLookup& lookup);
};

// Creates (again) the temporary table StatementRuns on `db`, which tells each
// Transactions row its statement's place in export order (the statement's
// `ordinal`), and returns the SQL expression that gives a Transactions row that
// number.
std::string createStatementOrder(db::Connection& db, BalanceLookup& lookup);

}  // namespace tallymar
