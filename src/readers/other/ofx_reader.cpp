// OFX 1.x (SGML) statements: a line-oriented tag scanner over a fixed set of
// tags, not an SGML parser. Each tag is read as if it stood at the start of its
// own line: lines are cut before every "<", so a body written on one line, or
// several tags on one line, reads like one tag per line. Every tag that the
// reader's states do not name (headers, sign-on, investment responses, available
// balances) is passed over. Credit-card and investment statements are not read
// either, but they are named: a file of such statements alone is refused as what
// it is, and those beside bank statements are named in the import's messages as
// left out. The aggregates the rows come
// from (the statement, the transaction and the ledger balance) must open and
// close in order: a damaged tag there would lose or merge
// a transaction without a word, so it refuses the file, naming the line. So does
// a transaction without its amount or its date, or with a second amount, a
// statement with a second ledger balance or a ledger balance with a second amount
// (one would be booked and the other counted in the opening balance), a ledger
// balance without its amount, a date that is no calendar date, and a currency
// (<CURDEF>) that is not three letters.
//
// The ledger balance is dated by its own date (<DTASOF>), else by the end of the
// transaction list (<DTEND>), else by the statement's latest booking date; the
// opening balance derived from it by the earliest booking date, else, in a
// statement without transactions, by the start of the list (<DTSTART>), else by
// the closing balance's date. Both are stored at the end of the statement, when
// every transaction of it has been counted.
//
// A statement given twice in one file (under its place in the file as its number,
// and perhaps another transaction id) is stored as given: the import's checks
// leave the repeat out and name it, as they do a statement read twice in any form.
//
// The file streams tag by tag into the statement sink: memory does not grow
// with the size of the file, however long its lines.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_reader.h"
#include "readers/other/other_formats.h"
#include "readers/other/reader_common.h"
#include "store/currency_units.h"
#include "store/dates.h"
#include "store/row_writer.h"
#include "store/statement_sink.h"
#include "store/modules.h"
#include "platform/text_case.h"
#include "platform/plain_text.h"
#include "store/amounts.h"

