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
// The data set is read once, one pass over Balansen and one over Transactions, on
// first need; every later question is answered from memory, so an export of many
// statements stays linear in its rows and statements.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/db.h"

namespace tallymar {

// Where a statement's opening balance comes from.
enum class OpeningSource {
  Stored,       // its own opening balance
  FromClosing,  // its own closing balance less its movements
  Carried,      // carried from another statement of the account
  Assumed,      // the account has no balance at all: 0.00
};

// One statement: the rows and balances of one account text and one sequence
// number, both as stored (a missing one reads as the empty text).
struct StatementBalances {
  std::string account, sequence;
  std::string statementId;  // the first StmtId its balances name
  std::string currency;     // the first currency its balances name, blanks around it trimmed; or empty
  bool hasOpening = false, hasClosing = false;
  double storedOpening = 0, storedClosing = 0;  // signed
  std::string openingDate, closingDate;         // the stored balances' dates, YYYY-MM-DD or empty
  std::string otherDate;                        // the date of its first balance of any type
  int64_t rows = 0;
  double movements = 0;  // signed sum of every row
  std::string lastDay;  // YYYY-MM-DD of its latest dated row by the date kind, or empty
  // The day it stands at among the statements of its account: its closing
  // balance's date, else its latest row's, else its opening balance's, else that
  // of any balance it has.
  std::string day;
  double opening = 0;  // what it opens at
  OpeningSource source = OpeningSource::Stored;
  double closing() const { return opening + movements; }
};

// The date a row counts on: YYYY-MM-DD (the first ten characters of the stored
// text) of its value date, else its booking date, when `byValueDate`; of its booking
// date, else its value date, otherwise; else its statement's creation date; the
// first of them that is a date. Empty when none is.
std::string_view rowDay(bool byValueDate, std::string_view bookingDate, std::string_view valueDate,
                        std::string_view created);

// A row's signed amount by the data set's amount rule: the detail amount for a
// detail row ("true"), positive only for exactly "CRDT".
double signedRowAmount(std::string_view indicator, std::string_view details, double amount, double detailAmount);

class BalanceLookup {
 public:
  // Reads the data set `dataSet`, rows dated by value date or by booking date.
  // Without a data set there are no statements and every balance is 0.
  BalanceLookup(const std::filesystem::path& dataSet, bool byValueDate);

  // The balance of the statement of `account` and `sequenceNumber` (exact texts) at
  // the start of `date` (YYYY-MM-DD): its opening plus its movements dated before
  // that day. 0 for a statement the data set does not hold. A database error throws
  // tallymar::db::Error.
  double at(const std::string& account, const std::string& sequenceNumber, const std::string& date);

  // The balance of an account at the start of `date`: the opening of its first
  // statement with a movement on or after that day plus that statement's movements
  // before it; after its last movement, its last statement's closing balance.
  double accountAt(const std::string& account, const std::string& date);

  // Every statement of the data set, in the order the exports write them: by
  // account, then by day, then in the order they were stored.
  const std::vector<StatementBalances>& statements();
  // The statement of an account and sequence number, or null.
  const StatementBalances* find(std::string_view account, std::string_view sequenceNumber);

 private:
  void load();
  void loadBalances();
  void loadRows();
  void order();
  void settleOpenings();
  size_t slot(std::string_view account, std::string_view sequence);

  db::Connection db_;
  bool available_ = false;
  bool loaded_ = false;
  bool byValueDate_ = false;
  std::vector<StatementBalances> statements_;
  // Per statement (same index): the signed movements per day, by the date kind.
  std::vector<std::map<std::string, double>> days_;
  // Per statement: the first Balansen and Transactions rowid of it, for the stored order.
  std::vector<int64_t> firstBalance_, firstRow_;
  std::unordered_map<std::string, size_t> index_;
};

// Creates (again) the temporary table StatementOrder(account, sequence, ordinal) on
// `db`, numbering the lookup's statements in their export order, and returns the
// SQL expression that gives a Transactions row its statement's number.
std::string createStatementOrder(db::Connection& db, BalanceLookup& lookup);

}  // namespace tallymar

namespace tallymar {

class JobContext;

// The opening balances an export wrote on an assumption: for each account whose
// source holds no balances (OpeningSource::Assumed), the opening of its first
// statement the export wrote (in a period, the balance the period opens at) and
// that statement's currency. Notes may come from several threads.
class AssumedOpenings {
 public:
  // `statement` goes out opening at `opening`, in `currency`. A statement
  // whose opening is not assumed (or none) is passed over.
  void note(const StatementBalances* statement, double opening, std::string_view currency);
  // Tells in the job's messages (see TellExportAssumptions), per account in the
  // order of the export, the opening written, to its currency's unit; an account
  // without a number is named as such.
  void tell(const JobContext& job) const;

 private:
  struct Opening {
    const StatementBalances* statement;  // the first of its account in the export's order
    double opening;
    std::string currency;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Opening> byAccount_;
};

// Tells in the job's messages (CAMTMT940::sERROR, which the job window shows and
// the command line prints), in the language in force, what an export of the
// `written` statements had to make up: the `openings` it assumed for the accounts
// whose source holds no balances, and that rows without an account number went
// out without one.
void TellExportAssumptions(const std::vector<const StatementBalances*>& written, const AssumedOpenings& openings,
                           const JobContext& job);

// The failure of an export that found no statement to write.
[[noreturn]] void FailNothingToExport(const JobContext& job);

}  // namespace tallymar
