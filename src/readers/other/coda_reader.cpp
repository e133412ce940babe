// Belgian CODA version 2 statements: fixed-position records, one per line. The
// record identification alone decides (0 header, 1 old balance, 21 movement with
// its continuations 22 and 23, 31 information, 8 new balance); next codes, link
// codes and sequence numbers are not read, and every other record is passed over.
//
// A movement stays open while its continuation and information records follow,
// and is stored once when the next record of another kind comes (or the file
// ends): the communication of all its information records 31 is joined into one
// text. The file streams line by line through one transaction.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "readers/other/import_run.h"
#include "readers/other/line_reader.h"
#include "readers/other/reader_common.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/text_helpers.h"

namespace {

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
    size_t length = ascii_ ? text_.size() : starts_.size() - 1;
    if (a > length || a > b) return {};
    if (b > length) b = length;
    size_t from = byteAt(a - 1), to = byteAt(b);
    return text_.substr(from, to - from);
  }
  std::string trimmed(size_t a, size_t b) const { return tallymar::trim(field(a, b)); }

  // DDMMYY at positions a to a+5 as 20YY-MM-DD; the characters are moved as
  // they stand, whatever they are.
  std::string date(size_t a) const {
    std::string out = "20";
    out += field(a + 4, a + 5);
    out += '-';
    out += field(a + 2, a + 3);
    out += '-';
    out += field(a, a + 1);
    return out;
  }

  // Twelve integer digits and three decimals without a point, as an unsigned
  // amount with two decimals; the third decimal rounds half up.
  std::string amount(size_t a) const {
    std::string_view f = field(a, a + 14);
    size_t i = 0;
    while (i < f.size() && (f[i] == ' ' || f[i] == '\t')) ++i;
    size_t digitsStart = i;
    int64_t mills = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') mills = mills * 10 + (f[i++] - '0');
    bool plainDigits = i == f.size() || (f[i] != '.' && f[i] != 'e' && f[i] != 'E');
    if (!plainDigits || i == digitsStart) {
      // Not the usual run of digits: read the number the field begins with.
      double value = tallymar::leadingDouble(f) / 1000.0;
      return tallymar::formatFixed(value < 0 ? -value : value, 2);
    }
    int64_t cents = (mills + 5) / 10;
    return std::to_string(cents / 100) + "." + tallymar::zeroPad(cents % 100, 2);
  }

  // "0" is a credit; every other sign, a blank or a missing one included, a debit.
  const char* sign(size_t a) const { return field(a, a) == "0" ? "CRDT" : "DBIT"; }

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
      tallymar::db::equalsIgnoreCase(t.substr(t.size() - suffix.size()), suffix))
    t.remove_suffix(suffix.size());
  return tallymar::trim(t);
}

class CodaReader {
 public:
  CodaReader(tallymar::db::Connection& db, const std::string& fileName)
      : fileName_(fileName),
        tx_(db, "Transactions",
            {"NTRYcount", "StmtId", "Nm", "StmtElctrncSeqNb", "StmtIBAN", "StmtBIC", "StmtCcy", "StmtCreDtTm",
             "FileName", "Details", "CdtDbtInd", "PartyType", "Amt", "BookgDt", "ValDt", "PartyBIC", "PartyIBAN",
             "PartyNm", "Ustrd"}),
        bal_(db, "Balansen",
             {"StmtIBAN", "Tp", "Dt", "Amt", "CdtDbtInd", "StmtId", "StmtElctrncSeqNb", "FileName", "Ccy"}) {}

  void take(std::string_view utf8) {
    r_.reset(utf8);
    if (open_ != Open::None && continues()) return;
    if (open_ != Open::None) storeMovement();
    if (r_.empty()) return;
    switch (utf8[0]) {
      case '0':
        creationDate_ = r_.date(6);
        bankBic_ = r_.trimmed(61, 71);
        break;
      case '1':
        oldBalance();
        break;
      case '2':
        startMovement();
        break;
      case '8':
        newBalance();
        break;
      default:
        // Information records without an open movement, free messages (4), the
        // trailer (9) and anything else carry nothing to store.
        break;
    }
  }

  // A movement still open at the end of the file is complete.
  void finish() {
    if (open_ != Open::None) storeMovement();
  }

 private:
  // How far the open movement has come: a record 22 continues it only right after
  // its movement record, a record 23 right after the movement record or its 22;
  // information records (3x) may follow any of them.
  enum class Open { None, Movement, Part2, Part3, Information };

