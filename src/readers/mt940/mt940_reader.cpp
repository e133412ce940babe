// The MT940/MT942 reader: one run reads one statement file into Transactions and
// Balansen inside one database transaction. The lines are walked once through the
// sections of a message (account, statement number, opening balance or floor
// limit, entries, closing balance or totals); each ":61:" statement line with its
// ":86:" information text becomes one Transactions row, and each opening and
// closing balance one Balansen row.
//
// A file may hold end-of-day statements and interim reports in any order. Each
// message is read as the kind its own lines make it: one with an opening balance
// (":60F:", ":60M:") before its entries is a statement and must end with its
// closing balance; one with a floor limit or its date and time (":34F:",
// ":13D:") and no balance is a report, which may end with the number and sum of
// its debits and credits (":90D:", ":90C:").
//
// An entry runs from its ":61:" line to the next ":61:" or the end of the
// statement. Lines without a tag right after ":61:" are its supplementary details
// wrapped onto further lines; a tag the reader does not know (":NS:" and the
// like) is passed over with its own lines, and the entry it follows is still
// stored.
//
// A file is taken whole or refused: a statement that stops before its closing
// balance (at the end of the file, at a message end or where the next message
// begins), an entry outside the entries of a statement, a line in the shape of a
// field tag that is no MT940/MT942 field, a date that is no calendar date, a
// debit/credit mark that is none, a file without any statement, or an amount that
// is not written as an MT940 amount or cannot be stored as written is a read
// error of the file, and nothing of it is kept. The end of the file may end the
// last message without its "-", but only when that statement adds up: a file cut
// inside its last closing balance would otherwise be read with a wrong one.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "readers/mt940/dialect.h"
#include "readers/mt940/mt940_entry.h"
#include "readers/mt940/mt940_formats.h"
#include "readers/mt940/mt940_lines.h"
#include "readers/mt940/mt940_text.h"
#include "store/amounts.h"
#include "store/currency_units.h"
#include "store/dates.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/job_frame.h"
#include "store/read_state.h"
#include "store/modules.h"
#include "support/error_module.h"

