/*
 * Tells whether a statement file was written by this program's own export, and in which layout of
 * OFX, MT940 or CAMT.053. begin() picks the format, lines then come in through take() or, as raw
 * blocks, through cut(), and finish() settles the result. Each format has a tracker that walks its
 * writer's fixed order of lines and answers false at the first one that does not fit; the scan is
 * then closed and the result is OurLayout::None. The trackers copy what they compare later, so a
 * line need not outlive its call.
 */
#include "store/statements/our_exports.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/line_reader.h"
#include "store/statements/statements.h"

namespace tallymar {

namespace {

// Compares the range itself, as std::isdigit is undefined for a negative char; a byte above 127 is
// simply no digit here.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The empty test is needed because std::all_of is true for an empty range. isAmount relies on it
// to refuse "12." and isRunning to refuse a missing number.
bool allDigits(std::string_view t) { return !t.empty() && std::all_of(t.begin(), t.end(), isDigit); }
// `t` has the shape of `form`: a 'd' of it stands for a digit, an 's' for a sign
// ('+' or '-'), any other character for itself.
bool fits(std::string_view t, std::string_view form) {
  // Equal lengths keep form[i] in range and stop a mere beginning from matching. A form cannot ask
  // for a literal lower-case 'd' or 's'; the 'S' in ":20:940Sdddddd" is an ordinary character.
  if (t.size() != form.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i], f = form[i];
    // Each arm of the conditional is true for a misfit: '7' passes a 'd', '+' passes an 's', and a
    // 'T' in the form lets through just a 'T'.
    if (f == 'd' ? !isDigit(c) : f == 's' ? c != '+' && c != '-' : c != f) return false;
  }
  return true;
}

// `t` is `n` as our writers number what they write: its digits, with zeros before
// them up to `width` digits.
bool isRunning(std::string_view t, int64_t n, size_t width) {
  if (t.size() < width || !allDigits(t)) return false;
  // Zeros only fill up to the width. With width 5, 42 is "00042" and 100000 is "100000", while
  // "000042" is refused although its value is right.
  if (t.size() > width && t[0] == '0') return false;
  // For a text of zeros find_first_not_of gives npos, which std::min turns into the text's size.
  // The digits are then empty and v stays 0, so "0" matches a count of zero.
  const std::string_view digits = t.substr(std::min(t.find_first_not_of('0'), t.size()));
  // 18 digits stay below the limit of int64_t (about 9.2e18), so the loop below cannot overflow.
  if (digits.size() > 18) return false;
  int64_t v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v == n;
}

// An amount as our writers write one: digits, then `separator` and the currency's
// decimals (MT940 writes the comma also without decimals: "1000,"), a minus first
// where it may be signed.
bool isAmount(std::string_view t, char separator, bool signedAmount) {
  // Takes off one minus at most, so "--5" fails at the digit count below.
  if (signedAmount && !t.empty() && t[0] == '-') t.remove_prefix(1);
  size_t i = 0;
  while (i < t.size() && isDigit(t[i])) ++i;
  // At least one digit must come first, which refuses ",50" and a lone "-". OfxLines::transaction
  // relies on this when it reads the first character of an amount.
  if (i == 0) return false;
  // A text of digits alone is complete with '.', but not with ',', where the comma is always
  // written: "1000" passes the first way and fails the second.
  if (i == t.size()) return separator == '.';
  if (t[i] != separator) return false;
  const std::string_view decimals = t.substr(i + 1);
  // With ',' the decimals may be missing ("1000,"); with '.' a separator must have digits behind
  // it, so "12." fails.
  return separator == ',' ? decimals.empty() || allDigits(decimals) : allDigits(decimals);
}

// A line of stored text our writers wrap or place on a line of its own: never one
// that begins (past its blanks) as structure does.
bool isTextLine(std::string_view line) {
  // A line that is empty or all blanks gives npos and is refused. The characters looked for below
  // are those that start a tag, a closing line or a block, so a text line cannot be confused with
  // the next part of a statement.
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && std::string_view(":-{}\x1A").find(line[first]) == std::string_view::npos;
}

// A few bytes a layout repeats, held in place.
template <size_t N>
struct FixedText {
  // Not initialised: only the first `size` bytes mean anything. `set` tells an assigned empty text
  // from none at all.
  char text[N];
  size_t size = 0;
  bool set = false;
  // False where `t` does not fit.
  bool assign(std::string_view t) {
    // A refused text leaves the earlier content, size and `set` as they were, so a caller must
    // look at the result unless it has already checked the length.
    if (t.size() > N) return false;
    std::memcpy(text, t.data(), t.size());
    size = t.size();
    set = true;
    return true;
  }
  // The view points into this object, so the next assign() changes what it shows.
  std::string_view view() const { return {text, size}; }
};

// ---- OFX ----

// What a value of a line must be.
enum class Value : uint8_t { None, Any, Time, Noon, Amount };

// One line as our OFX writer writes it: the whole line, or its tag and a value.
struct Step {
  std::string_view text;
  Value value = Value::None;
};

// Without a value the whole piece must equal the text; otherwise the text must lead and the rest
// is checked. For {"<DTEND>", Value::Noon}, "<DTEND>20240305120000" passes and "<DTEND>20240305"
// does not.
bool matches(const Step& step, std::string_view piece) {
  if (step.value == Value::None) return piece == step.text;
  if (!piece.starts_with(step.text)) return false;
  const std::string_view v = piece.substr(step.text.size());
  switch (step.value) {
    case Value::None: break;
    case Value::Any: return true;  // a stored text, which may be empty or blank
    case Value::Time: return fits(v, "dddddddddddddd");  // YYYYMMDDHHMMSS
    case Value::Noon: return fits(v, "dddddddd120000");
    case Value::Amount: return isAmount(v, '.', true);
  }
  return false;
}

// script() compares one piece with one entry, in this order, so the table must change together
// with the writer: a line added, dropped or moved on one side alone makes exports go unrecognised.
// The server's time is the one value here that varies.
constexpr Step kOfxHead[] = {{"OFXHEADER:100"},      {"DATA:OFXSGML"},      {"VERSION:102"},
                             {"SECURITY:NONE"},      {"ENCODING:USASCII"},  {"CHARSET:1252"},
                             {"COMPRESSION:NONE"},   {"OLDFILEUID:NONE"},   {"NEWFILEUID:NONE"},
                             {"<OFX>"},              {"<SIGNONMSGSRSV1>"},  {"<SONRS>"},
                             {"<STATUS>"},           {"<CODE>0"},           {"<SEVERITY>INFO"},
                             {"</STATUS>"},          {"<DTSERVER>", Value::Time}, {"<LANGUAGE>ENG"},
                             {"</SONRS>"},           {"</SIGNONMSGSRSV1>"}, {"<BANKMSGSRSV1>"}};
// Starts behind "<STMTTRNRS>", which take() consumes itself to tell a further statement from the
// end of the message set.
constexpr Step kOfxStatementHead[] = {
    {"<TRNUID>1"},          {"<STATUS>"},          {"<CODE>0"},          {"<SEVERITY>INFO"},
    {"</STATUS>"},          {"<STMTRS>"},          {"<CURDEF>", Value::Any}, {"<BANKACCTFROM>"},
    {"<BANKID>BANK"},       {"<ACCTID>", Value::Any}, {"<ACCTTYPE>CHECKING"}, {"</BANKACCTFROM>"},
    {"<BANKTRANLIST>"},     {"<DTSTART>", Value::Noon}, {"<DTEND>", Value::Noon}};
// Follows "</BANKTRANLIST>". Its last entry closes the statement, after which take() again accepts
// a new statement or the end.
constexpr Step kOfxStatementTail[] = {{"<LEDGERBAL>"},  {"<BALAMT>", Value::Amount}, {"<DTASOF>", Value::Noon},
                                      {"</LEDGERBAL>"}, {"</STMTRS>"},               {"</STMTTRNRS>"}};

// The pieces of an OFX file (each tag with its value), as our writer writes them.
class OfxLines {
 public:
  // Fixed stretches go through script(). In Statements and List the piece itself chooses between
  // another round and moving on, so a file may hold several statements, a statement several
  // transactions, and either may hold none.
  bool take(std::string_view piece) {
    switch (place_) {
      case Place::Head: return script(kOfxHead, piece, Place::Statements);
      case Place::Statements:
        if (piece == "<STMTTRNRS>") return enter(Place::StatementHead);
        // enter() always returns true, so behind && it moves on just when the piece matched, and
        // the result is that of the comparison.
        return piece == "</BANKMSGSRSV1>" && enter(Place::End);
      case Place::StatementHead: return script(kOfxStatementHead, piece, Place::List);
      case Place::List:
        if (piece == "<STMTTRN>") return enter(Place::Transaction);
        return piece == "</BANKTRANLIST>" && enter(Place::Tail);
      case Place::Transaction: return transaction(piece);
      case Place::Tail: return script(kOfxStatementTail, piece, Place::Statements);
      case Place::End: return piece == "</OFX>" && enter(Place::Done);
      // Nothing may follow "</OFX>", not even an empty piece.
      case Place::Done: return false;
    }
    return false;
  }
  // A file that breaks off stops at an earlier place, so a good beginning alone is not enough.
  bool complete() const { return place_ == Place::Done; }

 private:
  enum class Place : uint8_t { Head, Statements, StatementHead, List, Transaction, Tail, End, Done };

