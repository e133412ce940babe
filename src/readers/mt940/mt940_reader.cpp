// The MT940/MT942 reader: one run reads one statement file and hands its
// Transactions and Balansen rows to the statement sink. The lines are walked once
// through the sections of a message (account, statement number, opening balance
// or floor limit, entries, closing balance or totals); each ":61:" statement line
// with its ":86:" information text becomes one Transactions row, and each opening
// and closing balance one Balansen row.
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
// wrapped onto further lines; its ":86:" text runs from the ":86:" line to the
// next ":61:" or the statement's closing balance (a report's totals), whatever
// the lines between begin with. An entry without an ":86:" line takes the lines
// of its ":NS:" field for its text, gathered the same way; beside an ":86:" text
// they are passed over, as is any other tag the reader does not know before the
// ":86:" line, and the entry it follows is still stored.
//
// A file is taken whole or refused: a statement that stops before its closing
// balance (at the end of the file, at a message end or where the next message
// begins), a next message that begins and does not end, an entry outside the
// entries of a statement, the fields of a statement before its account line, a
// line in the shape of a field tag that is no MT940/MT942 field (outside an
// entry's text, where any line is text), a date that is no
// calendar date, a debit/credit mark that is none (in an entry or a balance), a
// balance or total given twice with another value, a file that ends in a field
// tag cut short or inside a message whose envelope block ("{4:") has not closed
// with its "-}", a file without any statement,
// an entry's description past its limit, a report without a currency, or an
// amount that is not written as an MT940 amount or cannot be stored as written is
// a read error of the file, and nothing of it is kept. The end of the file may end
// the last message without its "-": a statement whose closing balance is followed
// by more of its lines is whole, and so is one whose closing line ends with its
// line break or writes every decimal of its currency (nothing of it can be
// missing); one that ends the file right inside a closing amount that may have
// lost digits only when it adds up (a file cut inside that line would otherwise be
// read with a wrong one); a report only when its totals agree with its entries.
// A currency is three letters, read in capitals; anything else refuses the file,
// but in the totals of a report whose currency is known: those are only compared
// with its entries, and named where they do not agree.
#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "readers/mt940/dialect.h"
#include "readers/mt940/mt940_entry.h"
#include "readers/mt940/mt940_formats.h"
#include "readers/mt940/mt940_lines.h"
#include "readers/mt940/mt940_text.h"
#include "store/job/facade.h"
#include "store/job/statement_sink.h"
#include "store/program/modules.h"
#include "store/values/amounts.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"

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

// The decimals to which a report reads its amounts while its currency is not
// known: every currency's unit but the two accounting units of four.
constexpr int kPendingDecimals = 3;

// The columns every entry sets before it is stored (statementLine and endEntry),
// besides those of its statement (kept from entry to entry).
constexpr uint64_t kEveryEntry = [] {
  uint64_t columns = 0;
  for (const Col c : {NTRYcount, ValDt, BookgDt, CdtDbtInd, Amt, AddtlNtryInf})
    columns |= uint64_t{1} << c;
  return columns;
}();

// The longest information text of one entry, in characters.
constexpr size_t kMaxDescription = size_t(1) << 20;

// The old end-of-file mark (Ctrl-Z) that some banks write after each message.
constexpr char kEndOfFileMark = '\x1A';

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
  std::string told{};  // what the reader messages say of it, when more than the reason
};

// A tag line: ":" followed by two or three letters or digits and ":" (":61:",
// ":62F:", ":NS:"). Any other line continues the field before it.
bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isTagLine(std::string_view line) {
  if (line.size() < 4 || line[0] != ':') return false;
  size_t i = 1;
  while (i < line.size() && i <= 4 && isAsciiAlnum(line[i])) ++i;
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
  if (tag[0] < '0' || tag[0] > '9' || tag[1] < '0' || tag[1] > '9') return false;
  // Per field number: whether the bare number is a field, and the letters that may
  // follow it (this runs for every line of the file, so no list is searched).
  bool bare = true;
  std::string_view letters;
  switch ((tag[0] - '0') * 10 + (tag[1] - '0')) {
    case 13: letters = "D"; break;
    case 20: case 21: case 61: case 64: case 65: case 86: break;
    case 25: letters = "P"; break;
    case 28: letters = "C"; break;
    case 34: bare = false; letters = "F"; break;
    case 60: case 62: bare = false; letters = "FM"; break;
    case 90: bare = false; letters = "CD"; break;
    default: return false;  // no field of these formats has the number
  }
  if (tag.size() == 2) return !bare;
  const char suffix = tag[2] >= 'a' && tag[2] <= 'z' ? char(tag[2] - 32) : tag[2];
  return letters.find(suffix) == std::string_view::npos;
}

