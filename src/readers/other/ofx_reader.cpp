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
// a transaction without its amount or its date, or with a second amount of
// another value, a statement with a second ledger balance of another amount or
// account, or a ledger balance with a second amount of another value (one would
// be booked and the other counted in the opening balance, or the statement would
// close twice; a copy is read as it stands, once, whatever day it gives), a ledger
// balance without a <BALAMT> (a misspelt tag), a date that is no calendar date, and
// a currency (<CURDEF>) that is not three letters. A <BALAMT> given empty, however
// written, is no balance: the statement is read without one.
//
// The ledger balance is dated by the statement's latest booking date; a statement
// that books nothing by the balance's own date (<DTASOF>), else by the end of the
// transaction list (<DTEND>). The opening balance derived from it is dated by the
// earliest booking date, else, in a statement without transactions, by the start
// of the list (<DTSTART>), else by the closing balance's date. Both are stored at
// the end of the statement, when every transaction of it has been counted.
//
// A date of zeros ("00000000", "00000000000000") is no date: some banks write one
// for a date they do not give. The server time (<DTSERVER>), which only dates the
// statements' making, the dates of the transaction list (<DTSTART>, <DTEND>), the
// ledger balance's date (<DTASOF>) and a transaction's value date (<DTUSER>) are
// then left out, and the import's messages name each with its line; the file is
// read. A transaction's booking date (<DTPOSTED>) of zeros is no calendar day and
// refuses the file, as any other date that is none does.
//
// A statement given twice in one file (under its place in the file as its number,
// and perhaps another transaction id) is stored as given: the import's checks
// leave the repeat out and name it, as they do a statement read twice in any form.
//
// The file streams tag by tag into the statement sink: memory does not grow
// with the size of the file, however long its lines.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_reader.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "readers/other/other_formats.h"
#include "readers/other/reader_common.h"
#include "store/dataset/row_writer.h"
#include "store/job/statement_sink.h"
#include "store/program/modules.h"
#include "store/values/amounts.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"

