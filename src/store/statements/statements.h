#pragma once
// What a statement is, in one place for the whole program: which balances open and
// close one, the sign of an amount, and how the stored rows and balances fall into
// statements. The balance lookup, the import's checks, every export and the chart
// ask here.
//
// A stored statement is one statement of the bank. Its account and number alone do
// not tell it apart: banks reuse numbers (the day of the year, "0", "00000/00"), and
// an export may give every statement one number. So a statement is told apart by
//   - its account and number as stored (StmtIBAN, StmtElctrncSeqNb, exact texts);
//   - where it was read from: its identification and file (StmtId, FileName);
//   - and, among statements alike in all of these (one source), by where the next
//     one begins: at an opening balance after both balances of the one before, or
//     after rows of one that has no closing balance; at a second closing balance;
//     at a row after the closing balance of one whose rows came before it.
// An import divides a file so while it is read (StatementStream), each balance and
// row as it comes. Stored rows and balances no longer say what came between them,
// so from the data set (store/dataset/statement_division.h) a source's balances are
// divided first and its rows follow: they are those, in stored order, that carry
// each statement from its opening to its closing balance (RowsAmongStatements).
// For the statements of a file that add up, both give the same statements.
// Rows whose identification and file no balance of their number shares fall
// among the statements whose balances name neither (balances made afresh per day),
// by the days they are valued on. Where the number has no such statement, or no
// balance at all, they are a statement of their own per identification and file: a
// report read from another file is a statement of its own day, and never joins a
// statement of another day that the bank gave its number.
//
// Statements of one account and day stand in their chain, each after the one whose
// closing balance it opens at, then in the order of their numbers, then as stored:
// whatever the order of the files, or of the statements in a file (chainOrder).
// Across days an account's chain is kept where a statement's dates moved it out of
// it (AccountChain, store/statements/account_chain.h).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text_case.h"
#include "store/values/dates.h"