  // step_ is shared by all places and must restart with each; otherwise script() would begin the
  // next table in its middle.
  bool enter(Place place) {
    place_ = place;
    step_ = 0;
    return true;
  }
  template <size_t N>
  bool script(const Step (&steps)[N], std::string_view piece, Place next) {
    // step_ is below N here: enter() sets it to 0, and the match that brings it to N leaves this
    // place at once.
    if (!matches(steps[step_], piece)) return false;
    if (++step_ == N) enter(next);
    return true;
  }

  // Type, posted, available, amount, FITID, then a name and a memo where known.
  bool transaction(std::string_view piece) {
    // Steps 0 to 4 are required and come in this order. They are written out instead of held in a
    // table because later fields depend on earlier ones: the amount's sign on the type, the
    // available day on the posted one.
    switch (step_) {
      case 0:
        if (piece != "<TRNTYPE>DEBIT" && piece != "<TRNTYPE>CREDIT") return false;
        debit_ = piece == "<TRNTYPE>DEBIT";
        break;
      case 1:
        if (!matches({"<DTPOSTED>", Value::Noon}, piece)) return false;
        // 10 is the length of "<DTPOSTED>". matches() has already fixed what follows at 14
        // characters, so it fits posted_ and the result can be ignored.
        posted_.assign(piece.substr(10));
        break;
      case 2:
        // The available time must repeat the posted one exactly.
        if (!piece.starts_with("<DTAVAIL>") || piece.substr(9) != posted_.view()) return false;
        break;
      case 3: {
        if (!matches({"<TRNAMT>", Value::Amount}, piece)) return false;
        // piece[8] is the first character behind "<TRNAMT>", and isAmount has made sure there is
        // one. "-12.30" goes with DEBIT and "12.30" with CREDIT; the other two pairings are
        // refused.
        if ((piece[8] == '-') != debit_) return false;
        break;
      }
      // fitid_ is not reset between statements: if one ends with "00007", the next begins with
      // "00008".
      case 4:
        // The running number of the export, in the order written.
        if (!piece.starts_with("<FITID>") || !isRunning(piece.substr(7), ++fitid_, 5)) return false;
        break;
      default:
        // From step 5 on the transaction may end at any piece, which makes both the name and the
        // memo optional.
        if (piece == "</STMTTRN>") return enter(Place::List);
        if (step_ == 5 && matches({"<NAME>", Value::Any}, piece)) break;
        if (step_ <= 6 && matches({"<MEMO>", Value::Any}, piece)) {
          // With the increment below this gives 7, where neither NAME nor MEMO is accepted. So a
          // memo may follow the name or stand without one, but it comes once and no name comes
          // after it.
          step_ = 6;
          break;
        }
        return false;
    }
    ++step_;
    return true;
  }

  Place place_ = Place::Head;
  uint8_t step_ = 0;
  int64_t fitid_ = 0;  // the last FITID
  bool debit_ = false;
  FixedText<14> posted_;
};

// ---- MT940 ----

// The parts of a statement in the order they come.
enum class Part : uint8_t { Header, Opening, Entries, AfterLine, Information, Trailer, Between };

// The lines of an MT940 file, as one of our layouts writes them.
class Mt940Lines {
 public:
  // A statement runs from header to opening balance, entries, closing balance and trailer, then
  // back to Between. Between is also the starting state, where a layout_ of None shows that no
  // line has come yet and first() must choose the layout.
  bool take(std::string_view line) {
    switch (part_) {
      case Part::Between:
        if (layout_ == OurLayout::None) return first(line);
        return header(line);
      case Part::Header: return header(line);
      case Part::Opening:
        if (!balanceLine(line, ":60F:")) return false;
        part_ = Part::Entries;
        // These counts are for the "/SUM/" line of this statement alone. entries_ is left as it
        // is, since the ING layout numbers its entries through the whole file.
        debits_ = credits_ = 0;
        return true;
      case Part::Entries: return entryOrClosing(line);
      case Part::AfterLine: return afterLine(line);
      case Part::Information:
        // The information may wrap over several lines. One that starts with ':' must be the next
        // entry or the closing balance; any other must be plain text.
        if (line.starts_with(":")) return entryOrClosing(line);
        return isTextLine(line);
      case Part::Trailer: return trailer(line);
    }
    return false;
  }
  OurLayout complete() const {
    // A statement of ours ended: part_ is Between only after one (or before any line).
    if (part_ != Part::Between) return OurLayout::None;
    // structured_ is set by the entries, so an ABN AMRO file without any is reported as
    // Mt940AbnAmro. Where no line came at all, layout_ is still None.
    return structured_ ? OurLayout::Mt940AbnAmroStructured : layout_;
  }

 private:
  // The first line of the file names the layout (two ABN AMRO layouts share it,
  // and the Rabobank layout shares its first with the plain one).
  bool first(std::string_view line) {
    if (line == "{1:F01INGBNL2ABXXX0000000000}") layout_ = OurLayout::Mt940Ing;
    else if (line == "ABNANL2A") layout_ = OurLayout::Mt940AbnAmro;
    else if (line == ":940:") layout_ = OurLayout::Mt940Rabobank;
    else if (line == "{1:F01POFICHB0AXXX0000000000}{2:I940XXXXXXXXXXXXN}{3:{108:SWIFT00010366275}}{4:")
      layout_ = OurLayout::Mt940Pofichb;
    else if (line == "{1:F01SNSBNL2AXXXX0000000000}{2:O940SNSBNL2AXXXXN}{3:}{4:") layout_ = OurLayout::Mt940Sns;
    else return false;
    part_ = Part::Header;
    // The line just read was step 0 of the header, so header() goes on with step 1.
    step_ = 1;
    return true;
  }

  // The statement's header, from its first line on.
  bool header(std::string_view line) {
    // Coming from Between means a further statement, whose header starts again at step 0. The
    // file's first statement arrives with part_ already at Header.
    if (part_ == Part::Between) {
      part_ = Part::Header;
      step_ = 0;
    }
    const uint8_t step = step_++;
    // ok stays false for a step the layout does not have, and done marks the last step of a
    // header.
    bool done = false, ok = false;
    switch (layout_) {
      case OurLayout::Mt940Ing:
        switch (step) {
          case 0: ok = line == "{1:F01INGBNL2ABXXX0000000000}"; break;
          case 1: ok = line == "{2:I940INGBNL2AXXXN}"; break;
          case 2: ok = line == "{4:"; break;
          // The day of the export, the same in every statement.
          case 3:
            // ":20:P" takes indexes 0 to 4, so the day is the six characters from index 5:
            // ":20:P240305000000001" gives "240305". The first statement sets it and the later
            // ones must repeat it.
            ok = fits(line, ":20:Pdddddd000000001") && (!exportDay_.set || line.substr(5, 6) == exportDay_.view());
            if (ok) exportDay_.assign(line.substr(5, 6));
            break;
          case 4: ok = line.starts_with(":25:"); break;
          case 5: ok = line.starts_with(":28:") && statementNumber(line.substr(4), 5); done = true; break;
        }
        break;
      case OurLayout::Mt940AbnAmro:
        switch (step) {
          case 0: ok = line == "ABNANL2A"; break;
          case 1: ok = line == "940"; break;
          case 2: ok = line == "ABNANL2A"; break;
          case 3: ok = line == ":20:ABN AMRO BANK NV"; break;
          case 4: ok = line.starts_with(":25:"); break;
          case 5:
            // Takes off the 4 characters of ":28:" and the 2 of "/1": in ":28:00061/1", 11
            // characters long, substr(4, 5) leaves "00061".
            ok = line.starts_with(":28:") && line.ends_with("/1") && statementNumber(line.substr(4, line.size() - 6), 5);
            done = true;
            break;
        }
        break;
      case OurLayout::Mt940Rabobank:
        switch (step) {
          case 0: ok = line == ":940:"; break;
          case 1:
            // The plain layout writes ":940:" alone before its opening balance.
            if (statements_ == 0 && line.starts_with(":60F:")) {
              // Open to the first statement only; once one has closed, the choice between the two
              // layouts is settled.
              layout_ = OurLayout::Mt940Plain;
              part_ = Part::Opening;
              // part_ and layout_ must be changed before this call, which sends the same line
              // through take() again, now as the opening balance.
              return take(line);
            }
            ok = fits(line, ":20:940Sdddddd");
            break;
          case 2: ok = line.starts_with(":25:") && line.find(' ') != std::string_view::npos; break;
          case 3: ok = line.starts_with(":28C:") && statementNumber(line.substr(5), 3); done = true; break;
        }
        break;
      case OurLayout::Mt940Pofichb:
        switch (step) {
          case 0: ok = line == "{1:F01POFICHB0AXXX0000000000}{2:I940XXXXXXXXXXXXN}{3:{108:SWIFT00010366275}}{4:"; break;
          case 1: ok = line == ":20:SWIFT00010000000"; done = true; break;
        }
        break;
      case OurLayout::Mt940Sns:
        switch (step) {
          case 0: ok = line == "{1:F01SNSBNL2AXXXX0000000000}{2:O940SNSBNL2AXXXXN}{3:}{4:"; break;
          case 1: ok = line == ":20:0000000000"; break;
          case 2: ok = line.starts_with(":25:"); break;
          case 3: ok = line.starts_with(":28C:"); done = true; break;
        }
        break;
      // Reached from the second statement on. In the first, ":940:" was read as the start of a
      // Rabobank header.
      case OurLayout::Mt940Plain: ok = line == ":940:"; done = true; break;
      default: break;
    }
    if (ok && done) part_ = Part::Opening;
    return ok;
  }