namespace tallymar::mt940 {
namespace {

enum SectionState {
  AwaitAccount = 1,          // between messages, or after a statement's closing balance
  AwaitStatementNumber = 2,  // after the account line
  AwaitOpeningBalance = 3,   // after the statement number
  InEntries = 4,             // among the entries of a statement or a report
  AfterTotals = 5,           // a report after its first ":90D:" or ":90C:" line
};

// What the message at hand is, once its opening line has said it.
enum class MessageKind { Statement, Report };

// The numbered texts of the note on a report whose totals disagree with its entries.
constexpr int64_t kTextReportTotals = 395;
constexpr int64_t kTextAccount = 396;
constexpr int64_t kTextReport = 397;
constexpr int64_t kTextEntries = 398;

// The user cancelled the job.
struct Cancelled {};

// The file is not a whole, readable statement file; nothing of it is kept.
struct Rejected {
  std::string reason;
  bool inReaderMessages = false;  // already told in CAMTMT940::sERROR
};

// A tag line: ":" followed by two or three letters or digits and ":" (":61:",
// ":62F:", ":NS:"). Any other line continues the field before it.
bool isTagLine(std::string_view line) {
  if (line.size() < 4 || line[0] != ':') return false;
  size_t i = 1;
  while (i < line.size() && i <= 4 && std::isalnum(static_cast<unsigned char>(line[i]))) ++i;
  return i >= 3 && i < line.size() && line[i] == ':';
}

// A mistyped tag of a field the reader knows: ":", the two digits of an MT940 or
// MT942 field, an optional letter, ":", and yet no field of those formats
// (":61X:", ":62:", ":60B:"). Such a line would otherwise be passed over with
// whatever it holds. Wrapped text that begins with ":" and other digits
// (":12:30 uur") stays text.
bool isMistypedFieldTag(std::string_view line) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (line.size() < 4 || line[0] != ':') return false;
  std::string_view tag;
  if (line[3] == ':') tag = line.substr(1, 2);
  else if (line.size() >= 5 && letter(line[3]) && line[4] == ':') tag = line.substr(1, 3);
  else return false;
  static constexpr std::string_view kNumbers[] = {"13", "20", "21", "25", "28", "34", "60",
                                                  "61", "62", "64", "65", "86", "90"};
  static constexpr std::string_view kFields[] = {"13",  "13D", "20",  "21",  "25",  "25P", "28",
                                                 "28C", "34F", "60F", "60M", "61",  "62F", "62M",
                                                 "64",  "65",  "86",  "90C", "90D"};
  auto among = [&](std::string_view text, const auto& list) {
    for (std::string_view entry : list)
      if (textEqualsIgnoreCase(text, entry)) return true;
    return false;
  };
  return among(tag.substr(0, 2), kNumbers) && !among(tag, kFields);
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The number of a run of digits (at most nine of them).
int digitsValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The end of a message in a SWIFT envelope ("-}") or of a bank's message ("-",
// or "-XXX" as ING and others end theirs).
bool isMessageEnd(std::string_view line) {
  const std::string_view t = trimmed(line);
  return t == "-" || t.starts_with("-}") || textEqualsIgnoreCase(t, "-XXX");
}

// The amount subfield as it stands, or a rejection naming the line. MT940 writes
// an amount as digits with one decimal comma and no sign (the debit/credit mark
// is the sign); it is taken only when it is stored exactly as written: at most 15
// significant digits and no digit other than 0 past the `decimals` of its currency.
std::string_view checkedAmount(std::string_view text, int64_t lineIndex, int decimals) {
  const std::string_view t = trimmed(text);
  auto refuse = [&](std::string_view why) {
    return Rejected{"Regel / line " + std::to_string(lineIndex + 1) + ": bedrag / amount " + quotedValue(t) + " " +
                    std::string(why)};
  };
  const bool digitsAndComma = !t.empty() && t[0] >= '0' && t[0] <= '9' && t.find(',') != std::string_view::npos &&
                              t.find_first_not_of("0123456789,") == std::string_view::npos;
  const std::optional<DecimalAmount> amount = digitsAndComma ? parseDecimalAmount(t, ",") : std::nullopt;
  if (!amount) {
    if (digitsAndComma && t.find(',') == t.rfind(','))
      throw refuse("heeft meer dan 15 cijfers / has more than 15 digits");
    throw refuse("is geen decimaal bedrag / is not a decimal amount");
  }
  if (!fitsDecimals(*amount, decimals))
    throw refuse(std::string("heeft meer dan ") + decimalsNl(decimals) + " / has more than " + decimalsEn(decimals));
  return t;
}

// The signed amount in minor units of its currency (`decimals`) of an amount that
// checkedAmount() let pass.
int64_t amountCents(std::string_view checked, bool debit, int decimals) {
  const int64_t cents = signedMinorUnits(*parseDecimalAmount(checked, ","), decimals);
  return debit ? -cents : cents;
}

// Minor units as an MT940 amount ("-" before a negative one), for messages.
std::string mt940Cents(int64_t cents, int decimals) {
  std::string text = minorUnitsText(cents, decimals);
  if (size_t dot = text.find('.'); dot != std::string::npos) text[dot] = ',';
  return text;
}

// An amount that checkedAmount() let pass as stored: "." as point and the
// currency's decimals.
std::string storedAmount(std::string_view checked, int decimals) {
  return roundedDecimals(*parseDecimalAmount(checked, ","), decimals);
}

void appendError(const std::string& text) {
  CAMTMT940::sERROR.with([&](std::string& all) {
    if (!all.empty()) all.append("\n\n").append(87, '-').append("\n\n");
    all += text;
  });
}

std::string insertSql(std::string_view table, const std::string_view* columns, size_t count) {
  std::string sql("INSERT INTO ");
  sql.append(table).append(" (");
  std::string marks;
  for (size_t i = 0; i < count; ++i) {
    if (i) {
      sql += ", ";
      marks += ", ";
    }
    sql += columns[i];
    marks += "?";
  }
  return sql.append(") VALUES (").append(marks).append(")");
}

constexpr std::string_view kBalanceColumns[] = {"StmtIBAN", "Tp",    "Amt",
                                                "Ccy",      "CdtDbtInd", "Dt",
                                                "StmtId",   "StmtElctrncSeqNb", "FileName"};

class Run {
 public:
  // The number and sum (in cents, unsigned) of a report's debits or credits.
  struct Totals {
    int count = 0;
    int64_t cents = 0;
  };