namespace tallymar {

// A balance that opens a statement: "OPBD" or "PRCD", in any letter case.
inline bool isOpeningBalance(std::string_view type) {
  return platform::equalsAsciiIgnoreCase(type, "OPBD") || platform::equalsAsciiIgnoreCase(type, "PRCD");
}
// The balance that closes a statement: "CLBD", in any letter case.
inline bool isClosingBalance(std::string_view type) { return platform::equalsAsciiIgnoreCase(type, "CLBD"); }
// A booked balance: one that opens or closes a statement, or an interim booked
// balance ("ITBD"), in any letter case. An entry not yet on the books would move it.
inline bool isBookedBalance(std::string_view type) {
  return isOpeningBalance(type) || isClosingBalance(type) || platform::equalsAsciiIgnoreCase(type, "ITBD");
}
// A balance type code of ISO 20022 (CLAV, CLBD, FWAV, INFO, ITAV, ITBD, OPAV, OPBD,
// PRCD, XPCD), in any letter case; any other type is a bank's own.
inline bool isIsoBalanceType(std::string_view type) {
  for (std::string_view known : {"CLAV", "CLBD", "FWAV", "INFO", "ITAV", "ITBD", "OPAV", "OPBD", "PRCD", "XPCD"})
    if (platform::equalsAsciiIgnoreCase(type, known)) return true;
  return false;
}
// A debit: "DBIT" in any letter case, or its short form "D". Every other direction
// (an empty one too) counts as a credit, in the balances, every export and the chart.
inline bool isDebit(std::string_view indicator) {
  return !indicator.empty() && (indicator[0] == 'D' || indicator[0] == 'd');
}
// `amount` (stored unsigned) signed by its direction: taken off for a debit.
inline double signedAmount(std::string_view indicator, double amount) { return isDebit(indicator) ? -amount : amount; }
// The debit rule of isDebit as an SQL expression over `column` (a column name or an
// expression): 1 for a debit, else 0, also where the column is NULL.
inline std::string sqlIsDebit(std::string_view column) {
  std::string sql = "(IFNULL(substr(";
  sql.append(column);
  sql += ", 1, 1), '') IN ('D', 'd'))";
  return sql;
}
// A detail row of an entry: Details "true", in any letter case.
inline bool isDetailRow(std::string_view details) { return platform::equalsAsciiIgnoreCase(details, "true"); }
// The amount a Transactions row stands for: its detail amount when it is a detail
// row, else its entry amount; unsigned.
inline double rowAmount(std::string_view details, double amount, double detailAmount) {
  return isDetailRow(details) ? detailAmount : amount;
}
// The rule of rowAmount as an SQL expression over the Transactions columns Details,
// AmtDtlsAmt and Amt, for the queries that sum or pick rows by their amount (the
// analyses, the pivot, the summary): Details in any letter case, as isDetailRow.
// NOCASE folds the ASCII letters only, as isDetailRow does. The outer BINARY keeps
// it from becoming the collation of the amount itself: the database would take it
// for every comparison and sort of the expression, and lose its fast sorts.
inline std::string sqlRowAmount() {
  return "((CASE WHEN Details='true' COLLATE NOCASE THEN AmtDtlsAmt ELSE Amt END) COLLATE BINARY)";
}
// The first ten characters of `date` when they are a calendar date, else empty.
inline std::string_view datedDay(std::string_view date) {
  const std::string_view day = date.substr(0, 10);
  return !date.empty() && parseIsoDate(day) ? day : std::string_view();
}
// The date a row counts on, of the stored texts of its booking date, value date
// and statement creation date: by value date its value date, else its booking
// date; else (by booking date) the other way round; else its statement's creation
// date; the first of them whose first ten characters are a calendar date
// (YYYY-MM-DD), as stored, or empty when none is. A date that cannot be read is
// passed over, so a row is dated as far as its texts allow.
inline std::string_view rowDate(bool byValueDate, std::string_view bookingDate, std::string_view valueDate,
                                std::string_view created) {
  for (std::string_view date : {byValueDate ? valueDate : bookingDate, byValueDate ? bookingDate : valueDate, created})
    if (!datedDay(date).empty()) return date;
  return {};
}
// The day of rowDate: its first ten characters, YYYY-MM-DD, or empty.
inline std::string_view rowDay(bool byValueDate, std::string_view bookingDate, std::string_view valueDate,
                               std::string_view created) {
  return rowDate(byValueDate, bookingDate, valueDate, created).substr(0, 10);
}
// What rowDay gives by booking date (`day`) and by value date (`valueDay`), each
// date checked once: asked for every row an import stores.
inline void rowDays(std::string_view booking, std::string_view value, std::string_view created,
                    std::string_view& day, std::string_view& valueDay) {
  const std::string_view b = datedDay(booking);
  // Mostly the value date is the booking date: checked once.
  const std::string_view v = !b.empty() && value.size() >= 10 && value.substr(0, 10) == b ? b : datedDay(value);
  const std::string_view c = b.empty() && v.empty() ? datedDay(created) : std::string_view();
  day = !b.empty() ? b : !v.empty() ? v : c;
  valueDay = !v.empty() ? v : !b.empty() ? b : c;
}
// The rule of rowDate as an SQL expression over the Transactions columns BookgDt,
// ValDt and StmtCreDtTm (NULL where no date is read), for the queries that order
// or date rows the way the balances count them. Every connection of ours knows the
// function it calls (db.cpp).
inline std::string sqlRowDate(bool byValueDate) {
  return byValueDate ? "row_date(1, BookgDt, ValDt, StmtCreDtTm)" : "row_date(0, BookgDt, ValDt, StmtCreDtTm)";
}

// An amount in thousandths of its unit: exact for every currency's minor unit.
inline int64_t thousandths(double amount) { return std::llround(amount * 1000.0); }

// Compares two statement numbers as a reader of them would: runs of digits by their
// value ("9" before "10", "00001/001" before "00001/002"), the rest as text, and an
// empty number after every other. Negative, zero or positive.
int compareStatementNumbers(std::string_view a, std::string_view b);

// One statement of an account and day, as its place among the others needs it:
// its number and where its own balances open and close it (in thousandths; a
// statement with one balance has the other by its movements, one without a balance
// has neither), and its movements.
struct DayStatement {
  std::string_view sequence;
  std::optional<int64_t> opening, closing;
  int64_t movements = 0;  // thousandths
  // Its opening balance is dated on a day before the day it stands at: as a bank
  // dates the first statement of a day, the day's walk begins with it where the
  // balances alone cannot tell (a file that lists the day's statements newest
  // first, under one number).
  bool opensDayBefore = false;
};

// The balance a statement lacks, from the one the bank wrote and what it books: it
// opens at its closing less its movements, and closes at its opening plus them.
// With neither balance both stay unknown. Every reader of stored statements asks
// this one rule (in any unit: thousandths, millionths, the stored amounts).
template <class Amount>
void completeBalances(std::optional<Amount>& opening, std::optional<Amount>& closing, Amount movements) {
  if (!opening && closing) opening = *closing - movements;
  if (!closing && opening) closing = *opening + movements;
}

// What a statement's closing balance stands beyond its opening plus its movements
// (thousandths): 0 for one that adds up.
inline int64_t closingDifference(int64_t opening, int64_t movements, int64_t closing) {
  return closing - (opening + movements);
}
// Whether a statement adds up: its closing balance is its opening balance plus its
// movements. In thousandths exactly (closingDifference is 0); of the stored amounts
// (signed, as the balance lookup keeps them) where the sum and the closing balance
// come to one thousandth.
inline bool addsUp(int64_t opening, int64_t movements, int64_t closing) {
  return closingDifference(opening, movements, closing) == 0;
}
inline bool addsUp(double opening, double movements, double closing) {
  return thousandths(opening + movements) == thousandths(closing);
}
// The rule of addsUp as an SQL expression over three integer expressions
// (thousandths): NULL where one of them is.
inline std::string sqlAddsUp(std::string_view opening, std::string_view movements, std::string_view closing) {
  return "(" + std::string(opening) + " + " + std::string(movements) + " = " + std::string(closing) + ")";
}

// The order of the statements of one account and day, `day` given in stored order:
// each next one opens where the one before closed (the first where the account
// stood before the day, `carry`, when that is known), a statement that no other
// leads to before one that another does (one that closes where it opens leads to
// none), one after which the walk still reaches every statement it could reach
// before one after which it cannot; of several candidates the day's first (its
// opening dated the day before), then the lower number, then the one stored first.
// `carry` becomes where the last one closes (unknown when neither it nor the day
// tells). Returns indexes into `day`.
std::vector<size_t> chainOrder(const std::vector<DayStatement>& day, std::optional<int64_t>& carry);

// Where a stored row or balance says it belongs: the texts as stored, a missing
// one as the empty text.
struct StatementSource {
  std::string_view account, sequence, id, file;
};

// What a statement in the making holds so far, as the rule of where the next one
// begins asks it.
struct StatementSoFar {
  bool opening = false, closing = false, rows = false;
  bool rowsBeforeClosing = false;  // rows came before its closing balance
};
// Whether a balance of `type` of the source of `s` begins the next statement of
// that source rather than joining `s`: an opening balance after both balances of
// `s`, or after rows of `s` while it has no closing balance (a report's rows
// before a statement of its number); a second closing balance. (A reader may
// give a statement's closing balance before its opening, and its rows before or
// after its balances.)
bool beginsNextStatement(const StatementSoFar& s, std::string_view type);
// Whether a row begins the next statement rather than joining `s`: one after the
// closing balance of a statement whose rows came before that balance (the rows of
// a report after a statement of its number, or of the next statement of a format
// that gives the balances after the rows).
bool rowBeginsNextStatement(const StatementSoFar& s);
// What joining `s` makes of it.
void addBalanceTo(StatementSoFar& s, std::string_view type);
inline void addRowTo(StatementSoFar& s) { s.rows = true; }

// Divides one file's balances and rows into statements while the file is read,
// each as it is stored, in the order the file gives them: it goes to the
// statement in the making of its source (account, number, identification and
// file, the texts as stored) unless it begins that source's next statement
// (beginsNextStatement, rowBeginsNextStatement). Statements are numbered from 0
// as they begin. A statement is finished when the next one of its source begins,
// when more than kInMaking statements are in the making (the one met least
// recently: a file whose statements alternate between a few accounts keeps them
// all), or when the file ends.
class StatementStream {
 public:
  static constexpr size_t kInMaking = 64;

