#include "writers/statements/export_rows.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar::writers {

using tallymar::db::Connection;

double ExportRow::amount() const { return tallymar::rowAmount(details, amt, amtDtlsAmt); }

bool ExportRow::isDebit() const { return tallymar::isDebit(cdtDbtInd); }

// ---- rows ----

namespace {

// A data set of an older version may lack a column; it then reads as empty.
std::string columnOrNull(const std::vector<std::string>& present, std::string_view column) {
  for (const std::string& p : present)
    if (tallymar::textEqualsIgnoreCase(p, column)) return std::string(column);
  return "NULL AS " + std::string(column);
}

}  // namespace

void prepareConnection(Connection& db) {
  tallymar::db::boundSortMemory(db);
}

namespace {

// The export order's key over Transactions, as SQL result columns; rows equal in
// it keep the order they were stored in.
std::string orderKey(bool byValueDate, const std::string& statementOrder) {
  return statementOrder + ", " + tallymar::sqlRowDate(byValueDate);
}

// True when the rows in scope are already stored in export order, so that reading
// them as stored needs no sort at all: an import stores a file's statements in the
// file's order, which is often the export order.
bool storedInExportOrder(Connection& db, const BoundScope& scope, bool byValueDate,
                         const std::string& statementOrder) {
  return tallymar::db::storedInOrder(db, orderKey(byValueDate, statementOrder), 2, "Transactions" + scope.where,
                                     scope.whereValues);
}

}  // namespace

RowCursor::RowCursor(Connection& db, const BoundScope& scope, bool byValueDate, const std::string& statementOrder) {
  const std::pair<std::string_view, std::string*> texts[] = {
      {"StmtIBAN", &row_.stmtIBAN}, {"StmtElctrncSeqNb", &row_.stmtSeqNb}, {"BookgDt", &row_.bookgDt},
      {"ValDt", &row_.valDt},       {"CdtDbtInd", &row_.cdtDbtInd},        {"Details", &row_.details},
      {"StmtCcy", &row_.stmtCcy},   {"Ustrd", &row_.ustrd},                {"AddtlNtryInf", &row_.addtlNtryInf},
      {"PartyNm", &row_.partyNm},   {"PartyIBAN", &row_.partyIBAN},        {"PartyBIC", &row_.partyBIC},
      {"StmtCreDtTm", &row_.stmtCreDtTm}};
  const std::vector<std::string> present = db.columns("Transactions");
  std::string list;
  for (const auto& [name, target] : texts) {
    list += columnOrNull(present, name) + ", ";
    texts_.push_back(target);
  }
  list += columnOrNull(present, "Amt") + ", " + columnOrNull(present, "AmtDtlsAmt") + ", " + statementOrder;
  // rowid last: rows equal in every key keep the order they were stored in.
  const std::string order = storedInExportOrder(db, scope, byValueDate, statementOrder)
                                ? std::string("rowid")
                                : orderKey(byValueDate, statementOrder) + ", rowid";
  stmt_ = db.prepare("SELECT " + list + " FROM Transactions" + scope.where + " ORDER BY " + order);
  int index = 1;
  for (const std::string& v : scope.whereValues) stmt_.bind(index++, v);
}

bool RowCursor::next() {
  if (!stmt_.step()) return false;
  const int n = static_cast<int>(texts_.size());
  for (int i = 0; i < n; ++i) texts_[i]->assign(stmt_.textView(i));
  row_.amt = stmt_.isNull(n) ? 0 : stmt_.real(n);
  row_.amtDtlsAmt = stmt_.isNull(n + 1) ? 0 : stmt_.real(n + 1);
  row_.statement = stmt_.isNull(n + 2) ? 0 : stmt_.integer(n + 2);
  return true;
}

StatementWalk::StatementWalk(Connection& db, const tallymar::ExportScope& scope, const BoundScope& bound,
                             bool byValueDate, tallymar::BalanceLookup& balances)
    : scope_(scope.rows()),
      rows_(db, bound, byValueDate, tallymar::createStatementOrder(db, balances)),
      statements_(balances.walk()) {
  haveRow_ = rows_.next();
}