  Run(CAMTMT940class& facade, std::string fileName, tallymar::ReadState& read)
      : facade_(facade),
        read_(read),
        fileName_(std::move(fileName)),
        insertTransaction_(read.db.prepare(insertSql("Transactions", kColumnNames.data(), kColumnNames.size()))),
        insertBalance_(read.db.prepare(insertSql("Balansen", kBalanceColumns, std::size(kBalanceColumns)))) {}

  // The job the file is read for: its cancel token and progress.
  const tallymar::JobContext& job() const { return *facade_.job; }

  // What the import's messages should say about the file once it is kept: the
  // reports whose totals do not agree with their entries.
  const std::vector<std::string>& notes() const { return notes_; }

  // Reads the whole file; false when the job was cancelled. A failure inside the
  // line loop ends the loop with a message and keeps the rows stored before it;
  // a file that cannot be opened or read throws tallymar::Failure.
  bool execute() {
    try {
      // A first pass counts the lines for the progress total, so the second pass
      // can stream them.
      LineReader counter(facade_.fFile);
      job().phase("START");
      int64_t count = 0;
      while (counter.skip()) {
        if (job().cancelled()) return false;
        ++count;
      }
      lastPosition_ = count - 1;
      job().total(lastPosition_);
      job().phase("TRAN");

      LineWindow window(facade_.fFile);
      lines_ = &window;
      try {
        while (!window.atEnd()) {
          if (job().cancelled()) return false;
          if (window.index() == 0)
            entry_.dialect = detectDialect(window.current(), window.hasNext() ? &window.next() : nullptr);
          dispatch();
          window.advance();
        }
        checkComplete();
      } catch (const tallymar::Failure&) {
        throw;
      } catch (const Cancelled&) {
        throw;
      } catch (const Rejected&) {
        throw;
      } catch (...) {
        // A file that fails halfway is not read: what came before the failure
        // is no statement the user can rely on.
        throw Rejected{reportLoopFailure(), true};
      }
      return true;
    } catch (const Cancelled&) {
      return false;
    }
  }

 private:
  // ---- dispatch by section ----

  void dispatch() {
    const std::string& line = lines_->current();
    // Inside a SWIFT envelope only "-}" ends the message; a lone "-" there is a
    // cut "-}" or text.
    if (envelopeOpen_ ? trimmed(line).starts_with("-}") : isMessageEnd(line)) {
      messageEnd();
      return;
    }
    if (line.find("{4:") != std::string::npos) envelopeOpen_ = true;
    if (isMistypedFieldTag(line))
      reject(quotedValue(line.substr(0, line.find(':', 1) + 1)) + " is geen MT940-veld / is no MT940 field");
    if (hasTag(line, ":20:") || hasTag(line, ":25:")) beforeNextMessage();
    switch (state_) {
      case AwaitAccount:
        if (hasTag(line, ":61:"))
          reject(afterClosing_ ? "boeking na het eindsaldo / entry after the closing balance"
                               : "boeking buiten een afschrift / entry outside a statement");
        if (hasTag(line, ":25:")) {
          accountLine(line);
          state_ = AwaitStatementNumber;
        }
        if (hasTag(line, ":20:")) {
          referenceLine(line);
          statementBegun_ = true;
        }
        break;
      case AwaitStatementNumber:
        if (hasTag(line, ":61:")) reject("boeking voor het beginsaldo / entry before the opening balance");
        if (hasTag(line, ":28:") || hasTag(line, ":28C")) {
          number_ = trimmed(mid(line, hasTag(line, ":28C") ? 6 : 5));
          state_ = AwaitOpeningBalance;
        }
        break;
      case AwaitOpeningBalance:
        if (hasTag(line, ":61:")) reject("boeking voor het beginsaldo / entry before the opening balance");
        if (hasTag(line, ":60F") || hasTag(line, ":60M")) {
          openingBalance(line);
          beginMessage(MessageKind::Statement);
        } else if (hasTag(line, ":34F")) {
          floorLimit(line);
          beginMessage(MessageKind::Report);
        } else if (hasTag(line, ":13D") || hasTag(line, ":13:")) {
          beginMessage(MessageKind::Report);
        }
        break;
      case InEntries:
      case AfterTotals:
        entryLine(line);
        break;
    }
  }

  // A ":20:" or ":25:" line begins the next message. A report may end there; a
  // statement that has not reached its closing balance was cut short, and the
  // opening balance of the next one would be taken for its missing lines.
  void beforeNextMessage() {
    finishReport();
    if (state_ != AwaitAccount)
      reject("het afschrift eindigt zonder eindsaldo / the statement ends without its closing balance");
    // The end of the file no longer ends the statement before.
    lastStatementOpen_ = false;
    afterClosing_ = false;
  }

