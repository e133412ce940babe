// The CAMT.053 export run: set-up, the statement and entry loops, and what happens
// when the run cannot finish.
#include <cerrno>
#include <charconv>
#include <iterator>
#include <vector>

#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"
#include "writers/camt/camt_export.h"
#include "writers/camt/camt_formats.h"
#include "writers/camt/camt_xml_text.h"

namespace tallymar::camt {

namespace {

// UI text: rows without an account number, which a CAMT.053 file cannot hold.
constexpr int64_t kTextNoAccountForCamt = 384;

constexpr const char* kColumnNames[] = {
    "MsgId", "StmtId", "StmtIBAN", "StmtElctrncSeqNb", "StmtCcy", "NtryRef", "Amt", "CdtDbtInd", "BookgDt",
    "ValDt", "DomnCd", "FmlyCd", "SubFmlyCd", "AddtlNtryInf", "RefsMsgId", "RefsAcctSvcrRef", "RefsEndToEndId",
    "RefsMndtId", "AmtDtlsAmt", "PartyType", "PartyNm", "PartyIBAN", "PartyBIC", "Ustrd", "Details"};
static_assert(std::size(kColumnNames) == static_cast<size_t>(Col::Count_));

// Columns of the ordered cursor, in the order it selects them.
enum OrderCol { kRowid, kIban, kSequence, kIndicator, kDetails, kAmt, kDetailAmt, kRowDate, kCurrency, kStatement };

// The columns an entry is written from, as a select list: only those, since a row
// read by name costs a column read per selected column. A data set that lacks one
// cannot be exported.
std::string entryColumns(db::Connection& db) {
  const std::vector<std::string> present = db.columns("Transactions");
  std::string list;
  for (const char* name : kColumnNames) {
    bool found = false;
    for (const std::string& p : present) found = found || textEqualsIgnoreCase(p, name);
    if (!found) throw tallymar::Failure(std::string("Transactions has no column ") + name);
    list += std::string(", ") + name;
  }
  return list;
}

}  // namespace

// ---- line writer ----

LineWriter::LineWriter(platform::AtomicFile& file) : file_(file) { buffer_.reserve(kFlushAt + 4096); }

void LineWriter::put(const Xml& x) { appendXml(buffer_, x.text, x.maxChars); }

void LineWriter::put(const Padded& p) {
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, p.value);
  auto length = static_cast<int>(r.ptr - digits);
  if (length < p.width) buffer_.append(static_cast<size_t>(p.width - length), '0');
  buffer_.append(digits, r.ptr);
}

void LineWriter::flush() {
  if (!file_.write(buffer_)) fail();
  buffer_.clear();
}

void LineWriter::fail() { throw tallymar::Failure(file_.errorNumber(), file_.error(), true); }

void LineWriter::finish() { flush(); }

// ---- row access ----

Row::Row(db::Statement& statement) : st_(statement) {
  for (size_t i = 0; i < std::size(kColumnNames); ++i) {
    index_[i] = st_.columnIndex(kColumnNames[i]);
    if (index_[i] < 0) throw tallymar::Failure(std::string("Transactions has no column ") + kColumnNames[i]);
  }
}

std::string_view Row::text(Col c) const { return st_.textView(index_[static_cast<size_t>(c)]); }

double Row::real(Col c) const { return st_.real(index_[static_cast<size_t>(c)]); }

// ---- the run ----

ExportRun::ExportRun(int64_t variant, const tallymar::Job& work, LineWriter& out, db::Connection& db,
                     RunMoment moment)
    : job_(*work.context),
      work_(work),
      balances_(db, work.byValueDate, work.scope.rows()),
      layout_(layoutOf(variant)),
      out_(out),
      db_(db),
      currencies_(balances_, db),
      moment_(std::move(moment)),
      useValueDate_(work.byValueDate) {}

void ExportRun::checkCancel() const {
  job_.throwIfCancelled();
}

// The amount a row stands for: the detail amount of a detail row, the entry amount
// otherwise. Totals, balances and entries all follow it, so they agree.
double entryAmount(std::string_view details, double amount, double detailAmount) {
  return tallymar::rowAmount(details, amount, detailAmount);
}

const std::string& ExportRun::amountCurrency() { return currencyText_; }