  // Our statement numbers: at least `width` digits, each the one before or the next.
  bool statementNumber(std::string_view digits, size_t width) {
    // The upper limit of 18 digits keeps the sum below within int64_t.
    if (digits.size() < width || digits.size() > 18 || !allDigits(digits)) return false;
    int64_t n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    // number_ is -1 before the first statement, so a file may start at any number. After 61, both
    // 61 and 62 pass, while 60 and 63 do not.
    const bool follows = number_ < 0 || n == number_ || n == number_ + 1;
    number_ = n;
    return follows;
  }

  bool rabobank() const { return layout_ == OurLayout::Mt940Rabobank; }

  // A balance line ("C240301EUR12,30" behind its tag): mark, day, currency, amount
  // (the Rabobank layout's filled with zeros to 15 characters).
  bool balanceLine(std::string_view line, std::string_view tag) {
    if (!line.starts_with(tag)) return false;
    const std::string_view body = line.substr(tag.size());
    // Eight characters are the mark, six digits of the day and at least one more, which also keeps
    // the reads here in range.
    if (body.size() < 8 || (body[0] != 'C' && body[0] != 'D') || !allDigits(body.substr(1, 6))) return false;
    size_t at = 7;
    while (at < body.size() && body[at] >= 'A' && body[at] <= 'Z') ++at;
    // In "C240301EUR12,30" the letters end at index 10, which leaves "12,30". The Rabobank layout
    // would need "000000000012,30".
    const std::string_view amount = body.substr(at);
    return isAmount(amount, ',', false) && (!rabobank() || amount.size() >= 15);
  }

  // Called for the first line behind the opening balance as well as after an entry's information,
  // so a statement may go straight to its closing balance.
  bool entryOrClosing(std::string_view line) {
    if (line.starts_with(":61:")) return statementLine(line);
    // The balance is kept without its tag because trailer() compares the ":64:" and ":65:" lines
    // with it. One too long for closing_ is refused.
    if (!balanceLine(line, ":62F:") || !closing_.assign(line.substr(5))) return false;
    ++statements_;
    // The plain layout writes nothing behind its closing balance, so the statement ends here; the
    // others still owe their closing lines.
    part_ = layout_ == OurLayout::Mt940Plain ? Part::Between : Part::Trailer;
    step_ = 0;
    return true;
  }

  // ":61:", the value day, the booking day's MMDD, the mark and the amount, then
  // what the layout writes behind them.
  bool statementLine(std::string_view line) {
    // Tag (4), dates (10), mark (1) and the shortest amount, such as "1," (2), make 17. The fixed
    // indexes below rely on this.
    if (line.size() < 17) return false;
    // In ":61:2403010301D12,30" these are "2403010301": the value day 240301, then 0301 for the
    // booking day. The mark is at index 14 and the amount starts at 15.
    const std::string_view dates = line.substr(4, 10);
    const char mark = line[14];
    if (!allDigits(dates) || (mark != 'C' && mark != 'D')) return false;
    size_t end = 15;
    while (end < line.size() && (isDigit(line[end]) || line[end] == ',')) ++end;
    // The amount ends at the first character that is neither a digit nor a comma, so the layout's
    // own text has to begin with something else.
    const std::string_view amount = line.substr(15, end - 15), rest = line.substr(end);
    if (!isAmount(amount, ',', false) || (rabobank() && amount.size() < 15)) return false;
    const bool debit = mark == 'D';
    ++(debit ? debits_ : credits_);
    // Counts through the whole file, unlike debits_ and credits_.
    ++entries_;
    bool ok = false;
    switch (layout_) {
      // For the file's first entry, booked on 1 March 2024, the rest is
      // "NTRFNONREF//24030100000001": 12 fixed characters, 6 for the day, then the number in 8
      // digits, 26 in all. The month and day from index 14 must agree with the booking day in the
      // dates.
      case OurLayout::Mt940Ing:
        // The booking day YYMMDD and the entry's running number in the export.
        ok = rest.size() >= 26 && rest.starts_with("NTRFNONREF//") && allDigits(rest.substr(12, 6)) &&
             rest.substr(14, 4) == dates.substr(6, 4) && isRunning(rest.substr(18), entries_, 8);
        break;
      case OurLayout::Mt940AbnAmro:
        if (rest == "N526NONREF" || rest == "N654NONREF") {
          const bool structured = rest == "N654NONREF";
          // The first entry of the file decides between the two ABN AMRO layouts, and each later
          // one must use the same code.
          ok = entries_ == 1 || structured == structured_;
          structured_ = structured;
        }
        break;
      // The code follows the mark, so a debit with the credit's code is refused.
      case OurLayout::Mt940Rabobank: ok = rest == (debit ? "N035NONREF" : "N127NONREF"); break;
      case OurLayout::Mt940Pofichb: ok = rest == "FMSC6530000000//0758200000000000"; break;
      case OurLayout::Mt940Sns: ok = rest.starts_with(debit ? "NIOB" : "NOVB"); break;
      default: break;
    }
    part_ = Part::AfterLine;
    step_ = 0;
    return ok;
  }

  // What stands between the statement line and the ":86:" line, and that line's start.
  bool afterLine(std::string_view line) {
    // statementLine() has set step_ to 0, so step 0 is the line right behind ":61:". Where a
    // layout's extra line is optional, the ":86:" line may come at step 0 or at step 1.
    const uint8_t step = step_++;
    std::string_view information = ":86:";
    switch (layout_) {
      case OurLayout::Mt940Ing:
        // This line is required: a ":86:" directly behind the statement line fails here.
        if (step == 0) return line == "/TRCD/00100/";
        information = ":86:/CNTP/";
        break;
      case OurLayout::Mt940AbnAmro:
        if (structured_) information = ":86:/TRTP/SEPA OVERBOEKING/IBAN/";
        break;
      // Whether the line starts with ':' decides if it is the optional one; without it, the same
      // step goes on to the check for ":86:" below.
      case OurLayout::Mt940Rabobank:
        // The counter account, where there is one.
        if (step == 0 && !line.starts_with(":")) return isTextLine(line);
        information = ":86:/BENM//NAME/";
        break;
      case OurLayout::Mt940Pofichb:
        if (step == 0) return fits(line, "20dddddd0005000303F0C7U000000000");
        break;
      case OurLayout::Mt940Sns:
        // The counter party's name, where there is one.
        if (step == 0 && !line.starts_with(":")) return isTextLine(line);
        break;
      default: return false;
    }
    if (!line.starts_with(information)) return false;
    // The rest of the ":86:" line is free text, and any wrapped lines are checked in take() from
    // here on.
    part_ = Part::Information;
    return true;
  }

  // What closes a statement after its closing balance.
  bool trailer(std::string_view line) {
    const uint8_t step = step_++;
    const std::string_view body = closing_.view();
    // After ":62F:C240301EUR12,30", repeats(":64:") is true for ":64:C240301EUR12,30" and for
    // nothing else.
    auto repeats = [&](std::string_view tag) { return line.starts_with(tag) && line.substr(tag.size()) == body; };
    bool ok = false, last = false;
    switch (layout_) {
      case OurLayout::Mt940Ing:
        switch (step) {
          case 0: ok = repeats(":64:"); break;
          // Two ":65:" lines are required, both repeating the closing balance.
          case 1:
          case 2: ok = repeats(":65:"); break;
          case 3: ok = sums(line); break;
          // Assigns the comparison to both: the closing line is right and it is the last, or it is
          // neither.
          case 4: ok = last = line == "-}"; break;
        }
        break;
      case OurLayout::Mt940AbnAmro: ok = last = line == "-"; break;
      case OurLayout::Mt940Rabobank: ok = last = line == "\x1A"; break;
      case OurLayout::Mt940Pofichb:
        switch (step) {
          case 0: ok = repeats(":64:"); break;
          case 1: ok = repeats(":65:"); break;
          case 2: ok = last = line == "-}"; break;
        }
        break;
      case OurLayout::Mt940Sns: ok = last = line == "-}{5:}"; break;
      default: break;
    }
    // Between allows both a further statement and the end of the file, which complete() tests for.
    if (last) part_ = Part::Between;
    return ok;
  }