  // Takes the current record into the open movement when it belongs to it.
  bool continues() {
    if (r_.startsWith("22") && open_ == Open::Movement) {
      communication_ += r_.trimmed(11, 63);
      tx_.set("PartyBIC", r_.trimmed(99, 109));
      open_ = Open::Part2;
      return true;
    }
    if (r_.startsWith("23") && (open_ == Open::Movement || open_ == Open::Part2)) {
      communication_ += r_.trimmed(83, 125);
      tx_.set("PartyIBAN", withoutTrailing(r_.field(11, 47), currency_));
      tx_.set("PartyNm", r_.trimmed(48, 82));
      open_ = Open::Part3;
      return true;
    }
    if (r_.startsWith("3")) {
      if (r_.startsWith("31")) {
        // The communication zone is positions 41 to 113; a structured one (1 at
        // position 40) leaves out its three-digit type code.
        std::string_view part = r_.field(40, 40) == "1" ? r_.field(44, 113) : r_.field(41, 113);
        std::string joined = communication_;
        joined += ' ';
        joined += part;
        communication_ = tallymar::trim(joined);
      }
      open_ = Open::Information;
      return true;
    }
    return false;
  }

  void oldBalance() {
    statementNumber_ = r_.trimmed(3, 5);
    if (r_.field(2, 2) == "0") {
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
    holder_ = r_.trimmed(65, 90);
    CAMTMT940::NoteAccount(account_);
    lastBalanceSequence_ = r_.field(126, 128);
    storeBalance("PRCD", r_.date(59), r_.amount(44), r_.sign(43), lastBalanceSequence_);
  }

  void newBalance() {
    lastBalanceSequence_ = r_.field(2, 4);
    storeBalance("CLBD", r_.date(58), r_.amount(43), r_.sign(42), lastBalanceSequence_);
  }

  void storeBalance(const char* type, const std::string& date, const std::string& amount, const char* sign,
                    const std::string& sequence) {
    bal_.set("StmtIBAN", account_);
    bal_.set("Tp", type);
    bal_.set("Dt", date);
    bal_.set("Amt", amount);
    bal_.set("CdtDbtInd", sign);
    bal_.set("StmtId", statementNumber_);
    bal_.set("StmtElctrncSeqNb", sequence);
    bal_.set("FileName", fileName_);
    bal_.set("Ccy", currency_);
    bal_.insert();
  }

  void startMovement() {
    ++CAMTMT940::iNTRYcount;
    ++CAMTMT940::iBANKcurrent;
    tx_.clear();
    tx_.set("NTRYcount", std::to_string(CAMTMT940::iNTRYcount));
    tx_.set("StmtId", statementNumber_);
    tx_.set("Nm", holder_);
    tx_.set("StmtElctrncSeqNb", lastBalanceSequence_);
    tx_.set("StmtIBAN", account_);
    tx_.set("StmtBIC", bankBic_);
    tx_.set("StmtCcy", currency_);
    tx_.set("StmtCreDtTm", creationDate_);
    tx_.set("FileName", fileName_);
    tx_.set("Details", "false");
    const char* sign = r_.sign(32);
    tx_.set("CdtDbtInd", sign);
    tx_.set("PartyType", sign[0] == 'C' ? "Dbtr" : "Cdtr");
    tx_.set("Amt", r_.amount(33));
    std::string booking = r_.date(116);
    tx_.set("BookgDt", booking);
    tx_.set("ValDt", r_.field(48, 53) == "000000" ? booking : r_.date(48));
    communication_ = r_.trimmed(63, 115);
    open_ = Open::Movement;
  }

  void storeMovement() {
    tx_.set("Ustrd", communication_);
    ++CAMTMT940::iDETAILcount;
    tx_.insert();
    open_ = Open::None;
  }

  static std::string_view lastCharacters(std::string_view utf8, size_t count) {
    size_t pos = utf8.size();
    for (size_t n = 0; n < count && pos > 0; ++n) {
      --pos;
      while (pos > 0 && (static_cast<unsigned char>(utf8[pos]) & 0xC0) == 0x80) --pos;
    }
    return utf8.substr(pos);
  }

  const std::string& fileName_;
  tallymar::db::RowInserter tx_;
  tallymar::db::RowInserter bal_;
  Record r_;

  // Statement context: replaced by every header and old balance record.
  std::string creationDate_, bankBic_, statementNumber_, account_, currency_, holder_;
  std::string lastBalanceSequence_;  // StmtElctrncSeqNb of the last balance row stored

  Open open_ = Open::None;
  std::string communication_;
};

}  // namespace

tallymar::Outcome CAMTMT940class::ReadCODA() {
  tallymar::readers::ImportRun run(*this, "30");
  return run.run([&] {
    tallymar::readers::LineReader lines;
    tallymar::readers::openCounted(lines, fFile);
    CodaReader reader(run.db(), run.fileName());
    if (tallymar::readers::feedLines(lines, [&](std::string_view line) { reader.take(line); }) ==
        tallymar::readers::ReadEnd::Cancelled)
      return tallymar::readers::ReadEnd::Cancelled;
    reader.finish();
    return tallymar::readers::ReadEnd::Completed;
  });
}