namespace {

namespace tx = tallymar::rows::tx;

// The numbered texts of a file that holds credit-card or investment statements.
constexpr int kOnlyCardStatementsText = 380;  // the file holds nothing else: refused
constexpr int kCardStatementLeftOutText = 381;  // beside bank statements: named as left out
constexpr int kOnlyInvestmentStatementsText = 376;
constexpr int kInvestmentStatementLeftOutText = 377;
constexpr int kOnlyCardAndInvestmentStatementsText = 378;
// The dates of zeros left out, named in the import's messages.
constexpr int kZeroDatesText = 281;

// The columns of every transaction that is stored: those of its statement, its
// amount and its date (a transaction without them is refused).
constexpr uint64_t kEveryTransaction = [] {
  uint64_t columns = 0;
  for (const int c : {tx::NTRYcount, tx::StmtId, tx::Nm, tx::StmtElctrncSeqNb, tx::StmtIBAN, tx::StmtBIC, tx::StmtCcy,
                      tx::StmtCreDtTm, tx::Details, tx::CdtDbtInd, tx::PartyType, tx::Amt, tx::BookgDt, tx::ValDt})
    columns |= uint64_t{1} << c;
  return columns;
}();

// Whether `v` is written as a decimal number ("." or "," as its separator) with a
// digit other than 0 past `decimals`, however many digits it has.
bool decimalsPast(std::string_view v, int decimals) {
  const std::string_view t = tallymar::trimView(v);
  const auto digits = [&t](size_t i) {
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i;
  };
  const size_t sign = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
  const size_t separator = digits(sign);
  if (separator == t.size() || (t[separator] != '.' && t[separator] != ',')) return false;
  const size_t fraction = separator + 1;
  if (digits(fraction) != t.size()) return false;
  const size_t past = fraction + static_cast<size_t>(std::max(decimals, 0));
  return past < t.size() && t.find_first_not_of('0', past) != std::string_view::npos;
}

// An amount value as written: "." or "," (which OFX 1.x allows) as the decimal
// separator and an optional sign. Anything that is not a plain decimal number, or
// that the data set cannot keep as written (more than 15 significant digits, a
// digit other than 0 past the `decimals` of the statement's currency), is a fault
// of the file, refused at the place `where` gives. A number with too many decimals
// is refused for its decimals, however many digits it has (-995.4190396554627).
template <class Where>
tallymar::DecimalAmount amountValue(std::string_view tagName, std::string_view v, const Where& where, int decimals) {
  std::optional<tallymar::DecimalAmount> amount = tallymar::parseDecimalAmount(v, ".,");
  if (!amount && !decimalsPast(v, decimals))
    throw tallymar::Failure(where() + "Geen bedrag / not an amount: " + std::string(tagName) +
                            tallymar::quotedValue(tallymar::trimView(v)));
  if (!amount || !tallymar::fitsDecimals(*amount, decimals))
    throw tallymar::Failure(where() + "Bedrag met meer dan " + tallymar::decimalsNl(decimals) +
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

// A date value (YYYYMMDD, anything behind ignored) as YYYY-MM-DD, written into
// `day`; false when a part is out of range, so no impossible date is ever stored.
bool ofxDay(std::string_view v, char (&day)[10]) {
  const int y = dateGroup(v, 0, 4), m = dateGroup(v, 4, 2), d = dateGroup(v, 6, 2);
  if (!tallymar::isValidDate(y, m, d)) return false;
  const int digits[] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, d / 10, d % 10};
  for (size_t i = 0, k = 0; i < sizeof day; ++i) day[i] = i == 4 || i == 7 ? '-' : static_cast<char>('0' + digits[k++]);
  return true;
}

// The same as a text; empty when a part is out of range.
std::string ofxDate(std::string_view v) {
  char day[10];
  return ofxDay(v, day) ? std::string(day, sizeof day) : std::string();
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

// The tags the reader acts on; Other for every other one.
enum class Tag : uint8_t {
  Other,
  OfxEnd,
  DtServer,
  StmtTrnRs,
  TrnUid,
  StmtRs,
  StmtRsEnd,
  CurDef,
  AcctId,
  StmtTrn,
  StmtTrnEnd,
  DtStart,
  DtEnd,
  LedgerBal,
  LedgerBalEnd,
  DtPosted,
  DtUser,
  TrnAmt,
  FitId,
  Name,
  Memo,
  BalAmt,
  DtAsOf,
  CcStmtRs,
  CcStmtRsEnd,
  InvStmtRs,
  InvStmtRsEnd,
  InvTran,
};

// Eight characters of a tag name from `from` on (fewer where it ends), as one number.
constexpr uint64_t nameWord(std::string_view name, size_t from = 0) {
  uint64_t word = 0;
  for (size_t i = from; i < name.size() && i < from + 8; ++i)
    word |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * (i - from));
  return word;
}

// A tag name as the numbers tagOf() compares, made when the program is compiled.
struct TagName {
  uint64_t head, tail;
  template <size_t N>
  consteval TagName(const char (&name)[N]) : head(nameWord({name, N - 1})), tail(nameWord({name, N - 1}, 8)) {}
};

// The tag that begins a piece ("<TRNAMT>-12.50", "</STMTTRN>"), its letters in
// either case, and in `value` what follows it. A piece without ">" begins no tag.
// Every piece asks for its tag: the name is compared as one or two numbers,
// chosen by its length, instead of against each tag in turn.
Tag tagOf(std::string_view piece, std::string_view& value) {
  const size_t end = piece.find('>');
  if (end == std::string_view::npos || end > 11) return Tag::Other;
  char name[10];
  size_t n = end - 1;
  for (size_t i = 0; i < n; ++i) {
    const char c = piece[i + 1];
    name[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
  }
  value = piece.substr(end + 1);
  // An amount written as an empty element in XML's way (<BALAMT/>, <BALAMT />) is
  // the ledger balance's amount given empty, as <BALAMT></BALAMT> is; any other
  // tag so written stays one the reader does not know.
  if (n > 0 && name[n - 1] == '/') {
    for (--n; n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t');) --n;
    return std::string_view(name, n) == "BALAMT" ? Tag::BalAmt : Tag::Other;
  }
  const std::string_view upper(name, n);
  const uint64_t head = nameWord(upper), tail = nameWord(upper, 8);
  auto is = [&](TagName tag) { return head == tag.head && tail == tag.tail; };
  switch (n) {
    case 4:
      return is("NAME") ? Tag::Name : is("MEMO") ? Tag::Memo : is("/OFX") ? Tag::OfxEnd : Tag::Other;
    case 5:
      return is("FITID") ? Tag::FitId : is("DTEND") ? Tag::DtEnd : Tag::Other;
    case 6:
      return is("TRNAMT")   ? Tag::TrnAmt
             : is("TRNUID") ? Tag::TrnUid
             : is("STMTRS") ? Tag::StmtRs
             : is("CURDEF") ? Tag::CurDef
             : is("ACCTID") ? Tag::AcctId
             : is("DTUSER") ? Tag::DtUser
             : is("BALAMT") ? Tag::BalAmt
             : is("DTASOF") ? Tag::DtAsOf
                            : Tag::Other;
    case 7:
      return is("STMTTRN")   ? Tag::StmtTrn
             : is("DTSTART") ? Tag::DtStart
             : is("/STMTRS") ? Tag::StmtRsEnd
             : is("INVTRAN") ? Tag::InvTran
                             : Tag::Other;
    case 8:
      return is("DTPOSTED")   ? Tag::DtPosted
             : is("/STMTTRN") ? Tag::StmtTrnEnd
             : is("DTSERVER") ? Tag::DtServer
             : is("CCSTMTRS") ? Tag::CcStmtRs
                              : Tag::Other;
    case 9:
      return is("STMTTRNRS")   ? Tag::StmtTrnRs
             : is("LEDGERBAL") ? Tag::LedgerBal
             : is("INVSTMTRS") ? Tag::InvStmtRs
             : is("/CCSTMTRS") ? Tag::CcStmtRsEnd
                               : Tag::Other;
    case 10:
      return is("/LEDGERBAL") ? Tag::LedgerBalEnd : is("/INVSTMTRS") ? Tag::InvStmtRsEnd : Tag::Other;
    default:
      return Tag::Other;
  }
}

class OfxReader {
 public:
  OfxReader(tallymar::StatementSink& sink, const std::string& fileName) : sink_(sink), fileName_(fileName) {}

  // Takes one line, which stands on line `lineNumber` of the file; the reader
  // cuts lines before every "<", so each holds at most one tag, at its start.
  void take(std::string_view line, int64_t lineNumber) {
    std::string_view p = tallymar::trimView(line);
    if (p.empty()) return;
    sink_.line(p);  // what the file says of its writer
    any_ = true;
    lineNumber_ = lineNumber;
    if (ended_) throw tallymar::Failure("Tekst na </OFX> / text after </OFX>");
    if (p[0] != '<') return;
    std::string_view v;
    const Tag tag = tagOf(p, v);
    if (tag == Tag::OfxEnd) {
      if (openCount_ != 0) notClosed(open_[openCount_ - 1], "</OFX>");
      ended_ = true;
      return;
    }
    checkStructure(tag);
    if (state_ == BeforeStatements || state_ == BetweenStatements) noteUnreadStatement(tag, v);
    switch (state_) {
      case BeforeStatements:
        if (tag == Tag::DtServer) serverTime_ = ofxDateTime(dateValue("<DTSERVER>", v));
        else if (tag == Tag::StmtTrnRs) state_ = BetweenStatements;
        break;
      case BetweenStatements:
        if (tag == Tag::TrnUid) {
          statementId_ = unescapeEntities(tallymar::trimView(v));
        } else if (tag == Tag::StmtRs) {
          ++sequence_;
          sequenceText_ = std::to_string(sequence_);
          movementSum_ = 0;
          earliest_.clear();
          latest_.clear();
          listStart_.clear();
          listEnd_.clear();
          ledger_.reset();
          firstLedger_.reset();
          ledgerLine_ = 0;
          state_ = InStatement;
        }
        break;
      case InStatement:
        switch (tag) {
          case Tag::CurDef: {
            // Three letters in capitals; "EURO" or "E1R" is no currency the data set
            // could hold. An empty one names none.
            const std::string written = unescapeEntities(tallymar::trimView(v));
            const std::optional<std::string> code = tallymar::CurrencyCode(written);
            if (!code && !written.empty())
              throw tallymar::Failure(where() + tallymar::kNoCurrencyCode + ": <CURDEF>" +
                                      tallymar::quotedValue(written));
            currency_ = code.value_or("");
            break;
          }
          case Tag::AcctId:
            account_ = unescapeEntities(tallymar::trimView(v));
            sink_.account(account_);
            break;
          case Tag::StmtTrn:
            startTransaction();
            state_ = InTransaction;
            break;
          case Tag::DtStart:
            listStart_ = ofxDate(dateValue("<DTSTART>", v));
            break;
          case Tag::DtEnd:
            listEnd_ = ofxDate(dateValue("<DTEND>", v));
            break;
          case Tag::LedgerBal:
            // A second ledger balance is read beside the first and weighed at its end.
            if (ledgerLine_ != 0)
              firstLedger_ = FirstLedger{std::move(ledger_), ledgerDate_, balanceAccount_, ledgerLine_};
            ledger_.reset();
            ledgerLine_ = lineNumber_;
            balanceAccount_ = account_;
            ledgerAmountLine_ = 0;
            ledgerDate_.clear();
            state_ = InLedgerBalance;
            break;
          case Tag::StmtRsEnd:
            storeBalances();
            state_ = BetweenStatements;
            break;
          default:
            break;
        }
        break;
      case InTransaction:
        switch (tag) {
          case Tag::DtPosted: {
            const std::string_view date = day("<DTPOSTED>", v);
            setDate(tx::BookgDt, date);
            setDate(tx::ValDt, date);
            hasDate_ = !date.empty();
            if (!date.empty()) {
              if (earliest_.empty() || date < earliest_) earliest_ = date;
              if (latest_.empty() || date > latest_) latest_ = date;
            }
            break;
          }
          case Tag::DtUser:
            // A value date of zeros leaves the booking date's in place.
            if (!isZeroDate("<DTUSER>", v)) setDate(tx::ValDt, day("<DTUSER>", v));
            break;
          case Tag::TrnAmt: {
            // The decimals of the statement's currency, looked up again only when it changed.
            if (decimalsCurrency_ != currency_ || !decimalsKnown_) {
              decimalsCurrency_ = currency_;
              decimals_ = tallymar::CurrencyDecimals(currency_);
              decimalsKnown_ = true;
            }
            tallymar::PlainAmount plain;
            bool negative = false;
            int64_t units = 0;
            std::string stored;
            if (tallymar::readPlainAmount(v, ".,", decimals_, plain)) {
              negative = plain.negative;
              units = plain.units;
            } else {
              const tallymar::DecimalAmount amount =
                  amountValue("<TRNAMT>", v, [this] { return where(); }, decimals_);
              negative = amount.negative;
              units = tallymar::signedMinorUnits(amount, decimals_);
              stored = tallymar::roundedDecimals(amount, decimals_);
            }
            // A transaction has one amount: a copy of it is read as it stands (and
            // counted once); another would be booked while the first is counted in
            // the opening balance.
            if (hasAmount_) {
              if (units != amountUnits_) secondValue("<TRNAMT>", "<STMTTRN>", amountLine_);
              break;
            }
            amountLine_ = lineNumber_;
            amountUnits_ = units;
            put(tx::Amt, stored.empty() ? plain.stored() : std::string_view(stored));
            movementSum_ += units;
            put(tx::CdtDbtInd, negative ? "DBIT" : "CRDT");
            put(tx::PartyType, negative ? "Cdtr" : "Dbtr");
            hasAmount_ = true;
            break;
          }
          case Tag::FitId:
            putText(tx::NtryRef, v);
            break;
          case Tag::Name:
            putText(tx::PartyNm, v);
            break;
          case Tag::Memo:
            putText(tx::Ustrd, v);
            break;
          case Tag::StmtTrnEnd:
            // Without its amount or its date a transaction would be stored as one of
            // 0.00, or one that no period holds.
            if (!hasAmount_) missing("<STMTTRN>", transactionLine_, "<TRNAMT>");
            if (!hasDate_) missing("<STMTTRN>", transactionLine_, "<DTPOSTED>");
            sink_.row(tx_);
            state_ = InStatement;
            break;
          default:
            break;
        }
        break;
      case InLedgerBalance:
        if (tag == Tag::BalAmt) {
          // An empty amount, however written (<BALAMT></BALAMT>, <BALAMT/>, <BALAMT>
          // with nothing behind it: some banks write one), gives no balance; it is
          // not 0. The statement is read without its balances, as one whose bank
          // gives none.
          const int decimals = tallymar::CurrencyDecimals(currency_);
          std::optional<tallymar::DecimalAmount> amount;
          if (!tallymar::trimView(v).empty()) amount = amountValue("<BALAMT>", v, [this] { return where(); }, decimals);
          // A copy of the balance's amount is read as it stands; another amount
          // would leave two closing balances.
          if (ledgerAmountLine_ != 0) {
            if (!sameAmount(amount, ledger_, decimals)) secondValue("<BALAMT>", "<LEDGERBAL>", ledgerAmountLine_);
            break;
          }
          ledgerAmountLine_ = lineNumber_;
          ledger_ = std::move(amount);
        } else if (tag == Tag::DtAsOf) {
          ledgerDate_ = ofxDate(dateValue("<DTASOF>", v));
        } else if (tag == Tag::LedgerBalEnd) {
          // Without its amount (a misspelt <BALAMT>) the statement would lose its
          // closing balance and the opening derived from it.
          if (ledgerAmountLine_ == 0) missing("<LEDGERBAL>", ledgerLine_, "<BALAMT>");
          // A statement closes once: a copy of its ledger balance (the same amount
          // and account) is read as the one balance it is, whatever days the two
          // give: the balance is dated by the statement's bookings, and in one
          // that books nothing it stood at that amount on both days, so the later
          // one closes the statement. Another amount or account would leave two
          // closing balances, one of them not the bank's.
          if (firstLedger_) {
            if (!sameAmount(ledger_, firstLedger_->amount, tallymar::CurrencyDecimals(currency_)) ||
                balanceAccount_ != firstLedger_->account)
              secondValue("<LEDGERBAL>", "<STMTRS>", firstLedger_->line, ledgerLine_);
            ledgerDate_ = std::max(ledgerDate_, firstLedger_->date);
            ledgerLine_ = firstLedger_->line;
            firstLedger_.reset();
          }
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
      const int text = !investments ? kOnlyCardStatementsText
                       : !cards     ? kOnlyInvestmentStatementsText
                                    : kOnlyCardAndInvestmentStatementsText;
      throw tallymar::Failure::Refusal(RIVIruFUNCT::Tekst(text), text);
    }
  }

  // The dates of zeros the file gave, as the import's messages name them; empty
  // where it gave none.
  std::string zeroDatesMessage() const {
    if (zeroDates_.empty()) return {};
    return tallymar::replaceAll(tallymar::replaceAll(RIVIruFUNCT::Tekst(kZeroDatesText), "XXX", zeroDates_), "ZZZ",
                                fileName_);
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
  enum Aggregate : uint8_t { Statement, Transaction, LedgerBalance };
  static constexpr std::string_view kAggregates[] = {"STMTRS", "STMTTRN", "LEDGERBAL"};

  // Keeps the aggregates that are open, innermost last (each at most once, so
  // there are never more than three): an aggregate opened while it is still open,
  // closed while another one inside it is still open, or closed without being
  // open refuses the file.
  void checkStructure(Tag tag) {
    Aggregate known;
    bool closing = false;
    switch (tag) {
      case Tag::StmtRsEnd: closing = true; [[fallthrough]];
      case Tag::StmtRs: known = Statement; break;
      case Tag::StmtTrnEnd: closing = true; [[fallthrough]];
      case Tag::StmtTrn: known = Transaction; break;
      case Tag::LedgerBalEnd: closing = true; [[fallthrough]];
      case Tag::LedgerBal: known = LedgerBalance; break;
      default: return;
    }
    const auto isOpen = [&](Aggregate a) { return std::find(open_, open_ + openCount_, a) != open_ + openCount_; };
    const auto tagText = [&] { return "<" + std::string(closing ? "/" : "") + std::string(kAggregates[known]) + ">"; };
    if (!closing) {
      if (isOpen(known)) notClosed(known, tagText());
      open_[openCount_++] = known;
      return;
    }
    if (openCount_ == 0 || open_[openCount_ - 1] != known) {
      if (isOpen(known)) notClosed(open_[openCount_ - 1], tagText());
      const std::string opening = "<" + std::string(kAggregates[known]) + ">";
      throw tallymar::Failure(where() + tagText() + " zonder " + opening + " / " + tagText() + " without its " +
                              opening);
    }
    --openCount_;
  }

  // Refuses the file at the current line, where `tagText` came while `aggregate`
  // was still open.
  [[noreturn]] void notClosed(Aggregate aggregate, const std::string& tagText) const {
    const std::string open = "<" + std::string(kAggregates[aggregate]) + ">";
    throw tallymar::Failure(where() + open + " is niet gesloten voor " + tagText + " / " + open +
                            " is not closed before " + tagText);
  }

  // A second `tagText` inside one `aggregate`, the first on line `firstLine`, the
  // second on line `secondLine` (0: the current line): refused, naming both lines,
  // since only one of them can be the bank's.
  [[noreturn]] void secondValue(const char* tagText, const char* aggregate, int64_t firstLine,
                                int64_t secondLine = 0) const {
    const std::string first = std::to_string(firstLine);
    const std::string at = secondLine == 0 ? where() : "Regel / line " + std::to_string(secondLine) + ": ";
    throw tallymar::Failure(at + "tweede " + tagText + " in " + aggregate + " (de eerste op regel " + first +
                            ") / second " + tagText + " in " + aggregate + " (the first on line " + first + ")");
  }

  // Two amounts of a ledger balance alike: both missing (given empty), or one value
  // in the currency's minor units.
  static bool sameAmount(const std::optional<tallymar::DecimalAmount>& a,
                         const std::optional<tallymar::DecimalAmount>& b, int decimals) {
    if (a.has_value() != b.has_value()) return false;
    return !a || tallymar::signedMinorUnits(*a, decimals) == tallymar::signedMinorUnits(*b, decimals);
  }

  // Follows the credit-card and investment statements, which are not read, to
  // name them: their account and how many transactions they hold. An investment
  // transaction is a cash entry (<INVBANKTRAN>, around a <STMTTRN>) or a trade,
  // income or transfer of securities (each around one <INVTRAN>).
  void noteUnreadStatement(Tag tag, std::string_view v) {
    if (tag == Tag::CcStmtRs || tag == Tag::InvStmtRs) {
      unread_.push_back({tag == Tag::CcStmtRs ? Card : Investment, {}, 0});
      inUnread_ = true;
    } else if (tag == Tag::CcStmtRsEnd || tag == Tag::InvStmtRsEnd) {
      inUnread_ = false;
    } else if (inUnread_ && tag == Tag::AcctId) {
      // The first account of the statement is its own (CCACCTFROM and INVACCTFROM
      // come first).
      if (unread_.back().account.empty()) unread_.back().account = unescapeEntities(tallymar::trimView(v));
    } else if (inUnread_ && (tag == Tag::StmtTrn || (unread_.back().kind == Investment && tag == Tag::InvTran))) {
      ++unread_.back().transactions;
    }
  }

  // An `aggregate` (a transaction, a ledger balance) without the value `tagText`:
  // refused, naming the line where it begins.
  [[noreturn]] void missing(const char* aggregate, int64_t line, const char* tagText) const {
    throw tallymar::Failure("Regel / line " + std::to_string(line) + ": " + aggregate + " zonder " + tagText + " / " +
                            aggregate + " without " + tagText);
  }

  // Whether a date value is one of zeros, which is no date: noted, to be named in
  // the import's messages with its line.
  bool isZeroDate(std::string_view tagName, std::string_view v) {
    const std::string_view t = tallymar::trimView(v);
    if (!t.starts_with("00000000")) return false;
    if (!zeroDates_.empty()) zeroDates_ += ", ";
    zeroDates_.append(tagName).append(" ").append(std::to_string(lineNumber_));
    return true;
  }

  // A date value: blank or of zeros (no date: empty), or one whose first eight
  // digits are a calendar date; anything else (a 30 February, a month 13) is
  // refused, naming the line.
  std::string_view dateValue(std::string_view tagName, std::string_view v) {
    if (isZeroDate(tagName, v)) return {};
    const std::string_view t = tallymar::trimView(v);
    char day[10];
    if (!t.empty() && !ofxDay(t, day))
      throw tallymar::Failure(where() + "Geen datum / not a date: " + std::string(tagName) + tallymar::quotedValue(t));
    return t;
  }

  // A transaction's date value as stored (empty when it is blank), or refused as
  // dateValue() refuses it. Its transactions mostly share a statement's days: the
  // last one read is kept.
  std::string_view day(std::string_view tagName, std::string_view v) {
    const std::string_view t = tallymar::trimView(v);
    if (t.empty()) return {};
    if (t != lastDay_.written) {
      if (!ofxDay(t, lastDay_.stored))
        throw tallymar::Failure(where() + "Geen datum / not a date: " + std::string(tagName) + tallymar::quotedValue(t));
      lastDay_.written = t;
    }
    return {lastDay_.stored, sizeof lastDay_.stored};
  }

  // The place of the current line in a refusal.
  std::string where() const { return "Regel / line " + std::to_string(lineNumber_) + ": "; }

  // The transaction's columns, the ones set since it began noted in txSet_; a
  // column is never set from its own text.
  void put(int column, std::string_view value) {
    tx_.putInPlace(column, value);
    txSet_ |= uint64_t{1} << column;
  }
  // A text value, its SGML character entities replaced.
  void putText(int column, std::string_view value) {
    if (value.find('&') == std::string_view::npos) put(column, value);
    else put(column, unescapeEntities(value));
  }

  // A date left blank is no date at all: NULL, which every date comparison passes
  // over, not an empty text that sorts before every date.
  void setDate(int column, std::string_view date) {
    if (!date.empty()) {
      put(column, date);
    } else {
      tx_.unset(column);
      txSet_ &= ~(uint64_t{1} << column);
    }
  }

  void startTransaction() {
    const int64_t entry = sink_.entry();
    transactionLine_ = lineNumber_;
    hasAmount_ = hasDate_ = false;
    // The columns every stored transaction sets again keep their text while unset,
    // for put() to copy the next one over; the others are emptied.
    for (uint64_t left = txSet_; left != 0; left &= left - 1) {
      const int column = std::countr_zero(left);
      if (kEveryTransaction & (uint64_t{1} << column)) tx_.isSet[column] = false;
      else tx_.unset(column);
    }
    txSet_ = 0;
    char number[24];
    put(tx::NTRYcount, std::string_view(number, std::to_chars(number, number + sizeof number, entry).ptr - number));
    put(tx::StmtId, statementId_);
    put(tx::Nm, "");
    put(tx::StmtElctrncSeqNb, sequenceText_);
    put(tx::StmtIBAN, account_);
    put(tx::StmtBIC, "");
    put(tx::StmtCcy, currency_);
    put(tx::StmtCreDtTm, serverTime_);
    put(tx::Details, "false");
  }

  // At the end of a statement its ledger balance, when it has one, gives the
  // closing row and the opening row derived from it and every movement of the
  // statement, dated as the top of the file says.
  void storeBalances() {
    if (!ledger_) return;
    const int decimals = tallymar::CurrencyDecimals(currency_);
    const tallymar::DecimalAmount& closing = *ledger_;
    const std::string closingDate = !latest_.empty() ? latest_ : !ledgerDate_.empty() ? ledgerDate_ : listEnd_;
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
    balance.derived = true;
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
  Aggregate open_[3] = {};  // the open aggregates, innermost last
  size_t openCount_ = 0;
  int64_t lineNumber_ = 0;              // of the line being taken
  int64_t transactionLine_ = 0;         // where the open transaction begins
  int64_t amountLine_ = 0;              // where its amount stands
  int64_t amountUnits_ = 0;             // and that amount, signed in minor units
  bool hasAmount_ = false;              // the open transaction's amount was read
  bool hasDate_ = false;                // and its date
  bool any_ = false;    // a line with text was read
  bool ended_ = false;  // </OFX> was read
  std::string serverTime_;
  std::string zeroDates_;  // the tags of the dates of zeros met, with their lines
  // Statement id, currency and account carry over to a later statement that
  // lacks its own line.
  std::string statementId_, currency_, account_, balanceAccount_;
  int64_t sequence_ = 0;
  std::string sequenceText_;  // the statement's number as stored
  uint64_t txSet_ = 0;        // the transaction's set columns, one bit each
  // The decimals of the statement's currency, and the currency they are of.
  std::string decimalsCurrency_;
  int decimals_ = 2;
  bool decimalsKnown_ = false;
  // The last transaction date read: as written, and as stored.
  struct Day {
    std::string written;
    char stored[10] = {};
  } lastDay_;
  int64_t movementSum_ = 0;  // in minor units of the statement's currency
  std::string earliest_, latest_;
  // The statement's transaction list: its start and end dates.
  std::string listStart_, listEnd_;
  // The statement's ledger balance: its amount (none while not given, or given
  // empty) and date, the lines of the balance and of its amount (0: none yet).
  std::optional<tallymar::DecimalAmount> ledger_;
  std::string ledgerDate_;
  int64_t ledgerLine_ = 0, ledgerAmountLine_ = 0;
  // While a second ledger balance of the statement is read: the first one.
  struct FirstLedger {
    std::optional<tallymar::DecimalAmount> amount;
    std::string date, account;
    int64_t line = 0;
  };
  std::optional<FirstLedger> firstLedger_;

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
    reader.take(lines.ascii() ? line : tallymar::readers::asUtf8(line, scratch), lines.lineNumber());
    job.progress(before + lines.consumed());
  }
  reader.finish();
  if (std::string zeroDates = reader.zeroDatesMessage(); !zeroDates.empty()) sink.note(std::move(zeroDates));
  for (std::string& message : reader.leftOut()) sink.note(std::move(message));
  return tallymar::Status::Done;
}