  // ":86:/SUM/" and how many debits and credits the statement holds, then their sums.
  bool sums(std::string_view line) const {
    if (!line.starts_with(":86:/SUM/") || !line.ends_with("/")) return false;
    // Drops the 9 characters of ":86:/SUM/" and the final '/'. ":86:/SUM/2/1/30,00/12,50/" leaves
    // "2/1/30,00/12,50": two debits, one credit and their sums.
    std::string_view rest = line.substr(9, line.size() - 10);
    std::string_view fields[4];
    // Without a further slash the field takes all that is left and rest becomes empty; fields
    // still to come are then empty and fail their checks. A fifth field would leave something in
    // rest.
    for (std::string_view& field : fields) {
      const size_t slash = rest.find('/');
      field = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    // The counts must equal those of the statement's entries, written without leading zeros. The
    // two sums are checked for their form.
    return rest.empty() && isRunning(fields[0], debits_, 1) && isRunning(fields[1], credits_, 1) &&
           isAmount(fields[2], ',', true) && isAmount(fields[3], ',', true);
  }

  OurLayout layout_ = OurLayout::None;
  bool structured_ = false;  // of the two ABN AMRO layouts, the one with structured texts
  Part part_ = Part::Between;
  uint8_t step_ = 0;
  int64_t entries_ = 0, statements_ = 0;
  int64_t debits_ = 0, credits_ = 0;  // of the statement at hand
  int64_t number_ = -1;               // the last statement number
  FixedText<6> exportDay_;
  FixedText<48> closing_;  // the closing balance behind its tag
};

// ---- CAMT.053 ----

// The elements our CAMT.053 writer writes, in the order of kElementNames.
enum class E : uint8_t {
  // An enumerator's number is its index in kElementNames, so both lists must keep the same order.
  // Count has to stay last.
  AcctSvcrRef, Acct, AddtlInf, AddtlNtryInf, AddtlTxInf, Amt, BIC, Bal, BkToCstmrStmt, BkTxCd, BookgDt, Ccy, Cd,
  CdOrPrtry, CdtDbtInd, Cdtr, CdtrAcct, CdtrAgt, CreDtTm, Dbtr, DbtrAcct, DbtrAgt, Document, Domn, Dt, ElctrncSeqNb,
  EndToEndId, FinInstnId, Fmly, FrDtTm, FrToDt, GrpHdr, IBAN, Id, Issr, LastPgInd, LglSeqNb, MndtId, MsgId, MsgPgntn,
  Nm, NbOfNtries, Ntry, NtryDtls, NtryRef, Othr, Ownr, PgNb, Prtry, Refs, RltdAgts, RltdPties, RmtInf, RvslInd, Sts,
  Stmt, SubFmlyCd, Sum, Svcr, ToDtTm, Tp, TtlCdtNtries, TtlDbtNtries, TtlNetNtryAmt, TtlNtries, TtlNtriesPerBkTxCd,
  TxDtls, TxsSummry, Ustrd, ValDt, Count
};
constexpr std::string_view kElementNames[] = {
    "AcctSvcrRef", "Acct", "AddtlInf", "AddtlNtryInf", "AddtlTxInf", "Amt", "BIC", "Bal", "BkToCstmrStmt", "BkTxCd",
    "BookgDt", "Ccy", "Cd", "CdOrPrtry", "CdtDbtInd", "Cdtr", "CdtrAcct", "CdtrAgt", "CreDtTm", "Dbtr", "DbtrAcct",
    "DbtrAgt", "Document", "Domn", "Dt", "ElctrncSeqNb", "EndToEndId", "FinInstnId", "Fmly", "FrDtTm", "FrToDt",
    "GrpHdr", "IBAN", "Id", "Issr", "LastPgInd", "LglSeqNb", "MndtId", "MsgId", "MsgPgntn", "Nm", "NbOfNtries", "Ntry",
    "NtryDtls", "NtryRef", "Othr", "Ownr", "PgNb", "Prtry", "Refs", "RltdAgts", "RltdPties", "RmtInf", "RvslInd", "Sts",
    "Stmt", "SubFmlyCd", "Sum", "Svcr", "ToDtTm", "Tp", "TtlCdtNtries", "TtlDbtNtries", "TtlNetNtryAmt", "TtlNtries",
    "TtlNtriesPerBkTxCd", "TxDtls", "TxsSummry", "Ustrd", "ValDt"};
// Catches a name added to one list alone. It does not notice two names swapped, so an insertion
// needs care in both lists.
static_assert(std::size(kElementNames) == static_cast<size_t>(E::Count));

// The element of `name`, or E::Count for one our writer does not write.
E elementOf(std::string_view name) {
  // Built once, on the first call. The names are not in the byte order a binary search needs
  // ("AcctSvcrRef" stands before "Acct"), so indexes are sorted instead and the table keeps the
  // order of E.
  static const auto sorted = [] {
    std::array<uint8_t, static_cast<size_t>(E::Count)> order{};
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint8_t>(i);
    std::sort(order.begin(), order.end(), [](uint8_t a, uint8_t b) { return kElementNames[a] < kElementNames[b]; });
    return order;
  }();
  const auto found = std::lower_bound(sorted.begin(), sorted.end(), name,
                                      [](uint8_t e, std::string_view n) { return kElementNames[e] < n; });
  // lower_bound gives the first name not less than the one asked for, which may be another or
  // none, hence the two tests.
  return found != sorted.end() && kElementNames[*found] == name ? static_cast<E>(*found) : E::Count;
}

// Where a child stands among its parent's children in our writer's order (0: it
// is none of them). Children of one place may repeat (Bal, Ntry).
int placeOf(E parent, E grandparent, E child) {
  // CamtLines::take() compares these numbers: children must come with rising ones. Children that
  // exclude each other share a number, as IBAN and Othr do. A child left out is not noticed here;
  // closing() finds those a layout must have.
  switch (parent) {
    case E::Document: return child == E::BkToCstmrStmt ? 1 : 0;
    case E::BkToCstmrStmt: return child == E::GrpHdr ? 1 : child == E::Stmt ? 2 : 0;
    case E::GrpHdr:
      switch (child) {
        case E::MsgId: return 1;
        case E::CreDtTm: return 2;
        case E::MsgPgntn: return 3;
        case E::AddtlInf: return 4;
        default: return 0;
      }
    case E::MsgPgntn: return child == E::PgNb ? 1 : child == E::LastPgInd ? 2 : 0;
    case E::Stmt:
      switch (child) {
        case E::Id: return 1;
        case E::ElctrncSeqNb:
        case E::LglSeqNb: return 2;
        case E::CreDtTm: return 3;
        case E::FrToDt: return 4;
        case E::Acct: return 5;
        case E::Bal: return 6;
        case E::TxsSummry: return 7;
        case E::Ntry: return 8;
        default: return 0;
      }
    case E::FrToDt: return child == E::FrDtTm ? 1 : child == E::ToDtTm ? 2 : 0;
    case E::Acct:
      switch (child) {
        case E::Id: return 1;
        case E::Tp: return 2;
        case E::Ccy: return 3;
        case E::Nm:
        case E::Ownr: return 4;
        case E::Svcr: return 5;
        default: return 0;
      }
    case E::Id: return child == E::IBAN || child == E::Othr ? 1 : 0;
    case E::Othr: return child == E::Id ? 1 : 0;
    case E::Tp:
      // Tp stands in three places with different content, so its parent alone does not tell which
      // child is right. For the other elements the parent is enough.
      if (grandparent == E::Acct) return child == E::Cd ? 1 : 0;
      if (grandparent == E::Bal) return child == E::CdOrPrtry ? 1 : 0;
      return child == E::Prtry ? 1 : 0;  // a party's account
    case E::Ownr:
    case E::Dbtr:
    case E::Cdtr: return child == E::Nm ? 1 : 0;
    case E::Svcr:
    case E::DbtrAgt:
    case E::CdtrAgt: return child == E::FinInstnId ? 1 : 0;
    case E::FinInstnId: return child == E::BIC ? 1 : 0;
    case E::Bal:
      switch (child) {
        case E::Tp: return 1;
        case E::Amt: return 2;
        case E::CdtDbtInd: return 3;
        case E::Dt: return 4;
        default: return 0;
      }
    case E::CdOrPrtry:
    case E::Sts: return child == E::Cd ? 1 : 0;
    // A Dt may hold a Dt: in a balance the outer one wraps the day, as BookgDt and ValDt do in an
    // entry.
    case E::Dt:
    case E::BookgDt:
    case E::ValDt: return child == E::Dt ? 1 : 0;
    case E::TxsSummry:
      switch (child) {
        case E::TtlNtries: return 1;
        case E::TtlCdtNtries: return 2;
        case E::TtlDbtNtries: return 3;
        case E::TtlNtriesPerBkTxCd: return 4;
        default: return 0;
      }
    case E::TtlNtries:
    case E::TtlCdtNtries:
    case E::TtlDbtNtries: return child == E::NbOfNtries ? 1 : child == E::Sum ? 2 : 0;
    case E::TtlNtriesPerBkTxCd:
      switch (child) {
        case E::NbOfNtries: return 1;
        case E::Sum: return 2;
        case E::TtlNetNtryAmt: return 3;
        case E::CdtDbtInd: return 4;
        case E::BkTxCd: return 5;
        default: return 0;
      }
    case E::Ntry:
      switch (child) {
        case E::NtryRef: return 1;
        case E::Amt: return 2;
        case E::CdtDbtInd: return 3;
        case E::RvslInd: return 4;
        case E::Sts: return 5;
        case E::BookgDt: return 6;
        case E::ValDt: return 7;
        case E::AcctSvcrRef: return 8;
        case E::BkTxCd: return 9;
        case E::NtryDtls: return 10;
        case E::AddtlNtryInf: return 11;
        default: return 0;
      }
    case E::BkTxCd: return child == E::Domn ? 1 : child == E::Prtry ? 2 : 0;
    case E::Domn: return child == E::Cd ? 1 : child == E::Fmly ? 2 : 0;
    case E::Fmly: return child == E::Cd ? 1 : child == E::SubFmlyCd ? 2 : 0;
    case E::Prtry: return child == E::Cd ? 1 : child == E::Issr ? 2 : 0;
    case E::NtryDtls: return child == E::TxDtls ? 1 : 0;
    case E::TxDtls:
      switch (child) {
        case E::Refs: return 1;
        case E::RltdPties: return 2;
        case E::RltdAgts: return 3;
        // These three share a place, so one transaction can have just one of them. CdtDbtInd comes
        // behind, for the layouts that end with an amount and its direction.
        case E::RmtInf:
        case E::Amt:
        case E::AddtlTxInf: return 4;
        case E::CdtDbtInd: return 5;
        default: return 0;
      }
    case E::Refs:
      switch (child) {
        case E::MsgId: return 1;
        case E::AcctSvcrRef: return 2;
        case E::EndToEndId: return 3;
        case E::MndtId: return 4;
        default: return 0;
      }
    case E::RltdPties:
      return child == E::Dbtr || child == E::Cdtr ? 1 : child == E::DbtrAcct || child == E::CdtrAcct ? 2 : 0;
    case E::DbtrAcct:
    case E::CdtrAcct: return child == E::Id ? 1 : child == E::Tp ? 2 : child == E::Ccy ? 3 : 0;
    case E::RltdAgts: return child == E::DbtrAgt || child == E::CdtrAgt ? 1 : 0;
    case E::RmtInf: return child == E::Ustrd ? 1 : 0;
    // The remaining elements hold text, so any child of theirs is refused.
    default: return 0;
  }
}

// How a layout identifies its message and statements.
enum class Naming : uint8_t { Stored, Ing, AccountTail, FixedCounter, DateAndTime, Account, TriodosMinute };
// Name stands for an Nm directly in the account, OwnerName for an Nm inside Ownr.
enum class OwnerName : uint8_t { None, Name, OwnerName };
// Fixed requires the servicer with the form's own bic. LookedUp takes any BIC and also an account
// without a servicer. None refuses the element.
enum class Servicer : uint8_t { None, LookedUp, Fixed };
// Says which closing elements a transaction may have. Only AmountAndDirection also requires its
// two elements, in closing(); the remittance and the additional text may be missing.
enum class DetailsEnd : uint8_t { Nothing, Remittance, AmountAndDirection, AdditionalTransaction };

// The first two lines of a file are compared as a whole, so the kind of quotes or the order of
// attributes is enough to tell layouts apart.
constexpr std::string_view kPlain = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr std::string_view kApostrophes = R"(<?xml version='1.0' encoding='UTF-8'?>)";
constexpr std::string_view kStandalone = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kWithXsd =
    R"(<Document xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
    R"(xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02" )"
    R"(xsi:schemaLocation="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02 camt.053.001.02.xsd">)";
constexpr std::string_view kShort =
    R"(<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
    R"(xsi:schemaLocation="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02">)";
constexpr std::string_view kCamt04 =
    R"(<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.04" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
    R"(xsi:schemaLocation="urn:iso:std:iso:20022:tech:xsd:camt.053.001.04">)";
constexpr std::string_view kCamt08 =
    R"(<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.08" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
    R"(xsi:schemaLocation="urn:iso:std:iso:20022:tech:xsd:camt.053.001.08 )"
    R"(file:///C:/Users/tessaroviln/Downloads/camt.053.001.08.xsd">)";