namespace {

namespace tx = tallymar::rows::tx;

// The numbered texts of a file that holds credit-card or investment statements.
constexpr int kOnlyCardStatementsText = 380;  // the file holds nothing else: refused
constexpr int kCardStatementLeftOutText = 381;  // beside bank statements: named as left out
constexpr int kOnlyInvestmentStatementsText = 376;
constexpr int kInvestmentStatementLeftOutText = 377;
constexpr int kOnlyCardAndInvestmentStatementsText = 378;

// An amount value as written: "." or "," (which OFX 1.x allows) as the decimal
// separator and an optional sign. Anything that is not a plain decimal number, or
// that the data set cannot keep as written (more than 15 significant digits, a
// digit other than 0 past the `decimals` of the statement's currency), is a fault
// of the file.
tallymar::DecimalAmount amountValue(std::string_view tagName, std::string_view v, const std::string& where,
                                    int decimals) {
  std::optional<tallymar::DecimalAmount> amount = tallymar::parseDecimalAmount(v, ".,");
  if (!amount)
    throw tallymar::Failure(where + "Geen bedrag / not an amount: " + std::string(tagName) +
                            tallymar::quotedValue(tallymar::trimView(v)));
  if (!tallymar::fitsDecimals(*amount, decimals))
    throw tallymar::Failure(where + "Bedrag met meer dan " + tallymar::decimalsNl(decimals) +
                            " / amount with more than " + tallymar::decimalsEn(decimals) + ": " +
                            std::string(tagName) + tallymar::quotedValue(tallymar::trimView(v)));
  return *amount;
}

// The whole number that the characters [from, from+length) of a value begin
// with; 0 when the group lies beyond the value or does not begin with a digit.
int dateGroup(std::string_view v, size_t from, size_t length) {
  if (from >= v.size()) return 0;
  std::string_view g = v.substr(from, length);
  int n = 0;
  size_t i = 0;
  for (; i < g.size() && g[i] >= '0' && g[i] <= '9'; ++i) n = n * 10 + (g[i] - '0');
  return i == 0 ? 0 : n;
}

// A date value (YYYYMMDD, anything behind ignored) as YYYY-MM-DD; empty when a
// part is out of range, so no impossible date is ever stored.
std::string ofxDate(std::string_view v) {
  int y = dateGroup(v, 0, 4), m = dateGroup(v, 4, 2), d = dateGroup(v, 6, 2);
  if (!tallymar::isValidDate(y, m, d)) return {};
  return tallymar::formatIsoDate({y, m, d});
}

// The server time (YYYYMMDDHHMMSS; fraction and zone ignored) as
// YYYY-MM-DD HH:MM:SS; empty when a part is out of range.
std::string ofxDateTime(std::string_view v) {
  std::string date = ofxDate(v);
  int h = dateGroup(v, 8, 2), mi = dateGroup(v, 10, 2), s = dateGroup(v, 12, 2);
  if (date.empty() || h > 23 || mi > 59 || s > 59) return {};
  return date + " " + tallymar::zeroPad(h, 2) + ":" + tallymar::zeroPad(mi, 2) + ":" + tallymar::zeroPad(s, 2);
}

// SGML character entities of text values, in one pass ("&amp;lt;" gives "&lt;").
std::string unescapeEntities(std::string_view v) {
  if (v.find('&') == std::string_view::npos) return std::string(v);
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size();) {
    bool replaced = false;
    if (v[i] == '&') {
      for (const auto& [entity, ch] : kEntities) {
        if (v.substr(i).starts_with(entity)) {
          out += ch;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += v[i++];
  }
  return out;
}

class OfxReader {
 public:
  OfxReader(tallymar::StatementSink& sink, const std::string& fileName) : sink_(sink), fileName_(fileName) {}

  // Takes one line, which stands on line `lineNumber` of the file; the reader
  // cuts lines before every "<", so each holds at most one tag, at its start.
  void take(std::string_view line, int64_t lineNumber) {
    std::string_view p = tallymar::trimView(line);
    if (p.empty()) return;
    any_ = true;
    lineNumber_ = lineNumber;
    if (ended_) throw tallymar::Failure("Tekst na </OFX> / text after </OFX>");
    if (p[0] != '<') return;
    std::string_view v;
    if (tag(p, "</OFX>", v)) {
      if (!open_.empty()) notClosed(open_.back(), "</OFX>");
      ended_ = true;
      return;
    }
    checkStructure(p);
    if (state_ == BeforeStatements || state_ == BetweenStatements) noteUnreadStatement(p);
    switch (state_) {
      case BeforeStatements:
        if (tag(p, "<DTSERVER>", v)) serverTime_ = ofxDateTime(dateValue("<DTSERVER>", v));
        else if (tag(p, "<STMTTRNRS>", v)) state_ = BetweenStatements;
        break;
      case BetweenStatements:
        if (tag(p, "<TRNUID>", v)) {
          statementId_ = unescapeEntities(tallymar::trimView(v));
        } else if (tag(p, "<STMTRS>", v)) {
          ++sequence_;
          movementSum_ = 0;
          earliest_.clear();
          latest_.clear();
          listStart_.clear();
          listEnd_.clear();
          ledger_.reset();
          ledgerLine_ = 0;
          state_ = InStatement;
        }
        break;
      case InStatement:
        if (tag(p, "<CURDEF>", v)) {
          // Three letters in capitals; "EURO" or "E1R" is no currency the data set
          // could hold. An empty one names none.
          const std::string written = unescapeEntities(tallymar::trimView(v));
          const std::optional<std::string> code = tallymar::CurrencyCode(written);
          if (!code && !written.empty())
            throw tallymar::Failure(where() + tallymar::kNoCurrencyCode + ": <CURDEF>" +
                                    tallymar::quotedValue(written));
          currency_ = code.value_or("");
        } else if (tag(p, "<ACCTID>", v)) {
          account_ = unescapeEntities(tallymar::trimView(v));
          sink_.account(account_);
        } else if (tag(p, "<STMTTRN>", v)) {
          startTransaction();
          state_ = InTransaction;
        } else if (tag(p, "<DTSTART>", v)) {
          listStart_ = ofxDate(dateValue("<DTSTART>", v));
        } else if (tag(p, "<DTEND>", v)) {
          listEnd_ = ofxDate(dateValue("<DTEND>", v));
        } else if (tag(p, "<LEDGERBAL>", v)) {
          if (ledgerLine_ != 0) secondValue("<LEDGERBAL>", "<STMTRS>", ledgerLine_);
          ledgerLine_ = lineNumber_;
          balanceAccount_ = account_;
          ledgerAmountLine_ = 0;
          ledgerDate_.clear();
          state_ = InLedgerBalance;
        } else if (tag(p, "</STMTRS>", v)) {
          storeBalances();
          state_ = BetweenStatements;
        }
        break;
      case InTransaction:
        if (tag(p, "<DTPOSTED>", v)) {
          std::string date = ofxDate(dateValue("<DTPOSTED>", v));
          setDate(tx::BookgDt, date);
          setDate(tx::ValDt, date);
          hasDate_ = !date.empty();
          if (!date.empty()) {
            if (earliest_.empty() || date < earliest_) earliest_ = date;
            if (latest_.empty() || date > latest_) latest_ = date;
          }
        } else if (tag(p, "<DTUSER>", v)) {
          setDate(tx::ValDt, ofxDate(dateValue("<DTUSER>", v)));
        } else if (tag(p, "<TRNAMT>", v)) {
          if (hasAmount_) secondValue("<TRNAMT>", "<STMTTRN>", amountLine_);
          amountLine_ = lineNumber_;
          const int decimals = tallymar::CurrencyDecimals(currency_);
          const tallymar::DecimalAmount amount = amountValue("<TRNAMT>", v, where(), decimals);
          tx_.put(tx::CdtDbtInd, amount.negative ? "DBIT" : "CRDT");
          tx_.put(tx::PartyType, amount.negative ? "Cdtr" : "Dbtr");
          tx_.put(tx::Amt, tallymar::roundedDecimals(amount, decimals));
          movementSum_ += tallymar::signedMinorUnits(amount, decimals);
          hasAmount_ = true;
        } else if (tag(p, "<FITID>", v)) {
          tx_.put(tx::NtryRef, unescapeEntities(v));
        } else if (tag(p, "<NAME>", v)) {
          tx_.put(tx::PartyNm, unescapeEntities(v));
        } else if (tag(p, "<MEMO>", v)) {
          tx_.put(tx::Ustrd, unescapeEntities(v));
        } else if (tag(p, "</STMTTRN>", v)) {
          // Without its amount or its date a transaction would be stored as one of
          // 0.00, or one that no period holds.
          if (!hasAmount_) missing("<STMTTRN>", transactionLine_, "<TRNAMT>");
          if (!hasDate_) missing("<STMTTRN>", transactionLine_, "<DTPOSTED>");
          sink_.row(tx_);
          state_ = InStatement;
        }
        break;
      case InLedgerBalance:
        if (tag(p, "<BALAMT>", v)) {
          if (ledgerAmountLine_ != 0) secondValue("<BALAMT>", "<LEDGERBAL>", ledgerAmountLine_);
          ledgerAmountLine_ = lineNumber_;
          // An empty <BALAMT> (some banks write one) gives no balance; it is not 0.
          if (!tallymar::trimView(v).empty())
            ledger_ = amountValue("<BALAMT>", v, where(), tallymar::CurrencyDecimals(currency_));
        } else if (tag(p, "<DTASOF>", v)) {
          ledgerDate_ = ofxDate(dateValue("<DTASOF>", v));
        } else if (tag(p, "</LEDGERBAL>", v)) {
          // Without its amount (a misspelt <BALAMT>) the statement would lose its
          // closing balance and the opening derived from it.
          if (ledgerAmountLine_ == 0) missing("<LEDGERBAL>", ledgerLine_, "<BALAMT>");
          state_ = InStatement;
        }
        break;
    }
  }

 public:
  // A file that stops before its closing </OFX> was cut off: what it holds is
  // not the whole statement, so none of it is kept. An empty file holds nothing.
  void finish() const {
    if (any_ && !ended_)
      throw tallymar::Failure("Bestand onvolledig, </OFX> ontbreekt / file incomplete, no closing </OFX>");
    // Card or investment statements alone: the file is not read, and the user is
    // told why in the words of statements of that kind, not as a file that holds
    // nothing.
    if (sequence_ == 0 && !unread_.empty()) {
      bool cards = false, investments = false;
      for (const UnreadStatement& statement : unread_) (statement.kind == Card ? cards : investments) = true;
      throw tallymar::Failure(RIVIruFUNCT::Tekst(!investments ? kOnlyCardStatementsText
                                                 : !cards     ? kOnlyInvestmentStatementsText
                                                              : kOnlyCardAndInvestmentStatementsText));
    }
  }

  // The card and investment statements passed over beside the bank statements
  // that were read, one message each, in the user's language.
  std::vector<std::string> leftOut() const {
    std::vector<std::string> messages;
    if (sequence_ == 0) return messages;
    for (const UnreadStatement& statement : unread_) {
      std::string text = tallymar::replaceAll(
          RIVIruFUNCT::Tekst(statement.kind == Card ? kCardStatementLeftOutText : kInvestmentStatementLeftOutText),
          "XXX", statement.account.empty() ? "?" : statement.account);
      text = tallymar::replaceAll(text, "YYY", std::to_string(statement.transactions));
      messages.push_back(tallymar::replaceAll(text, "ZZZ", fileName_));
    }
    return messages;
  }

 private:
  enum State { BeforeStatements = 1, BetweenStatements, InStatement, InTransaction, InLedgerBalance };

  // The aggregates the reader takes its rows from. Other tags, known to OFX or
  // not, may come and go as they like (some banks leave out a closing tag); these
  // must open and close in order, or a damaged tag would silently lose a
  // transaction or give one statement's rows to another.
  static constexpr std::string_view kAggregates[] = {"STMTRS", "STMTTRN", "LEDGERBAL"};

  // Keeps the aggregates of kAggregates that are open, innermost last (each at
  // most once, so the list stays short): an aggregate opened while it is still
  // open, closed while another one inside it is still open, or closed without
  // being open refuses the file.
  void checkStructure(std::string_view p) {
    const bool closing = p.size() > 1 && p[1] == '/';
    const size_t start = closing ? 2 : 1;
    const size_t end = p.find('>', start);
    if (end == std::string_view::npos) return;
    const std::string_view name = p.substr(start, end - start);
    const std::string_view* known = nullptr;
    for (const std::string_view& a : kAggregates)
      if (tallymar::textEqualsIgnoreCase(name, a)) known = &a;
    if (!known) return;
    const auto isOpen = [&](std::string_view a) { return std::find(open_.begin(), open_.end(), a) != open_.end(); };
    const std::string tagText = "<" + std::string(closing ? "/" : "") + std::string(*known) + ">";
    if (!closing) {
      if (isOpen(*known)) notClosed(*known, tagText);
      open_.push_back(*known);
      return;
    }
    if (open_.empty() || open_.back() != *known) {
      if (isOpen(*known)) notClosed(open_.back(), tagText);
      const std::string opening = "<" + std::string(*known) + ">";
      throw tallymar::Failure(where() + tagText + " zonder " + opening + " / " + tagText + " without its " + opening);
    }
    open_.pop_back();
  }

  // Refuses the file at the current line, where `tagText` came while `aggregate`
  // was still open.
  [[noreturn]] void notClosed(std::string_view aggregate, const std::string& tagText) const {
    const std::string open = "<" + std::string(aggregate) + ">";
    throw tallymar::Failure(where() + open + " is niet gesloten voor " + tagText + " / " + open +
                            " is not closed before " + tagText);
  }

  // A second `tagText` inside one `aggregate`, the first on line `firstLine`:
  // refused, naming both lines, since only one of them can be the bank's.
  [[noreturn]] void secondValue(const char* tagText, const char* aggregate, int64_t firstLine) const {
    const std::string first = std::to_string(firstLine);
    throw tallymar::Failure(where() + "tweede " + tagText + " in " + aggregate + " (de eerste op regel " + first +
                            ") / second " + tagText + " in " + aggregate + " (the first on line " + first + ")");
  }

  // Follows the credit-card and investment statements, which are not read, to
  // name them: their account and how many transactions they hold. An investment
  // transaction is a cash entry (<INVBANKTRAN>, around a <STMTTRN>) or a trade,
  // income or transfer of securities (each around one <INVTRAN>).
  void noteUnreadStatement(std::string_view p) {
    std::string_view v;
    if (tag(p, "<CCSTMTRS>", v) || tag(p, "<INVSTMTRS>", v)) {
      unread_.push_back({tag(p, "<CCSTMTRS>", v) ? Card : Investment, {}, 0});
      inUnread_ = true;
    } else if (tag(p, "</CCSTMTRS>", v) || tag(p, "</INVSTMTRS>", v)) {
      inUnread_ = false;
    } else if (inUnread_ && tag(p, "<ACCTID>", v)) {
      // The first account of the statement is its own (CCACCTFROM and INVACCTFROM
      // come first).
      if (unread_.back().account.empty()) unread_.back().account = unescapeEntities(tallymar::trimView(v));
    } else if (inUnread_ && (tag(p, "<STMTTRN>", v) || (unread_.back().kind == Investment && tag(p, "<INVTRAN>", v)))) {
      ++unread_.back().transactions;
    }
  }

  // An `aggregate` (a transaction, a ledger balance) without the value `tagText`:
  // refused, naming the line where it begins.
  [[noreturn]] void missing(const char* aggregate, int64_t line, const char* tagText) const {
    throw tallymar::Failure("Regel / line " + std::to_string(line) + ": " + aggregate + " zonder " + tagText + " / " +
                            aggregate + " without " + tagText);
  }

  // A date value: blank (no date), or one whose first eight digits are a calendar
  // date; anything else (a 30 February, a month 13) is refused, naming the line.
  std::string_view dateValue(std::string_view tagName, std::string_view v) const {
    const std::string_view t = tallymar::trimView(v);
    if (!t.empty() && ofxDate(t).empty())
      throw tallymar::Failure(where() + "Geen datum / not a date: " + std::string(tagName) + tallymar::quotedValue(t));
    return t;
  }

  // The place of the current line in a refusal.
  std::string where() const { return "Regel / line " + std::to_string(lineNumber_) + ": "; }

  // Tests a tag at the start of the piece; on a match `value` is the rest.
  static bool tag(std::string_view piece, std::string_view name, std::string_view& value) {
    if (!tallymar::startsWithIgnoreCase(piece, name)) return false;
    value = piece.substr(name.size());
    return true;
  }

  // A date left blank is no date at all: NULL, which every date comparison passes
  // over, not an empty text that sorts before every date.
  void setDate(int column, const std::string& date) {
    if (date.empty()) tx_.unset(column);
    else tx_.put(column, date);
  }

  void startTransaction() {
    const int64_t entry = sink_.entry();
    transactionLine_ = lineNumber_;
    hasAmount_ = hasDate_ = false;
    tx_.unsetAll();
    tx_.put(tx::NTRYcount, std::to_string(entry));
    tx_.put(tx::StmtId, statementId_);
    tx_.put(tx::Nm, "");
    tx_.put(tx::StmtElctrncSeqNb, std::to_string(sequence_));
    tx_.put(tx::StmtIBAN, account_);
    tx_.put(tx::StmtBIC, "");
    tx_.put(tx::StmtCcy, currency_);
    tx_.put(tx::StmtCreDtTm, serverTime_);
    tx_.put(tx::Details, "false");
  }

  // At the end of a statement its ledger balance, when it has one, gives the
  // closing row and the opening row derived from it and every movement of the
  // statement, dated as the top of the file says.
  void storeBalances() {
    if (!ledger_) return;
    const int decimals = tallymar::CurrencyDecimals(currency_);
    const tallymar::DecimalAmount& closing = *ledger_;
    const std::string closingDate = !ledgerDate_.empty() ? ledgerDate_ : !listEnd_.empty() ? listEnd_ : latest_;
    const std::string openingDate = !earliest_.empty() ? earliest_ : !listStart_.empty() ? listStart_ : closingDate;
    using Direction = tallymar::StatementBalance::Direction;
    tallymar::StatementBalance balance;
    balance.account = balanceAccount_;
    balance.currency = currency_;
    balance.id = statementId_;
    balance.sequence = std::to_string(sequence_);
    balance.type = "CLBD";
    balance.direction = closing.negative ? Direction::Debit : Direction::Credit;
    balance.amount = tallymar::roundedDecimals(closing, decimals);
    balance.date = closingDate;
    sink_.balance(balance);

    const int64_t opening = tallymar::signedMinorUnits(closing, decimals) - movementSum_;
    balance.type = "PRCD";
    balance.direction = opening < 0 ? Direction::Debit : Direction::Credit;
    balance.amount = tallymar::minorUnitsText(opening < 0 ? -opening : opening, decimals);
    balance.date = openingDate;
    sink_.balance(balance);
    ledger_.reset();
  }

  tallymar::StatementSink& sink_;
  const std::string& fileName_;
  tallymar::rows::TransactionRow tx_;

  State state_ = BeforeStatements;
  std::vector<std::string_view> open_;  // the open aggregates, innermost last
  int64_t lineNumber_ = 0;              // of the line being taken
  int64_t transactionLine_ = 0;         // where the open transaction begins
  int64_t amountLine_ = 0;              // where its amount stands
  bool hasAmount_ = false;              // the open transaction's amount was read
  bool hasDate_ = false;                // and its date
  bool any_ = false;    // a line with text was read
  bool ended_ = false;  // </OFX> was read
  std::string serverTime_;
  // Statement id, currency and account carry over to a later statement that
  // lacks its own line.
  std::string statementId_, currency_, account_, balanceAccount_;
  int64_t sequence_ = 0;
  int64_t movementSum_ = 0;  // in minor units of the statement's currency
  std::string earliest_, latest_;
  // The statement's transaction list: its start and end dates.
  std::string listStart_, listEnd_;
  // The statement's ledger balance: its amount (none while not given, or given
  // empty) and date, the lines of the balance and of its amount (0: none yet).
  std::optional<tallymar::DecimalAmount> ledger_;
  std::string ledgerDate_;
  int64_t ledgerLine_ = 0, ledgerAmountLine_ = 0;

  enum UnreadKind { Card, Investment };
  struct UnreadStatement {
    UnreadKind kind;
    std::string account;
    int64_t transactions = 0;
  };
  std::vector<UnreadStatement> unread_;  // the credit-card and investment statements passed over
  bool inUnread_ = false;                // inside one of them

  // The statement at hand: where its rows begin and what it stored; the digests of
  // the statements of the file that stored something.
};

}  // namespace

tallymar::Status tallymar::readers::ReadOfx(const std::filesystem::path& input, tallymar::StatementSink& sink,
                                           const tallymar::Job& work) {
  const tallymar::JobContext& job = *work.context;
  tallymar::platform::LineReader lines;
  tallymar::readers::openInput(lines, input);
  // Progress counts the file's bytes as they are read, so the file is read once,
  // without a pass of its own to count its lines first.
  job.phase("START");
  const int64_t before = job.current();
  std::error_code sizeError;
  const auto size = std::filesystem::file_size(input, sizeError);
  job.total(before + (sizeError ? 0 : static_cast<int64_t>(size)));
  job.phase("TRAN");
  const std::string fileName = input.filename().string();
  OfxReader reader(sink, fileName);
  lines.cutBeforeLessThan(true);
  std::string scratch;
  std::string_view line;
  while (tallymar::readers::nextLine(lines, line)) {
    if (job.cancelled()) return tallymar::Status::Cancelled;
    tallymar::readers::stopOnRefusal(sink);
    reader.take(tallymar::readers::asUtf8(line, scratch), lines.lineNumber());
    job.progress(before + lines.consumed());
  }
  reader.finish();
  for (std::string& message : reader.leftOut()) sink.note(std::move(message));
  return tallymar::Status::Done;
}