  // The statement a balance of `type`, or a row, goes to.
  uint64_t balance(const StatementSource& source, std::string_view type);
  uint64_t row(const StatementSource& source);
  // The statements the last balance() or row() finished, in the order finished.
  const std::vector<uint64_t>& finished() const { return finished_; }
  // The file has ended: every statement still in the making, in the order begun.
  std::vector<uint64_t> finishAll();

 private:
  struct Making {
    std::string account, sequence, id, file;
    StatementSoFar soFar;
    uint64_t number = 0;
    uint64_t lastMet = 0;
  };
  // The statement in the making of `source`, or null; the one met last is asked first.
  Making* find(const StatementSource& source);
  Making& begin(const StatementSource& source, Making* previous);

  std::vector<Making> making_;
  size_t last_ = 0;  // the index of the one met last
  uint64_t next_ = 0, clock_ = 0;
  std::vector<uint64_t> finished_;
};

// Sorts stored balances into statements by the rules above, the balances given in
// stored order: each gets the number of its statement (0, 1, ... in the order first
// met). (The data set's rows are divided among the statements of their balances by
// RowsAmongStatements, store/dataset/statement_division.h.)
class StatementDivider {
 public:
  size_t addBalance(const StatementSource& source, std::string_view type);

  // How many statements there are so far.
  size_t count() const { return statements_.size(); }
  // The account, number, identification and file of a statement.
  struct Key {
    std::string account, sequence, id, file;
  };
  const Key& key(size_t statement) const { return statements_[statement].key; }

 private:
  struct Statement {
    Key key;
    StatementSoFar soFar;
  };
  // The last statement of each source.
  std::unordered_map<std::string, size_t> last_;
  std::vector<Statement> statements_;
};

}  // namespace tallymar