// What one CAMT.053 layout of ours writes, as the file shows it.
struct CamtForm {
  // Fields an entry of kCamtForms leaves out keep the defaults below, which describe CamtGeneral.
  // A new field therefore needs a default that is right for that layout.
  OurLayout layout;
  std::string_view declaration, document;
  Naming naming = Naming::Stored;
  bool pagination = false;
  std::string_view groupInfo = {};  // the group header's AddtlInf
  // The sequence number's element, what it writes first and the ordinal's digits.
  std::string_view sequence = {}, sequenceFixed = {};
  // 0 means no ordinal: sequenceFixed is then the whole value. With 13 fixed zeros and 5 digits,
  // the second statement has "0000000000000" and then "00002".
  int sequenceDigits = 0;
  bool period = false, accountType = false;
  OwnerName name = OwnerName::None;
  Servicer servicer = Servicer::None;
  std::string_view bic = {};
  // The balances' types in order: P PRCD, O OPBD, C CLBD, A CLAV, F FWAV.
  std::string_view balances = "PC";
  bool summary = false, summaryPerCode = false;
  int entryReference = 0;  // NtryRef: the running number in this many digits; -1 as stored; 0 none
  // reversal asks for an RvslInd in each entry. statusCode says that Sts wraps a Cd instead of
  // holding "BOOK" itself.
  bool reversal = false, statusCode = false;
  int servicerReference = 0;  // AcctSvcrRef: the running number in this many digits; 0 none
  // Stands behind the running number: with 9 digits and ":CI000DI", the third entry has
  // "000000003:CI000DI".
  std::string_view servicerSuffix = {};
  // False refuses a Domn in an entry. True requires one where domainCode and subFamily are both
  // given, and otherwise leaves it optional.
  bool domain = true;
  std::string_view domainCode = {}, subFamily = {}, proprietary = {}, issuer = {};
  bool parties = true;
  DetailsEnd ends = DetailsEnd::Nothing;
  bool entryInfo = true;
};

// The order matters: complete() returns the first layout that still holds, so the loosely
// described ones stand last. An entry's index is also its bit in Forms.
constexpr CamtForm kCamtForms[] = {
    {.layout = OurLayout::CamtIng, .declaration = kApostrophes, .document = kWithXsd, .naming = Naming::Ing,
     .period = true, .accountType = true, .servicer = Servicer::Fixed, .bic = "INGBNL2A", .balances = "POCAFF",
     .summary = true, .entryReference = 27, .servicerReference = 32, .domainCode = "PMNT", .subFamily = "ESCT",
     .proprietary = "00100", .issuer = "ING Group", .ends = DetailsEnd::Remittance},
    {.layout = OurLayout::CamtAbnAmro, .declaration = kPlain, .document = kWithXsd, .naming = Naming::AccountTail,
     .pagination = true, .sequence = "ElctrncSeqNb", .sequenceFixed = "0000000000000", .sequenceDigits = 5,
     .servicer = Servicer::Fixed, .bic = "ABNANL2A", .servicerReference = 19, .domainCode = "PMNT",
     .subFamily = "ESCT", .proprietary = "N654", .issuer = "ABNAMRO", .ends = DetailsEnd::Remittance},
    {.layout = OurLayout::CamtRabobank, .declaration = kPlain, .document = kWithXsd, .naming = Naming::FixedCounter,
     .sequence = "ElctrncSeqNb", .sequenceDigits = 5, .name = OwnerName::Name, .balances = "POCAF", .summary = true,
     .summaryPerCode = true, .servicerReference = 9, .servicerSuffix = ":CI000DI", .domainCode = "PMNT",
     .subFamily = "ESCT", .proprietary = "501", .issuer = "RABOBANK", .ends = DetailsEnd::Remittance},
    {.layout = OurLayout::CamtSwiss17, .declaration = kPlain, .document = kCamt04, .naming = Naming::DateAndTime,
     .pagination = true, .groupInfo = "SPS/1.7/PROD", .sequence = "ElctrncSeqNb", .sequenceDigits = 3,
     .period = true, .name = OwnerName::OwnerName, .balances = "OCAF", .entryReference = 17, .reversal = true,
     .domainCode = "PMNT", .subFamily = "AUTT", .ends = DetailsEnd::AmountAndDirection},
    {.layout = OurLayout::CamtSnsAsn, .declaration = kStandalone, .document = kShort, .naming = Naming::Account,
     .sequence = "ElctrncSeqNb", .sequenceFixed = "1", .servicer = Servicer::LookedUp, .balances = "OC",
     .entryReference = 19, .domain = false, .proprietary = "Overschrijving", .issuer = "REGIOBANK",
     .ends = DetailsEnd::Remittance},
    {.layout = OurLayout::CamtTriodos, .declaration = kStandalone, .document = kShort,
     .naming = Naming::TriodosMinute, .sequence = "LglSeqNb", .sequenceFixed = "1", .period = true,
     .name = OwnerName::Name, .servicer = Servicer::LookedUp, .balances = "POC", .entryReference = 27,
     .subFamily = "ESCT", .proprietary = "ET", .ends = DetailsEnd::AdditionalTransaction, .entryInfo = false},
    {.layout = OurLayout::CamtSwiss20, .declaration = kPlain, .document = kCamt08, .naming = Naming::DateAndTime,
     .pagination = true, .groupInfo = "SPS/2.0/PROD", .sequence = "ElctrncSeqNb", .sequenceDigits = 3,
     .period = true, .name = OwnerName::OwnerName, .balances = "OCAF", .entryReference = 17, .reversal = true,
     .statusCode = true, .servicerReference = 16, .domainCode = "PMNT", .subFamily = "AUTT", .parties = false,
     .ends = DetailsEnd::AmountAndDirection},
    {.layout = OurLayout::CamtNoBankChosen, .declaration = kPlain, .document = kWithXsd, .accountType = true,
     .summary = true, .entryReference = -1},
    {.layout = OurLayout::CamtGeneral, .declaration = kPlain, .document = kWithXsd},
};
constexpr size_t kCamtFormCount = std::size(kCamtForms);
using Forms = uint16_t;  // a bit for each of kCamtForms that may still hold
// A seventeenth layout would lose its bit in the cast to Forms; the type has to be widened first.
static_assert(kCamtFormCount <= 16);

// A line of our CAMT.053 writer: tabs as deep as the element stands, then one
// element: opened, closed, or with its text ("<Id>ABC</Id>"), which never runs
// over lines (the writer writes a line break of a stored text as "&#xA;").
struct XmlLine {
  enum class Kind : uint8_t { Open, Close, Text };
  Kind kind = Kind::Open;
  size_t depth = 0;
  // Views into the parsed line, usable only as long as that line's bytes stay in place.
  std::string_view name, attributes, value;
};