  bool reportHasEntries() const { return debits_.count + credits_.count > 0; }

  void beginMessage(MessageKind kind) {
    kind_ = kind;
    state_ = InEntries;
    debits_ = credits_ = {};
    totalLines_.clear();
  }

  // A line among the entries: a statement line opens the next entry, the
  // closing line (a report's totals) ends the last one, ":86:" lines and lines
  // without a tag belong to the open entry, and any other tag is passed over.
  void entryLine(const std::string& line) {
    // An opening balance before the first entry makes the message a statement,
    // whatever floor limit came before it.
    if (kind_ == MessageKind::Report && state_ == InEntries && !reportHasEntries() &&
        (hasTag(line, ":60F") || hasTag(line, ":60M"))) {
      openingBalance(line);
      beginMessage(MessageKind::Statement);
      return;
    }
    if (kind_ == MessageKind::Statement && (hasTag(line, ":62F") || hasTag(line, ":62M"))) {
      endEntry();
      closingBalance(line);
      state_ = AwaitAccount;
      statementBegun_ = false;
      afterClosing_ = true;
      ++statementsRead_;
      return;
    }
    if (kind_ == MessageKind::Report && (hasTag(line, ":90D") || hasTag(line, ":90C"))) {
      endEntry();
      totalLines_.emplace_back(trimmed(line));
      state_ = AfterTotals;
      return;
    }
    if (hasTag(line, ":61:")) {
      if (state_ == AfterTotals) reject("boeking na de totalen / entry after the totals");
      endEntry();
      statementLine();
      inSupplementary_ = true;
      return;
    }
    if (!isTagLine(line)) {
      if (entryOpen_ && inSupplementary_) supplementaryLine(line);
      return;
    }
    inSupplementary_ = false;
    if (entryOpen_ && hasTag(line, ":86:")) gatherInformation();
  }

  // A report ends at its message end, where the next message begins, or at the
  // end of the file; there this ends the report that is open, if any. Totals that
  // do not agree with its entries are no reason to refuse it (the entries are
  // what the bank booked), but the user is told.
  void finishReport() {
    if (kind_ != MessageKind::Report || (state_ != InEntries && state_ != AfterTotals)) return;
    endEntry();
    const int decimals = CurrencyDecimals(currency_);
    std::string disagreeing;
    for (const std::string& total : totalLines_) {
      const Totals& entries = hasTag(total, ":90D") ? debits_ : credits_;
      // Number of entries, currency, sum: ":90D:2EUR12,50".
      const std::string_view body = mid(total, 6);
      const size_t digits = std::min(body.find_first_not_of("0123456789"), body.size());
      const std::string_view count = body.substr(0, digits);
      const std::string_view sum = trimmed(body.substr(std::min(digits + 3, body.size())));
      const std::optional<DecimalAmount> amount =
          allDigits(sum.substr(0, 1)) && sum.find_first_not_of("0123456789,") == std::string_view::npos
              ? parseDecimalAmount(sum, ",")
              : std::nullopt;
      const bool agrees = allDigits(count) && count.size() <= 9 && digitsValue(count) == entries.count && amount &&
                          signedMinorUnits(*amount, decimals) == entries.cents;
      if (!agrees)
        disagreeing.append("\n")
            .append(total)
            .append(" - ")
            .append(RIVIruFUNCT::Tekst(kTextEntries))
            .append(": ")
            .append(std::to_string(entries.count))
            .append(" / ")
            .append(mt940Cents(entries.cents, decimals));
    }
    if (!disagreeing.empty())
      notes_.push_back(RIVIruFUNCT::Tekst(kTextReportTotals) + "\n" + fileName_ + ", " +
                       RIVIruFUNCT::Tekst(kTextAccount) + " " + account_ + ", " + RIVIruFUNCT::Tekst(kTextReport) +
                       " " + number_ + disagreeing);
    state_ = AwaitAccount;
    statementBegun_ = false;
    ++statementsRead_;
  }

  // "-" or "-}": a statement still open there was cut off.
  void messageEnd() {
    finishReport();
    if (state_ != AwaitAccount || statementBegun_)
      reject("het bericht eindigt voor het eindsaldo / the message ends before the closing balance");
    envelopeOpen_ = false;
    lastStatementOpen_ = false;
    afterClosing_ = false;
  }

