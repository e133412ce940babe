// Belgian CODA version 2 statements: fixed-position records, one per line. The
// record identification decides (0 header, 1 old balance, 21 movement with its
// continuations 22 and 23, 31 information, 8 new balance, 9 trailer); next codes
// and link codes are not read, free messages (4) and information records 32/33
// carry nothing to store.
//
// A movement stays open while its continuation and information records follow,
// and is stored once when the next record of another kind comes: the
// communication of all its information records 31 is joined into one text.
//
// A globalised movement (globalisation code above 0, detail number 0000) is the
// total of the detail movements that follow it under the same sequence number.
// Only one of the two may count, or the statement's movements add up to more
// than its balances say: the details are kept, as the detail rows of one entry
// (Details "true", Amt the globalised total, AmtDtlsAmt the detail's own amount,
// the entry number of the total, its counter-party and communication where the
// detail has none), and the total itself is stored only when no detail follows it. A detail that opens a further
// globalisation level is a subtotal of the details below it and is not stored either.
//
// Both balance rows of a statement carry the coded statement's sequence number
// of its old balance record, the number its movements carry: the new balance
// record holds the paper statement number, which banks often number apart, and a
// closing row under that number would be a statement of its own.
//
// A file is read exactly or not at all. Every record is 128 characters of a kind
// the format has (no movement "27", no account structure 7); an
// amount keeps its value to the cent (its third decimal is 0), a sign is 0
// (credit) or 1 (debit) and a date a calendar date; a statement with movements
// closes with its new balance record; the trailer closing each coded file must
// state the file's own record count and debit and credit totals. A file that stops
// before its trailer, or holds lines that are no CODA records, is refused too
// (an empty file is read as holding nothing), naming the line.
// The file streams line by line into the statement sink.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/line_reader.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "platform/utf8_text.h"
#include "readers/other/other_formats.h"
#include "readers/other/reader_common.h"
#include "store/dataset/row_writer.h"
#include "store/job/statement_sink.h"
#include "store/program/modules.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"

namespace {

namespace tx = tallymar::rows::tx;

// One record, with fields addressed by character positions counted from 1 (the
// CODA standard's way). A line with characters outside ASCII still counts one
// position per character.
class Record {
 public:
  void reset(std::string_view utf8) {
    text_ = utf8;
    ascii_ = true;
    for (char c : utf8)
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii_ = false;
        break;
      }
    if (!ascii_) {
      starts_.clear();
      size_t pos = 0;
      while (pos < utf8.size()) {
        starts_.push_back(pos);
        tallymar::platform::decodeUtf8(utf8, pos);
      }
      starts_.push_back(utf8.size());
    }
  }

  bool empty() const { return text_.empty(); }
  bool startsWith(std::string_view prefix) const { return text_.starts_with(prefix); }

  // Positions a to b; on a short line what remains of them (possibly nothing).
  std::string_view field(size_t a, size_t b) const {
    const size_t n = length();
    if (a > n || a > b) return {};
    if (b > n) b = n;
    size_t from = byteAt(a - 1), to = byteAt(b);
    return text_.substr(from, to - from);
  }
  std::string trimmed(size_t a, size_t b) const { return tallymar::trim(field(a, b)); }

  // DDMMYY at positions a to a+5 as 20YY-MM-DD; nothing when they are no
  // calendar date (a month 13, a 31 April).
  std::optional<std::string> date(size_t a) const {
    const std::string_view f = field(a, a + 5);
    if (f.size() != 6 || f.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const auto number = [&](size_t at) { return (f[at] - '0') * 10 + (f[at + 1] - '0'); };
    if (!tallymar::isValidDate(2000 + number(4), number(2), number(0))) return std::nullopt;
    return "20" + std::string(f.substr(4, 2)) + "-" + std::string(f.substr(2, 2)) + "-" + std::string(f.substr(0, 2));
  }

  // The number of characters of the record.
  size_t length() const { return ascii_ ? text_.size() : starts_.size() - 1; }

 private:
  size_t byteAt(size_t index) const { return ascii_ ? index : starts_[index]; }

  std::string_view text_;
  bool ascii_ = true;
  std::vector<size_t> starts_;
};

// `text` trimmed, without `suffix` at its end (ignoring letter case), trimmed again.
std::string withoutTrailing(std::string_view text, std::string_view suffix) {
  std::string_view t = tallymar::trimView(text);
  if (!suffix.empty() && t.size() >= suffix.size() &&
      tallymar::textEqualsIgnoreCase(t.substr(t.size() - suffix.size()), suffix))
    t.remove_suffix(suffix.size());
  return tallymar::trim(t);
}

// One movement as it will be stored; the party columns stay NULL unless a
// continuation record gave them.
struct Movement {
  std::string entry, sign, amount, booking, value, communication;
  std::string bankReference;  // positions 11-31: the bank's own name of the movement
  std::optional<std::string> partyBic, partyIban, partyName;
  std::string sequence, detail;  // positions 3-6 and 7-10
  int globalisation = 0;         // position 125
};

class CodaReader {
 public:
  CodaReader(tallymar::StatementSink& sink, const tallymar::JobContext& job) : job_(job), sink_(sink) {}