bool startsWithLetter(std::string_view text) {
  return !text.empty() && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// The currency written at the start of `text`: its letters ("EURO" of
// "EURO0,00"), or its first three characters where fewer letters begin it ("E1R"),
// so that a refusal shows what stands there. `mark`: a D or C behind the letters
// is a debit/credit mark, not part of the currency.
std::string_view writtenCurrency(std::string_view text, bool mark = false) {
  size_t n = 0;
  while (n < text.size() && startsWithLetter(text.substr(n, 1))) ++n;
  if (mark && n > 3 && std::string_view("DCdc").find(text[n - 1]) != std::string_view::npos) --n;
  return text.substr(0, std::max<size_t>(n, 3));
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

// Whether six characters are a date YYMMDD of this century that is a calendar day.
bool isCalendarDay(std::string_view yymmdd) {
  return yymmdd.size() == 6 && allDigits(yymmdd) &&
         isValidDate(2000 + digitsValue(yymmdd.substr(0, 2)), digitsValue(yymmdd.substr(2, 2)),
                     digitsValue(yymmdd.substr(4, 2)));
}

// A line that begins with the end-of-file mark (Ctrl-Z), blanks before it aside:
// it ends the message at hand.
bool endsWithMark(std::string_view line) {
  if (line.empty() || (line[0] != ' ' && line[0] != '\t' && line[0] != kEndOfFileMark)) return false;
  const size_t mark = line.find_first_not_of(" \t");
  return mark != std::string_view::npos && line[mark] == kEndOfFileMark;
}

// The end of a message in a SWIFT envelope ("-}") or of a bank's message ("-",
// or "-XXX" as ING and others end theirs).
bool isMessageEnd(std::string_view line) {
  // Each begins with "-": any other line is told at its first byte.
  if (line.empty() || (line[0] != '-' && !isBlankChar(line[0]))) return false;
  const std::string_view t = trimmed(line);
  return t == "-" || t.starts_with("-}") || textEqualsIgnoreCase(t, "-XXX");
}

// A "-}" that ends a message in a SWIFT envelope, blanks around it aside.
bool isEnvelopeEnd(std::string_view line) {
  if (line.empty() || (line[0] != '-' && !isBlankChar(line[0]))) return false;
  return trimmed(line).starts_with("-}");
}

// The next message's envelope where it follows a "-}" on the same line, behind
// the trailer blocks of the message that ends ("{5:...}", "{S:...}", which may
// nest): "-}{5:}{1:F01...}{2:...}{4:" gives "{1:F01...}{2:...}{4:". Empty when
// nothing of a next message stands there.
std::string_view envelopeAfterMessageEnd(std::string_view line) {
  std::string_view rest = trimmed(line);
  if (!rest.starts_with("-}")) return {};
  rest.remove_prefix(2);
  while (rest.starts_with("{5:") || rest.starts_with("{S:")) {
    size_t depth = 0, i = 0;
    for (; i < rest.size(); ++i) {
      if (rest[i] == '{')
        ++depth;
      else if (rest[i] == '}' && --depth == 0)
        break;
    }
    if (i == rest.size()) return {};  // a trailer cut short: no next message began
    rest.remove_prefix(i + 1);
  }
  return rest.starts_with("{") ? rest : std::string_view();
}

// A line that can only be a field tag cut short: ":" and at most four letters or
// digits, without the ":" that ends a tag (":20", ":6"). Such a line at the end
// of the file is where the file was cut.
bool isCutTag(std::string_view line) {
  const std::string_view t = trimmed(line);
  if (t.empty() || t[0] != ':' || t.size() > 5) return false;
  return std::all_of(t.begin() + 1, t.end(), isAsciiAlnum);
}

// The amount subfield as it stands, or a rejection naming the line. MT940 writes
// an amount as digits with one decimal comma and no sign (the debit/credit mark
// is the sign); it is taken only when it is stored exactly as written: at most 15
// significant digits and no digit other than 0 past the `decimals` of its currency.
// The amount is read once here; what is stored and counted of it is made from that.
struct CheckedAmount {
  std::string_view written;  // as it stands, blanks around it left out
  DecimalAmount value;
};
CheckedAmount checkedAmount(std::string_view text, int64_t lineIndex, int decimals) {
  const std::string_view t = trimmed(text);
  auto refuse = [&](std::string_view why) {
    return Rejected{"Regel / line " + std::to_string(lineIndex + 1) + ": bedrag / amount " + quotedValue(t) + " " +
                    std::string(why)};
  };
  const bool digitsAndComma = !t.empty() && t[0] >= '0' && t[0] <= '9' && t.find(',') != std::string_view::npos &&
                              t.find_first_not_of("0123456789,") == std::string_view::npos;
  std::optional<DecimalAmount> amount = digitsAndComma ? parseDecimalAmount(t, ",") : std::nullopt;
  if (!amount) {
    if (digitsAndComma && t.find(',') == t.rfind(','))
      throw refuse("heeft meer dan 15 cijfers / has more than 15 digits");
    throw refuse("is geen decimaal bedrag / is not a decimal amount");
  }
  if (!fitsDecimals(*amount, decimals))
    throw refuse(std::string("heeft meer dan ") + decimalsNl(decimals) + " / has more than " + decimalsEn(decimals));
  return {t, std::move(*amount)};
}

// The signed amount in minor units of its currency (`decimals`) of an amount that
// checkedAmount() let pass.
int64_t amountCents(const CheckedAmount& checked, bool debit, int decimals) {
  const int64_t cents = signedMinorUnits(checked.value, decimals);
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
std::string storedAmount(const CheckedAmount& checked, int decimals) {
  return roundedDecimals(checked.value, decimals);
}

class Run {
 public:
  // A balance line as read: its mark, date as stored, currency as written, amount
  // as stored and signed minor units.
  struct Balance {
    bool credit = false;
    std::string date, currency, amount;
    int64_t cents = 0;
    int decimalsWritten = 0;  // the digits written after the decimal comma
  };

  // The number and sum (in cents, unsigned) of a report's debits or credits.
  struct Totals {
    int count = 0;
    int64_t cents = 0;
  };

  Run(CAMTMT940class& facade, const tallymar::JobContext& job, std::string fileName, tallymar::StatementSink& sink)
      : facade_(facade), job_(job), sink_(sink), fileName_(std::move(fileName)) {}

  // The job the file is read for: its cancel token and progress.
  const tallymar::JobContext& job() const { return job_; }

  // Reads the whole file; false when the job was cancelled. A file the reader
  // refuses throws Rejected (a failure inside the line loop with a message of its
  // own); one that cannot be opened or read throws tallymar::Failure. Once the
  // sink's writer has failed no more rows are handed over: the sink raises its
  // failure when the file is finished.
  bool execute() {
    try {
      // A first pass counts the lines and the entries, so the second pass can
      // stream them and its progress counts entries out of the file's entries.
      LineReader counter(facade_.fFile);
      job().phase("START");
      int64_t count = 0;
      int64_t entries = 0;
      std::string_view seen;
      for (;;) {
        // Only a closing balance line (":62F:", ":62M:", which may follow blanks)
        // is noted: the lines that cannot be one are counted without a look, the
        // statement lines among them as entries.
        count += counter.passPlain(":62", ":61:", entries);
        if (job().cancelled()) return false;
        if (!counter.skip(seen)) break;
        if (isStatementLine(seen)) ++entries;
        noteClosingLine(count, seen);
        ++count;
      }
      lastPosition_ = count - 1;
      // The progress counts on from where the job's earlier files left it.
      job().total(job().current() + entries);
      job().phase("TRAN");

      LineWindow window(facade_.fFile);
      lines_ = &window;
      try {
        while (!window.atEnd()) {
          if (job().cancelled()) return false;
          if (sink_.failed()) return true;
          if (window.index() == 0) {
            const std::string second(window.hasNext() ? window.next() : std::string_view());
            entry_.dialect = detectDialect(window.current(), window.hasNext() ? &second : nullptr);
          }
          // Every line also goes to the sink as met: what the file says of its writer.
          sink_.line(window.current());
          dispatch();
          // The line that ends the file (also one an information text took in).
          if (!window.hasNext()) lastLine_ = window.current();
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
        const std::string told = loopFailureText();
        throw Rejected{told.substr(0, told.find('\n')), told};
      }
      return true;
    } catch (const Cancelled&) {
      return false;
    }
  }

 private:
  // ---- dispatch by section ----

  void dispatch() {
    const std::string_view line = lines_->current();
    // A Ctrl-Z (the old end-of-file mark some banks write after each message)
    // ends the message like "-"; the next message may begin right behind it.
    if (endsWithMark(line)) {
      messageEnd();
      const size_t rest = line.find_first_not_of(" \t\x1A");
      if (rest != std::string::npos) dispatchLine(line.substr(rest));
      return;
    }
    dispatchLine(line);
  }

  void dispatchLine(std::string_view line) {
    // Inside a SWIFT envelope only "-}" ends the message; a lone "-" there is a
    // cut "-}" or text.
    if (envelopeOpen_ ? isEnvelopeEnd(line) : isMessageEnd(line)) {
      messageEnd();
      // Envelopes often run on: "-}{1:F01...}{2:...}{4:" also begins the next message.
      const std::string_view next = envelopeAfterMessageEnd(line);
      if (!next.empty()) dispatchLine(next);
      return;
    }
    const uint32_t tag = tagOf(line);
    const bool envelopeHeader = line.starts_with("{") && !line.starts_with("{5:");
    if (envelopeHeader && line.find("{4:") != std::string::npos) envelopeOpen_ = true;
    if (isMistypedFieldTag(line))
      reject(quotedValue(line.substr(0, line.find(':', 1) + 1)) + " is geen MT940-veld / is no MT940 field");
    if (tag == fieldTag(":20:") || tag == fieldTag(":25:") || envelopeHeader) beforeNextMessage();
    if (envelopeHeader) messageBegun_ = true;
    switch (state_) {
      case AwaitAccount:
        if (tag == fieldTag(":61:"))
          reject(afterClosing_ ? "boeking na het eindsaldo / entry after the closing balance"
                               : "boeking buiten een afschrift / entry outside a statement");
        if (afterClosing_ && (tag == fieldTag(":62F") || tag == fieldTag(":62M"))) {
          repeatedBalance(line, /*opening=*/false);
          break;
        }
        // The fields of a statement or a report before any account line: what
        // they hold would be stored under no account, or under the account of
        // the statement before.
        for (const uint32_t field : {fieldTag(":60F"), fieldTag(":60M"), fieldTag(":62F"), fieldTag(":62M"),
                                     fieldTag(":34F"), fieldTag(":13D"), fieldTag(":13:"), fieldTag(":90D"),
                                     fieldTag(":90C")})
          if (tag == field)
            reject("afschrift zonder rekening (:25:) / statement without its account (:25:)");
        if (afterClosing_) {
          // More of the statement after its closing balance (":64:", ":65:",
          // ":86:"): its closing balance came whole. A Rabobank file's header
          // (":940:") there begins the next file's first message.
          linesAfterClosing_ = true;
          if (textEqualsIgnoreCase(trimmed(line), ":940:")) messageBegun_ = true;
        } else if (afterMessageEnd_ && !line.starts_with("{5:") && !trimmed(line).starts_with("}")) {
          // A line after a message end begins the next message (a bank's header
          // lines such as "ABNANL2A" and "940"); a trailer ("{5:...}") does not.
          messageBegun_ = true;
        }
        if (tag == fieldTag(":25:")) {
          accountLine(line);
          state_ = AwaitStatementNumber;
        }
        if (tag == fieldTag(":20:")) {
          referenceLine(line);
          statementBegun_ = true;
        }
        break;
      case AwaitStatementNumber:
        if (tag == fieldTag(":61:")) reject("boeking voor het beginsaldo / entry before the opening balance");
        if (tag == fieldTag(":28:") || tag == fieldTag(":28C")) {
          number_ = trimmed(mid(line, tag == fieldTag(":28C") ? 6 : 5));
          state_ = AwaitOpeningBalance;
        }
        break;
      case AwaitOpeningBalance:
        if (tag == fieldTag(":61:")) reject("boeking voor het beginsaldo / entry before the opening balance");
        if (tag == fieldTag(":60F") || tag == fieldTag(":60M")) {
          openingBalance(line);
          beginMessage(MessageKind::Statement);
        } else if (tag == fieldTag(":34F")) {
          floorLimit(line);
          beginMessage(MessageKind::Report);
        } else if (tag == fieldTag(":13D") || tag == fieldTag(":13:")) {
          reportWithoutFloorLimit();
          beginMessage(MessageKind::Report);
        }
        break;
      case InEntries:
      case AfterTotals:
        entryLine(line, tag);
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
    afterMessageEnd_ = false;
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
  void entryLine(std::string_view line, uint32_t tag) {
    const bool opening = tag == fieldTag(":60F") || tag == fieldTag(":60M");
    // An opening balance before the first entry makes the message a statement,
    // whatever floor limit came before it.
    if (kind_ == MessageKind::Report && state_ == InEntries && !reportHasEntries() && opening) {
      openingBalance(line);
      beginMessage(MessageKind::Statement);
      return;
    }
    if (kind_ == MessageKind::Report && currencyPending_ && !reportHasEntries() && tag == fieldTag(":34F")) {
      floorLimit(line);
      return;
    }
    if (kind_ == MessageKind::Statement && opening) {
      repeatedBalance(line, /*opening=*/true);
      return;
    }
    if (kind_ == MessageKind::Statement && (tag == fieldTag(":62F") || tag == fieldTag(":62M"))) {
      endEntry();
      closingBalance(line);
      state_ = AwaitAccount;
      statementBegun_ = messageBegun_ = false;
      afterClosing_ = true;
      linesAfterClosing_ = false;
      ++statementsRead_;
      return;
    }
    if (kind_ == MessageKind::Report && (tag == fieldTag(":90D") || tag == fieldTag(":90C"))) {
      endEntry();
      // A total given twice is passed over, or refused when it says otherwise.
      for (const std::string& earlier : totalLines_)
        if (textEqualsIgnoreCase(earlier.substr(0, 4), line.substr(0, 4))) {
          if (!textEqualsIgnoreCase(earlier, trimmed(line)))
            reject("tweede totaal wijkt af van het eerste / a second total differs from the first");
          state_ = AfterTotals;
          return;
        }
      // The totals of a report whose currency is known are only compared with its
      // entries: one in another currency, or in none ("EURO", "EU4"), is named as
      // a total that does not agree (finishReport), not refused.
      if (currencyPending_) settleReportCurrency(trimmed(line));
      totalLines_.emplace_back(trimmed(line));
      state_ = AfterTotals;
      return;
    }
    if (tag == fieldTag(":61:")) {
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
    if (!entryOpen_) return;
    bool nextMessage = false;
    if (tag == fieldTag(":86:")) {
      nextMessage = gatherInformation(entry_.info, fieldTag(":86:"));
      informationRead_ = true;
    } else if (tag == fieldTag(":NS:") && !informationRead_ && otherText_.empty()) {
      nextMessage = gatherInformation(otherText_, fieldTag(":NS:"));
    }
    if (nextMessage) dispatchLine(lines_->current());
  }

  // A report ends at its message end, where the next message begins, or at the
  // end of the file; there this ends the report that is open, if any. Totals that
  // do not agree with its entries (in count, sum or currency) are no reason to
  // refuse it (the entries are what the bank booked), but the user is told. At
  // the end of the file without a message end the totals are all that shows the
  // report came whole: one whose totals are missing or disagree was cut.
  void finishReport(bool atEndOfFile = false) {
    if (kind_ != MessageKind::Report || (state_ != InEntries && state_ != AfterTotals)) return;
    const int64_t where = atEndOfFile ? lastPosition_ + 1 : -1;
    endEntry();
    if (currency_.empty())
      reject("rapport zonder valuta (geen :34F:, geen valuta achter de rekening of bij de totalen) / report without "
             "a currency (no :34F:, no currency behind the account or with the totals)",
             where);
    const int decimals = CurrencyDecimals(currency_);
    std::string disagreeing, disagreeingEn;
    bool debitTotal = false, creditTotal = false;
    for (const std::string& total : totalLines_) {
      const bool debit = hasTag(total, ":90D");
      (debit ? debitTotal : creditTotal) = true;
      const Totals& entries = debit ? debits_ : credits_;
      // Number of entries, currency, sum: ":90D:2EUR12,50".
      const std::string_view body = mid(total, 6);
      const size_t digits = std::min(body.find_first_not_of("0123456789"), body.size());
      const std::string_view count = body.substr(0, digits);
      const std::string_view currency = body.substr(digits, 3);
      const std::string_view sum = trimmed(body.substr(std::min(digits + 3, body.size())));
      const std::optional<DecimalAmount> amount =
          allDigits(sum.substr(0, 1)) && sum.find_first_not_of("0123456789,") == std::string_view::npos
              ? parseDecimalAmount(sum, ",")
              : std::nullopt;
      const bool agrees = allDigits(count) && count.size() <= 9 && digitsValue(count) == entries.count && amount &&
                          textEqualsIgnoreCase(currency, currency_) &&
                          signedMinorUnits(*amount, decimals) == entries.cents;
      if (agrees) continue;
      const std::string ours = std::to_string(entries.count) + " / " + currency_ + mt940Cents(entries.cents, decimals);
      disagreeing.append("\n").append(total).append(" - ").append(RIVIruFUNCT::Tekst(kTextEntries)).append(": ");
      disagreeing.append(ours);
      disagreeingEn.append(" ").append(total).append(" <> ").append(ours).append(";");
    }
    if (atEndOfFile) {
      if (totalLines_.empty())
        reject("het bestand eindigt in een rapport zonder totalen (:90D:, :90C:) / the file ends in a report without "
               "its totals (:90D:, :90C:)",
               where);
      if (debits_.count > 0 && !debitTotal)
        reject("het bestand eindigt in een rapport zonder het totaal van zijn debetboekingen (:90D:) / the file ends "
               "in a report without the total of its debits (:90D:)",
               where);
      if (credits_.count > 0 && !creditTotal)
        reject("het bestand eindigt in een rapport zonder het totaal van zijn creditboekingen (:90C:) / the file "
               "ends in a report without the total of its credits (:90C:)",
               where);
      if (!disagreeingEn.empty())
        reject("het bestand eindigt in een rapport waarvan de totalen niet kloppen met de boekingen (aantal / som) / "
               "the file ends in a report whose totals do not agree with its entries (count / sum):" +
                   disagreeingEn.substr(0, disagreeingEn.size() - 1),
               where);
    }
    if (!disagreeing.empty())
      sink_.note(RIVIruFUNCT::Tekst(kTextReportTotals) + "\n" + fileName_ + ", " + RIVIruFUNCT::Tekst(kTextAccount) +
                 " " + account_ + ", " + RIVIruFUNCT::Tekst(kTextReport) + " " + number_ + disagreeing);
    state_ = AwaitAccount;
    statementBegun_ = messageBegun_ = false;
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
    messageBegun_ = false;
    afterMessageEnd_ = true;
  }

  // At the end of the file every statement must be complete. The end of the file
  // also ends the last message: many banks leave out its closing "-" (or "-}"),
  // and after the closing balance nothing of the statement can be missing (what
  // may follow it, ":64:", ":65:", ":86:", is not read) - unless the closing
  // balance itself was cut, which shows as a statement that ends the file inside
  // its closing amount and does not add up. A next message that has begun (its header, its envelope, its
  // ":20:" line) and does not end was cut. A file without a single line holds
  // nothing to read and nothing cut off.
  void checkComplete() {
    const int64_t lastLine = lastPosition_ + 1;
    if (lastLine == 0) return;
    finishReport(/*atEndOfFile=*/true);
    if (state_ != AwaitAccount || statementBegun_)
      reject("het bestand eindigt voor het eindsaldo / the file ends before the closing balance", lastLine);
    if (statementsRead_ == 0) reject("geen rekeningafschrift gevonden / no statement found", lastLine);
    if (messageBegun_)
      reject("het bestand eindigt bij het begin van een volgend bericht / the file ends at the start of a next message",
             lastLine);
    checkNotCut(lastLine);
    // A statement whose closing balance is followed by more of its lines came
    // whole; whether it adds up is the import's check, which names a difference.
    // So did one whose closing line ends with its line break, or whose amount
    // writes every decimal of its currency: a cut there would have taken a
    // decimal. Only a closing amount that may have lost its last digits shows
    // by adding up that it was not cut.
    const bool mayBeCut = !endsWithLineBreak(facade_.fFile) && closing_.decimalsWritten < CurrencyDecimals(currency_);
    if (lastStatementOpen_ && !linesAfterClosing_ && mayBeCut && openingCents_ + movementCents_ != closingCents_) {
      const int decimals = CurrencyDecimals(currency_);
      const std::string opening = mt940Cents(openingCents_, decimals), entries = mt940Cents(movementCents_, decimals),
                        closing = mt940Cents(closingCents_, decimals);
      reject("het bestand eindigt bij het eindsaldo van een afschrift dat niet sluit, zonder \"-\" erna (begin " +
                 opening + " + boekingen " + entries + " <> eind " + closing +
                 ") / the file ends right at the closing balance of a statement that does not add up, without a "
                 "\"-\" after it (opening " +
                 opening + " + entries " + entries + " <> closing " + closing + ")",
             lastLine);
    }
  }

  // The signs of a file cut where a message goes on, which the statements read
  // do not show: a field tag cut short on the last line (the next message's ":20"
  // behind a whole statement), or a message whose envelope block ("{4:") never
  // closed with its "-}". A file without an envelope may end right after a whole
  // statement.
  void checkNotCut(int64_t lastLine) const {
    if (isCutTag(lastLine_))
      reject("het bestand eindigt in een afgebroken veld " + quotedValue(trimmed(lastLine_)) +
                 " / the file ends in a field tag cut short " + quotedValue(trimmed(lastLine_)),
             lastLine);
    if (envelopeOpen_)
      reject(
          "het bestand eindigt in een bericht waarvan het blok \"{4:\" niet met \"-}\" sluit / the file ends in a "
          "message whose block \"{4:\" is not closed by \"-}\"",
          lastLine);
  }

  // Refuses the file at line `line` (counted from 1; the current line by default).
  [[noreturn]] void reject(const std::string& why, int64_t line = -1) const {
    if (line < 0) line = lines_->index() + 1;
    throw Rejected{"Regel / line " + std::to_string(line) + ": " + why};
  }

  // ---- dates ----

  // A six-digit date YYMMDD as stored, or a refusal naming the line. An entry is
  // mostly valued on the day of the entry before it: the last date read is kept,
  // and the text returned stays until the next date is read.
  const std::string& checkedDate(std::string_view text) const {
    if (!lastDate_.read || text != lastDate_.text) {
      if (!isCalendarDay(text)) reject("datum / date " + quotedValue(text) + " bestaat niet / is not a calendar date");
      lastDate_.stored = facade_.sConvDatumMT940(std::string(text), "");
      lastDate_.text = text;
      lastDate_.read = true;
    }
    return lastDate_.stored;
  }

  // A four-digit date MMDD as stored: the booking date of an entry valued on
  // `valueDate` (a stored date), or a refusal naming the line. It is the day of
  // that month and day nearest the value day, in the value day's year or across
  // one year end from it: a bank books an entry within months of its value day.
  // Which side of a year end it falls on, the statement's own period (its opening
  // to its closing balance's day) settles where it holds such a day: an entry
  // booked on 15 June in a June statement is booked in that June, also when valued
  // the December before, though that June is the farther one. A period that runs
  // backwards (a closing day before the opening day, as a bank that leaves a stale
  // date in its closing line writes) or has no end, and a report, which has no
  // period of its own, settle nothing: the nearest day alone counts, and of two
  // as near the one in the value day's year.
  //
  // The entries of a statement are mostly booked on the day of the entry before
  // them: the last day made is kept with all it was made from.
  const std::string& checkedMonthDay(std::string_view text, const std::string& valueDate) const {
    BookingDay& last = lastBooking_;
    if (last.made && text == last.text && valueDate == last.valueDate && kind_ == last.kind &&
        opening_.date == last.from && periodEnd_ == last.to)
      return last.stored;
    last.made = false;
    last.stored = bookingDay(text, valueDate);
    last.text = text;
    last.valueDate = valueDate;
    last.kind = kind_;
    last.from = opening_.date;
    last.to = periodEnd_;
    last.made = true;
    return last.stored;
  }
  std::string bookingDay(std::string_view text, const std::string& valueDate) const {
    auto refuse = [&] { reject("datum / date " + quotedValue(text) + " bestaat niet / is not a calendar date"); };
    if (text.size() != 4 || !allDigits(text)) refuse();
    const int month = digitsValue(text.substr(0, 2)), day = digitsValue(text.substr(2, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) refuse();
    const std::optional<CivilDate> value = parseIsoDate(valueDate);
    if (!value) refuse();
    std::optional<int64_t> first, last;
    if (kind_ == MessageKind::Statement) {
      const Period& period = statementPeriod();
      if (period.from && period.to && !(*period.to < *period.from)) {
        first = daysFromCivil(*period.from);
        last = daysFromCivil(*period.to);
      }
    }
    const int64_t valued = daysFromCivil(*value);
    auto within = [&](int64_t days) { return first && days >= *first && days <= *last; };
    auto apart = [&](int64_t days) { return days < valued ? valued - days : days - valued; };
    // 29 February of a common year counts as 1 March here; it is refused below.
    CivilDate best{value->year, month, day};
    for (int year : {value->year - 1, value->year + 1}) {
      const CivilDate candidate{year, month, day};
      const int64_t days = daysFromCivil(candidate), bestDays = daysFromCivil(best);
      if (within(days) != within(bestDays) ? within(days) : apart(days) < apart(bestDays)) best = candidate;
    }
    if (!isValidDate(best.year, best.month, best.day)) refuse();
    return formatIsoDate(best);
  }

  // The statement's opening and closing days as read from their texts, which stay
  // the same for all its entries: read again only when either text changed.
  struct Period {
    std::string fromText, toText;
    std::optional<CivilDate> from, to;
    bool read = false;
  };
  const Period& statementPeriod() const {
    if (period_.fromText != opening_.date || period_.toText != periodEnd_ || !period_.read) {
      period_.fromText = opening_.date;
      period_.toText = periodEnd_;
      period_.from = parseIsoDate(opening_.date);
      period_.to = parseIsoDate(periodEnd_);
      period_.read = true;
    }
    return period_;
  }

  // A statement line as the second pass takes one (dispatch): at the start of its
  // line, or behind the end-of-file mark that ends the message before it.
  static bool isStatementLine(std::string_view line) {
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t' || line[0] == kEndOfFileMark)) {
      const size_t mark = line.find_first_not_of(" \t");
      if (mark == std::string_view::npos || line[mark] != kEndOfFileMark) return false;
      const size_t rest = line.find_first_not_of(" \t\x1A", mark);
      if (rest == std::string_view::npos) return false;
      line.remove_prefix(rest);
    }
    return tagOf(line) == fieldTag(":61:");
  }

  // The first pass notes the day of every closing balance line, so that a
  // statement knows its period's end before its entries are read.
  void noteClosingLine(int64_t index, std::string_view line) {
    if (line[0] == ' ' || line[0] == '\t' || line[0] == kEndOfFileMark) {
      const size_t start = line.find_first_not_of(" \t\x1A");
      if (start == std::string_view::npos) return;
      line.remove_prefix(start);
    }
    const uint32_t tag = tagOf(line);
    if (tag != fieldTag(":62F") && tag != fieldTag(":62M")) return;
    const std::string_view date = mid(line, 7, 6);
    if (isCalendarDay(date)) closingLines_.push_back({index, {date[0], date[1], date[2], date[3], date[4], date[5]}});
  }

  // The day of the first closing balance after line `index`: the end of the period
  // of the statement that opens there. Empty when none follows (the statement is
  // then refused as cut).
  std::string closingDateAfter(int64_t index) {
    while (closingCursor_ < closingLines_.size() && closingLines_[closingCursor_].index <= index) ++closingCursor_;
    if (closingCursor_ >= closingLines_.size()) return std::string();
    const std::array<char, 6>& date = closingLines_[closingCursor_].date;
    return facade_.sConvDatumMT940(std::string(date.data(), date.size()), "");
  }

  // ---- statement header and balances ----

  void accountLine(std::string_view line) {
    account_ = trimmed(mid(line, 5));
    if (entry_.dialect == kTriodos) removeFirst(account_, "TRIODOSBANK/");
    if (entry_.dialect == kIngOld && startsWithIgnoreCase(account_, "FR")) entry_.dialect = kIngFrance;
  }

  // The statement date these dialects write into their reference. A reference
  // whose digits there are no calendar day ("P123456000000001") gives none: the
  // column stays empty, as in the dialects that write none.
  void referenceLine(std::string_view line) {
    std::string_view date;
    if (entry_.dialect == kIng) date = mid(line, 6, 6);
    else if (entry_.dialect == kRabobank) date = right(line, 6);
    else return;
    statementDate_ = isCalendarDay(date) ? facade_.sConvDatumMT940(std::string(date), "") : std::string();
  }

  // The currency of a field: three letters, in capitals. Anything else ("E1R",
  // a cut line) would split an account's rows over currencies no bank has, so it
  // refuses the file, naming the field.
  std::string checkedCurrency(std::string_view text, std::string_view field) const {
    if (std::optional<std::string> code = CurrencyCode(text)) return *code;
    reject("valuta / currency " + quotedValue(text) + " in " + std::string(field) + ": " + kNoCurrencyCode);
  }

  // Some banks write the currency behind the account (":25:NL20INGB0001234567EUR").
  // Only such a trailing currency goes; the same letters inside an account stay.
  void takeCurrency(std::string_view currency) {
    currency_ = currency;
    if (endsWithIgnoreCase(account_, currency_)) account_.erase(account_.size() - currency_.size());
    account_ = trimmed(account_);
    sink_.account(account_);
  }

  void openingBalance(std::string_view line) {
    opening_ = readBalance(line);
    takeCurrency(opening_.currency);
    periodEnd_ = closingDateAfter(lines_->index());
    currencyPending_ = false;
    storeBalance("PRCD", opening_);
    openingCents_ = opening_.cents;
    movementCents_ = 0;
  }

  // A floor limit (":34F:EURD0,") writes its currency, then a D or C mark where
  // the report gives a limit for one side only, then the amount. The letters there
  // are the currency but for such a mark behind it: "EURO0," is no euro but a code
  // of four letters.
  void floorLimit(std::string_view line) {
    takeCurrency(checkedCurrency(writtenCurrency(mid(line, 6), /*mark=*/true), left(line, 4)));
    currencyPending_ = false;
  }

  // A report that opens with its date and time and no floor limit has its
  // currency behind its account (":25:NL91ABNA0417164300EUR"), or else with its
  // totals (":90D:2EUR12,50"), which come after its entries: until then its
  // amounts are read to the largest unit a total may still confirm, and its rows
  // stored without a currency. Never the currency of the message before.
  void reportWithoutFloorLimit() {
    const std::string_view account = account_;
    const std::string_view suffix = account.size() > 3 ? account.substr(account.size() - 3) : std::string_view();
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const char before = account.size() > 3 ? account[account.size() - 4] : 'x';
    if (suffix.size() == 3 && std::all_of(suffix.begin(), suffix.end(), letter) &&
        ((before >= '0' && before <= '9') || before == ' ')) {
      takeCurrency(toUpperAscii(suffix));
      currencyPending_ = false;
      return;
    }
    currency_.clear();
    sink_.account(account_);
    currencyPending_ = true;
    pendingDecimals_ = 0;
    pendingAmount_.clear();
    heldRows_.clear();
  }

  // The currency of a total line (":90D:2EUR12,50"): the letters behind the
  // count, checked ("EURO" is no euro).
  std::string totalCurrency(std::string_view total) const {
    const std::string_view body = mid(total, 6);
    const size_t digits = std::min(body.find_first_not_of("0123456789"), body.size());
    return checkedCurrency(writtenCurrency(body.substr(digits)), left(total, 4));
  }

  // The currency of a report whose amounts waited for it, from a total line:
  // every amount must fit its unit, the rows held so far take it and go to the
  // sink, and the sums go over to its unit.
  void settleReportCurrency(std::string_view total) {
    currency_ = totalCurrency(total);
    currencyPending_ = false;
    const int decimals = CurrencyDecimals(currency_);
    if (pendingDecimals_ > decimals)
      throw Rejected{"Regel / line " + std::to_string(pendingAmountLine_ + 1) + ": bedrag / amount " +
                     quotedValue(pendingAmount_) + " heeft meer dan " + decimalsNl(decimals) + " / has more than " +
                     decimalsEn(decimals)};
    for (Totals* totals : {&debits_, &credits_}) totals->cents = fromPendingUnits(totals->cents, decimals);
    for (rows::TransactionRow& row : heldRows_) {
      row.put(rows::tx::StmtCcy, currency_);
      sink_.row(row);
    }
    heldRows_.clear();
  }

  // Minor units of kPendingDecimals as minor units of `decimals` (exact: every
  // amount was checked to fit them).
  static int64_t fromPendingUnits(int64_t units, int decimals) {
    for (int d = kPendingDecimals; d > decimals; --d) units /= 10;
    for (int d = kPendingDecimals; d < decimals; ++d) units *= 10;
    return units;
  }

  void closingBalance(std::string_view line) {
    closing_ = readBalance(line);
    storeBalance("CLBD", closing_);
    closingCents_ = closing_.cents;
    lastStatementOpen_ = true;
  }

  // A balance line that repeats the statement's opening or closing balance: an
  // exact copy is passed over; one with another value leaves the statement
  // without a balance the reader could trust, and refuses the file.
  void repeatedBalance(std::string_view line, bool opening) {
    const Balance& first = opening ? opening_ : closing_;
    const Balance again = readBalance(line);
    if (again.credit == first.credit && again.date == first.date && again.cents == first.cents &&
        textEqualsIgnoreCase(again.currency, first.currency))
      return;
    reject(opening ? "tweede beginsaldo wijkt af van het eerste / a second opening balance differs from the first"
                   : "tweede eindsaldo wijkt af van het eerste / a second closing balance differs from the first");
  }

  // Balance lines: tag, colon, mark (6), date YYMMDD (7-12), currency (13-15),
  // amount with a decimal comma (16 on); a mark other than C or D refuses the line.
  Balance readBalance(std::string_view line) const {
    Balance balance;
    balance.date = checkedDate(mid(line, 7, 6));
    const std::string_view mark = mid(line, 6, 1);
    balance.credit = textEqualsIgnoreCase(mark, "C");
    if (!balance.credit && !textEqualsIgnoreCase(mark, "D"))
      reject("teken / mark " + quotedValue(mark) + " is geen debet/credit-teken / is no debit/credit mark (C, D)");
    // A fourth letter behind the currency ("EURO0,00") is no amount but a longer code.
    balance.currency = checkedCurrency(writtenCurrency(mid(line, 13)), left(line, 4));
    const int decimals = CurrencyDecimals(balance.currency);
    const CheckedAmount checked = checkedAmount(mid(line, 16), lines_->index(), decimals);
    const std::string_view written = checked.written;
    balance.amount = storedAmount(checked, decimals);
    balance.decimalsWritten = static_cast<int>(written.size() - written.find(',') - 1);
    balance.cents = amountCents(checked, !balance.credit, decimals);
    return balance;
  }

  void storeBalance(std::string_view type, const Balance& balance) {
    using Direction = tallymar::StatementBalance::Direction;
    tallymar::StatementBalance& stored = balance_;
    stored.account = account_;
    stored.type = type;
    stored.amount = balance.amount;
    stored.currency = currency_;
    stored.direction = balance.credit ? Direction::Credit : Direction::Debit;
    stored.date = balance.date;
    stored.id = number_;
    stored.sequence = number_;
    sink_.balance(stored);
  }

  // ---- statement line, information text, storing ----

  void statementLine() {
    Entry& e = entry_;
    PendingRow& row = e.row;
    row.clear(kEveryEntry);
    e.info.clear();
    e.descriptionFound = false;

    const int64_t entryNumber = sink_.entry();
    job().advance();
    char number[24];
    row.set(NTRYcount, std::string_view(number, std::to_chars(number, number + sizeof number, entryNumber).ptr - number));
    row.keep(StmtId, number_);
    row.keep(StmtElctrncSeqNb, number_);
    row.keep(StmtIBAN, account_);
    row.keep(StmtCcy, currency_);
    row.keep(StmtCreDtTm, statementDate_);
    row.keep(Details, "false");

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
    // is the day the bank booked the entry (see checkedMonthDay for its year). A
    // back-valued entry is valued before its statement and booked on it. Some
    // banks keep the place of an entry date they leave out with four blanks; the
    // mark follows them.
    const std::string& valueDate = checkedDate(mid(line, at(5), 6));
    row.set(ValDt, valueDate);
    const std::string_view entryDate = mid(line, at(11), 4);
    if (isDigit(entryDate.substr(0, 1))) {
      row.set(BookgDt, checkedMonthDay(entryDate, valueDate));
    } else if (entryDate == "    ") {
      row.set(BookgDt, valueDate);
    } else if (isLetter(entryDate.substr(0, 1))) {
      shift += 4;
      row.set(BookgDt, valueDate);
    } else {
      reject("na de valutadatum staat geen boekdatum (MMDD), geen vier spaties en geen debet/credit-teken: " +
             quotedValue(entryDate) + " / after the value date stands no entry date (MMDD), no four blanks and no "
             "debit/credit mark: " + quotedValue(entryDate));
    }
    // C credit, D debit; RC reverses a credit (a debit), RD a debit (a credit); EC
    // and ED are expected credits and debits. The mark is one or two letters of
    // the ASCII line, compared in capitals.
    std::string_view mark = mid(line, at(15), 1);
    auto upper = [&mark](size_t i) { return mark[i] >= 'a' && mark[i] <= 'z' ? char(mark[i] - 0x20) : mark[i]; };
    if (!mark.empty() && (upper(0) == 'R' || upper(0) == 'E')) {
      mark = mid(line, at(15), 2);
      shift -= 1;
    }
    e.mark.assign(mark);
    const char first = mark.empty() ? '\0' : upper(0), second = mark.size() < 2 ? '\0' : upper(1);
    const bool credit = mark.size() == 1 ? first == 'C' : second == 'D' ? first == 'R' : second == 'C' && first == 'E';
    const bool debit = mark.size() == 1 ? first == 'D' : second == 'C' ? first == 'R' : second == 'D' && first == 'E';
    if (!credit && !debit)
      reject("teken / mark " + quotedValue(mark) +
             " is geen debet/credit-teken / is no debit/credit mark (C, D, RC, RD, EC, ED)");
    row.set(CdtDbtInd, debit ? "DBIT" : "CRDT");
    // One letter between the mark and the amount is the funds code.
    size_t amountStart = at(16);
    if (isLetter(mid(line, amountStart, 1))) ++amountStart;
    // The amount is its digits and its decimal comma. What follows is the
    // transaction type (N, F or S and its code), the bank's reference ("//") when
    // a bank leaves out the type, or the end of the line. Any other letter may be
    // a digit mistyped ("10,5O"), so it ends no amount; anything else belongs to
    // an amount that is not written as MT940 writes one, refused as far as it goes.
    // Some German banks put blanks between a whole amount and its type
    // ("D12,35 NRTI"): the amount ends there all the same; blanks anywhere else
    // in an amount ("1 000,00", "12, 35") still refuse it.
    const std::string_view rest = mid(line, amountStart);
    size_t amountLength = 0;
    while (amountLength < rest.size() && ((rest[amountLength] >= '0' && rest[amountLength] <= '9') ||
                                          rest[amountLength] == ','))
      ++amountLength;
    std::string_view after = rest.substr(amountLength);
    if (const size_t type = after.find_first_not_of(' ');
        amountLength > 0 && type != 0 && type != std::string_view::npos &&
        std::string_view("NFSnfs").find(after[type]) != std::string_view::npos)
      after.remove_prefix(type);
    if (!after.empty() && !isLetter(after.substr(0, 1)) && after[0] != '/' && !trimmed(after).empty()) {
      size_t end = amountLength;
      while (end < rest.size() && !isLetter(rest.substr(end, 1)) && rest[end] != '/') ++end;
      reject("bedrag / amount " + quotedValue(rest.substr(0, end)) +
             " is geen decimaal bedrag / is not a decimal amount");
    }
    if (isLetter(after.substr(0, 1)) && std::string_view("NFSnfs").find(after[0]) == std::string_view::npos)
      reject("bedrag / amount " + quotedValue(rest.substr(0, amountLength)) + " gevolgd door " +
             quotedValue(after.substr(0, 1)) + " in plaats van een transactiesoort (N, F, S) / followed by " +
             quotedValue(after.substr(0, 1)) + " instead of a transaction type (N, F, S)");
    // Behind the type (its letter and three of its code) stand the entry's
    // references: the customer's, then "//" and the bank's. No column holds them;
    // they go with the row for the import's checks, which tell by them two
    // statements apart that the bank wrote alike but for them.
    row.setLineReferences(isLetter(after.substr(0, 1)) ? trimmed(mid(after, 5)) : trimmed(after));
    const std::string_view written = rest.substr(0, amountLength);
    int64_t cents = 0;
    PlainAmount plain;
    if (!currencyPending_ && !written.empty() && written[0] != ',' &&
        readPlainAmount(written, ",", currencyDecimals(), plain) && plain.separator) {
      // Digits and one decimal comma that fit the currency: stored as written.
      row.set(Amt, plain.stored());
      cents = debit ? -plain.units : plain.units;
    } else {
      const int decimals = currencyPending_ ? kPendingDecimals : currencyDecimals();
      const CheckedAmount amount = checkedAmount(written, lines_->index(), decimals);
      if (currencyPending_) notePendingAmount(amount);
      row.set(Amt, storedAmount(amount, decimals));
      cents = amountCents(amount, debit, decimals);
    }
    movementCents_ += cents;
    Totals& totals = debit ? debits_ : credits_;
    ++totals.count;
    totals.cents += debit ? -cents : cents;
    if (e.dialect == kAsnSns || e.dialect == kTriodos) separator_ = "|";
    entryOpen_ = true;
    supplementaryLines_ = 0;
    informationRead_ = false;
    otherText_.clear();
  }

  // The decimals of the statement's currency, looked up again only when the
  // currency changed (every entry asks for them).
  int currencyDecimals() {
    if (decimalsCurrency_ != currency_ || !decimalsKnown_) {
      decimalsCurrency_ = currency_;
      decimals_ = CurrencyDecimals(currency_);
      decimalsKnown_ = true;
    }
    return decimals_;
  }

  // The amount of a report whose currency is not known yet: the one that needs
  // the most decimals is what the currency must allow.
  void notePendingAmount(const CheckedAmount& checked) {
    const size_t last = checked.value.fraction.find_last_not_of('0');
    const int needed = last == std::string::npos ? 0 : static_cast<int>(last + 1);
    if (needed <= pendingDecimals_) return;
    pendingDecimals_ = needed;
    pendingAmount_ = checked.written;
    pendingAmountLine_ = lines_->index();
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
        checkDescriptionLength(e.info.size());
        break;
      case kAsnSns:
        if (first) e.row.set(PartyNm, extra);
        else e.row.append(PartyNm, extra);
        checkDescriptionLength(e.row.get(PartyNm).size());
        break;
      default: break;
    }
  }

  // The ":86:" line at hand and every line after it up to the tag that ends the
  // entry: the next statement line, or the closing balance of a statement (":62F:",
  // ":62M:") or the totals of a report (":90D:", ":90C:"). A line between them is
  // the entry's text whatever it begins with: banks wrap their text anywhere, and
  // a wrapped line may well begin with ":" and look like a tag (":KO:NR:4011...").
  // Each line goes in behind the separator; one followed by another line of the
  // field's own tag loses its first four characters (its own tag), the last keeps
  // them.
  //
  // Some banks (Swiss ones among them) write an entry's only text in an ":NS:"
  // field and no ":86:". Its lines are gathered the same way into `into`, up to
  // an ":86:" line as well: where the entry has an ":86:" text, that is its text
  // and the ":NS:" lines before it are passed over (endEntry).
  //
  // The text cannot run past its message: a line that ends the message ("-",
  // "-}", the end-of-file mark) ends it too, and so does the next message where it
  // really begins: a new envelope ("{1:"), or a ":20:" line followed by the next
  // statement's account line (":25:"). That ":20:" line is then the current line,
  // and true tells the caller to dispatch it, which refuses a statement that has
  // not closed. Any other line is text, also one that looks like a field
  // (":62:Rest des Textes", ":20:30 Uhr Termin").
  bool gatherInformation(std::string& into, uint32_t ownTag) {
    const bool information = ownTag == fieldTag(":86:");
    for (;;) {
      if (job().cancelled()) throw Cancelled{};
      const std::string_view gathered = lines_->current();
      const bool more = lines_->hasNext();
      const uint32_t nextTag = more ? tagOf(lines_->next()) : 0;
      if (!separator_.empty()) into += separator_;
      into.append(nextTag == ownTag ? mid(gathered, 5) : std::string_view(gathered));
      checkDescriptionLength(into.size());
      if (!more || endsInformation(lines_->next())) return false;
      if (!information && nextTag == fieldTag(":86:")) return false;
      lines_->advance();
      sink_.line(lines_->current());
      // Whether this ":20:" line begins the next statement only the line after
      // it tells, so it is looked at once the window stands on it.
      if (nextTag == fieldTag(":20:") && lines_->hasNext() && tagOf(lines_->next()) == fieldTag(":25:")) return true;
    }
  }

  // Whether `line` ends the information text of the message at hand (above), but
  // for the ":20:" line that only the line after it shows to begin the next one.
  bool endsInformation(std::string_view line) const {
    // Each line that ends it begins with a field's colon, a message end's "-", a
    // blank, an envelope's "{" or the end-of-file mark: a wrapped line of text is
    // told at its first byte.
    if (line.empty() ||
        (line[0] != ':' && line[0] != '-' && line[0] != '{' && !isBlankChar(line[0]) && line[0] != kEndOfFileMark))
      return false;
    const uint32_t tag = tagOf(line);
    if (tag == fieldTag(":61:") || line.starts_with("{1:")) return true;
    if (kind_ == MessageKind::Statement ? tag == fieldTag(":62F") || tag == fieldTag(":62M")
                                        : tag == fieldTag(":90D") || tag == fieldTag(":90C"))
      return true;
    if (envelopeOpen_ ? isEnvelopeEnd(line) : isMessageEnd(line)) return true;
    return endsWithMark(line);
  }

  // An entry's description has a limit of its own: no bank writes one near it, and
  // a file of endless continuation lines is refused where it passes it instead of
  // being held whole.
  void checkDescriptionLength(size_t length) const {
    if (length > kMaxDescription)
      reject("de omschrijving van de boeking is langer dan 1 MiB / the entry's description is longer than 1 MiB");
  }

  // Stores the open entry, once all its lines have been read.
  void endEntry() {
    if (!entryOpen_) return;
    entryOpen_ = false;
    inSupplementary_ = false;
    // An entry without an ":86:" text has its ":NS:" lines for its text, behind
    // what its supplementary line gave, as an ":86:" text would stand.
    if (!informationRead_ && !otherText_.empty()) {
      entry_.info += otherText_;
      checkDescriptionLength(entry_.info.size());
    }
    describe(entry_);
    entry_.row.set(AddtlNtryInf, entry_.info);
    // A row goes to the sink as it is stored. The rows of a report whose currency
    // waits for its totals are held until the totals settle it (or the file is
    // refused for the want of one): a report is one message, so what is held is
    // never more than the entries of that message.
    if (currencyPending_) heldRows_.push_back(entry_.row.columns());
    else sink_.row(entry_.row.columns());
  }

  // What the reader messages say of a failure inside the line loop: the line, the
  // entry at hand and its text. Its first sentence is the reason of the refusal.
  std::string loopFailureText() const {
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
    return text;
  }

  CAMTMT940class& facade_;
  const tallymar::JobContext& job_;
  tallymar::StatementSink& sink_;
  const std::string fileName_;
  tallymar::StatementBalance balance_;  // reused from balance to balance
  LineWindow* lines_ = nullptr;
  int64_t lastPosition_ = -1;

  SectionState state_ = AwaitAccount;
  MessageKind kind_ = MessageKind::Statement;
  bool statementBegun_ = false;   // a ":20:" line came and its statement has not closed
  bool afterClosing_ = false;     // a closing balance came and no next message began yet
  bool linesAfterClosing_ = false;  // and more lines of its statement followed it
  bool afterMessageEnd_ = false;    // a message end came and no next message began yet
  bool messageBegun_ = false;       // the next message's header came, and none of its statement yet
  bool entryOpen_ = false;        // a ":61:" line was read and its row is not stored yet
  bool inSupplementary_ = false;  // lines without a tag still belong to the ":61:" line
  int supplementaryLines_ = 0;
  bool informationRead_ = false;  // the open entry's ":86:" text was gathered
  std::string otherText_;         // and its ":NS:" lines, its text where it has no ":86:"
  bool envelopeOpen_ = false;  // a "{4:" block whose "-}" has not come
  std::string lastLine_;       // the file's last line
  int64_t statementsRead_ = 0;
  // The statement that closed last, in signed cents, and whether its message is
  // still open (no "-" and no next message after its closing balance).
  int64_t openingCents_ = 0, movementCents_ = 0, closingCents_ = 0;
  Balance opening_, closing_;  // of the statement at hand, or the one that closed last
  bool lastStatementOpen_ = false;
  // A report whose currency waits for its totals: its rows so far, and the amount
  // that needs the most decimals, with its line.
  bool currencyPending_ = false;
  std::vector<rows::TransactionRow> heldRows_;
  int pendingDecimals_ = 0;
  std::string pendingAmount_;
  int64_t pendingAmountLine_ = 0;
  // The report at hand: its entries and its ":90D:"/":90C:" lines as written.
  Totals debits_, credits_;
  std::vector<std::string> totalLines_;
  std::string account_, currency_, number_, statementDate_;
  // The days of the file's closing balance lines by line index, from the first
  // pass, the next one to look at, and the end of the open statement's period. One
  // a statement: each its line and its day as written (YYMMDD), 16 bytes, in
  // blocks of their own (a vector grown as it fills would hold up to twice as many,
  // and the old and new room at once while it moves).
  struct ClosingLine {
    int64_t index;
    std::array<char, 6> date;
  };
  static_assert(sizeof(ClosingLine) == 16);
  std::deque<ClosingLine> closingLines_;
  size_t closingCursor_ = 0;
  std::string periodEnd_;
  mutable Period period_;  // statementPeriod()'s last reading
  // The last date checkedDate() read and the last booking day checkedMonthDay()
  // made, with what they were made from.
  struct ReadDate {
    std::string text, stored;
    bool read = false;
  };
  mutable ReadDate lastDate_;
  struct BookingDay {
    std::string text, valueDate, from, to, stored;
    MessageKind kind = MessageKind::Statement;
    bool made = false;
  };
  mutable BookingDay lastBooking_;
  // The statement's currency whose decimals decimals_ holds.
  std::string decimalsCurrency_;
  int decimals_ = 2;
  bool decimalsKnown_ = false;
  std::string separator_;
  std::string statementLine_;
  Entry entry_;
};

// The reader messages' paragraph on a file the reader refuses.
std::string refusalText(const std::string& fileName, const std::string& reason) {
  return "Er is een fout opgetreden bij het inlezen van bestand: " + fileName + "\n\n" + reason;
}

}  // namespace
}  // namespace tallymar::mt940

// Reads `input` into the sink. A file that is refused or cannot be read is
// told in the reader messages in its own words and thrown as tallymar::Failure;
// the frame then keeps nothing of it. Whether the format that found the file was
// MT940 or MT942 does not matter: each message is read as the kind its own lines
// make it.
tallymar::Status tallymar::readers::ReadMt940(const std::filesystem::path& input, tallymar::StatementSink& sink,
                                              const tallymar::Job& job) {
  using namespace tallymar::mt940;
  CAMTMT940class facade(job);
  facade.fFile = input;
  const std::string fileName = input.filename().string();
  try {
    Run run(facade, *job.context, fileName, sink);
    if (!run.execute()) return tallymar::Status::Cancelled;
    return tallymar::Status::Done;
  } catch (const Rejected& e) {
    sink.tell(e.told.empty() ? refusalText(fileName, e.reason) : e.told);
    throw tallymar::Failure(e.reason);
  } catch (const tallymar::Failure& e) {
    const std::string reason = std::string("Het bestand ").append(e.what()).append(".");
    sink.tell(refusalText(fileName, reason));
    throw tallymar::Failure(reason, e.place());
  }
}
