// The statement page: one XHTML 1.1 page (UTF-8, CR LF) with a section per bank
// statement: its number, account and currency, the opening and closing balance,
// and a table of its transactions.
//
// The closing balance stands above the transactions, so every statement is read
// twice. Two cursors run over the same ordered rows: the leading one sums a
// statement ahead, the trailing one writes it; no rows are held in memory.
#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/row_scope.h"
#include "store/statements/statements.h"
#include "store/values/currency_units.h"
#include "store/values/xml_text.h"
#include "writers/statements/export_messages.h"
#include "writers/workbook_html/export_support.h"
#include "writers/workbook_html/workbook_html_formats.h"

namespace fs = std::filesystem;

namespace {

// Columns of the writing cursor.
enum Col { kIban, kSeq, kCcy, kBookgDt, kValDt, kIndicator, kDetails, kAmt, kDetailsAmt, kPartyIban, kPartyNm,
           kAddtlNtryInf, kUstrd, kPmtInfId, kCreated, kStatement };
// Followed by the statement's place in export order and the table.
constexpr const char* kSelect =
    "SELECT StmtIBAN, StmtElctrncSeqNb, StmtCcy, BookgDt, ValDt, CdtDbtInd, Details, Amt, AmtDtlsAmt, PartyIBAN, "
    "PartyNm, AddtlNtryInf, Ustrd, PmtInfId, StmtCreDtTm, ";
// The leading cursor reads only what sums a statement (a narrower sort), under the
// writing cursor's column numbers.
constexpr const char* kSelectAhead =
    "SELECT StmtIBAN, StmtElctrncSeqNb, NULL, BookgDt, ValDt, CdtDbtInd, Details, Amt, AmtDtlsAmt, NULL, NULL, NULL, "
    "NULL, NULL, StmtCreDtTm, ";

constexpr const char* kHead[] = {
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>",
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\"",
    "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">",
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">",
    "<head>",
};

// The style sheet, one line each, all indented by two TABs.
constexpr const char* kStyle[] = {
    "body {", "font-family: Arial, \"Segoe UI\", sans-serif;", "margin: 0 auto;", "width: 1300px;", "}",
    ".FCode {", "color: silver;", "font-size: small;", "}",
    ".debit {", "background: #FFD1A4;", "}",
    ".credit {", "background: #CCFFCC;", "}",
    "table {", "margin-top: .5em;", "border: 0;", "border-collapse: collapse;", "}",
    "hr {", "margin: 1em auto;", "}",
    "td, th {", "padding: 5px 10px;", "border: 1px solid black;", "}",
    "tr:nth-child(2n+1), .odd /* represents every odd row of an HTML table */ {", "background-color: #BFDEB9;", "}",
    "tr:nth-child(odd) , .odd /* same */ {", "background-color: #BFDEB9;", "}",
    "tr:nth-child(2n+0), .even /* represents every even row of an HTML table */ {", "background-color: #F6FFDA;", "}",
    "tr:nth-child(even), .even /* same */ {", "background-color: #F6FFDA;", "}",
    ".trx tr:nth-child(1), .thead {", "background-color: #96B183;", "}",
    ".alignC {", "text-align: center;", "}",
    ".alignR {", "text-align: right;", "}",
    ".alignL {", "text-align: left;", "}",
    ".bold {", "font-weight: bold;", "}",
    ".red {", "color: red;", "}",
    ".valD, .bookD, .amount {", "width: 6em;", "}",
    ".dc {", "width: 2em;", "}",
    ".trx {", "width: 100%;", "}",
};

// True when a stored value can go onto the page unchanged: printable ASCII without
// markup characters (the common case, written without copying).
bool plainText(std::string_view value) {
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || (c < 0x20 && c != '\t') || c == '&' || c == '"' || c == '<' || c == '>' || c == '\'') return false;
  }
  return true;
}

// A stored value made safe for the page: XML entities for the markup characters and
// line ends, and the control characters that XML cannot carry at all left out.
std::string pageText(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 16);
  const tallymar::XmlEscape rules{/*quotes=*/true, /*lineBreaks=*/true, tallymar::XmlChars::NoControls};
  if (tallymar::platform::isValidUtf8(value)) tallymar::appendXmlEscaped(out, value, rules);
  else tallymar::appendXmlEscaped(out, tallymar::MakeValidUTF8(value, false), rules);
  return out;
}