  void take(std::string_view utf8) {
    ++lineNumber_;
    r_.reset(utf8);
    if (tallymar::trimView(utf8).empty()) {
      if (open_ != Open::None) endMovement();
      return;
    }
    if (afterTrailer_ && utf8[0] != '0') fail("tekst na het trailerrecord / text after the trailer record");
    // A record of another length has its fields elsewhere: a movement four
    // characters short would read its amount from the digits beside it.
    if (r_.length() != kRecordLength)
      fail("record van " + std::to_string(r_.length()) + " tekens in plaats van 128 / record of " +
           std::to_string(r_.length()) + " characters instead of 128");
    checkRecordType();
    tally(utf8[0]);
    if (open_ != Open::None && continues()) return;
    if (open_ != Open::None) endMovement();
    switch (utf8[0]) {
      case '0':
        afterTrailer_ = false;
        creationDate_ = dateAt(6);
        bankBic_ = r_.trimmed(61, 71);
        break;
      case '1':
        storeHeldTotal();
        requireNewBalance();
        oldBalance();
        break;
      case '2':
        // A continuation record (22, 23) out of its place carries no movement.
        if (r_.startsWith("21")) startMovement();
        break;
      case '8':
        storeHeldTotal();
        newBalance();
        break;
      case '9':
        storeHeldTotal();
        requireNewBalance();
        trailer();
        break;
      case '3':  // information without an open movement
      case '4':  // free message
        break;
      default:
        fail("geen CODA-record / not a CODA record");
    }
    any_ = true;
  }

  // The end of the file: it must have closed its last statement with a trailer.
  void finish() {
    if (open_ != Open::None) endMovement();
    storeHeldTotal();
    // A file without a single record holds nothing to read and nothing cut off.
    if (any_ && !afterTrailer_)
      throw tallymar::Failure(
          "Bestand onvolledig, het trailerrecord (9) ontbreekt / file incomplete, no trailer record (9)");
  }

 private:
  // How far the open movement has come: a record 22 continues it only right after
  // its movement record, a record 23 right after the movement record or its 22;
  // information records (3x) may follow any of them.
  enum class Open { None, Movement, Part2, Part3, Information };

  static constexpr size_t kRecordLength = 128;
  // The longest communication one movement may gather from its records.
  static constexpr size_t kMaxCommunication = size_t{1} << 20;
  // The largest total a trailer can state (fifteen digits, in thousandths).
  static constexpr int64_t kLargestTotal = 999'999'999'999'999;

  [[noreturn]] void fail(const std::string& what) const {
    throw tallymar::Failure("Regel / line " + std::to_string(lineNumber_) + ": " + what);
  }

  // Movements and information come in three articles each (21-23, 31-33). Any
  // other is no record of the format: passed over, it would take what it carries
  // with it (a movement "27", a globalised total whose details then count alone).
  void checkRecordType() const {
    const std::string_view type = r_.field(1, 2);
    if ((type[0] == '2' || type[0] == '3') && (type[1] < '1' || type[1] > '3'))
      fail("onbekend recordtype / unknown record type '" + std::string(type) + "'");
  }

  // The date (DDMMYY) at `position`, or the record refused.
  std::string dateAt(size_t position) const {
    if (std::optional<std::string> d = r_.date(position)) return *d;
    fail("datum / date '" + std::string(r_.field(position, position + 5)) + "' is geen datum / is not a date");
  }

