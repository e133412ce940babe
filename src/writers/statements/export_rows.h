#pragma once
// The rows of Transactions in scope, read once in statement order, with their
// dates and statement currencies as the MT940 and OFX exports write them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/outcome.h"
#include "store/database/db.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/row_scope.h"
#include "store/job/job_context.h"
#include "writers/statements/export_messages.h"

namespace tallymar::writers {

using tallymar::BoundScope;

// One Transactions row as the writers read it; missing values read as "" and 0.
struct ExportRow {
  std::string stmtIBAN, stmtSeqNb, stmtCcy, cdtDbtInd, details, bookgDt, valDt, stmtCreDtTm;
  std::string ustrd, addtlNtryInf, partyNm, partyIBAN, partyBIC;
  double amt = 0, amtDtlsAmt = 0;
  int64_t statement = 0;  // the place of its statement in export order

  // AmtDtlsAmt for a detail row (Details "true"), else Amt; stored unsigned.
  double amount() const;
  // CdtDbtInd "DBIT" in any letter case; everything else, empty included, is a credit.
  bool isDebit() const;
  double signedAmount() const { return isDebit() ? -amount() : amount(); }
  const std::string& dateColumn(bool byValueDate) const { return byValueDate ? valDt : bookgDt; }
};

// The rows in scope in export order: by their statement's place among the
// statements (`statementOrder`, an SQL expression over Transactions), the date
// column, and the order they were stored in among equals. Rows already stored in
// that order are read as stored, without a sort.
class RowCursor {
 public:
  RowCursor(tallymar::db::Connection& db, const BoundScope& scope, bool byValueDate,
            const std::string& statementOrder);
  // Moves to the next row; false past the last.
  bool next();
  const ExportRow& row() const { return row_; }
  // The current row, for a writer that adjusts values of its copy (never the database).
  ExportRow& row() { return row_; }

 private:
  tallymar::db::Statement stmt_;
  std::vector<std::string*> texts_;  // result columns 0.. in order, then Amt, AmtDtlsAmt, the statement
  ExportRow row_;
};

// The statements an export writes, in export order: every statement with rows in
// the scope, with those rows, and every statement of balances only (no rows at all)
// whose account and day lie in the scope.
class StatementWalk {
 public:
  StatementWalk(tallymar::db::Connection& db, const tallymar::ExportScope& scope, const BoundScope& bound,
                bool byValueDate, tallymar::BalanceLookup& balances);
  // Moves to the next statement to write; false past the last.
  bool next();
  // The statement to write, until the next one.
  const tallymar::StatementBalances& statement() const { return statements_.statement(); }
  // True while the current statement has a row in scope at the cursor.
  bool hasRow() const { return inStatement_; }
  ExportRow& row() { return rows_.row(); }
  // Moves to the statement's next row; false past its last.
  bool nextRow();
  // The statements written so far.
  const tallymar::WrittenStatements& written() const { return written_; }

 private:
  bool rowIsOf(const tallymar::StatementBalances& s) const;
  const tallymar::RowScope& scope_;
  RowCursor rows_;
  tallymar::BalanceLookup::Walk statements_;
  bool haveRow_ = false;
  bool inStatement_ = false;
  bool onStatement_ = false;  // statements_ stands on the statement being written
  tallymar::WrittenStatements written_;
};

// Prepares the writers' connection: a sort that fits in a bounded amount of memory
// stays there, a larger one spills to temporary files, so a large export keeps a
// small footprint.
void prepareConnection(tallymar::db::Connection& db);

int64_t countRows(tallymar::db::Connection& db, const BoundScope& scope);

// The date a statement or row is dated by: the chosen date column when it holds a
// date, else the other one, else the statement's creation date, else `runDate`
// (YYYY-MM-DD). A booking date that is not a date ends the export (tallymar::Failure).
std::string usableDate(const ExportRow& row, bool byValueDate, const std::string& runDate);

// Fills the row's booking and value dates that hold no date from the fallbacks of
// usableDate, so that no date field of the output is ever empty.
void fillDates(ExportRow& row, const std::string& runDate);

// The currency of each statement, one rule for the MT940, OFX and CAMT.053
// exports: the currency its balances name, else the first one its rows name; else
// (a JSON account without "Currency", a pain payment without Ccy) the data set's
// working currency, its "Currency" record, or "EUR" when that is empty, as the main
// window takes it. Every amount of these formats needs a currency, and the one
// assumed is said.
class StatementCurrencies {
 public:
  // The statements of `statements`, of the data set open on `dataSet` (whose
  // summary names its working currency).
  StatementCurrencies(tallymar::BalanceLookup& statements, tallymar::db::Connection& dataSet)
      : statements_(statements), data_(dataSet) {}
  // `rowCurrency`: the currency of the statement's first row in scope, if it has one.
  std::string of(const tallymar::StatementBalances& statement, std::string_view rowCurrency = {});
  // Tells in the job's messages, per account in the order first met, the currency
  // assumed for its statements whose source names none.
  void tell(const tallymar::JobContext& job) const;

 private:
  tallymar::BalanceLookup& statements_;
  tallymar::db::Connection& data_;
  std::string dataSet_;
  // The data set's summary names no currency (a row without one, or no summary):
  // dataSet_ is then the working currency's default, which no row need hold.
  bool noSummaryCurrency_ = false;
  std::vector<std::string> assumedAccounts_;  // in the order first met, each once
  std::unordered_set<std::string> assumed_;
};

}  // namespace tallymar::writers