  // At the end of the file every statement must be complete. The end of the file
  // also ends the last message: many banks leave out its closing "-" (or "-}"),
  // and after the closing balance nothing of the statement can be missing (what
  // may follow it, ":64:", ":65:", ":86:", is not read) - unless the closing
  // balance itself was cut, which shows as a statement that does not add up. A
  // file without a single line holds nothing to read and nothing cut off.
  void checkComplete() {
    const int64_t lastLine = lastPosition_ + 1;
    if (lastLine == 0) return;
    finishReport();
    if (state_ != AwaitAccount || statementBegun_)
      reject("het bestand eindigt voor het eindsaldo / the file ends before the closing balance", lastLine);
    if (statementsRead_ == 0) reject("geen rekeningafschrift gevonden / no statement found", lastLine);
    if (lastStatementOpen_ && openingCents_ + movementCents_ != closingCents_) {
      const int decimals = CurrencyDecimals(currency_);
      const std::string opening = mt940Cents(openingCents_, decimals), entries = mt940Cents(movementCents_, decimals),
                        closing = mt940Cents(closingCents_, decimals);
      reject("het bestand is afgebroken: het laatste afschrift sluit niet (begin " + opening + " + boekingen " + entries +
                 " <> eind " + closing + ") / the file is cut: its last statement does not add up (opening " + opening +
                 " + entries " + entries + " <> closing " + closing + ")",
             lastLine);
    }
  }

  // Refuses the file at line `line` (counted from 1; the current line by default).
  [[noreturn]] void reject(const std::string& why, int64_t line = -1) const {
    if (line < 0) line = lines_->index() + 1;
    throw Rejected{"Regel / line " + std::to_string(line) + ": " + why};
  }

  // ---- dates ----

  // A six-digit date YYMMDD as stored, or a refusal naming the line.
  std::string checkedDate(std::string_view text) const {
    if (text.size() != 6 || !allDigits(text) ||
        !isValidDate(2000 + digitsValue(text.substr(0, 2)), digitsValue(text.substr(2, 2)),
                        digitsValue(text.substr(4, 2))))
      reject("datum / date " + quotedValue(text) + " bestaat niet / is not a calendar date");
    return facade_.sConvDatumMT940(std::string(text), "");
  }

  // A four-digit date MMDD in the year of `reference` (a stored date), or across
  // the year end from it, as stored; or a refusal naming the line.
  std::string checkedMonthDay(std::string_view text, const std::string& reference) const {
    auto refuse = [&] { reject("datum / date " + quotedValue(text) + " bestaat niet / is not a calendar date"); };
    if (text.size() != 4 || !allDigits(text)) refuse();
    const std::string date = facade_.sConvDatumMT940(std::string(text), reference);
    if (!isValidDate(digitsValue(date.substr(0, 4)), digitsValue(text.substr(0, 2)), digitsValue(text.substr(2, 2))))
      refuse();
    return date;
  }

  // ---- statement header and balances ----

  void accountLine(std::string_view line) {
    account_ = trimmed(mid(line, 5));
    if (entry_.dialect == kTriodos) removeFirst(account_, "TRIODOSBANK/");
    if (entry_.dialect == kIngOld && startsWithIgnoreCase(account_, "FR")) entry_.dialect = kIngFrance;
  }

  void referenceLine(std::string_view line) {
    if (entry_.dialect == kIng) statementDate_ = facade_.sConvDatumMT940(std::string(mid(line, 6, 6)), "");
    else if (entry_.dialect == kRabobank) statementDate_ = facade_.sConvDatumMT940(std::string(right(line, 6)), "");
  }

  // Some banks write the currency behind the account (":25:NL20INGB0001234567EUR").
  // Only such a trailing currency goes; the same letters inside an account stay.
  void takeCurrency(std::string_view currency) {
    currency_ = currency;
    if (endsWithIgnoreCase(account_, currency_)) account_.erase(account_.size() - currency_.size());
    account_ = trimmed(account_);
    read_.noteAccount(account_);
  }

  void openingBalance(std::string_view line) {
    takeCurrency(mid(line, 13, 3));
    openingCents_ = storeBalance("PRCD", line);
    movementCents_ = 0;
  }

  void floorLimit(std::string_view line) { takeCurrency(mid(line, 6, 3)); }