// Lines are appended piece by piece straight into the output buffer.
class PageWriter {
 public:
  PageWriter(tallymar::platform::AtomicFile& file, tallymar::platform::NumberLocale locale)
      : file_(file), out_(file), locale_(std::move(locale)) {}

  PageWriter& tabs(int count) {
    for (int i = 0; i < count; ++i) out_.append('\t');
    return *this;
  }
  PageWriter& operator<<(std::string_view markup) {
    out_.append(markup);
    return *this;
  }
  // A stored value, escaped.
  PageWriter& value(std::string_view stored) {
    if (plainText(stored)) out_.append(stored);
    else out_.append(pageText(stored));
    return *this;
  }
  // A stored value, escaped and with white space trimmed from both ends.
  PageWriter& trimmedValue(std::string_view stored) {
    if (plainText(stored)) out_.append(tallymar::trimView(stored));
    else out_.append(tallymar::trimView(pageText(stored)));
    return *this;
  }
  // An amount with the decimals of the statement's currency (see setDecimals).
  PageWriter& amount(double value) {
    out_.append(tallymar::platform::formatGroupedNumber(value, decimals_, locale_));
    return *this;
  }
  void setDecimals(int decimals) { decimals_ = decimals; }
  void end() { out_.append("\r\n"); }
  void line(int count, std::string_view markup) {
    tabs(count);
    out_.append(markup);
    end();
  }
  // Throws when an earlier write failed, so a full disk stops the run at once.
  void check() {
    if (out_.failed()) throw tallymar::Failure(errno, file_.error(), true);
  }
  void finish() {
    if (!out_.flush()) throw tallymar::Failure(errno, file_.error(), true);
  }

 private:
  tallymar::platform::AtomicFile& file_;
  tallymar::platform::BufferedWriter out_;
  tallymar::platform::NumberLocale locale_;
  int decimals_ = 2;
};

bool isDebit(const tallymar::db::Statement& row) { return tallymar::isDebit(row.textView(kIndicator)); }

// The row's amount as stored: AmtDtlsAmt for a detail row, else Amt (NULL reads as 0).
double storedAmount(const tallymar::db::Statement& row) {
  return tallymar::rowAmount(row.textView(kDetails), row.real(kAmt), row.real(kDetailsAmt));
}

// The details of a row: its parts joined by one blank each (AddtlNtryInf left out
// when it equals Ustrd), into `text`.
void detailsText(const tallymar::db::Statement& row, std::string& text) {
  text.assign(row.textView(kPartyIban));
  text.append(" ").append(row.textView(kPartyNm));
  if (!tallymar::textEqualsIgnoreCase(row.textView(kAddtlNtryInf), row.textView(kUstrd)))
    text.append(" ").append(row.textView(kAddtlNtryInf));
  text.append(" ").append(row.textView(kUstrd)).append(" ").append(row.textView(kPmtInfId));
}

class StatementPage {
 public:
  StatementPage(const tallymar::Job& work, tallymar::db::Connection& rows, tallymar::platform::AtomicFile& output)
      : job_(*work.context),
        byValueDate_(work.byValueDate),
        scope_(work.scope),
        balances_(rows, byValueDate_, scope_.rows()),
        page_(output, tallymar::platform::userNumberLocale()),
        db_(rows) {}