bool StatementWalk::rowIsOf(const tallymar::StatementBalances& s) const {
  return haveRow_ && rows_.row().statement == s.ordinal;
}

bool StatementWalk::next() {
  // Rows of the statement before that its writer left unread are passed over.
  if (onStatement_)
    while (rowIsOf(statements_.statement())) haveRow_ = rows_.next();
  onStatement_ = false;
  inStatement_ = false;
  while (statements_.next()) {
    const tallymar::StatementBalances& s = statements_.statement();
    inStatement_ = rowIsOf(s);
    if (inStatement_ || scope_.admits(s.account, s.day)) {
      onStatement_ = true;
      written_.add(s);
      return true;
    }
  }
  inStatement_ = false;
  return false;
}

bool StatementWalk::nextRow() {
  haveRow_ = rows_.next();
  inStatement_ = onStatement_ && rowIsOf(statements_.statement());
  return inStatement_;
}

int64_t countRows(Connection& db, const BoundScope& scope) {
  auto st = db.prepare("SELECT COUNT(*) FROM Transactions" + scope.where);
  int index = 1;
  for (const std::string& v : scope.whereValues) st.bind(index++, v);
  return st.step() ? st.integer(0) : 0;
}


std::string usableDate(const ExportRow& row, bool byValueDate, const std::string& runDate) {
  const std::string* dates[] = {byValueDate ? &row.valDt : &row.bookgDt, byValueDate ? &row.bookgDt : &row.valDt,
                                &row.stmtCreDtTm};
  for (const std::string* date : dates) {
    if (date->empty()) continue;
    if (parseIsoDate(*date, /*prefixOnly=*/true)) return *date;
    // A value date or creation time that is no date gives way to the next one; a
    // booking date that is no date is a fault in the data.
    if (date == &row.bookgDt)
      throw tallymar::Failure(0,
                          "Ongeldige datum / Invalid date \"" + row.bookgDt + "\" (StmtIBAN " + row.stmtIBAN +
                              ", StmtElctrncSeqNb " + row.stmtSeqNb + ")",
                          false);
  }
  return runDate;
}

void fillDates(ExportRow& row, const std::string& runDate) {
  if (!parseIsoDate(row.bookgDt, /*prefixOnly=*/true)) row.bookgDt = usableDate(row, false, runDate);
  if (!parseIsoDate(row.valDt, /*prefixOnly=*/true)) row.valDt = usableDate(row, true, runDate);
}

std::string StatementCurrencies::of(const tallymar::StatementBalances& statement, std::string_view rowCurrency) {
  if (!statement.currency.empty()) return statement.currency;
  if (std::string own = trim(rowCurrency); !own.empty()) return own;
  // Another row of its account and number may name it.
  if (std::string named = statements_.numberCurrency(statement.account, statement.sequence); !named.empty())
    return named;
  if (dataSet_.empty()) {
    dataSet_ = trim(CAMTMT940::sGetBANKalgemeen(data_, "Currency"));
    if (dataSet_.empty()) {
      dataSet_ = "EUR";
      noSummaryCurrency_ = true;
    }
  }
  if (assumed_.insert(statement.account).second) assumedAccounts_.push_back(statement.account);
  return dataSet_;
}

namespace {
// UI texts: the source names no currency (XXX the account, YYY the currency
// assumed), which is the data set's, or only the default where the data set names
// none; the name of the account of rows without one.
constexpr int64_t kTextNoCurrency = 385;
constexpr int64_t kTextNoCurrencyDefault = 379;
constexpr int64_t kTextWithoutAccount = 383;
}  // namespace

void StatementCurrencies::tell(const tallymar::JobContext& job) const {
  const std::string text = job.text(noSummaryCurrency_ ? kTextNoCurrencyDefault : kTextNoCurrency);
  for (const std::string& account : assumedAccounts_)
    job.note(replaceAll(replaceAll(text, "XXX", account.empty() ? job.text(kTextWithoutAccount) : account), "YYY",
                        dataSet_));
}

}  // namespace tallymar::writers