  void closingBalance(std::string_view line) {
    closingCents_ = storeBalance("CLBD", line);
    lastStatementOpen_ = true;
  }

  // Balance lines: tag, colon, mark (6), date YYMMDD (7-12), currency (13-15),
  // amount with a decimal comma (16 on). Returns the signed balance in minor units.
  int64_t storeBalance(std::string_view type, std::string_view line) {
    const std::string date = checkedDate(mid(line, 7, 6));
    const int decimals = CurrencyDecimals(mid(line, 13, 3));
    const std::string_view written = checkedAmount(mid(line, 16), lines_->index(), decimals);
    const std::string amount = storedAmount(written, decimals);
    const bool credit = textEqualsIgnoreCase(mid(line, 6, 1), "C");
    auto& st = insertBalance_;
    st.reset();
    st.bind(1, account_);
    st.bind(2, type);
    st.bind(3, amount);
    st.bind(4, currency_);
    st.bind(5, credit ? "CRDT" : "DBIT");
    st.bind(6, date);
    st.bind(7, number_);
    st.bind(8, number_);
    st.bind(9, fileName_);
    st.run();
    return amountCents(written, !credit, decimals);
  }

  // ---- statement line, information text, storing ----

  void statementLine() {
    Entry& e = entry_;
    PendingRow& row = e.row;
    row.clear();
    e.info.clear();
    e.descriptionFound = false;

    const int64_t entryNumber = ++read_.entries;
    job().advance();
    row.set(NTRYcount, std::to_string(entryNumber));
    row.set(StmtId, number_);
    row.set(StmtElctrncSeqNb, number_);
    row.set(StmtIBAN, account_);
    row.set(StmtCcy, currency_);
    row.set(StmtCreDtTm, statementDate_);
    row.set(Details, "false");
    row.set(FileName, fileName_);

    statementLine_ = lines_->current();
    const std::string_view line = statementLine_;
    // Subfields are read at base positions shifted by `shift`: value date (5),
    // optional entry date (11), mark (15; "R" or "E" makes it two letters), an
    // optional funds-code letter, then the amount.
    int64_t shift = 0;
    if (mid(line, 5, 1) == " ") shift = -1;
    auto at = [&](int64_t base) { return static_cast<size_t>(base - shift); };
    auto isDigit = [](std::string_view c) { return !c.empty() && c[0] >= '0' && c[0] <= '9'; };
    auto isLetter = [](std::string_view c) {
      return !c.empty() && ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
    };

    // The six-digit date is the value date; the entry date, when there is one,
    // is the day the bank booked the entry, in the year of the value date or
    // across the year end from it. A back-valued entry is valued before its
    // statement and booked on it.
    const std::string valueDate = checkedDate(mid(line, at(5), 6));
    row.set(ValDt, valueDate);
    if (isDigit(mid(line, at(11), 1))) {
      row.set(BookgDt, checkedMonthDay(mid(line, at(11), 4), valueDate));
    } else {
      shift += 4;
      row.set(BookgDt, valueDate);
    }
    e.mark = mid(line, at(15), 1);
    if (textEqualsIgnoreCase(e.mark, "R") || textEqualsIgnoreCase(e.mark, "E")) {
      e.mark = mid(line, at(15), 2);
      shift -= 1;
    }
    // C credit, D debit; RC reverses a credit (a debit), RD a debit (a credit); EC
    // and ED are expected credits and debits.
    bool debit = false;
    if (textEqualsIgnoreCase(e.mark, "C") || textEqualsIgnoreCase(e.mark, "RD") || textEqualsIgnoreCase(e.mark, "EC"))
      debit = false;
    else if (textEqualsIgnoreCase(e.mark, "D") || textEqualsIgnoreCase(e.mark, "RC") ||
             textEqualsIgnoreCase(e.mark, "ED"))
      debit = true;
    else
      reject("teken / mark " + quotedValue(e.mark) +
             " is geen debet/credit-teken / is no debit/credit mark (C, D, RC, RD, EC, ED)");
    row.set(CdtDbtInd, debit ? "DBIT" : "CRDT");
    // One letter between the mark and the amount is the funds code.
    size_t amountStart = at(16);
    if (isLetter(mid(line, amountStart, 1))) ++amountStart;
    // The amount is its digits and its decimal comma. What follows is the
    // transaction type (a letter), the bank's reference ("//") when a bank leaves
    // out the type, or the end of the line; anything else belongs to an amount
    // that is not written as MT940 writes one, refused as far as it goes.
    const std::string_view rest = mid(line, amountStart);
    const size_t amountLength = std::min(rest.find_first_not_of("0123456789,"), rest.size());
    const std::string_view after = rest.substr(amountLength);
    if (!after.empty() && !isLetter(after.substr(0, 1)) && after[0] != '/' && !trimmed(after).empty()) {
      size_t end = amountLength;
      while (end < rest.size() && !isLetter(rest.substr(end, 1)) && rest[end] != '/') ++end;
      reject("bedrag / amount " + quotedValue(rest.substr(0, end)) +
             " is geen decimaal bedrag / is not a decimal amount");
    }
    const int decimals = CurrencyDecimals(currency_);
    const std::string_view amount = checkedAmount(rest.substr(0, amountLength), lines_->index(), decimals);
    row.set(Amt, storedAmount(amount, decimals));
    const int64_t cents = amountCents(amount, debit, decimals);
    movementCents_ += cents;
    Totals& totals = debit ? debits_ : credits_;
    ++totals.count;
    totals.cents += debit ? -cents : cents;
    if (e.dialect == kAsnSns || e.dialect == kTriodos) separator_ = "|";
    entryOpen_ = true;
    supplementaryLines_ = 0;
  }