  // False when the run was cancelled.
  bool run() {
    const bool byValueDate = byValueDate_;
    const std::string dateName = tallymar::scopeDateColumn(byValueDate);

    for (const char* l : kHead) page_.line(0, l);
    page_.line(1, "<style type=\"text/css\">");
    for (const char* l : kStyle) page_.line(2, l);
    page_.line(1, "</style>");
    page_.line(0, "</head>");
    page_.line(0, "<body>");

    // Set outside the transaction, where the temporary store may still change.
    tallymar::db::boundSortMemory(db_);
    // Both cursors and the count read one snapshot, so they see the same rows.
    db_.begin();
    const tallymar::BoundScope scope = scope_.bound(byValueDate);
    // Statements in the exports' order, rows by the date they count on; rowid settles
    // the order of rows that tie on the sort keys, identically for both cursors. Rows
    // already stored in that order are read as stored, without a sort; a sort that
    // fits stays in memory, a larger one spills to temporary files.
    const std::string statementOrder = tallymar::createStatementOrder(db_, balances_);
    const std::string key = statementOrder + ", " + dateName;
    const std::string order = tallymar::db::storedInOrder(db_, key, 2, "Transactions" + scope.where, scope.whereValues)
                                  ? std::string("  ORDER BY rowid")
                                  : "  ORDER BY " + key + " ASC, rowid";
    auto count = db_.prepare("SELECT COUNT(*) FROM Transactions" + scope.where);
    scope.bindWhere(count);
    const int64_t total = count.step() ? count.integer(0) : 0;
    writer_ = db_.prepare(kSelect + statementOrder + " FROM Transactions" + scope.where + order);
    scope.bindWhere(writer_);
    ahead_ = db_.prepare(kSelectAhead + statementOrder + " FROM Transactions" + scope.where + order);
    scope.bindWhere(ahead_);
    job_.phase("TRAN");
    job_.total(total);
    job_.progress(0);

    bool haveRow = writer_.step();
    bool haveAhead = ahead_.step();
    std::string details;
    // Every statement in export order: one with rows in the scope with those rows,
    // one of balances only (its account and day in the scope) with its balances.
    tallymar::exports::BalanceOnlyStatements balanceOnly(balances_.walk(), scope_.rows());
    for (;;) {
      if (job_.cancelled()) return false;
      if (const tallymar::StatementBalances* only = balanceOnly.before(haveRow ? writer_.integer(kStatement) : 0)) {
        balanceOnlySection(*only);
        continue;
      }
      if (!haveRow) break;
      const std::string account(writer_.textView(kIban));
      const std::string sequence(writer_.textView(kSeq));
      const std::string currency(writer_.textView(kCcy));
      const int64_t ordinal = writer_.integer(kStatement);
      if (ordinal < 1 || ordinal > balances_.count())
        throw tallymar::Failure(0, "the transactions changed while they were exported", false);
      const tallymar::StatementBalances statement = balances_.statement(ordinal);
      page_.setDecimals(tallymar::CurrencyDecimals(currency));

      sectionHead(sequence, account, currency);

      // The statement's balance on the day its first row counts on, as the balances count it.
      double balance = balances_.at(statement, std::string(tallymar::rowDay(byValueDate, writer_.textView(kBookgDt),
                                                                              writer_.textView(kValDt),
                                                                              writer_.textView(kCreated))));
      assumed_.note(statement, balance, currency);
      replaced_.note(statement, currency);
      openingRow(writer_.textView(kBookgDt), balance, currency);

      // Sum the statement ahead; the leading cursor stops on the next statement's first row.
      std::string closingDate;
      if (!haveAhead) throw tallymar::Failure(0, "the transactions changed while they were exported", false);
      do {
        if (job_.cancelled()) return false;
        balance += isDebit(ahead_) ? -storedAmount(ahead_) : storedAmount(ahead_);
        closingDate.assign(tallymar::rowDay(byValueDate, ahead_.textView(kBookgDt), ahead_.textView(kValDt),
                                            ahead_.textView(kCreated)));
        haveAhead = ahead_.step();
      } while (haveAhead && ahead_.integer(kStatement) == ordinal);

      closingRowAndTableHead(closingDate, balance);

      do {
        if (job_.cancelled()) return false;
        job_.advance();
        const bool debit = isDebit(writer_);
        page_.line(2, "<tr class=\"even\">");
        page_.tabs(3) << "<td class =\"alignR\">";
        page_.value(writer_.textView(kBookgDt)) << "</td>";
        page_.end();
        page_.tabs(3) << "<td class =\"alignR\">";
        page_.value(writer_.textView(kValDt)) << "</td>";
        page_.end();
        page_.line(3, debit ? "<td class =\"alignC\">D</td>" : "<td class =\"alignC\">C</td>");
        page_.tabs(3) << (debit ? "<td class =\"alignR red\">" : "<td class =\"alignR\">");
        page_.amount(storedAmount(writer_)) << "</td>";
        page_.end();
        detailsText(writer_, details);
        page_.tabs(3) << "<td class =\"alignL\">";
        page_.trimmedValue(details) << "</td>";
        page_.end();
        page_.line(2, "</tr>");
        haveRow = writer_.step();
      } while (haveRow && writer_.integer(kStatement) == ordinal);

      page_.line(1, "</table>");
      page_.line(0, "<hr />");
      page_.check();
    }

    page_.line(0, "</body>");
    page_.line(0, "</html>");
    page_.finish();
    // Without any statement the page is the empty one: its head and nothing more.
    if (total == 0 && balanceOnly.given() == 0) tallymar::TellNothingInScope(job_);
    assumed_.tell(job_);
    replaced_.tell(job_);
    return true;
  }