void ExportRun::write() {
  writeDocumentHead();

  // The rows of the scope in statement order: account, statement number as a
  // number, then row date, the value date (or booking date by the setting). CAMT
  // entries may carry a booking date only, and notifications no date at all: such
  // a row takes the other date, else its statement's creation date. rowid settles
  // ties.
  scope_ = work_.scope.bound(useValueDate_);
  const std::string rowDate = tallymar::sqlRowDate(useValueDate_);
  // Rows already stored in that order (an import keeps a file's order) are read as
  // stored, without a sort; a sort that fits stays in memory, a larger one spills
  // to temporary files.
  db::boundSortMemory(db_);
  const std::string statementOrder = createStatementOrder(db_, balances_);
  const std::string key = statementOrder + ", " + rowDate;
  const bool stored = db::storedInOrder(db_, key, 2, "Transactions" + scope_.where, scope_.whereValues);
  order_ = db_.prepare(std::string("SELECT rowid, StmtIBAN, StmtElctrncSeqNb, CdtDbtInd, Details, Amt, AmtDtlsAmt, ") +
                       rowDate + ", StmtCcy, " + statementOrder + " FROM Transactions" + scope_.where +
                       (stored ? " ORDER BY rowid" : " ORDER BY " + statementOrder + ", 8 ASC, rowid"));
  scope_.bindWhere(order_);
  // Rows in stored order are read a second time by a cursor that walks along with
  // the ordered one; otherwise each is looked up by its id.
  inStoredOrder_ = stored;
  const std::string columns = entryColumns(db_);
  byRowid_ = stored ? db_.prepare("SELECT rowid" + columns + " FROM Transactions" + scope_.where + " ORDER BY rowid")
                    : db_.prepare("SELECT rowid" + columns + " FROM Transactions WHERE rowid BETWEEN ? AND ? ORDER BY rowid");
  if (stored) scope_.bindWhere(byRowid_);
  Row row(byRowid_);
  db::Statement count = db_.prepare("SELECT COUNT(*) FROM Transactions" + scope_.where);
  scope_.bindWhere(count);
  int64_t total = count.step() ? count.integer(0) : 0;

  job_.phase("TRAN");
  job_.total(total);
  job_.progress(0);
  timestamp_ = moment_.timestamp();

  orderHasRow_ = order_.step();
  if (orderHasRow_) fetch(order_.integer(kRowid));
  writeGroupHeader(orderHasRow_ ? &row : nullptr);

  // Every statement in export order: one with rows in scope with those rows, any
  // other with its balances only when its account and day lie in the scope.
  const tallymar::RowScope& rows = work_.scope.rows();
  tallymar::WrittenStatements written;
  for (tallymar::BalanceLookup::Walk statements = balances_.walk(); statements.next();) {
    checkCancel();
    const tallymar::StatementBalances& statement = statements.statement();
    const bool withRows = orderHasRow_ && order_.integer(kStatement) == statement.ordinal;
    if (!withRows && !rows.admits(statement.account, statement.day)) continue;
    written.add(statement);
    if (withRows) {
      readStatement();
      if (!inStoredOrder_) walkStatementRows();
      fetch(statementRows_.front());
      auto date = parseIsoDate(firstDate_, /*prefixOnly=*/true);
      if (!date) throw tallymar::Failure("Ongeldige datum / Invalid date \"" + firstDate_ + "\"");
      opening_ = balances_.at(statement, formatIsoDate(*date));
    } else {
      keyIban_ = statement.account;
      keySequence_ = statement.sequence;
      statementRows_.clear();
      movementTotal_ = 0;
      totals_ = SummaryTotals{};
      rowCurrency_.clear();
      opening_ = balances_.opening(statement);
      // A statement of balances only is dated by its balances.
      auto usable = [this](const std::string& a, const std::string& b) {
        if (parseIsoDate(a, true)) return a;
        if (parseIsoDate(b, true)) return b;
        return moment_.dateWithHyphens();
      };
      openingDate_ = usable(statement.openingDate, statement.day);
      lastDate_ = usable(statement.closingDate, statement.day);
    }
    // A CAMT.053 statement names its account and the currency of every amount:
    // without an account the file would not be valid, and none can be made up for
    // the rows. A source without a currency is written in the data set's, as the
    // other exports write it, and that is said.
    if (statement.account.empty()) throw tallymar::Failure::Refusal(job_.text(kTextNoAccountForCamt));
    currency_ = currencies_.of(statement, rowCurrency_);
    decimals_ = CurrencyDecimals(currency_);
    currencyText_ = xmlText(currency_);
    assumed_.note(statement, opening_, currency_);
    replaced_.note(statement, currency_);

    writeStatementHead(withRows ? row.text(Col::StmtId) : std::string_view(statement.statementId));
    writeStatementPeriod();
    writeAccount();
    writeBalances();
    writeSummary();
    for (int64_t id : statementRows_) {
      fetch(id);
      writeEntry(row);
      checkCancel();
    }
    out_.line(2, "</Stmt>");
  }
  if (written.empty()) tallymar::FailNothingToExport(job_);
  currencies_.tell(job_);
  tallymar::TellExportAssumptions(written, assumed_, job_);
  replaced_.tell(job_);

  out_.line(1, "</BkToCstmrStmt>");
  out_.line(0, "</Document>");
}