// Tells the three shapes apart by what follows '<' and the first '>'. On false, `out` may be
// partly filled and must not be used.
bool parseLine(std::string_view line, XmlLine& out) {
  size_t depth = 0;
  while (depth < line.size() && line[depth] == '\t') ++depth;
  out.depth = depth;
  line.remove_prefix(depth);
  // Only tabs were taken off, so a line indented with spaces, or an empty one, fails here.
  if (line.size() < 3 || line[0] != '<') return false;
  if (line[1] == '/') {
    if (line.back() != '>') return false;
    out.kind = XmlLine::Kind::Close;
    // Leaves out "</" in front and ">" at the end, three characters in all: "</Id>" gives "Id".
    out.name = line.substr(2, line.size() - 3);
    return true;
  }
  const size_t close = line.find('>');
  if (close == std::string_view::npos) return false;
  std::string_view head = line.substr(1, close - 1);
  const size_t blank = head.find(' ');
  out.name = head.substr(0, blank);
  out.attributes = blank == std::string_view::npos ? std::string_view() : head.substr(blank + 1);
  const std::string_view rest = line.substr(close + 1);
  if (rest.empty()) {
    out.kind = XmlLine::Kind::Open;
    return true;
  }
  // "...</Name>" closes the text on its line.
  if (rest.size() < out.name.size() + 3) return false;
  // For "<Id>ABC</Id>" rest is "ABC</Id>", 8 characters. Less the name's 2 and the 3 of "</" and
  // ">", the value ends at 3. The size test above keeps this from going below zero, and an empty
  // value gives 0.
  const size_t end = rest.size() - out.name.size() - 3;
  if (rest.substr(end, 2) != "</" || rest.substr(end + 2, out.name.size()) != out.name || rest.back() != '>')
    return false;
  out.kind = XmlLine::Kind::Text;
  out.value = rest.substr(0, end);
  // A '<' in the value would mean a second element on the line, which the writer does not produce.
  return out.value.find('<') == std::string_view::npos;
}

bool isDay(std::string_view t) { return fits(t, "dddd-dd-dd"); }

// The run's time as our writer writes it: "2024-03-05T07:08:09.000+01:00".
bool isRunTime(std::string_view t) { return fits(t, "dddd-dd-ddTdd:dd:dd.000sdd:dd"); }

// The lines of a CAMT.053 file, as one of our layouts writes them.
class CamtLines {
 public:
  CamtLines() {
    // Every layout starts out possible; from here on bits are only taken away.
    for (size_t f = 0; f < kCamtFormCount; ++f) forms_ |= Forms(1u << f);
  }

  bool take(std::string_view line) {
    // cut() splits at '\n' alone, so a line ended by "\r\n" still has its '\r' here.
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++lines_;
    // The first two lines are not parsed but compared whole. Document is then pushed by hand, so
    // at least one element is open until its closing tag comes.
    if (lines_ == 1) return keep([&](const CamtForm& f) { return line == f.declaration; });
    if (lines_ == 2) {
      if (!keep([&](const CamtForm& f) { return line == f.document; })) return false;
      push(E::Document);
      return true;
    }
    // Nothing may follow the closing tag of Document, not even an empty line.
    if (done_) return false;
    XmlLine x;
    if (!parseLine(line, x)) return false;
    const E e = elementOf(x.name);
    if (e == E::Count) return false;
    if (x.kind == XmlLine::Kind::Close) {
      // depth_ counts the open elements, and a closing tag stands as deep as its opening one. With
      // Document, BkToCstmrStmt and Stmt open, depth_ is 3 and the closing tag of Stmt has two
      // tabs.
      if (depth_ == 0 || stack_[depth_ - 1] != e || x.depth != depth_ - 1) return false;
      // Must come before the element is popped: closing() counts it in depth_ when it tells an
      // entry's BkTxCd from a summary's.
      if (!closing(e)) return false;
      --depth_;
      if (depth_ == 0) done_ = true;
      return true;
    }
    // A child has as many tabs as there are open elements. The second test keeps push() within its
    // arrays.
    if (x.depth != depth_ || depth_ >= kDeepest) return false;
    const E parent = stack_[depth_ - 1], grandparent = depth_ >= 2 ? stack_[depth_ - 2] : E::Count;
    // In our writer's order, each child once but a statement's balances and entries.
    const int place = placeOf(parent, grandparent, e);
    // A lower place than the last child's means that the order is broken.
    if (place == 0 || place < places_[depth_ - 1]) return false;
    // An equal place is a repetition or a second alternative, such as Othr after IBAN. Just the
    // four elements named here may repeat.
    if (place == places_[depth_ - 1] && e != E::Bal && e != E::Ntry && e != E::Stmt && e != E::TtlNtriesPerBkTxCd)
      return false;
    places_[depth_ - 1] = place;
    // Only an amount names its currency, never an empty one (our writers fall back to
    // the data set's or EUR).
    if (!x.attributes.empty() &&
        (e != E::Amt || !x.attributes.starts_with("Ccy=\"") || !x.attributes.ends_with("\"") ||
         x.attributes.size() < 7))
      return false;
    // The shortest attribute let through above has 7 characters: Ccy, '=', two quotes and one
    // letter, say. An amount with no attribute is refused here.
    if (e == E::Amt && x.attributes.empty()) return false;
    if (x.kind == XmlLine::Kind::Open) {
      // Called before push(), so that here, as in text(), depth_ and stack_ describe the parents
      // and not the element itself.
      if (!opening(e, parent, grandparent)) return false;
      push(e);
      return true;
    }
    return text(e, parent, grandparent, x.value);
  }

  OurLayout complete() const {
    // Without the closing tag of Document the file is incomplete, however well its lines fitted.
    if (!done_) return OurLayout::None;
    // The first that holds: the general form holds wherever another does not tell.
    for (size_t f = 0; f < kCamtFormCount; ++f)
      if (forms_ & (1u << f)) return kCamtForms[f].layout;
    return OurLayout::None;
  }

 private:
  static constexpr size_t kDeepest = 16;

  // Keeps the layouts for which `holds` is true; false once none is left.
  template <class F>
  bool keep(F&& holds) {
    // A dropped layout never comes back, so one still set at the end has passed every check made
    // with keep(). `holds` is not asked about layouts already dropped.
    for (size_t f = 0; f < kCamtFormCount; ++f)
      if ((forms_ & (1u << f)) && !holds(kCamtForms[f])) forms_ &= Forms(~(1u << f));
    return forms_ != 0;
  }

  void push(E e) {
    stack_[depth_] = e;
    // Each level keeps the place of its last child. 0 is below every valid place, so any child may
    // come first.
    places_[depth_] = 0;
    ++depth_;
  }

  // The message's time as digits: YYYYMMDDHHMMSS.
  std::string_view timeDigits() const { return {time14_, sizeof time14_}; }
  std::string_view day() const { return time_.view().substr(0, 10); }

  // Notes that an element is there and drops the layouts that do not write it. closing() does the
  // opposite and drops those that should have had it. An element tied to a layout needs both
  // halves.
  bool opening(E e, E parent, E grandparent) {
    switch (e) {
      case E::MsgPgntn: seenPagination_ = true; return keep([](const CamtForm& f) { return f.pagination; });
      case E::Stmt:
        ++ordinal_;
        // Clears what the statement before had shown. ordinal_ runs on, as the sequence numbers
        // and some identifications use it.
        statement_ = {};
        return true;
      case E::FrToDt: statement_.period = true; return keep([](const CamtForm& f) { return f.period; });
      case E::Acct: statement_.account = true; return true;
      case E::Tp:
        if (parent == E::Acct) {
          statement_.accountType = true;
          return keep([](const CamtForm& f) { return f.accountType; });
        }
        return true;
      case E::Ownr:
        statement_.name = true;
        return keep([](const CamtForm& f) { return f.name == OwnerName::OwnerName; });
      case E::Svcr:  // an account's, the one place it stands
        statement_.servicer = true;
        return keep([](const CamtForm& f) { return f.servicer != Servicer::None; });
      case E::TxsSummry: statement_.summary = true; return keep([](const CamtForm& f) { return f.summary; });
      case E::TtlNtriesPerBkTxCd: return keep([](const CamtForm& f) { return f.summaryPerCode; });
      case E::Ntry:
        // Two counts: entries_ numbers the references through the whole file, while
        // statement_.entries is compared with the statement's own summary.
        ++entries_;
        ++statement_.entries;
        entry_ = {};
        return true;
      case E::Sts: return keep([](const CamtForm& f) { return f.statusCode; });
      case E::Domn:
        // In the summary per code, the parent of BkTxCd is TtlNtriesPerBkTxCd; what stands there
        // must not count as the entry's.
        if (grandparent != E::Ntry) return true;
        entry_.domain = true;
        return keep([](const CamtForm& f) { return f.domain; });
      case E::Prtry:
        if (grandparent != E::Ntry) return true;
        entry_.proprietary = true;
        return keep([](const CamtForm& f) { return !f.proprietary.empty(); });
      case E::TxDtls: ++entry_.details; return true;
      case E::RltdPties: return keep([](const CamtForm& f) { return f.parties; });
      case E::DbtrAcct:
      // Stays false until the account's type turns out to be "General", which closing() requires
      // of a party's account.
      case E::CdtrAcct: entry_.general = false; return true;
      case E::RmtInf: return keep([](const CamtForm& f) { return f.ends == DetailsEnd::Remittance; });
      default: return true;
    }
  }