 private:
  void sectionHead(std::string_view sequence, std::string_view account, std::string_view currency) {
    page_.tabs(1) << "<h1 class =\"alignC bold\">Bank statement ";
    page_.value(sequence) << "</h1>";
    page_.end();
    page_.tabs(1) << "<p class =\"alignC\">Bank account number ";
    page_.value(account) << "</p>";
    page_.end();
    page_.tabs(1) << "<p class =\"alignC\">Currency: ";
    page_.value(currency) << "</p>";
    page_.end();
  }

  // The balance table up to its opening row.
  void openingRow(std::string_view date, double balance, std::string_view currency) {
    page_.line(1, "<table class=\"balance\">");
    page_.line(2, "<tr class=\"odd\">");
    page_.tabs(3) << "<td class =\"alignR\">Opening balance on <span class=\"bold\">";
    page_.value(date) << "</span></td>";
    page_.end();
    page_.tabs(3) << "<td class =\"alignR bold\">";
    balanceText(balance) << "</td>";
    page_.end();
    page_.tabs(3) << "<td class =\"alignR bold\">";
    page_.value(currency) << "</td>";
    page_.end();
    page_.line(2, "</tr>");
  }

  // The closing row, the end of the balance table and the head of the transactions'.
  void closingRowAndTableHead(std::string_view date, double balance) {
    page_.line(2, "<tr class=\"even\">");
    page_.tabs(3) << "<td class =\"alignR\">Closing balance on <span class=\"bold\">";
    page_.value(date) << "</span></td>";
    page_.end();
    page_.tabs(3) << "<td class =\"alignR bold\">";
    balanceText(balance) << "</td>";
    page_.end();
    page_.line(2, "</tr>");
    page_.line(1, "</table>");
    page_.line(1, "<table class=\"trx\">");
    page_.line(2, "<tr class=\"thead\">");
    page_.line(3, "<th class =\"alignC valD\">book.date</th>");
    page_.line(3, "<th class =\"alignC bookD\">val.date</th>");
    page_.line(3, "<th class =\"alignC dc\">D/C</th>");
    page_.line(3, "<th class =\"alignR amount\">Amount</th>");
    page_.line(3, "<th class =\"alignL info\">Details</th>");
    page_.line(2, "</tr>");
  }

  // A statement of balances only: its section with its balances, which its entries
  // outside the scope do not move, and a transaction table without rows.
  void balanceOnlySection(const tallymar::StatementBalances& statement) {
    page_.setDecimals(tallymar::CurrencyDecimals(statement.currency));
    sectionHead(statement.sequence, statement.account, statement.currency);
    const double balance = balances_.opening(statement);
    assumed_.note(statement, balance, statement.currency);
    const std::string day = tallymar::exports::balanceOnlyDay(statement);
    const auto opened = tallymar::exports::readStoredDate(statement.openingDate);
    openingRow(opened ? tallymar::formatIsoDate(*opened) : day, balance, statement.currency);
    closingRowAndTableHead(day, balance);
    page_.line(1, "</table>");
    page_.line(0, "<hr />");
    page_.check();
  }

  // The balance with its sign and, after a blank, "C" for 0 or more and "D" below 0
  // (the letter follows the unrounded value).
  // A balance just below zero thus reads "-0.00 D", never "0.00 D".
  PageWriter& balanceText(double balance) {
    if (balance < 0) return (page_ << "-").amount(-balance) << " D";
    return page_.amount(balance) << " C";
  }

  const tallymar::JobContext& job_;
  bool byValueDate_;
  tallymar::ExportScope scope_;
  // The statements in export order, with their balances, read through db_.
  tallymar::BalanceLookup balances_;
  tallymar::AssumedOpenings assumed_;  // the openings written on an assumption, for the message
  tallymar::ReplacedClosings replaced_;  // the bank's closings replaced, for the message
  PageWriter page_;
  tallymar::db::Connection& db_;
  tallymar::db::Statement writer_, ahead_;  // finalized before the frame closes the connection
};

}  // namespace

tallymar::Status tallymar::writers::WritePage(const tallymar::Job& work, tallymar::db::Connection& rows,
                                             tallymar::platform::AtomicFile* output) {
  StatementPage page(work, rows, *output);
  // A cancelled run leaves no partial file; the frame hands the end of the job on.
  return page.run() ? tallymar::Status::Done : tallymar::Status::Cancelled;
}