void ExportRun::walkStatementRows() {
  // A statement's rows are mostly stored together, in date order: then one walk
  // over their stretch of rowids reads them all, instead of a lookup for each.
  walking_ = false;
  const int64_t first = statementRows_.front(), last = statementRows_.back();
  for (size_t i = 1; i < statementRows_.size(); ++i)
    if (statementRows_[i] <= statementRows_[i - 1]) return;
  const auto rows = static_cast<int64_t>(statementRows_.size());
  if (last - first >= 2 * rows + 16) return;  // rows of others in between: looking each up reads less
  byRowid_.reset();
  byRowid_.bind(1, first);
  byRowid_.bind(2, last);
  walkHasRow_ = false;
  walking_ = true;
}

void ExportRun::fetch(int64_t rowid) {
  if (inStoredOrder_ || walking_) {
    // The ids asked for never go down: step forward to the one asked for.
    while (!walkHasRow_ || byRowid_.integer(0) < rowid) {
      walkHasRow_ = byRowid_.step();
      if (!walkHasRow_) break;
    }
    if (!walkHasRow_ || byRowid_.integer(0) != rowid)
      throw tallymar::Failure("a row of the export disappeared while it was read");
    return;
  }
  byRowid_.reset();
  byRowid_.bind(1, rowid);
  byRowid_.bind(2, rowid);
  if (!byRowid_.step()) throw tallymar::Failure("a row of the export disappeared while it was read");
}

void ExportRun::readStatement() {
  // A statement is the run of rows of its first row's statement (in export order);
  // the walk adds up its movements on the way.
  const int64_t statement = order_.integer(kStatement);
  keyIban_ = std::string(order_.textView(kIban));
  keySequence_ = std::string(order_.textView(kSequence));
  statementRows_.clear();
  movementTotal_ = 0;
  totals_ = SummaryTotals{};
  rowCurrency_.clear();
  // A row without any date stands at the run's date.
  auto readDate = [this](std::string& into) {
    std::string_view d = order_.textView(kRowDate);
    if (d.empty())
      into = moment_.dateWithHyphens();
    else
      into.assign(datePart(d));
  };
  // A statement dated by a text that is no calendar date (2024-02-30) is a fault in
  // the stored data: the export stops and names it.
  auto checkDate = [this](const std::string& date) {
    if (!parseIsoDate(date, /*prefixOnly=*/true))
      throw tallymar::Failure("Ongeldige datum / Invalid date \"" + date + "\" (StmtIBAN " + keyIban_ +
                                  ", StmtElctrncSeqNb " + keySequence_ + ")");
  };
  readDate(firstDate_);
  checkDate(firstDate_);
  openingDate_ = CAMTMT940class::sMinusOnedayDATA(firstDate_);
  while (true) {
    statementRows_.push_back(order_.integer(kRowid));
    if (rowCurrency_.empty()) rowCurrency_ = trim(order_.textView(kCurrency));
    movementTotal_ += tallymar::signedAmount(
        order_.textView(kIndicator),
        entryAmount(order_.textView(kDetails), order_.real(kAmt), order_.real(kDetailAmt)));
    // The summary counts by the same rules as the balances; an amount without value
    // is left out of a sum.
    const bool credit = !tallymar::isDebit(order_.textView(kIndicator));
    const int amountColumn = tallymar::isDetailRow(order_.textView(kDetails)) ? kDetailAmt : kAmt;
    (credit ? totals_.creditCount : totals_.debitCount) += 1;
    if (!order_.isNull(amountColumn)) (credit ? totals_.creditAmount : totals_.debitAmount) += order_.real(amountColumn);
    readDate(lastDate_);
    orderHasRow_ = order_.step();
    checkCancel();
    if (!orderHasRow_) break;
    if (order_.integer(kStatement) != statement) break;
  }
  checkDate(lastDate_);
}

}  // namespace tallymar::camt

// ---- the writer ----

tallymar::Status tallymar::writers::WriteCamt053(const tallymar::Job& work, tallymar::db::Connection& rows,
                                                 tallymar::platform::AtomicFile* output) {
  using namespace tallymar::camt;
  LineWriter out(*output);
  ExportRun run(work.bankVariant, work, out, rows, takeRunMoment());
  run.write();
  out.finish();
  return tallymar::Status::Done;
}