  bool text(E e, E parent, E grandparent, std::string_view v) {
    switch (e) {
      case E::MsgId:
        // An identification over 35 bytes does not fit message_. Only layouts that write a stored
        // one may go on then, and they never look at message_.
        if (parent == E::GrpHdr) return message_.assign(v) || keep([](const CamtForm& f) { return f.naming == Naming::Stored; });
        return true;
      case E::CreDtTm:
        // A statement has to repeat the time of the group header.
        if (parent == E::Stmt) return v == time_.view();
        // The order counts: isRunTime fixes the length that assign() needs and that messageTime()
        // indexes into. MsgId has an earlier place than CreDtTm, so message_ is filled before it
        // is compared.
        return isRunTime(v) && time_.assign(v) && messageTime();
      case E::PgNb: return v == "1";
      case E::LastPgInd: return v == "true";
      case E::AddtlInf:
        seenInfo_ = true;
        return keep([&](const CamtForm& f) { return v == f.groupInfo; });
      case E::Id:
        if (parent == E::Stmt)
          return statementId_.assign(v) || keep([](const CamtForm& f) { return f.naming == Naming::Stored; });
        // Six open elements mean Document, BkToCstmrStmt, Stmt, Acct, Id and Othr: the statement's
        // own account. A party's account stands deeper and has no part in the identification.
        if (parent == E::Othr && grandparent == E::Id && depth_ == 6) return account(v);
        return true;
      // As above, one level higher: with five open elements the IBAN is the statement's, with more
      // it is a party's.
      case E::IBAN: return depth_ != 5 || account(v);
      case E::ElctrncSeqNb:
      case E::LglSeqNb: return sequence(e, v);
      // The period covers whole days, from midnight to 23:59:59 in the line below.
      case E::FrDtTm: return fits(v, "dddd-dd-ddT00:00:00");
      case E::ToDtTm: return fits(v, "dddd-dd-ddT23:59:59");
      case E::Cd: return code(parent, grandparent, v);
      case E::Nm:
        if (parent == E::Acct || parent == E::Ownr) {
          if (v != "company name") return false;
          statement_.name = true;
          if (parent == E::Acct) return keep([](const CamtForm& f) { return f.name == OwnerName::Name; });
        }
        return true;
      case E::BIC:
        // stack_[4] is the element right inside Acct, so this is the account's servicer and not
        // the agent of a party.
        if (depth_ == 6 && stack_[4] == E::Svcr)
          return keep([&](const CamtForm& f) { return f.servicer == Servicer::LookedUp || v == f.bic; });
        return true;
      case E::Amt:
        if (parent == E::TxDtls) {
          entry_.detailAmount = true;
          if (!keep([](const CamtForm& f) { return f.ends == DetailsEnd::AmountAndDirection; })) return false;
        }
        // A balance may not carry a minus, as its direction stands in CdtDbtInd; other amounts
        // may.
        return isAmount(v, '.', parent != E::Bal);
      case E::CdtDbtInd:
        if (parent == E::Bal) return v == "CRDT" || v == "DBIT";
        // Kept for code(), which needs the direction for the family. CdtDbtInd comes before BkTxCd
        // in an entry, so it is known in time.
        if (parent == E::Ntry) entry_.debit = isDebit(v);
        if (parent == E::TxDtls) {
          entry_.detailDirection = true;
          return keep([](const CamtForm& f) { return f.ends == DetailsEnd::AmountAndDirection; });
        }
        return true;
      case E::Dt: return isDay(v);
      case E::NbOfNtries:
        if (v.size() > 18 || !allDigits(v)) return false;
        // The summary stands before the entries, so its count can be compared only when the
        // statement closes.
        if (parent == E::TtlNtries) {
          statement_.summarised = 0;
          for (char c : v) statement_.summarised = statement_.summarised * 10 + (c - '0');
        }
        return true;
      case E::NtryRef:
        entry_.reference = true;
        // -1 takes any reference and 0 refuses one. Otherwise it is the running number: entries_
        // was raised when the entry opened, so with 17 digits the first has sixteen zeros and a 1.
        return keep([&](const CamtForm& f) {
          return f.entryReference < 0 || (f.entryReference > 0 && isRunning(v, entries_, size_t(f.entryReference)));
        });
      case E::RvslInd:
        entry_.reversal = true;
        return v == "false";  // the entry's close keeps the layouts that write it
      case E::Sts: return v == "BOOK" && keep([](const CamtForm& f) { return !f.statusCode; });
      case E::AcctSvcrRef:
        // The AcctSvcrRef inside a transaction's Refs is not numbered this way and passes.
        if (parent != E::Ntry) return true;
        entry_.servicerReference = true;
        // The suffix is tested first, so that the subtraction cannot go below zero; what stands
        // before it must be the entry's running number.
        return keep([&](const CamtForm& f) {
          return f.servicerReference > 0 && v.ends_with(f.servicerSuffix) &&
                 isRunning(v.substr(0, v.size() - f.servicerSuffix.size()), entries_, size_t(f.servicerReference));
        });
      case E::SubFmlyCd:
        if (depth_ != 7) return true;  // an entry's, not a summary's
        return keep([&](const CamtForm& f) { return f.subFamily.empty() || v == f.subFamily; });
      case E::Issr:
        if (grandparent != E::BkTxCd || depth_ != 6) return true;
        entry_.issuer = true;
        return keep([&](const CamtForm& f) { return v == f.issuer; });
      case E::Prtry:
        // A party's account is of our one type.
        if (v != "General") return false;
        entry_.general = true;
        return true;
      case E::AddtlTxInf: return keep([](const CamtForm& f) { return f.ends == DetailsEnd::AdditionalTransaction; });
      case E::AddtlNtryInf: return keep([](const CamtForm& f) { return f.entryInfo; });
      default: return true;
    }
  }

  // The group header's time: what the layouts name the message by is of it.
  bool messageTime() {
    // Picks the digits out of the fixed form: "2024-03-05T07:08:09.000+01:00" becomes
    // "20240305070809". Milliseconds and zone are left out.
    const std::string_view t = time_.view();
    const char digits[] = {t[0], t[1], t[2], t[3], t[5], t[6], t[8], t[9], t[11], t[12], t[14], t[15], t[17], t[18]};
    std::memcpy(time14_, digits, sizeof time14_);
    const std::string_view m = message_.view(), time = timeDigits();
    return keep([&](const CamtForm& f) {
      switch (f.naming) {
        case Naming::Stored: return true;
        // For that time the message is "202403050000000_20240305070809000": the day, eight fixed
        // characters, the full time and three zeros, 33 in all.
        case Naming::Ing:
          return m.size() == 33 && m.substr(0, 8) == time.substr(0, 8) && m.substr(8, 8) == "0000000_" &&
                 m.substr(16, 14) == time && m.ends_with("000");
        case Naming::AccountTail:
          // The account's last ten characters (which may hold dots themselves), "." and the day.
          return m.size() >= 11 && m.size() <= 21 && m[m.size() - 11] == '.' && m.ends_with(day());
        case Naming::FixedCounter: return m == "CAMT053PRO000000000001";
        case Naming::DateAndTime: return m.size() == 23 && m.substr(0, 14) == time && m.ends_with("000000000");
        // The account comes later in the file, so only the form can be checked here: ending in "."
        // and the day, or cut at 35 characters. account() checks the statement's identification
        // against the account itself.
        case Naming::Account: return m.size() == 35 || (m.size() >= 11 && m.ends_with(day()) && m[m.size() - 11] == '.');
        case Naming::TriodosMinute:
          // 11 fixed characters, the time to the minute and a 0 make 24:
          // "TRIODOS/NL/2024030507080".
          return m.size() == 24 && m.starts_with("TRIODOS/NL/") && m.substr(11, 12) == time.substr(0, 12) &&
                 m.ends_with("0");
      }
      return false;
    });
  }

  // The statement's identification, of its account where the layout names it so.
  bool account(std::string_view account) {
    // Id stands before Acct in a statement, so its text is at hand when the account number
    // arrives.
    const std::string_view id = statementId_.view(), time = timeDigits();
    return keep([&](const CamtForm& f) {
      switch (f.naming) {
        case Naming::Stored: return true;
        case Naming::Ing: return id.size() == 24 && id.substr(0, 14) == time && id.ends_with("0130000001");
        case Naming::AccountTail: {
          // An account of ten characters or fewer is used whole. For "1234567890123" the tail is
          // "4567890123" and the identification "4567890123.2024-03-05".
          const std::string_view tail = account.substr(account.size() > 10 ? account.size() - 10 : 0);
          return id.size() == tail.size() + 11 && id.starts_with(tail) && id[tail.size()] == '.' && id.ends_with(day());
        }
        case Naming::FixedCounter:
          // Behind the 20 fixed characters comes the statement's ordinal in four digits, "0002"
          // for the second.
          return id.starts_with("CAMT0530000000000000") && isRunning(id.substr(20), ordinal_, 4);
        case Naming::DateAndTime: return id.size() == 23 && id.substr(0, 14) == time && id.ends_with("000000000");
        case Naming::Account: {
          // The account, "." and the day, cut to 35 characters. An account of ours
          // has at most 34 (an IBAN's most; a longer one the writer cuts), so the
          // "." always stands in it.
          if (account.size() >= 35) return false;
          // An account of 30 characters would need 41 and is cut to 35, which leaves ".2024"
          // behind it; that has to be a "." and a beginning of the day. With 34 characters just
          // the "." is left.
          if (id.size() != std::min<size_t>(account.size() + 11, 35) || !id.starts_with(account)) return false;
          const std::string_view rest = id.substr(account.size());
          return rest[0] == '.' && day().starts_with(rest.substr(1));
        }
        case Naming::TriodosMinute: return id.size() == 15 && id.substr(0, 12) == time.substr(0, 12) && id.ends_with("0/1");
      }
      return false;
    });
  }