  // A statement that moved money closes with its new balance record (8) before
  // the next statement or the trailer: without it the statement has no closing
  // balance, and a record 8 changed into another kind would go unnoticed. A
  // statement without movements may end without one, as banks send a day
  // without movements.
  void requireNewBalance() {
    if (awaitingNewBalance_ && statementMoved_)
      fail("het afschrift van regel " + std::to_string(statementLine_) +
           " heeft geen nieuw saldo (record 8) / the statement of line " + std::to_string(statementLine_) +
           " has no new balance record (8)");
    awaitingNewBalance_ = false;
  }

  // The amount field at `position` (twelve integer digits and three decimals, no
  // point) in thousandths. The data set and every export keep amounts to the
  // minor unit of their currency (the cent for most), so a decimal past it other
  // than 0 could not be kept as written.
  int64_t amountAt(size_t position) const {
    const std::string_view f = r_.field(position, position + 14);
    bool digits = f.size() == 15;
    int64_t mills = 0;
    for (char c : f) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) mills = mills * 10 + (c - '0');
    }
    if (!digits) fail("bedrag / amount '" + std::string(f) + "' is geen bedrag / is not an amount");
    const int decimals = tallymar::CurrencyDecimals(currency_);
    if (decimals == 2 && f.back() != '0')
      fail("bedrag / amount '" + std::string(f) + "' heeft een derde decimaal / has a third decimal other than 0");
    if (decimals < 2 && mills % powerOfTen(3 - decimals) != 0)
      fail("bedrag / amount '" + std::string(f) + "' heeft meer dan " + tallymar::decimalsNl(decimals) +
           " / has more than " + tallymar::decimalsEn(decimals));
    return mills;
  }

  // Thousandths that fit the statement currency's unit as an unsigned amount with
  // that many decimals.
  std::string inUnit(int64_t mills) const {
    const int decimals = tallymar::CurrencyDecimals(currency_);
    if (decimals >= 3) return tallymar::minorUnitsText(mills * powerOfTen(decimals - 3), decimals);
    return tallymar::minorUnitsText(mills / powerOfTen(3 - decimals), decimals);
  }

  static int64_t powerOfTen(int exponent) {
    int64_t p = 1;
    for (int i = 0; i < exponent; ++i) p *= 10;
    return p;
  }

  // Thousandths as CODA states them, with a point before the three decimals.
  static std::string millsText(int64_t mills) {
    if (mills > kLargestTotal) return "> 999999999999.999";
    return std::to_string(mills / 1000) + "." + tallymar::zeroPad(mills % 1000, 3);
  }

  // The sign at `position`: 0 a credit, 1 a debit; nothing else is a sign.
  const char* signAt(size_t position) const {
    const std::string_view s = r_.field(position, position);
    if (s == "0") return "CRDT";
    if (s == "1") return "DBIT";
    fail("teken / sign '" + std::string(s) + "' is geen 0 of 1 / is not 0 or 1");
  }

  // What the trailer of the coded file must state: its records 1, 2x, 3x and 8,
  // and the totals of its movements (see startMovement). Free messages (4) are
  // counted apart: banks differ on whether the count holds them.
  void tally(char identification) {
    switch (identification) {
      case '0': records_ = messages_ = debits_ = credits_ = allDebits_ = allCredits_ = 0; break;
      case '4': ++messages_; break;
      case '9': break;
      default: ++records_;
    }
  }

  // A total that grows past what a trailer can state stays just above it, so it
  // matches no trailer and cannot wrap around.
  static void addTo(int64_t& total, int64_t mills) { total = std::min(total + mills, kLargestTotal + 1); }

  // Takes the current record into the open movement when it belongs to it.
  bool continues() {
    if (r_.startsWith("22") && open_ == Open::Movement) {
      current_.communication += r_.trimmed(11, 63);
      current_.partyBic = r_.trimmed(99, 109);
      open_ = Open::Part2;
      return true;
    }
    if (r_.startsWith("23") && (open_ == Open::Movement || open_ == Open::Part2)) {
      current_.communication += r_.trimmed(83, 125);
      current_.partyIban = withoutTrailing(r_.field(11, 47), currency_);
      current_.partyName = r_.trimmed(48, 82);
      open_ = Open::Part3;
      return true;
    }
    if (r_.startsWith("3")) {
      if (r_.startsWith("31")) {
        // The communication zone is positions 41 to 113; a structured one (1 at
        // position 40) leaves out its three-digit type code.
        std::string_view part = r_.field(40, 40) == "1" ? r_.field(44, 113) : r_.field(41, 113);
        appendInformation(part);
      }
      open_ = Open::Information;
      return true;
    }
    return false;
  }

  // Joins the communication of an information record to the movement's, one
  // blank between them and the blanks at either end left out, in place: a movement
  // followed by a great many records costs time in proportion to their size, not
  // to its square. A communication longer than any bank writes (kMaxCommunication)
  // refuses the file at the record that makes it so, before it can fill the memory.
  void appendInformation(std::string_view part) {
    std::string& text = current_.communication;
    const std::string_view inner = tallymar::trimView(part);
    if (text.empty()) {
      text = inner;
    } else if (!inner.empty()) {
      // The blanks in front of the part stay between the two texts.
      text += ' ';
      text.append(part.data(), static_cast<size_t>(inner.data() + inner.size() - part.data()));
    }
    if (text.size() > kMaxCommunication)
      fail("mededeling van de beweging langer dan " + std::to_string(kMaxCommunication >> 20) +
           " MiB / the movement's communication is longer than " + std::to_string(kMaxCommunication >> 20) + " MiB");
  }

  void oldBalance() {
    statementNumber_ = r_.trimmed(3, 5);
    // The account structure: 0 a Belgian account number, 1 a foreign one, 2 a
    // Belgian IBAN, 3 a foreign IBAN. Read the wrong way, an account's number and
    // currency would be other texts.
    const std::string_view structure = r_.field(2, 2);
    if (structure != "0" && structure != "1" && structure != "2" && structure != "3")
      fail("rekeningstructuur / account structure '" + std::string(structure) +
           "' is geen 0, 1, 2 of 3 / is not 0, 1, 2 or 3");
    if (structure == "0") {
      // Belgian account number structure: the account number, a blank, the
      // currency code, then a qualification code and the country code.
      account_ = r_.trimmed(6, 17);
      currency_ = r_.trimmed(19, 21);
      if (currency_.empty()) currency_ = "EUR";
    } else {
      // Account (IBAN or foreign number) followed by the currency code.
      std::string field = r_.trimmed(6, 42);
      currency_ = field.empty() ? "EUR" : std::string(lastCharacters(field, 3));
      account_ = withoutTrailing(field, currency_);
    }
    // Three letters, kept in capitals: anything else is no currency an account could hold.
    const std::optional<std::string> code = tallymar::CurrencyCode(currency_);
    if (!code)
      fail("valuta / currency " + tallymar::quotedValue(currency_) +
           " in het oude saldo / in the old balance: " + tallymar::kNoCurrencyCode);
    currency_ = *code;
    holder_ = r_.trimmed(65, 90);
    sink_.account(account_);
    lastBalanceSequence_ = r_.field(126, 128);
    statementOpen_ = true;
    awaitingNewBalance_ = true;
    statementMoved_ = false;
    statementLine_ = lineNumber_;
    const char* sign = signAt(43);
    storeBalance("PRCD", dateAt(59), inUnit(amountAt(44)), sign, lastBalanceSequence_);
  }

  // The closing row joins the statement its old balance record opened (see the
  // top of the file); a new balance record without one keeps its own number.
  void newBalance() {
    if (!statementOpen_) lastBalanceSequence_ = r_.field(2, 4);
    awaitingNewBalance_ = false;
    const char* sign = signAt(42);
    storeBalance("CLBD", dateAt(58), inUnit(amountAt(43)), sign, lastBalanceSequence_);
  }

  // The trailer closes the coded file: its record count (positions 17 to 22) and
  // its debit and credit totals (23 to 37, 38 to 52) must be those of the file,
  // or records were lost or changed on the way. Banks sum the totals one of two
  // ways: over the movements without the details of their globalisations, or over
  // every movement record; either is taken, as long as both totals follow it.
  void trailer() {
    const std::optional<int64_t> count = digitsAt(17, 22), debit = digitsAt(23, 37), credit = digitsAt(38, 52);
    if (!count || !debit || !credit) fail("onleesbaar trailerrecord / trailer record cannot be read");
    if (*count != records_ && *count != records_ + messages_)
      fail("het trailerrecord telt " + std::to_string(*count) + " records, het bestand " + std::to_string(records_) +
           " / the trailer record counts " + std::to_string(*count) + " records, the file holds " +
           std::to_string(records_));
    const bool withoutDetails = *debit == debits_ && *credit == credits_;
    const bool everyRecord = *debit == allDebits_ && *credit == allCredits_;
    if (!withoutDetails && !everyRecord)
      fail("trailerrecord debet " + millsText(*debit) + " credit " + millsText(*credit) + ", bewegingen debet " +
           millsText(debits_) + " credit " + millsText(credits_) + " / trailer record debit " + millsText(*debit) +
           " credit " + millsText(*credit) + ", movements debit " + millsText(debits_) + " credit " +
           millsText(credits_));
    afterTrailer_ = true;
  }

  // The unsigned number at positions a to b; nothing when they are not all digits.
  std::optional<int64_t> digitsAt(size_t a, size_t b) const {
    const std::string_view f = r_.field(a, b);
    if (f.size() != b - a + 1) return std::nullopt;
    int64_t value = 0;
    for (char c : f) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  }

  void storeBalance(const char* type, const std::string& date, const std::string& amount, const char* sign,
                    const std::string& sequence) {
    using Direction = tallymar::StatementBalance::Direction;
    tallymar::StatementBalance balance;
    balance.account = account_;
    balance.type = type;
    balance.date = date;
    balance.amount = amount;
    balance.direction = std::string_view(sign) == "CRDT" ? Direction::Credit : Direction::Debit;  // signAt's
    balance.id = statementNumber_;
    balance.sequence = sequence;
    balance.currency = currency_;
    sink_.balance(balance);
  }

  void startMovement() {
    job_.advance();
    current_ = Movement{};
    current_.sign = signAt(32);
    const int64_t mills = amountAt(33);
    current_.amount = inUnit(mills);
    current_.booking = dateAt(116);
    current_.value = r_.field(48, 53) == "000000" ? current_.booking : dateAt(48);
    current_.communication = r_.trimmed(63, 115);
    current_.sequence = r_.field(3, 6);
    current_.detail = r_.field(7, 10);
    current_.bankReference = r_.trimmed(11, 31);
    // The trailer's totals hold the movements that are no detail of a
    // globalisation: a total and its details would count twice.
    if (current_.detail == "0000") addTo(current_.sign[0] == 'C' ? credits_ : debits_, mills);
    addTo(current_.sign[0] == 'C' ? allCredits_ : allDebits_, mills);
    statementMoved_ = true;
    std::string_view code = r_.field(125, 125);
    current_.globalisation = code.size() == 1 && code[0] >= '1' && code[0] <= '9' ? code[0] - '0' : 0;
    open_ = Open::Movement;
  }

  // Stores the movement whose records have all been read, or holds it when it is
  // a globalised total or subtotal (see the top of the file).
  void endMovement() {
    open_ = Open::None;
    Movement& m = current_;
    const bool detailOfHeld = held_ && m.sequence == held_->sequence && m.detail != "0000";
    if (!detailOfHeld) {
      storeHeldTotal();
      m.entry = std::to_string(sink_.entry());
      if (m.globalisation > 0 && m.detail == "0000") {
        held_ = std::move(m);
        heldHasDetails_ = false;
        levels_.assign(1, held_->globalisation);
        return;
      }
      insert(m, nullptr);
      return;
    }
    heldHasDetails_ = true;
    m.entry = held_->entry;
    // What the details leave out (the counter-party, the communication) is the
    // total's, as an entry's columns are shared by its detail rows.
    if (!m.partyBic) m.partyBic = held_->partyBic;
    if (!m.partyIban) m.partyIban = held_->partyIban;
    if (!m.partyName) m.partyName = held_->partyName;
    if (m.communication.empty()) m.communication = held_->communication;
    if (m.globalisation > 0 && m.globalisation == levels_.back() && levels_.size() > 1) {
      levels_.pop_back();  // the last detail of a subtotal's level
    } else if (m.globalisation > 0 && m.globalisation != levels_.back()) {
      levels_.push_back(m.globalisation);  // a subtotal of the details that follow
      return;
    }
    insert(m, &held_->amount);
  }

  // A held total that no detail followed is an ordinary movement.
  void storeHeldTotal() {
    if (!held_) return;
    if (!heldHasDetails_) insert(*held_, nullptr);
    held_.reset();
  }

  // `total`: the globalised total a detail belongs to, or null for a movement of its own.
  void insert(const Movement& m, const std::string* total) {
    tx_.put(tx::NTRYcount, m.entry);
    tx_.put(tx::StmtId, statementNumber_);
    tx_.put(tx::Nm, holder_);
    tx_.put(tx::StmtElctrncSeqNb, lastBalanceSequence_);
    tx_.put(tx::StmtIBAN, account_);
    tx_.put(tx::StmtBIC, bankBic_);
    tx_.put(tx::StmtCcy, currency_);
    tx_.put(tx::StmtCreDtTm, creationDate_);
    tx_.put(tx::CdtDbtInd, m.sign);
    tx_.put(tx::PartyType, m.sign[0] == 'C' ? "Dbtr" : "Cdtr");
    if (total) {
      tx_.put(tx::Details, "true");
      tx_.put(tx::Amt, *total);
      tx_.put(tx::AmtDtlsAmt, m.amount);
    } else {
      tx_.put(tx::Details, "false");
      tx_.put(tx::Amt, m.amount);
    }
    tx_.put(tx::BookgDt, m.booking);
    tx_.put(tx::ValDt, m.value);
    if (m.partyBic) tx_.put(tx::PartyBIC, *m.partyBic);
    if (m.partyIban) tx_.put(tx::PartyIBAN, *m.partyIban);
    if (m.partyName) tx_.put(tx::PartyNm, *m.partyName);
    tx_.put(tx::Ustrd, m.communication);
    // No column holds the bank's reference; the import's checks tell the account's
    // bookings by it.
    if (!m.bankReference.empty()) tx_.lineReferences.assign("//").append(m.bankReference);
    sink_.row(tx_);
    // The party columns and AmtDtlsAmt of one movement are not the next one's.
    tx_.unsetAll();
  }

  static std::string_view lastCharacters(std::string_view utf8, size_t count) {
    return tallymar::platform::utf8Suffix(utf8, count);
  }

  const tallymar::JobContext& job_;
  tallymar::StatementSink& sink_;
  tallymar::rows::TransactionRow tx_;
  Record r_;
  int64_t lineNumber_ = 0;
  bool any_ = false;           // a record was read
  bool afterTrailer_ = false;  // the last record was a trailer
  // Counted since the header of the coded file, for its trailer.
  int64_t records_ = 0, messages_ = 0, debits_ = 0, credits_ = 0;
  int64_t allDebits_ = 0, allCredits_ = 0;  // every movement record, details too

  // Statement context: replaced by every header and old balance record.
  std::string creationDate_, bankBic_, statementNumber_, account_, currency_, holder_;
  std::string lastBalanceSequence_;  // StmtElctrncSeqNb of the last balance row stored
  bool statementOpen_ = false;       // an old balance record was read
  // The statement opened on line statementLine_ still waits for its new balance
  // record; whether a movement came in it.
  bool awaitingNewBalance_ = false, statementMoved_ = false;
  int64_t statementLine_ = 0;

  Open open_ = Open::None;
  Movement current_;
  // The globalised total whose details may follow, and the globalisation levels
  // open below it (its own first).
  std::optional<Movement> held_;
  bool heldHasDetails_ = false;
  std::vector<int> levels_;
};

}  // namespace

tallymar::Status tallymar::readers::ReadCoda(const std::filesystem::path& input, tallymar::StatementSink& sink,
                                            const tallymar::Job& work) {
  const tallymar::JobContext& job = *work.context;
  tallymar::platform::LineReader lines;
  tallymar::readers::openCounted(lines, input, job);
  CodaReader reader(sink, job);
  const auto take = [&](std::string_view line) {
    tallymar::readers::stopOnRefusal(sink);
    reader.take(line);
  };
  if (tallymar::readers::feedLines(lines, take, job) == tallymar::Status::Cancelled)
    return tallymar::Status::Cancelled;
  reader.finish();
  return tallymar::Status::Done;
}