  // A line without a tag after the statement line: its supplementary details,
  // which some banks wrap over two or three lines.
  void supplementaryLine(std::string_view line) {
    Entry& e = entry_;
    const std::string_view extra = trimmed(line);
    const bool first = supplementaryLines_++ == 0;
    switch (e.dialect) {
      case kRabobank:
        if (first) e.row.set(PartyIBAN, extra);
        break;
      case kIng:
      case kIngOld:
        e.info.append(extra);
        break;
      case kAsnSns:
        e.row.set(PartyNm, first ? std::string(extra) : e.row.get(PartyNm) + std::string(extra));
        break;
      default: break;
    }
  }

  // The ":86:" line at hand and the lines that continue it (further ":86:" lines
  // and lines without a tag), each behind the separator. A line followed by
  // another ":86:" line loses its first four characters (its own tag); the last
  // line keeps them.
  void gatherInformation() {
    for (;;) {
      if (job().cancelled()) throw Cancelled{};
      const std::string& gathered = lines_->current();
      const bool more = lines_->hasNext();
      const bool followedByTag = more && hasTag(lines_->next(), ":86:");
      entry_.info += separator_;
      entry_.info.append(followedByTag ? mid(gathered, 5) : std::string_view(gathered));
      if (!more || !(followedByTag || (!isTagLine(lines_->next()) && !isMessageEnd(lines_->next())))) return;
      lines_->advance();
    }
  }

  // Stores the open entry, once all its lines have been read.
  void endEntry() {
    if (!entryOpen_) return;
    entryOpen_ = false;
    inSupplementary_ = false;
    describe(entry_);
    entry_.row.set(AddtlNtryInf, entry_.info);
    ++read_.details;
    storeTransaction();
  }

  // Only the values that differ from the row before are bound again.
  void storeTransaction() {
    const PendingRow& row = entry_.row;
    sqlite3_reset(insertTransaction_.handle());
    for (int c = 0; c < kColumnCount; ++c) {
      if (row.isSet(static_cast<Col>(c)))
        transactionBindings_.text(insertTransaction_, static_cast<size_t>(c), row.get(static_cast<Col>(c)));
      else
        transactionBindings_.null(insertTransaction_, static_cast<size_t>(c));
    }
    insertTransaction_.run();
  }

  // Tells the failure in CAMTMT940::sERROR and returns its first sentence.
  std::string reportLoopFailure() {
    std::string text("Er is een fout opgetreden bij regel ");
    text.append(std::to_string(lines_->index()))
        .append(" van totaal ")
        .append(std::to_string(lastPosition_))
        .append(" regels. Dit betreft transactie met datum : ")
        .append(entry_.row.get(BookgDt))
        .append(" en met bedrag : ")
        .append(entry_.row.get(Amt))
        .append(" en in bestand: ")
        .append(fileName_)
        .append("\n\n")
        .append(statementLine_)
        .append("\n\n")
        .append(entry_.info);
    appendError(text);
    return text.substr(0, text.find("\n"));
  }