  bool sequence(E e, std::string_view v) {
    statement_.sequence = true;
    // Layouts name their element as text, so the enumerator is turned back into its name to tell
    // ElctrncSeqNb from LglSeqNb.
    const std::string_view element = kElementNames[static_cast<size_t>(e)];
    return keep([&](const CamtForm& f) {
      if (f.sequence != element || !v.starts_with(f.sequenceFixed)) return false;
      const std::string_view ordinal = v.substr(f.sequenceFixed.size());
      // Without digits the fixed part must be all there is; otherwise the statement's ordinal
      // follows, filled with zeros to the width.
      return f.sequenceDigits == 0 ? ordinal.empty() : isRunning(ordinal, ordinal_, size_t(f.sequenceDigits));
    });
  }

  // A code: of a balance's type, an account's type, a status, or a transaction's.
  bool code(E parent, E grandparent, std::string_view v) {
    switch (parent) {
      case E::CdOrPrtry: {
        const char type = v == "PRCD" ? 'P' : v == "OPBD" ? 'O' : v == "CLBD" ? 'C' : v == "CLAV" ? 'A' : v == "FWAV" ? 'F' : 0;
        // The balance's position in the statement, from 0; the increment also counts it for
        // closing().
        const size_t at = statement_.balances++;
        // The type must be the letter at that position. After OPBD and CLBD, a third balance CLAV
        // keeps "OCAF" but drops "OC", which has no third.
        return type != 0 && keep([&](const CamtForm& f) { return at < f.balances.size() && f.balances[at] == type; });
      }
      case E::Tp: return grandparent != E::Acct || v == "CACC";
      case E::Sts: return v == "BOOK";
      case E::Domn:
        if (depth_ != 6) return true;  // an entry's, not a summary's
        return keep([&](const CamtForm& f) { return f.domainCode.empty() || v == f.domainCode; });
      case E::Fmly:
        // A layout that names the sub-family names the family by the entry's direction.
        if (depth_ != 7) return true;
        // A debit needs ICDT and a credit RCDT. Layouts without a sub-family take any family.
        return keep([&](const CamtForm& f) { return f.subFamily.empty() || v == (entry_.debit ? "ICDT" : "RCDT"); });
      case E::Prtry:
        if (grandparent != E::BkTxCd || depth_ != 6) return true;
        return keep([&](const CamtForm& f) { return v == f.proprietary; });
      default: return true;
    }
  }

  // What an element must have held once it closes.
  bool closing(E e) {
    switch (e) {
      case E::GrpHdr:
        // In `empty() != seen` both sides are bools, so it holds if the layout writes the element
        // and it came, or does not write it and it did not. The checks below use the same form.
        return time_.set && keep([&](const CamtForm& f) {
                 return f.pagination == seenPagination_ && f.groupInfo.empty() != seenInfo_;
               });
      case E::Acct:
        return keep([&](const CamtForm& f) {
          return f.accountType == statement_.accountType && (f.name != OwnerName::None) == statement_.name &&
                 (f.servicer != Servicer::Fixed || statement_.servicer);
        });
      case E::Stmt:
        // Only now is the number of balances final, so a layout that expects more than came is
        // dropped here; code() has already dropped those that expect fewer. A summary's count must
        // equal the entries read since.
        return statement_.account && keep([&](const CamtForm& f) {
                 return f.balances.size() == statement_.balances && f.period == statement_.period &&
                        f.sequence.empty() != statement_.sequence && f.summary == statement_.summary;
               }) && (!statement_.summary || statement_.summarised == statement_.entries);
      case E::BkTxCd:
        // Still counting BkTxCd itself, five open elements mean that it is an entry's; a summary's
        // stands one deeper.
        if (depth_ != 5) return true;
        return keep([&](const CamtForm& f) {
          // A layout that lets Domn in but lacks one of these codes may go without it, so its
          // absence drops only the layouts that give both.
          const bool domainAlways = f.domain && !f.domainCode.empty() && !f.subFamily.empty();
          return (!domainAlways || entry_.domain) && f.proprietary.empty() != entry_.proprietary &&
                 f.issuer.empty() != entry_.issuer;
        });
      case E::TxDtls:
        return keep([&](const CamtForm& f) {
          return f.ends != DetailsEnd::AmountAndDirection || (entry_.detailAmount && entry_.detailDirection);
        });
      case E::DbtrAcct:
      case E::CdtrAcct: return entry_.general;
      // A second TxDtls already fails on its place, so this finds the NtryDtls that has none.
      case E::NtryDtls: return entry_.details == 1;
      case E::Ntry:
        // A stored reference (-1) may be missing, a numbered one may not. The servicer's reference
        // and the reversal mark must be there exactly where the layout writes them.
        return keep([&](const CamtForm& f) {
          return (f.entryReference <= 0 || entry_.reference) && (f.servicerReference > 0) == entry_.servicerReference &&
                 f.reversal == entry_.reversal;
        });
      default: return true;
    }
  }

  Forms forms_ = 0;
  int64_t lines_ = 0, entries_ = 0, ordinal_ = 0;
  bool done_ = false;
  std::array<E, kDeepest> stack_{};
  std::array<int, kDeepest> places_{};
  size_t depth_ = 0;
  // The group header.
  FixedText<35> message_;
  FixedText<29> time_;
  char time14_[14] = {};
  bool seenPagination_ = false, seenInfo_ = false;
  // The statement at hand.
  FixedText<35> statementId_;
  struct Statement {
    bool account = false, accountType = false, name = false, servicer = false, period = false, sequence = false,
         summary = false;
    size_t balances = 0;
    int64_t entries = 0;
    // -1 cannot equal a number of entries, so a summary that never gives its total fails when the
    // statement closes.
    int64_t summarised = -1;  // the count of its entries its summary gives
  } statement_;
  // The entry at hand.
  struct Entry {
    bool debit = false, reference = false, servicerReference = false, reversal = false, domain = false,
         proprietary = false, issuer = false, detailAmount = false, detailDirection = false, general = true;
    int details = 0;
  } entry_;
};

}  // namespace

// State of one file. It holds all three trackers, but `writer` sends every line to the same one,
// and the other two stay as they were built.
struct OurExports::Scan {
  Writer writer = Writer::Other;
  std::string carry;  // the bytes of a line not ended yet
  OfxLines ofx;
  Mt940Lines mt940;
  CamtLines camt;

  bool take(std::string_view line) {
    switch (writer) {
      case Writer::Ofx: return ofx.take(line);
      case Writer::Mt940: return mt940.take(line);
      case Writer::Camt: return camt.take(line);
      default: return false;
    }
  }
  OurLayout layout() const {
    switch (writer) {
      case Writer::Ofx: return ofx.complete() ? OurLayout::Ofx : OurLayout::None;
      case Writer::Mt940: return mt940.complete();
      case Writer::Camt: return camt.complete();
      default: return OurLayout::None;
    }
  }
};

// Defaulted here, behind the definition of Scan: a std::unique_ptr can delete its object only
// where the type is complete.
OurExports::OurExports() = default;
OurExports::~OurExports() = default;
OurExports::OurExports(OurExports&&) noexcept = default;
OurExports& OurExports::operator=(OurExports&&) noexcept = default;

void OurExports::begin(Writer writer) {
  // Drops the result and all state of an earlier file. For a writer with no tracker there is no
  // Scan and open_ is false, so finish() gives None.
  layout_ = OurLayout::None;
  open_ = writer == Writer::Ofx || writer == Writer::Mt940 || writer == Writer::Camt;
  if (!open_) {
    scan_.reset();
    return;
  }
  scan_ = std::make_unique<Scan>();
  scan_->writer = writer;
}

void OurExports::take(std::string_view text) {
  // Needs a begin() with one of the three tracked writers, which creates scan_. Once open_ is
  // false, only the next begin() opens the scan again.
  if (!scan_->take(text)) open_ = false;
}

void OurExports::cut(std::string_view block) {
  std::string& carry = scan_->carry;
  // Blocks may end anywhere in a line. A rest without '\n' waits in carry for the next block or
  // for finish(), and the loop ends early once a line has not fitted.
  while (open_ && !block.empty()) {
    const size_t end = block.find('\n');
    if (end == std::string_view::npos) {
      carry.append(block);
      // No line of ours is longer than a line the readers take: a bank's file
      // written on one line is not carried whole.
      if (carry.size() > platform::LineReader::kDefaultMaxLine) {
        open_ = false;
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::string().swap(carry);
      }
      return;
    }
    // A line that lies whole in the block is passed on without a copy; only one split between
    // blocks goes through carry.
    if (carry.empty()) {
      take(block.substr(0, end));
    } else {
      carry.append(block.substr(0, end));
      take(carry);
      carry.clear();
    }
    block.remove_prefix(end + 1);
  }
}

void OurExports::finish() {
  // The last line may lack its '\n' and is then still in carry. It must be taken before layout()
  // asks whether the file is complete.
  if (open_ && !scan_->carry.empty()) take(scan_->carry);
  // Calling finish() again would set None, because open_ is false after the first call.
  layout_ = open_ ? scan_->layout() : OurLayout::None;
  open_ = false;
}

}  // namespace tallymar