  CAMTMT940class& facade_;
  tallymar::ReadState& read_;
  const std::string fileName_;
  db::Statement insertTransaction_;
  db::RowBindings transactionBindings_{static_cast<size_t>(kColumnCount)};
  db::Statement insertBalance_;
  LineWindow* lines_ = nullptr;
  int64_t lastPosition_ = -1;

  SectionState state_ = AwaitAccount;
  MessageKind kind_ = MessageKind::Statement;
  bool statementBegun_ = false;   // a ":20:" line came and its statement has not closed
  bool afterClosing_ = false;     // a closing balance came and no next message began yet
  bool entryOpen_ = false;        // a ":61:" line was read and its row is not stored yet
  bool inSupplementary_ = false;  // lines without a tag still belong to the ":61:" line
  int supplementaryLines_ = 0;
  bool envelopeOpen_ = false;  // a "{4:" block whose "-}" has not come
  int64_t statementsRead_ = 0;
  // The statement that closed last, in signed cents, and whether its message is
  // still open (no "-" and no next message after its closing balance).
  int64_t openingCents_ = 0, movementCents_ = 0, closingCents_ = 0;
  bool lastStatementOpen_ = false;
  // The report at hand: its entries and its ":90D:"/":90C:" lines as written.
  Totals debits_, credits_;
  std::vector<std::string> totalLines_;
  std::vector<std::string> notes_;
  std::string account_, currency_, number_, statementDate_;
  std::string separator_;
  std::string statementLine_;
  Entry entry_;
};

void reportFileFailure(const std::string& fileName, const std::string& reason) {
  std::string text("Er is een fout opgetreden bij het inlezen van bestand: ");
  appendError(text.append(fileName).append("\n\n").append(reason));
}

}  // namespace
}  // namespace tallymar::mt940

// Reads the job's input into its data set. The rows of one file go in one transaction. A file
// that is refused (its own messages in CAMTMT940::sERROR and the error report),
// cannot be read, or whose transaction cannot be begun or committed leaves
// nothing behind: no row, and no count or account in the run's state. The done flag is set in every case.
// Whether the format that found the file was MT940 or MT942 does not matter:
// each message is read as the kind its own lines make it.
tallymar::Outcome tallymar::readers::ReadMt940(const tallymar::Job& job, bool /*foundAsMt942*/) {
  CAMTMT940class facade(job);
  using namespace tallymar::mt940;
  // The run's counters and account list take what this file added only when it
  // is kept (the job's read state, or one of the reader's own).
  tallymar::FileReadState read(job);
  tallymar::db::Connection& db = read->db;
  const std::string fileName = job.input.filename().string();
  db = tallymar::db::Connection();
  if (!db.open(job.dataSet, /*create=*/false, std::nullopt, tallymar::db::Connection::Threads::OneThreadAtATime)) {
    job.context->finished();
    const tallymar::Outcome outcome = tallymar::Outcome::Failed(
        "Kan geen verbinding maken met de database / Can't connect to database. " + db.lastError());
    read.end(outcome.done());
    return outcome;
  }
  // The job window is told after the connection is closed, below.
  tallymar::JobFrame frame;
  frame.abandon = [&] { db.rollback(); };
  frame.fail = [&](const tallymar::Fault& fault) {
    if (fault.kind == tallymar::Fault::Kind::Failure) {
      const std::string reason = std::string("Het bestand ").append(fault.message).append(".");
      reportFileFailure(fileName, reason);
      return tallymar::Outcome::Failed(reason, fault.place);
    }
    reportFileFailure(fileName, fault.message);
    return tallymar::Outcome::Failed(fault.message);
  };
  const tallymar::Outcome outcome = tallymar::RunJob(frame, [&] {
    try {
      db.begin();
      bool finished = false;
      std::vector<std::string> notes;
      {
        Run run(facade, fileName, *read);
        finished = run.execute();
        notes = run.notes();
      }
      if (!finished) return tallymar::Outcome::Cancelled();
      db.commit();
      for (const std::string& note : notes) appendError(note);
      return tallymar::Outcome::Done();
    } catch (const Rejected& e) {
      if (!e.inReaderMessages) reportFileFailure(fileName, e.reason);
      // A refused file fails the job's reading of it, like any other unreadable file.
      return ErrorModule::Reported("READ", job.format, fileName, tallymar::Outcome::Failed(e.reason));
    }
  });
  db.close();
  read.end(outcome.done());
  job.context->finished();
  return outcome;
}
