// The CAMT reader: file feed, masking of non-ASCII bytes and the element mapping.
// The expat event layer (camt_events.h) and the error report (camt_error_report.h)
// are its parts of their own; its rows go to the statement sink of the read frame.
#include "readers/camt/camt_formats.h"
#include "readers/camt/camt_reader.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "platform/encoding.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "platform/utf8_text.h"
#include "readers/camt/camt_error_report.h"
#include "readers/camt/camt_events.h"
#include "readers/camt/camt_grammar.h"
#include "readers/xml/xml_limits.h"
#include "store/dataset/row_writer.h"
#include "store/job/job_context.h"
#include "store/job/statement_notes.h"
#include "store/job/statement_sink.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"
#include "store/values/amounts.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"

namespace fs = std::filesystem;
using namespace tallymar::camt;
using namespace tallymar::rows;
namespace xml = tallymar::readers::xml;

namespace {

// The 25 detail columns, emptied at every entry and detail start, so one detail's
// references, party, remittance and amount details stay out of the next.
constexpr int kDetailColumns[] = {
    tx::RefsMsgId, tx::RefsAcctSvcrRef, tx::RefsEndToEndId, tx::RefsMndtId, tx::AmtDtlsAmt, tx::PartyType,
    tx::PartyNm, tx::PartyIBAN, tx::PartyBIC, tx::PartyCtry, tx::PartyAdress, tx::PartyUltmtNm, tx::Ustrd,
    tx::InitgPtyNm, tx::PrtryTp, tx::PrvtId, tx::AddtlNtryInf, tx::InstdAmt, tx::SrcCcy, tx::TrgtCcy, tx::UnitCcy,
    tx::XchgRate, tx::PrtryAmtTp, tx::RmtInfRef, tx::AddtlRmtInf};
constexpr int kEntryColumns[] = {tx::NtryRef, tx::Amt, tx::CdtDbtInd, tx::BookgDt, tx::ValDt,
                                 tx::DomnCd,  tx::FmlyCd, tx::SubFmlyCd, tx::PrtryCd, tx::PrtryIssr,
                                 tx::Details};
constexpr int kBatchColumns[] = {tx::BtchPmtInfId, tx::BtchNbOfTxs, tx::BtchTtlAmt, tx::BtchCdtDbtInd};
constexpr int kStatementColumns[] = {tx::StmtId, tx::StmtElctrncSeqNb, tx::StmtCreDtTm,
                                     tx::StmtIBAN, tx::StmtCcy, tx::StmtBIC};

// The numbered text of the import's message on entries kept out, in the user's language.
constexpr int kTextKeptOut = 373;

// Why a file is refused, in the error report's two languages as every refusal is,
// whatever the user's language.
constexpr const char* kRefusedTwice = "komt twee keer voor in één boeking / occurs twice in one entry";
constexpr const char* kRefusedTooLarge =
    "bedrag te groot (10.000.000.000.000 of meer) / amount too large (10,000,000,000,000 or more)";
constexpr const char* kRefusedStatusLate =
    "status na de details van de boeking: de details zijn al als geboekt gelezen / status after the entry's "
    "details: the details were already read as booked";
constexpr const char* kRefusedBalanceType =
    "geen saldosoort van ISO 20022 (CLAV, CLBD, FWAV, INFO, ITAV, ITBD, OPAV, OPBD, PRCD, XPCD) / no ISO 20022 "
    "balance type (CLAV, CLBD, FWAV, INFO, ITAV, ITBD, OPAV, OPBD, PRCD, XPCD)";

// The numbered texts of the import's messages on what was read, in the user's language.
constexpr int kTextDetailsDoNotMakeUp = 386;
constexpr int kTextEntry = 387;
constexpr int kTextAmount = 388;
constexpr int kTextDetailsTogether = 389;
constexpr int kTextUnbookedRead = 390;
constexpr int kTextOtherCurrency = 391;
constexpr int kTextDetailWithoutAmount = 392;   // "detail XXX carries no amount"
constexpr int kTextDetailsWithoutAmount = 393;  // "details XXX carry no amount"
// An entry read as one row does not show every counter-party its details name;
// each such detail: "detail XXX, not on the row: YYY", YYY what of it is not.
constexpr int kTextOtherParties = 413;
constexpr int kTextNotOnTheRow = 414;
// An entry without any date was dated XXX, YYY: the day of its statement's closing
// balance, the day its statement was made, or the day the message was made.
constexpr int kTextDatedBy = 374;
constexpr int kTextByClosingDay = 375;
constexpr int kTextByStatementDay = 62;
constexpr int kTextByMessageDay = 63;
// A balance without a direction read as a credit (XXX: the balances), or given the
// direction of the balance before it (XXX: the balances, each with its direction);
// one without a date dated XXX, YYY (one of 410, 411, 412 and 63, where that day
// comes from), ZZZ the balance; or one left undated, ZZZ the balance; one without
// an amount or a type, ZZZ the balance.
constexpr int kTextReadAsCredit = 406;
constexpr int kTextDirectionCarried = 282;
constexpr int kTextBalanceWithoutAmount = 283;
constexpr int kTextBalanceWithoutType = 284;
constexpr int kTextBalanceDated = 408;
constexpr int kTextByPeriodStart = 410;
constexpr int kTextByPeriodEnd = 411;
constexpr int kTextByStatementMade = 412;
constexpr int kTextBalanceUndated = 409;
// Of the import's messages: the account, the difference and the file.
constexpr int kTextAccount = 464;
constexpr int kTextDifference = 466;
constexpr int kTextFile = 467;

// Adds the pieces to `text`, one after the other: the import's messages are built
// piece by piece, as a file may have one every few entries.
void appendAll(std::string& text, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) text += piece;
}


// Whether any of `n` bytes is above 127, eight at a time: statement files are
// nearly all ASCII.
bool anyHighByte(const char* p, size_t n) {
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  uint64_t word;
  if (n < 8) {
    if (n >= 4) {  // two words of four, which may overlap
      uint32_t first, last;
      std::memcpy(&first, p, 4);
      std::memcpy(&last, p + n - 4, 4);
      return ((first | last) & 0x80808080U) != 0;
    }
    for (size_t i = 0; i < n; ++i)
      if (static_cast<unsigned char>(p[i]) & 0x80) return true;
    return false;
  }
  for (size_t i = 0; i + 8 <= n; i += 8) {
    std::memcpy(&word, p + i, 8);
    if (word & kHighBits) return true;
  }
  std::memcpy(&word, p + n - 8, 8);  // the last eight, which may overlap the word before
  return (word & kHighBits) != 0;
}

// An amount written plainly: digits, at most one point and at most `decimals`
// digits after it, fifteen digits in all and thirteen before the point. Such an
// amount passes every check an amount must pass; any other is checked in full.
bool plainAmount(std::string_view v, int decimals) {
  size_t digits = 0, point = std::string_view::npos;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && point == std::string_view::npos) {
      point = i;
    } else {
      return false;
    }
  }
  const size_t before = point == std::string_view::npos ? v.size() : point;
  const size_t after = point == std::string_view::npos ? 0 : v.size() - point - 1;
  return digits > 0 && digits <= 15 && before <= tallymar::kMaxWholeDigits &&
         after <= static_cast<size_t>(std::max(decimals, 0));
}

// An amount in millionths, so amounts of any currency add up exactly; nothing for
// one too large to add up without overflow (over a million million).
std::optional<int64_t> millionths(std::string_view text) {
  // The plain way an amount is written ("130.00"), digit by digit.
  if (!text.empty() && text.size() <= 16) {
    int64_t whole = 0, fraction = 0;
    size_t digits = 0, before = 0, after = 0;
    bool point = false, plain = true;
    for (char c : text) {
      if (c >= '0' && c <= '9') {
        ++digits;
        if (point) {
          fraction = fraction * 10 + (c - '0');
          ++after;
        } else {
          whole = whole * 10 + (c - '0');
          ++before;
        }
      } else if (c == '.' && !point) {
        point = true;
      } else {
        plain = false;
        break;
      }
    }
    if (plain && digits > 0 && digits <= 15 && before <= 12 && after <= 6) {
      for (size_t k = after; k < 6; ++k) fraction *= 10;
      return whole * 1000000 + fraction;
    }
  }
  const std::optional<tallymar::DecimalAmount> amount = tallymar::parseDecimalAmount(text, ".");
  if (!amount || amount->integer.size() > 12) return std::nullopt;
  return tallymar::signedMinorUnits(*amount, 6);
}

// Millionths as a decimal text with at least two decimals ("130.00", "0.125").
std::string millionthsText(int64_t value) {
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  uint64_t whole = magnitude / 1000000, fraction = magnitude % 1000000;
  int places = 6;
  while (places > 2 && fraction % 10 == 0) {
    fraction /= 10;
    --places;
  }
  // Written from the end: the decimals, the point, the whole part, the sign.
  char digits[32];
  char* const end = digits + sizeof digits;
  char* p = end;
  for (int k = 0; k < places; ++k, fraction /= 10) *--p = static_cast<char>('0' + fraction % 10);
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (negative) *--p = '-';
  return std::string(p, end);
}

// A status that says the entry is not (yet) on the books: pending, or sent for
// information only. Such an entry moves no balance.
bool notBooked(std::string_view status) {
  return tallymar::platform::equalsAsciiIgnoreCase(status, "PDNG") ||
         tallymar::platform::equalsAsciiIgnoreCase(status, "INFO");
}

// A credit or debit as the messages write it; anything else would turn an amount
// round in one export and not in another.
bool isDirection(std::string_view v) { return v == "CRDT" || v == "DBIT"; }

// The leaves that hold an amount.
bool isAmount(Leaf leaf) {
  switch (leaf) {
    case Leaf::BalAmt:
    case Leaf::NtryAmt:
    case Leaf::BtchTtlAmt:
    case Leaf::InstructedAmount:
    case Leaf::DetailAmount:
    case Leaf::CounterValue:
    case Leaf::OtherDetailAmount: return true;
    default: return false;
  }
}

// The line and column (both from 1) of byte `at` of `file`, as the parser counts
// them: "\r\n", "\r" and "\n" each end a line; up to the file's first '?' (its
// declaration) a UTF-8 character is one column, after it every byte is (the
// parser is handed bytes above 0x7F as blanks from there on). {0, 0} when the file
// cannot be read that far.
std::pair<int64_t, int64_t> placeOfByte(const fs::path& file, int64_t at) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in || at < 0) return {0, 0};
  int64_t line = 1, column = 1, offset = 0;
  bool masked = false, afterCr = false;
  std::vector<char> buffer(size_t{1} << 16);
  while (offset < at) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(at - offset, static_cast<int64_t>(buffer.size())));
    const size_t n = std::fread(buffer.data(), 1, want, in.get());
    if (n == 0) return {0, 0};
    for (size_t i = 0; i < n; ++i) {
      const unsigned char b = static_cast<unsigned char>(buffer[i]);
      if (b == '\n' && afterCr) {
        afterCr = false;  // the second half of "\r\n"
      } else if (b == '\n' || b == '\r') {
        ++line;
        column = 1;
        afterCr = b == '\r';
      } else {
        afterCr = false;
        if (masked || (b & 0xC0) != 0x80) ++column;
        if (b == '?') masked = true;
      }
    }
    offset += static_cast<int64_t>(n);
  }
  return {line, column};
}

}  // namespace

// ---- the reader ----

struct Camt053reader::Impl : ExpatEvents<Camt053reader::Impl> {
  std::string fileName;
  bool deleteSpecial = false;

  // Current block: the bytes as read (left unfilled until read: only a block's
  // bytes read are ever looked at), its offset in the file, and from where on in it
  // bytes were masked (blockLength when none were).
  std::unique_ptr<char[]> raw;
  int64_t blockOffset = 0;
  size_t blockLength = 0;
  size_t maskFrom = 0;
  bool maskingOn = false;

  struct Frame {
    Ctx ctx;
    Leaf leaf;
    bool hadChild;
  };
  std::vector<Frame> frames;  // the open elements, innermost last
  std::string text;
  std::string scratch;

  PendingRow<tx::kCount> row;
  // What the details of an entry booked as one row say (keepWhatDetailsSay), kept
  // between entries: one entry in five of a bank's file has such details, and
  // their texts need no new memory each time.
  struct DetailsSaid {
    static constexpr size_t kKinds = 3;  // the remittance texts: Ustrd, RmtInfRef, AddtlRmtInf
    // Each kind's texts, each once, in their order.
    std::array<std::string, kKinds> texts;
    // The texts kept so far: a few an entry, looked through; a batch's many, hashed.
    // The views point into the entry's rows, which the sink holds meanwhile.
    std::array<std::vector<std::string_view>, kKinds> seen;
    std::array<std::unordered_set<std::string_view>, kKinds> many;
    // Whether `text` of the kind `kind` is new to the entry's row.
    bool firstOf(size_t kind, std::string_view text) {
      constexpr size_t kLookedThrough = 16;
      std::unordered_set<std::string_view>& hashed = many[kind];
      if (!hashed.empty()) return hashed.insert(text).second;
      std::vector<std::string_view>& few = seen[kind];
      if (std::find(few.begin(), few.end(), text) != few.end()) return false;
      few.push_back(text);
      if (few.size() > kLookedThrough) hashed.insert(few.begin(), few.end());
      return true;
    }
    void clear() {
      for (size_t k = 0; k < kKinds; ++k) {
        texts[k].clear();
        seen[k].clear();
        if (!many[k].empty()) many[k].clear();
      }
    }
  } detailsSaid;
  tallymar::StatementBalance balance;
  bool details = false;
  std::optional<std::string> entryDirection;  // the entry's own CdtDbtInd
  // The open entry's details: how many, which of them (by their order in the
  // entry) book no amount of their own, and which carry no amount at all (none
  // booked, instructed or counter-valued, in any currency).
  int64_t entryDetails = 0;
  std::vector<int64_t> detailsWithoutAmount, detailsBare;
  bool detailSaysAmount = false;  // the open detail carries an amount of any kind
  // What the details' own amounts come to, in millionths, a detail in the entry's
  // direction adding and one in the other direction taking off; it can be held
  // against the entry's amount only while every detail amount is in the entry's
  // currency.
  int64_t detailsNet = 0;
  bool detailsComparable = true;
  std::string entryCcy;   // the Ccy of the entry's amount
  std::string detailCcy;  // of the open detail's booked amount
  // The open entry's own Amt and CdtDbtInd were met (each may be there once), and
  // its status says it is not on the books. Such an entry is kept out where its
  // statement has a booked balance, opening, interim or closing (`keptOut` counts
  // those of the file): it would move that balance. Without one there is no
  // balance to move, and the entry is read (`unbookedRead` counts those).
  bool entryHasAmount = false, entryHasDirection = false, entryNotBooked = false;
  int64_t keptOut = 0, unbookedRead = 0;
  bool statementBooked = false;  // the open statement has a booked balance
  // Whether the entry's first detail books an amount of its own in the entry's
  // currency (as the entry's only detail it books the entry's own amount, and a
  // different one of its own is named).
  bool firstDetailOwnAmount = false;
  // The open detail's instructed amount and its counter value, each with its Ccy.
  std::string instructedText, instructedCcy, counterText, counterCcy;
  // Of each detail of the open entry that books no amount of its own: its
  // instructed amount in millionths, signed against the entry's direction, when
  // it is in the entry's currency.
  std::vector<std::optional<int64_t>> instructedOfUnbooked;
  // The two sides of a detail's related parties, debtor (0) and creditor (1): the
  // counter-party of a credit is its debtor, of a debit its creditor.
  struct Side {
    bool present = false;  // the party or its account was met
    bool party = false;    // the party itself (Dbtr, Cdtr) was met
    std::string name, country, address, bic, agentBic, account;
    void reset() {
      present = party = false;
      for (std::string* s : {&name, &country, &address, &bic, &agentBic, &account}) s->clear();
    }
  };
  Side sides[2];
  int side = 0;  // the side whose elements are being read
  // The name of the element whose text is being collected, kept for the refusal of
  // an endless text: most names are short, and fit here.
  char openNameShort[32];
  size_t openNameSize = 0;
  std::string openNameLong;
  std::string_view openName() const {
    return openNameSize < sizeof openNameShort ? std::string_view(openNameShort, openNameSize)
                                               : std::string_view(openNameLong);
  }
  // Keeps `name` of `length` bytes; a short one is copied without a call.
  void keepOpenName(const char* name, size_t length) {
    if (length < sizeof openNameShort) {
      copyBytes(openNameShort, name, length);
      openNameSize = length;
    } else {
      openNameLong.assign(name, length);
      openNameSize = sizeof openNameShort;
    }
  }
  // The last Ccy attribute as written and the code it gave.
  std::string ccyWritten, ccyCode;
  // Where the open entry starts: its byte in the file. Its line and column are
  // worked out only when the entry is refused (placeOfByte), not for every entry.
  int64_t entryByte = 0;
  fs::path path;  // the file being read
  // What dates an entry that carries no date of its own: the day of the
  // statement's closing balance, or the day the statement (or else the message)
  // was made.
  std::string closingDay, statementDay, messageDay;
  // The first and last day of the period the open statement covers, where it says.
  std::string periodFrom, periodTo;
  // The open statement's balances without a direction, read as credits: "OPBD
  // 10.00 EUR, CLBD 12.00 EUR".
  std::string readAsCredit;
  // The balances of the statement given the direction of the balance before them,
  // each with that direction ("CLBD 50.00 EUR DBIT").
  std::string directionCarried;
  // The direction of the file's last balance that has one: a balance without its
  // own takes it (credit where none came before).
  tallymar::StatementBalance::Direction lastDirection = tallymar::StatementBalance::Direction::None;
  std::string amountCcy;  // the Ccy of the amount element that is open or ended last
  std::string decimalsCcy;  // the currency whose minor unit amountDecimals is
  int amountDecimals = tallymar::CurrencyDecimals("");

  tallymar::StatementSink* sink = nullptr;  // where the rows, balances and accounts go

  bool cancelled = false;
  const tallymar::JobContext* job = nullptr;

  // The value of an element's Ccy attribute, or nullptr when it has none.
  static const char* ccyAttribute(const char** attributes) {
    const char* ccy = nullptr;
    for (const char** a = attributes; a && a[0]; a += 2)
      if (token(a[0]) == Tok::Ccy) ccy = a[1];
    return ccy;
  }

  void start(const char* name, const char** attributes) {
    if (frames.size() > xml::kMaxDepth) refuseAt(name, xml::kNestedTooDeep);
    Ctx parent = frames.back().ctx;
    frames.back().hadChild = true;
    // The name's length is known wherever its text is kept: such an element stands
    // at a known place, so its name was looked up.
    size_t nameLength = 0;
    const Tok tok = parent == Ctx::Ignored || parent == Ctx::Leaf ? Tok::Other : token(name, nameLength);
    Node node = childOf(parent, tok);
    switch (node.ctx) {
      case Ctx::Message: startMessage(); break;
      case Ctx::GrpHdr: job->phase("TRAN"); break;
      case Ctx::Stmt: startStatement(); break;
      case Ctx::Bal: startBalance(); break;
      case Ctx::Ntry: startEntry(); break;
      case Ctx::TxDtls:
        details = true;
        detailCcy.clear();
        instructedText.clear();
        instructedCcy.clear();
        counterText.clear();
        counterCcy.clear();
        detailSaysAmount = false;
        sides[0].reset();
        sides[1].reset();
        resetDetail();
        // A detail without a direction of its own takes the entry's, not that of
        // the detail before it.
        if (entryDirection) row.put(tx::CdtDbtInd, *entryDirection);
        else row.unset(tx::CdtDbtInd);
        break;
      case Ctx::Party:
        if (parent == Ctx::RltdPties) {
          side = tok == Tok::Dbtr ? 0 : 1;
          sides[side].present = sides[side].party = true;
        }
        break;
      case Ctx::PartyAcct:
        side = tok == Tok::DbtrAcct ? 0 : 1;
        sides[side].present = true;
        break;
      case Ctx::Agent: side = tok == Tok::DbtrAgt ? 0 : 1; break;
      default: break;
    }
    if (isAmount(node.leaf) || node.ctx == Ctx::InstdAmt) {
      const char* ccy = ccyAttribute(attributes);
      // An amount is kept to the minor unit of the currency its element names.
      if (!ccy) {
        amountCcy.clear();
      } else if (ccyWritten == ccy) {
        amountCcy = ccyCode;  // the currency of the amount before, as mostly
      } else {
        amountCcy = currencyCode(ccy, name);
        ccyWritten = ccy;
        ccyCode = amountCcy;
      }
      if (node.leaf == Leaf::BalAmt) {
        balance.currency.reset();
        if (ccy) balance.currency = amountCcy;
      }
      // Many banks leave out the account's currency (Acct/Ccy, which comes first);
      // every balance and entry amount still carries its Ccy, and the first of
      // them is the statement's currency.
      if ((node.leaf == Leaf::BalAmt || node.leaf == Leaf::NtryAmt) && row.empty(tx::StmtCcy) && !amountCcy.empty())
        row.put(tx::StmtCcy, amountCcy);
    }
    frames.push_back({node.ctx, node.leaf, false});
    const bool collect = node.leaf != Leaf::None || node.ctx == Ctx::InstdAmt || node.ctx == Ctx::NtrySts;
    setCollecting(collect);
    if (collect) keepOpenName(name, nameLength);
    text.clear();
  }

  // The currency code of the Ccy attribute of the element `name` that starts, in
  // capitals; empty when it is blank. Anything but three letters refuses the file.
  std::string currencyCode(const char* ccy, const char* name) const {
    if (tallymar::trimView(ccy).empty()) return {};
    if (std::optional<std::string> code = tallymar::CurrencyCode(ccy)) return *code;
    BadAmount bad;
    bad.reason = tallymar::kNoCurrencyCode;
    bad.element = std::string(name) + " Ccy";
    bad.value = ccy;
    bad.line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser));
    bad.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser)) + 1;
    throw bad;
  }

  void characters(const char* s, size_t length) {
    if (length > xml::kMaxText - text.size()) refuseAt(openName(), xml::kTextTooLong);
    size_t base = text.size();
    text.append(s, length);
    if (deleteSpecial || maskFrom >= blockLength) return;
    // Put the masked bytes back where the piece holds them.
    int64_t start = XML_GetCurrentByteIndex(parser);
    int64_t from = std::max<int64_t>(start, blockOffset + static_cast<int64_t>(maskFrom));
    int64_t to = std::min<int64_t>(start + static_cast<int64_t>(length), blockOffset + static_cast<int64_t>(blockLength));
    if (from >= to || !anyHighByte(raw.get() + (from - blockOffset), static_cast<size_t>(to - from))) return;
    for (int64_t k = from; k < to; ++k) {
      char b = raw[static_cast<size_t>(k - blockOffset)];
      if (static_cast<unsigned char>(b) & 0x80) text[base + static_cast<size_t>(k - start)] = b;
    }
  }

  void end() {
    const auto [ctx, leafKind, hadChild] = frames.back();
    frames.pop_back();
    setCollecting(false);
    if (leafKind != Leaf::None) {
      if (!hadChild) store(leafKind);
    } else {
      switch (ctx) {
        case Ctx::InstdAmt:
          if (!hadChild) store(Leaf::InstructedAmount);  // an amount written directly in InstdAmt
          break;
        case Ctx::NtrySts:
          if (!hadChild) store(Leaf::NtrySts);  // the code written directly in Sts
          break;
        case Ctx::Ntry: endEntry(); break;
        case Ctx::TxDtls: endDetail(); break;
        case Ctx::Bal: endBalance(); break;
        case Ctx::Stmt: endStatement(); break;
        default: break;
      }
    }
    text.clear();
  }

  // ---- element starts ----

  void startMessage() {
    row.unsetAll();
    balance = {};
    details = false;
    messageDay.clear();
    lastDirection = tallymar::StatementBalance::Direction::None;
  }

  void startStatement() {
    for (int c : kStatementColumns) row.unset(c);
    statementBooked = false;
    closingDay.clear();
    statementDay.clear();
    periodFrom.clear();
    periodTo.clear();
    readAsCredit.clear();
    directionCarried.clear();
    balance.account.reset();
    balance.id.reset();
    balance.sequence.reset();
  }

  void startBalance() {
    balance.type.reset();
    balance.amount.reset();
    balance.currency.reset();
    balance.direction = tallymar::StatementBalance::Direction::None;
    balance.directionAssumed = false;
    balance.date.reset();
  }

  void startEntry() {
    row.put(tx::NTRYcount, std::to_string(sink->entry()));
    details = false;
    job->advance();
    // Where the parser stands tells the proportion of the file read.
    entryByte = XML_GetCurrentByteIndex(parser);
    if (entryByte > 0) job->bytesRead(entryByte);
    sink->holdEntry();
    for (int c : kEntryColumns) row.unset(c);
    row.lineReferences.clear();
    entryDirection.reset();
    entryDetails = 0;
    detailsWithoutAmount.clear();
    detailsBare.clear();
    detailsNet = 0;
    detailsComparable = true;
    entryCcy.clear();
    entryHasAmount = entryHasDirection = entryNotBooked = false;
    firstDetailOwnAmount = false;
    instructedOfUnbooked.clear();
    resetDetail();
    for (int c : kBatchColumns) row.putEmpty(c);
  }

  void resetDetail() {
    for (int c : kDetailColumns) row.putEmpty(c);
  }

  // ---- element ends ----

  // An entry kept out of its statement: not on the books where the statement has
  // a balance it would move.
  bool keptOutEntry() const { return entryNotBooked && statementBooked; }

  void endEntry() {
    if (keptOutEntry()) {
      // Neither the entry nor its details were handed over; its number goes to the next.
      ++keptOut;
      sink->dropEntry();
      sink->releaseEntry();
      return;
    }
    if (entryNotBooked) ++unbookedRead;
    if (!details) {
      // An entry with details has its rows from the ends of its details.
      completeEntry();
      row.put(tx::Details, "false");
      if (row.empty(tx::StmtElctrncSeqNb)) row.copy(tx::StmtElctrncSeqNb, tx::StmtId);
      if (accept()) sink->row(row);
    } else if (!sink->failed()) {
      if (entryDetails == 1) bookOnlyDetail();
      else if (!bookInstructedAmounts() && !bookDetailAmounts()) bookAsOneRow();
    }
    noteOtherCurrency();
    sink->releaseEntry();
  }

  // An entry's only detail is the entry: it books the entry's own amount in the
  // entry's direction, whatever its own amount, another currency's or one that
  // leaves out charges, came to. InstdAmt stays what the file instructed, if
  // anything: the detail's own amount is no instructed amount. One of its own in
  // the entry's currency that is not the entry's is named, with both figures.
  void bookOnlyDetail() {
    sink->forEachEntryRow([&](TransactionRow& detail) {
      detail.put(tx::AmtDtlsAmt, row.text[tx::Amt]);
      detail.put(tx::CdtDbtInd, *entryDirection);
    });
    const std::optional<int64_t> entry = millionths(row.text[tx::Amt]);
    if (firstDetailOwnAmount && detailsComparable && entry && detailsNet != *entry) noteDetails(detailsNet);
  }

  // Details that book no amount of their own but each say what was instructed, in
  // the entry's currency, and together come to the entry: each books its
  // instructed amount.
  bool bookInstructedAmounts() {
    if (static_cast<int64_t>(detailsWithoutAmount.size()) != entryDetails) return false;
    const std::optional<int64_t> entry = millionths(row.text[tx::Amt]);
    if (!entry) return false;
    int64_t sum = 0;
    for (const std::optional<int64_t>& amount : instructedOfUnbooked)
      if (!amount || __builtin_add_overflow(sum, *amount, &sum)) return false;
    if (sum != *entry) return false;
    size_t next = 0;
    sink->forEachEntryRow([&](TransactionRow& detail) {
      if (next < instructedOfUnbooked.size()) detail.put(tx::AmtDtlsAmt, millionthsText(std::abs(*instructedOfUnbooked[next++])));
    });
    return true;
  }

  // Details whose own amounts (or counter values in the entry's currency) make up
  // the entry exactly: each books its own. One detail without an amount among them
  // books what the others leave, when they leave something. Otherwise false.
  bool bookDetailAmounts() {
    const std::optional<int64_t> entry = millionths(row.text[tx::Amt]);
    if (!entry || !detailsComparable) return false;
    if (detailsWithoutAmount.empty()) return detailsNet == *entry;
    if (detailsWithoutAmount.size() != 1 || detailsNet >= *entry) return false;
    int64_t ordinal = 0;
    sink->forEachEntryRow([&](TransactionRow& detail) {
      if (ordinal++ == detailsWithoutAmount.front()) detail.put(tx::AmtDtlsAmt, millionthsText(*entry - detailsNet));
    });
    return true;
  }

  // An entry its details do not split is one row of its own amount: where the
  // details' amounts come to another sum, or too few of them say what they booked,
  // a row of their own amounts would store other money than the bank booked, and
  // a row made up to fill the gap (0.00 beside the whole amount) money that no
  // detail says it moved. The row keeps what the details say (keepWhatDetailsSay).
  // The user is told where the details' own figures disagree with the entry; not
  // where the details that book an amount make it up, the others booking nothing,
  // nor where no detail carries an amount at all.
  void bookAsOneRow() {
    const std::optional<int64_t> entry = millionths(row.text[tx::Amt]);
    const int64_t booking = entryDetails - static_cast<int64_t>(detailsWithoutAmount.size());
    const bool madeUp = booking > 0 && detailsComparable && entry && detailsNet == *entry;
    keepWhatDetailsSay(madeUp && booking == 1);
    sink->dropEntryRows();
    row.put(tx::CdtDbtInd, *entryDirection);
    row.put(tx::Details, "false");
    if (row.empty(tx::StmtElctrncSeqNb)) row.copy(tx::StmtElctrncSeqNb, tx::StmtId);
    if (accept()) sink->row(row);
    if (madeUp || static_cast<int64_t>(detailsBare.size()) == entryDetails) return;
    noteDetails(booking > 0 && detailsComparable ? std::optional<int64_t>(detailsNet) : std::nullopt);
  }

  // What the details of an entry booked as one row say, put into that row (whose
  // detail columns are emptied first): the counter-party, references and
  // identifications that every detail carries alike, or, where one detail alone
  // books the entry (`alone`, the others booking nothing), that detail's own with
  // its instructed amount and exchange; and the remittance texts of all of them,
  // each text once, in their order. Amounts of several details are not summed into
  // it: the entry's own amount is the row's. A detail that names another
  // counter-party than the row shows cannot be kept on it: it is named, and where
  // one detail books the entry, its texts stay off the row as well, as they would
  // read as that detail's.
  void keepWhatDetailsSay(bool alone) {
    // What is kept or left as a whole: a counter-party is its name, account, bank,
    // country and address together; a private identification its type and number.
    static constexpr int kSaid[] = {tx::PartyType,       tx::PartyNm,        tx::PartyIBAN,    tx::PartyBIC,
                                    tx::PartyCtry,       tx::PartyAdress,    tx::PartyUltmtNm, tx::RefsMsgId,
                                    tx::RefsAcctSvcrRef, tx::RefsEndToEndId, tx::RefsMndtId,   tx::InitgPtyNm,
                                    tx::PrtryTp,         tx::PrvtId};
    static constexpr size_t kGroupEnds[] = {6, 7, 8, 9, 10, 11, 12, 14};  // into kSaid
    static_assert(kGroupEnds[std::size(kGroupEnds) - 1] == std::size(kSaid));
    static constexpr int kExchange[] = {tx::InstdAmt, tx::SrcCcy,   tx::TrgtCcy,
                                        tx::UnitCcy,  tx::XchgRate, tx::PrtryAmtTp};
    static constexpr int kRemittance[] = {tx::Ustrd, tx::RmtInfRef, tx::AddtlRmtInf};
    static_assert(std::size(kRemittance) == DetailsSaid::kKinds);
    const std::span<const int> party(kSaid, kGroupEnds[0]);
    detailsSaid.clear();
    // The detail whose counter-party, references and exchange the row takes: the
    // one that books the entry, or else the first, which the others are held
    // against. The details stay with the sink until the row replaces them.
    const TransactionRow* said = nullptr;
    std::array<bool, tx::kCount> differs{};
    std::string_view info;
    int64_t ordinal = 0;
    size_t nextWithout = 0;
    sink->forEachEntryRow([&](const TransactionRow& detail) {
      const bool books = !(nextWithout < detailsWithoutAmount.size() && detailsWithoutAmount[nextWithout] == ordinal);
      if (!books) ++nextWithout;
      if (info.empty()) info = detail.text[tx::AddtlNtryInf];
      if (alone) {
        if (books) said = &detail;
      } else if (ordinal == 0) {
        said = &detail;
      } else {
        for (int c : kSaid)
          if (said->text[c] != detail.text[c]) differs[c] = true;
      }
      ++ordinal;
    });
    const auto saidOf = [&](int c) { return said ? std::string_view(said->text[c]) : std::string_view(); };
    // The counter-party the row shows, where every detail names the same or one
    // books the entry; else none.
    const bool partyKept = std::none_of(party.begin(), party.end(), [&](int c) { return differs[c]; });
    // Each remittance text once, but of a detail whose counter-party is not on the
    // row where another detail's is; what of those details is not kept.
    std::vector<std::pair<int64_t, std::string>> notKept;
    ordinal = 0;
    sink->forEachEntryRow([&](const TransactionRow& detail) {
      const bool namesParty = !detail.text[tx::PartyNm].empty() || !detail.text[tx::PartyIBAN].empty() ||
                              !detail.text[tx::PartyBIC].empty();
      const bool other = namesParty && std::any_of(party.begin(), party.end(), [&](int c) {
                           return detail.text[c] != (partyKept ? saidOf(c) : std::string_view());
                         });
      std::string lost;
      if (other)
        for (int c : {tx::PartyNm, tx::PartyIBAN, tx::PartyBIC})
          if (!detail.text[c].empty()) appendAll(lost, {lost.empty() ? "" : ", ", detail.text[c]});
      for (size_t k = 0; k < std::size(kRemittance); ++k) {
        const std::string& text = detail.text[kRemittance[k]];
        if (text.empty()) continue;
        if (other && alone) {
          appendAll(lost, {", ", text});
          continue;
        }
        if (!detailsSaid.firstOf(k, text)) continue;
        std::string& kept = detailsSaid.texts[k];
        if (!kept.empty()) kept += ' ';
        kept += text;
      }
      if (other) notKept.emplace_back(ordinal, std::move(lost));
      ++ordinal;
    });
    // The row's detail columns are emptied; what the details said stays in the
    // sink's rows until the row replaces them.
    resetDetail();
    row.put(tx::AddtlNtryInf, info);
    size_t begin = 0;
    for (size_t end : kGroupEnds) {
      bool alike = true;
      for (size_t k = begin; k < end; ++k) alike = alike && !differs[kSaid[k]];
      for (size_t k = begin; alike && k < end; ++k)
        if (!saidOf(kSaid[k]).empty()) row.put(kSaid[k], saidOf(kSaid[k]));
      begin = end;
    }
    if (alone)
      for (int c : kExchange)
        if (!saidOf(c).empty()) row.put(c, saidOf(c));
    for (size_t k = 0; k < std::size(kRemittance); ++k)
      if (!detailsSaid.texts[k].empty()) row.put(kRemittance[k], detailsSaid.texts[k]);
    if (notKept.empty()) return;
    std::string text = messageText(kTextOtherParties);
    addEntryPlace(text);
    for (const auto& [number, lost] : notKept) {
      appendAll(text, {number == notKept.front().first ? ", " : "; "});
      text += tallymar::replaceAll(
          tallymar::replaceAll(messageText(kTextNotOnTheRow), "XXX", std::to_string(number + 1)), "YYY", lost);
    }
    appendAll(text, {", ", messageText(kTextFile), " ", fileName});
    sink->note(std::move(text));
  }

  // The entry named in a message: its reference, else its booking day.
  std::string entryName() const { return row.empty(tx::NtryRef) ? row.text[tx::BookgDt] : row.text[tx::NtryRef]; }

  // Where a message about the open entry names it: " account A, entry R: amount
  // 1.60 EUR", added to `text`.
  void addEntryPlace(std::string& text) {
    appendAll(text, {" ", messageText(kTextAccount), " ", row.text[tx::StmtIBAN], ", ", messageText(kTextEntry), " ",
                     entryName(), ": ", messageText(kTextAmount), " ", entryAmountText()});
    if (!entryCcy.empty()) appendAll(text, {" ", entryCcy});
  }

  // The entry's amount as a message writes amounts ("1.60" for "1.6").
  std::string entryAmountText() const {
    const std::optional<int64_t> entry = millionths(row.text[tx::Amt]);
    return entry ? millionthsText(*entry) : row.text[tx::Amt];
  }

  // The numbered text of a message in the user's language, looked up once per file:
  // a file may have a message every few entries. A map, so a text handed out stays
  // where it is while others are added.
  std::map<int, std::string> messageTexts;
  const std::string& messageText(int number) {
    auto found = messageTexts.find(number);
    if (found == messageTexts.end()) found = messageTexts.emplace(number, RIVIruFUNCT::Tekst(number)).first;
    return found->second;
  }

  // Tells the user that the open entry's details do not make up its amount:
  // `together` is what their amounts come to, when that can be said.
  void noteDetails(std::optional<int64_t> together) {
    const std::optional<int64_t> entry = millionths(row.text[tx::Amt]);
    const std::string ccy = entryCcy.empty() ? std::string() : " " + entryCcy;
    std::string text;
    text.reserve(256);
    const auto Tekst = [this](int number) -> const std::string& { return messageText(number); };
    text += Tekst(kTextDetailsDoNotMakeUp);
    addEntryPlace(text);
    if (together && entry)
      appendAll(text, {", ", Tekst(kTextDetailsTogether), " ", millionthsText(*together), ccy, ", ",
                       Tekst(kTextDifference), " ", millionthsText(*entry - *together), ccy});
    // What makes the gap: the details that carry no amount at all.
    if (!detailsBare.empty() && static_cast<int64_t>(detailsBare.size()) < entryDetails) {
      std::string numbers;
      for (int64_t ordinal : detailsBare) numbers += (numbers.empty() ? "" : ", ") + std::to_string(ordinal + 1);
      const int said = detailsBare.size() == 1 ? kTextDetailWithoutAmount : kTextDetailsWithoutAmount;
      appendAll(text, {", ", tallymar::replaceAll(Tekst(said), "XXX", numbers)});
    }
    appendAll(text, {", ", Tekst(kTextFile), " ", fileName});
    sink->note(std::move(text));
  }

  // An entry whose amount names another currency than its statement's is stored
  // in the statement's currency, as all its rows are: the user is told.
  void noteOtherCurrency() {
    const std::string& statementCcy = row.text[tx::StmtCcy];
    if (entryCcy.empty() || statementCcy.empty() || entryCcy == statementCcy) return;
    sink->note(RIVIruFUNCT::Tekst(kTextOtherCurrency) + " " + RIVIruFUNCT::Tekst(kTextAccount) + " " +
               row.text[tx::StmtIBAN] + " (" + statementCcy + "), " + RIVIruFUNCT::Tekst(kTextEntry) + " " +
               entryName() + ": " + entryCcy + " " + entryAmountText() + ", " + RIVIruFUNCT::Tekst(kTextFile) + " " +
               fileName);
  }

  // An entry must say how much, which way and when. Without a booking date of its
  // own it is dated by its value date; an entry that has neither (some banks write
  // none in their statements and notifications) by the day of its statement, and
  // the user is told which day, from what.
  void completeEntry() {
    if (row.empty(tx::Amt)) refuseEntryWithout("Amt");
    if (!entryDirection || entryDirection->empty()) refuseEntryWithout("CdtDbtInd");
    if (!row.empty(tx::BookgDt)) return;
    if (!row.empty(tx::ValDt)) row.copy(tx::BookgDt, tx::ValDt);
    else if (!closingDay.empty()) datedBy(closingDay, kTextByClosingDay);
    else if (!statementDay.empty()) datedBy(statementDay, kTextByStatementDay);
    else if (!messageDay.empty()) datedBy(messageDay, kTextByMessageDay);
    else refuseEntryWithout("BookgDt");
  }

  // Dates the open entry, which has no date of its own, by `day`, which the text
  // `from` says where it comes from.
  void datedBy(const std::string& day, int from) {
    row.put(tx::BookgDt, day);
    std::string text =
        tallymar::replaceAll(tallymar::replaceAll(messageText(kTextDatedBy), "XXX", day), "YYY", messageText(from));
    addEntryPlace(text);
    appendAll(text, {", ", messageText(kTextFile), " ", fileName});
    sink->note(std::move(text));
  }

  [[noreturn]] void refuseEntryWithout(const char* missing) const {
    refuseEntry(std::string("zonder <") + missing + "> / without <" + missing + ">");
  }

  // Refuses the file at the open entry, named by its reference when it has one:
  // `what` says what is wrong with it.
  [[noreturn]] void refuseEntry(const std::string& what) const {
    BadAmount bad;
    bad.element = "Ntry";
    std::tie(bad.line, bad.column) = placeOfByte(path, entryByte);
    bad.message =
        "regel / line " + std::to_string(bad.line) + ": <Ntry>" +
        (row.empty(tx::NtryRef) ? std::string() : " " + tallymar::quotedValue(fileText(row.text[tx::NtryRef]))) + " " +
        what;
    throw bad;
  }

  // Counts the booked amount of the detail that ends towards its entry's details.
  void addDetailAmount() {
    const std::optional<int64_t> amount = millionths(row.text[tx::AmtDtlsAmt]);
    if (!amount) {
      detailsComparable = false;
      return;
    }
    if (__builtin_add_overflow(detailsNet, sameWay() ? *amount : -*amount, &detailsNet)) detailsComparable = false;
  }

  // Whether the open detail goes the way of its entry.
  bool sameWay() const { return row.text[tx::CdtDbtInd] == *entryDirection; }

  // Two currencies that may differ: a Ccy left out is taken as the entry's.
  static bool sameCurrency(const std::string& a, const std::string& b) { return a.empty() || b.empty() || a == b; }

  // Only an amount in the entry's currency is booked. A detail whose booked
  // amount is in another currency books its counter value in the entry's currency
  // where the file gives one, and otherwise none of its own (see
  // bookDetailAmounts for what it then books). The other currency stays in the detail's instructed amount
  // and exchange columns where the file filled none of them.
  void bookInEntryCurrency() {
    if (row.empty(tx::AmtDtlsAmt)) return;
    if (sameCurrency(detailCcy, entryCcy)) {
      if (entryDetails == 0) firstDetailOwnAmount = true;
      return;
    }
    if (row.empty(tx::InstdAmt)) row.copy(tx::InstdAmt, tx::AmtDtlsAmt);
    if (row.empty(tx::SrcCcy) && row.empty(tx::TrgtCcy)) {
      row.put(tx::SrcCcy, detailCcy);
      row.put(tx::TrgtCcy, entryCcy);
    }
    if (!counterText.empty() && sameCurrency(counterCcy, entryCcy)) row.put(tx::AmtDtlsAmt, counterText);
    else row.put(tx::AmtDtlsAmt, "");
  }

  // The counter-party of the detail that ends: the side whose account is not the
  // statement's own (a returned payment credits the owner's own transfer back, and
  // names the owner as its debtor). Where both sides or neither are the owner's,
  // the direction decides: the debtor of a credit, the creditor of a debit, the
  // other side only when that one is not there.
  void chooseCounterParty() {
    const bool own[2] = {isOwnAccount(sides[0].account), isOwnAccount(sides[1].account)};
    int wanted = row.text[tx::CdtDbtInd] == "CRDT" ? 0 : 1;
    if (own[0] != own[1] && sides[own[0] ? 1 : 0].present) wanted = own[0] ? 1 : 0;
    const int chosen = sides[wanted].present ? wanted : 1 - wanted;
    const Side& s = sides[chosen];
    if (!s.present) return;
    if (s.party) row.put(tx::PartyType, chosen == 0 ? "Dbtr" : "Cdtr");
    row.put(tx::PartyNm, s.name);
    row.put(tx::PartyCtry, s.country);
    row.put(tx::PartyAdress, s.address);
    row.put(tx::PartyIBAN, s.account);
    row.put(tx::PartyBIC, s.agentBic.empty() ? s.bic : s.agentBic);
  }

  // Whether `account` is the statement's own (letter case aside).
  bool isOwnAccount(const std::string& account) const {
    const std::string_view a = tallymar::trimView(account), own = tallymar::trimView(row.text[tx::StmtIBAN]);
    return !a.empty() && tallymar::platform::equalsAsciiIgnoreCase(a, own);
  }

  void endDetail() {
    if (keptOutEntry()) return;
    completeEntry();
    chooseCounterParty();
    row.put(tx::Details, "true");
    bookInEntryCurrency();
    if (!detailSaysAmount) detailsBare.push_back(entryDetails);
    if (row.empty(tx::AmtDtlsAmt)) {
      detailsWithoutAmount.push_back(entryDetails);
      std::optional<int64_t> instructed;
      if (!instructedText.empty() && sameCurrency(instructedCcy, entryCcy)) instructed = millionths(instructedText);
      if (instructed && !sameWay()) instructed = -*instructed;
      instructedOfUnbooked.push_back(instructed);
      row.copy(tx::AmtDtlsAmt, tx::Amt);
    } else {
      addDetailAmount();
    }
    ++entryDetails;
    if (row.empty(tx::StmtElctrncSeqNb)) row.copy(tx::StmtElctrncSeqNb, tx::StmtId);
    if (accept()) sink->row(row);
  }

  void endBalance() {
    const std::string_view type = balance.type ? std::string_view(*balance.type) : std::string_view();
    if (!balance.sequence || balance.sequence->empty()) balance.sequence = balance.id;
    if (!balance.date || balance.date->empty()) dateBalance(type);
    if (!balance.amount) noteMissing(kTextBalanceWithoutAmount);
    if (!balance.type) noteMissing(kTextBalanceWithoutType);
    if (balance.direction == tallymar::StatementBalance::Direction::None && balance.amount) giveDirection();
    if (balance.direction != tallymar::StatementBalance::Direction::None) lastDirection = balance.direction;
    if (tallymar::isClosingBalance(type) && balance.date && !balance.date->empty()) closingDay = *balance.date;
    if (tallymar::isBookedBalance(type)) statementBooked = true;
    if (accept()) sink->balance(balance);
  }

  // A balance says which way it stands: without CdtDbtInd it stands the way the
  // balance before it in the file stands (a statement's closing balance the way its
  // opening does, the next statement's opening the way the last closing did), and
  // where no balance before it has a direction it is a credit, as a balance of
  // nothing always is. Where it is not nothing the user is told, with its
  // statement; and where it is a credit, the import's check says where the
  // statement would add up with it as a debit.
  void giveDirection() {
    using Direction = tallymar::StatementBalance::Direction;
    const bool carried = lastDirection != Direction::None;
    balance.direction = carried ? lastDirection : Direction::Credit;
    const std::optional<int64_t> amount = millionths(*balance.amount);
    if (!amount || *amount == 0) return;
    balance.directionAssumed = balance.direction == Direction::Credit;
    if (carried)
      appendAll(directionCarried, {directionCarried.empty() ? "" : ", ", balanceName(), " ",
                                   balance.direction == Direction::Debit ? "DBIT" : "CRDT"});
    else
      appendAll(readAsCredit, {readAsCredit.empty() ? "" : ", ", balanceName()});
  }

  // A balance without an amount or a type is stored without it: the user is told,
  // with the balance and its statement (`text`: which of the two it lacks).
  void noteMissing(int text) {
    sink->note(statementMessage(tallymar::replaceAll(messageText(text), "ZZZ", balanceName())));
  }

  // A balance without a date is dated by what the statement says of its days: an
  // opening balance by the first day of the period it covers, any other by the
  // last, else by the day the statement (or else the message) was made. The user is
  // told which day, from what; a balance no day of the file dates stays undated.
  void dateBalance(std::string_view type) {
    const bool opening =
        tallymar::isOpeningBalance(type) || tallymar::platform::equalsAsciiIgnoreCase(type, "OPAV");
    const std::pair<const std::string*, int> sources[] = {{opening ? &periodFrom : &periodTo,
                                                           opening ? kTextByPeriodStart : kTextByPeriodEnd},
                                                          {&statementDay, kTextByStatementMade},
                                                          {&messageDay, kTextByMessageDay}};
    std::string text;
    for (const auto& [day, from] : sources) {
      if (day->empty()) continue;
      balance.date = *day;
      text = tallymar::replaceAll(tallymar::replaceAll(messageText(kTextBalanceDated), "XXX", *day), "YYY",
                                  messageText(from));
      break;
    }
    if (text.empty()) text = messageText(kTextBalanceUndated);
    sink->note(statementMessage(tallymar::replaceAll(text, "ZZZ", balanceName())));
  }

  // The balance that ends, as a message names it: "CLBD 12.00 EUR".
  std::string balanceName() const {
    std::string name = balance.type.value_or("");
    if (balance.amount) {
      const std::optional<int64_t> amount = millionths(*balance.amount);
      appendAll(name, {name.empty() ? "" : " ", amount ? millionthsText(*amount) : *balance.amount});
    }
    if (balance.currency && !balance.currency->empty()) appendAll(name, {" ", *balance.currency});
    return name;
  }

  // `heading`, then the open statement: its account, number and file.
  std::string statementMessage(const std::string& heading) const {
    return tallymar::StatementMessage(heading, balance.account.value_or(""), balance.id.value_or(""),
                                      balance.sequence.value_or(balance.id.value_or("")), fileName);
  }

  void endStatement() {
    if (!readAsCredit.empty())
      sink->note(statementMessage(tallymar::replaceAll(messageText(kTextReadAsCredit), "XXX", readAsCredit)));
    if (!directionCarried.empty())
      sink->note(statementMessage(tallymar::replaceAll(messageText(kTextDirectionCarried), "XXX", directionCarried)));
    readAsCredit.clear();
    directionCarried.clear();
  }

  // Whether another row may be handed to the sink: not once the job is cancelled
  // or its writer has failed, which both stop the parse.
  bool accept() {
    if (job->cancelled()) {
      cancelled = true;
      stop();
      return false;
    }
    if (sink->failed()) {
      stop();
      return false;
    }
    return true;
  }

  // ---- leaves ----

  void store(Leaf kind) {
    // Bytes put back from a file that is not UTF-8 (Latin-1, Windows-1252) are
    // converted, so the data set holds UTF-8 text only.
    std::string_view v = text;
    if (anyHighByte(text.data(), text.size())) {
      scratch = tallymar::platform::toUtf8(text);
      v = scratch;
    }
    if (isAmount(kind)) checkAmount(v);
    switch (kind) {
      case Leaf::NtryCdtDbtInd:
      case Leaf::DetailCdtDbtInd:
      case Leaf::BalCdtDbtInd:
        v = tallymar::trimView(v);
        if (!isDirection(v)) refuseValue("geen CRDT of DBIT / not CRDT or DBIT", v);
        break;
      // A code must be one of ISO 20022: any other (a misspelt "CLBD") would leave
      // its statement without that balance, and without the add-up check that needs
      // it, unseen.
      case Leaf::BalTp:
        v = tallymar::trimView(v);
        if (!tallymar::isIsoBalanceType(v)) refuseValue(kRefusedBalanceType, v);
        break;
      // A bank's own type is kept as it wrote it: the statement has that balance,
      // though no export can take it for an opening or closing.
      case Leaf::BalPrtry: v = tallymar::trimView(v); break;
      case Leaf::BalDate:
      case Leaf::BookgDate:
      case Leaf::ValDate:
        v = dayOf(v, /*withTime=*/false);
        break;
      case Leaf::BalDateTime:
      case Leaf::BookgDateTime:
      case Leaf::ValDateTime:
        v = dayOf(v, /*withTime=*/true);
        break;
      case Leaf::GrpCreDtTm:
        messageDay = dayOf(v, /*withTime=*/true);
        break;
      case Leaf::StmtCreDtTm:
        statementDay = dayOf(v, /*withTime=*/true);
        break;
      // Only where a balance lacks its date does the period count: a period that is
      // no date refuses nothing, and dates nothing.
      case Leaf::StmtFrom:
      case Leaf::StmtTo:
        (kind == Leaf::StmtFrom ? periodFrom : periodTo) = periodDay(v);
        break;
      case Leaf::StmtCcy:
      case Leaf::SrcCcy:
      case Leaf::TrgtCcy:
      case Leaf::UnitCcy:
        if (!tallymar::trimView(v).empty()) {
          const std::optional<std::string> code = tallymar::CurrencyCode(v);
          if (!code) refuseValue(tallymar::kNoCurrencyCode, v);
          scratch = *code;
          v = scratch;
        }
        break;
      default: break;
    }
    switch (kind) {
      case Leaf::None: break;
      case Leaf::GrpMsgId: row.put(tx::MsgId, v); break;
      case Leaf::GrpCreDtTm: row.put(tx::CreDtTm, v); break;
      case Leaf::GrpNm: row.put(tx::Nm, v); break;
      case Leaf::StmtId:
        row.put(tx::StmtId, v);
        balance.id = v;
        break;
      case Leaf::StmtSeqNb:
        row.put(tx::StmtElctrncSeqNb, v);
        balance.sequence = v;
        break;
      case Leaf::StmtCreDtTm: row.put(tx::StmtCreDtTm, v); break;
      case Leaf::StmtFrom:
      case Leaf::StmtTo: break;
      case Leaf::StmtAccount:
        row.put(tx::StmtIBAN, v);
        balance.account = v;
        sink->account(std::string(v));
        break;
      case Leaf::StmtCcy: row.put(tx::StmtCcy, v); break;
      case Leaf::StmtBIC: row.put(tx::StmtBIC, v); break;
      case Leaf::BalAmt: balance.amount = v; break;
      // Only CRDT or DBIT come this far.
      case Leaf::BalCdtDbtInd:
        balance.direction =
            v == "CRDT" ? tallymar::StatementBalance::Direction::Credit : tallymar::StatementBalance::Direction::Debit;
        break;
      case Leaf::BalTp:
      case Leaf::BalPrtry: balance.type = v; break;
      case Leaf::BalDate:
      case Leaf::BalDateTime: balance.date = v; break;
      case Leaf::TotalEntries: {
        double total = static_cast<double>(job->announced()) + tallymar::leadingDouble(v);
        if (std::isfinite(total) && std::fabs(total) < 9.0e18) job->total(static_cast<int64_t>(std::trunc(total)));
        break;
      }
      case Leaf::NtryRef: row.put(tx::NtryRef, v); break;
      // The bank's own name of the entry, which no column holds: the import's
      // checks tell its bookings by it (store/dataset/statement_tally.h).
      case Leaf::NtryAcctSvcrRef: {
        // "//" and the reference, written over the room the entry before left.
        std::string& line = row.lineReferences;
        line.resize(v.size() + 2);
        line[0] = line[1] = '/';
        if (!v.empty()) std::memcpy(line.data() + 2, v.data(), v.size());
        break;
      }
      // An entry has one amount and one direction. The one written last holds; a
      // copy of the first is read as it stands, but a second of another value would
      // leave the entry with the one written last, unseen.
      case Leaf::NtryAmt:
        // The entry's first Amt as written is the row's until this one goes in.
        if (entryHasAmount && !sameAmount(row.text[tx::Amt], entryCcy, v, amountCcy)) refuseValue(kRefusedTwice, v);
        entryHasAmount = true;
        row.put(tx::Amt, v);
        entryCcy = amountCcy;
        break;
      case Leaf::NtryCdtDbtInd:
        if (entryHasDirection && *entryDirection != v) refuseValue(kRefusedTwice, v);
        entryHasDirection = true;
        row.put(tx::CdtDbtInd, v);
        entryDirection = std::string(v);
        break;
      case Leaf::NtrySts:
        if (notBooked(tallymar::trimView(v))) {
          // The status comes before the details; rows already handed over would be booked.
          if (details && statementBooked) refuseValue(kRefusedStatusLate, v);
          entryNotBooked = true;
        }
        break;
      case Leaf::DetailCdtDbtInd: row.put(tx::CdtDbtInd, v); break;
      case Leaf::AddtlNtryInf:
        if (!details) {
          row.put(tx::AddtlNtryInf, v);
        } else {
          // The entry's text follows its details, whose rows the sink still holds.
          if (accept()) sink->entryInfo(v);
        }
        break;
      case Leaf::BookgDate:
      case Leaf::BookgDateTime: row.put(tx::BookgDt, v); break;
      case Leaf::ValDate:
      case Leaf::ValDateTime: row.put(tx::ValDt, v); break;
      case Leaf::DomnCd: row.put(tx::DomnCd, v); break;
      case Leaf::FmlyCd: row.put(tx::FmlyCd, v); break;
      case Leaf::SubFmlyCd: row.put(tx::SubFmlyCd, v); break;
      case Leaf::PrtryCd: row.put(tx::PrtryCd, v); break;
      case Leaf::PrtryIssr: row.put(tx::PrtryIssr, v); break;
      case Leaf::BtchPmtInfId: row.put(tx::BtchPmtInfId, v); break;
      case Leaf::BtchNbOfTxs: row.put(tx::BtchNbOfTxs, v); break;
      case Leaf::BtchTtlAmt: row.put(tx::BtchTtlAmt, v); break;
      case Leaf::BtchCdtDbtInd: row.put(tx::BtchCdtDbtInd, v); break;
      case Leaf::AddtlTxInf: row.put(tx::Ustrd, v); break;
      case Leaf::RefsMsgId: row.put(tx::RefsMsgId, v); break;
      case Leaf::RefsAcctSvcrRef: row.put(tx::RefsAcctSvcrRef, v); break;
      case Leaf::RefsEndToEndId: row.put(tx::RefsEndToEndId, v); break;
      case Leaf::RefsMndtId: row.put(tx::RefsMndtId, v); break;
      // The amount booked on the account (the detail's own Amt, or TxAmt) is the
      // detail's amount, when it is in the entry's currency (see
      // bookInEntryCurrency). The instructed amount is what was ordered, the
      // counter value or announced amount what came before charges: none of them
      // was booked, so a detail with only those takes what its entry leaves (a
      // return debit of 53.00 whose detail instructed 50.00 with 3.00 charges is
      // 53.00), unless the instructed amounts of all the entry's details make the
      // entry (see bookInstructedAmounts).
      case Leaf::InstructedAmount:
        row.put(tx::InstdAmt, v);
        instructedText.assign(v);
        instructedCcy = amountCcy;
        detailSaysAmount = true;
        break;
      case Leaf::DetailAmount:
        row.put(tx::AmtDtlsAmt, v);
        detailCcy = amountCcy;
        detailSaysAmount = true;
        break;
      case Leaf::CounterValue:
        counterText.assign(v);
        counterCcy = amountCcy;
        detailSaysAmount = true;
        break;
      case Leaf::OtherDetailAmount: detailSaysAmount = true; break;
      case Leaf::SrcCcy: row.put(tx::SrcCcy, v); break;
      case Leaf::TrgtCcy: row.put(tx::TrgtCcy, v); break;
      case Leaf::UnitCcy: row.put(tx::UnitCcy, v); break;
      case Leaf::XchgRate: row.put(tx::XchgRate, v); break;
      case Leaf::PrtryAmtTp: row.put(tx::PrtryAmtTp, v); break;
      case Leaf::PartyNm: sides[side].name.assign(v); break;
      case Leaf::PartyCtry: sides[side].country.assign(v); break;
      case Leaf::PartyAdrLine: {
        std::string& address = sides[side].address;
        if (!address.empty()) address += '|';
        address.append(v);
        break;
      }
      case Leaf::PartyBIC: sides[side].bic.assign(v); break;
      case Leaf::AgentBIC: sides[side].agentBic.assign(v); break;
      case Leaf::PartyAccount: sides[side].account.assign(v); break;
      case Leaf::UltmtNm: row.put(tx::PartyUltmtNm, v); break;
      case Leaf::InitgPtyNm: row.put(tx::InitgPtyNm, v); break;
      case Leaf::RltdPrtryTp: row.put(tx::PrtryTp, v); break;
      case Leaf::PrvtId: row.put(tx::PrvtId, v); break;
      case Leaf::Ustrd: row.append(tx::Ustrd, v, " "); break;
      case Leaf::RmtInfRef: row.put(tx::RmtInfRef, v); break;
      case Leaf::AddtlRmtInf: row.put(tx::AddtlRmtInf, v); break;
    }
  }

  // An amount is stored as written, so it must be written as a decimal number
  // ("1.234,56", "1e308", "NaN" or an empty element would become another amount
  // or none at all), without a minus (the amounts of these messages are never
  // negative: the direction is CdtDbtInd's, and a negative amount would turn it
  // round in one export and not in another), and to the minor unit of its
  // currency (see fitsDecimals).
  void checkAmount(std::string_view v) {
    // The decimals of the currency named last, looked up again only when it changes.
    if (decimalsCcy != amountCcy) {
      decimalsCcy = amountCcy;
      amountDecimals = tallymar::CurrencyDecimals(amountCcy);
    }
    if (plainAmount(v, amountDecimals)) return;
    if (tallymar::TooLargeAmount(v)) refuseValue(kRefusedTooLarge, v);
    const std::optional<tallymar::DecimalAmount> amount = tallymar::parseDecimalAmount(v, ".");
    const char* reason =
        tallymar::AmountProblem(amount, /*negativeAllowed=*/false, amountDecimals);
    if (reason) refuseValue(reason, v);
  }

  // Whether two amounts that checkAmount() let pass are one: the same currency and
  // the same value, however many zeros each writes ("10.0", "10.00").
  static bool sameAmount(std::string_view first, std::string_view firstCcy, std::string_view second,
                         std::string_view secondCcy) {
    if (first == second && firstCcy == secondCcy) return true;
    if (firstCcy != secondCcy) return false;
    const std::optional<tallymar::DecimalAmount> a = tallymar::parseDecimalAmount(tallymar::trimView(first), ".");
    const std::optional<tallymar::DecimalAmount> b = tallymar::parseDecimalAmount(tallymar::trimView(second), ".");
    const int decimals = tallymar::CurrencyDecimals(firstCcy);
    return a && b && tallymar::signedMinorUnits(*a, decimals) == tallymar::signedMinorUnits(*b, decimals);
  }

  // The calendar day of a date element: a date ("2024-03-01", a time zone may
  // follow) or a date and time, of which the day is kept. A date that is no
  // calendar date (2024-02-30) refuses the file.
  std::string_view dayOf(std::string_view v, bool withTime) {
    // A day written alone that was read before is a calendar day: an entry's booking
    // and value day are mostly one, and the day of the entries before it.
    if (v.size() == sizeof knownDay && haveKnownDay && std::memcmp(v.data(), knownDay, sizeof knownDay) == 0) return v;
    const std::string_view t = tallymar::trimView(v);
    bool valid = tallymar::parseIsoDate(t, /*prefixOnly=*/true).has_value();
    if (valid && t.size() > 10) {
      const std::string_view after = t.substr(10);
      valid = withTime ? after[0] == 'T' : after == "Z" || ((after[0] == '+' || after[0] == '-') && after.size() == 6);
    }
    if (!valid) refuseValue("geen datum / not a date", v);
    if (v.size() == sizeof knownDay) {  // then nothing was trimmed: the day alone
      std::memcpy(knownDay, v.data(), sizeof knownDay);
      haveKnownDay = true;
    }
    return t.substr(0, 10);
  }
  char knownDay[10] = {};  // the last day written alone ("2024-03-01") dayOf read
  bool haveKnownDay = false;

  // The day of a date and time of the statement's period, or "" for one that is no date.
  static std::string periodDay(std::string_view v) {
    const std::string_view t = tallymar::trimView(v);
    return tallymar::parseIsoDate(t, /*prefixOnly=*/true) ? std::string(t.substr(0, 10)) : std::string();
  }

  // Refuses the file at the element that is ending, for `reason`, with its value.
  [[noreturn]] void refuseValue(std::string_view reason, std::string_view v) const {
    BadAmount bad;
    bad.reason.assign(reason);
    bad.element = elementPath();
    bad.value.assign(v);
    bad.line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser));
    bad.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser)) + 1;
    throw bad;
  }

  // Refuses the file at the element `name` that is open, for `what` past a limit;
  // its value is not shown, it may be endless.
  [[noreturn]] void refuseAt(std::string_view name, std::string_view what) const {
    BadAmount bad;
    bad.element.assign(name);
    bad.line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser));
    bad.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser)) + 1;
    bad.message = xml::refusalAt(bad.line, bad.element, what);
    throw bad;
  }

  // The name of the element that is ending, as written, for the error report.
  std::string elementPath() const { return std::string(endingName); }

  // ---- masking ----

  // Copies the block into the parser's buffer. After the first "?" of the file every
  // byte above 127 (and with the delete-special option every "&") becomes a space;
  // the text events put the bytes as read back.
  void mask(const char* in, char* out, size_t n) {
    size_t i = 0;
    maskFrom = 0;
    if (!maskingOn) {
      const void* q = std::memchr(in, '?', n);
      size_t upTo = q ? static_cast<size_t>(static_cast<const char*>(q) - in) + 1 : n;
      std::memcpy(out, in, upTo);
      i = upTo;
      maskingOn = q != nullptr;
      maskFrom = maskingOn ? upTo : n;
    }
    if (!maskingOn) return;
    if (deleteSpecial) {
      for (; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        out[i] = (b & 0x80) || b == '&' ? ' ' : static_cast<char>(b);
      }
    } else {
      // Thirty-two bytes at a time, copied whole when none is above 127: statement
      // files are nearly all ASCII, and every byte of the file passes here.
      constexpr uint64_t kHighBits = 0x8080808080808080ULL;
      for (; i + 32 <= n; i += 32) {
        uint64_t words[4];
        std::memcpy(words, in + i, 32);
        if ((words[0] | words[1] | words[2] | words[3]) & kHighBits) {
          for (size_t k = i; k < i + 32; ++k) out[k] = (static_cast<unsigned char>(in[k]) & 0x80) ? ' ' : in[k];
        } else {
          std::memcpy(out + i, words, 32);
        }
      }
      for (; i < n; ++i) out[i] = (static_cast<unsigned char>(in[i]) & 0x80) ? ' ' : in[i];
    }
  }

  char maskedByte(size_t position) const {
    char b = raw[position];
    if (position < maskFrom) return b;
    if ((static_cast<unsigned char>(b) & 0x80) || (deleteSpecial && b == '&')) return ' ';
    return b;
  }

  // ---- the error report of a file that is not well-formed ----

  // The bytes around the parser's error, as the parser saw them.
  std::string errorContext() const {
    int64_t index = XML_GetCurrentByteIndex(parser);
    if (index < 0) index = blockOffset + static_cast<int64_t>(blockLength);
    int64_t p = index - blockOffset;
    int64_t from = index > 30 ? p - 30 : p;
    int64_t to = from + (index > 30 ? 60 : 30);
    from = std::clamp<int64_t>(from, 0, static_cast<int64_t>(blockLength));
    to = std::clamp<int64_t>(to, from, static_cast<int64_t>(blockLength));
    std::string context;
    for (int64_t k = from; k < to; ++k) context += maskedByte(static_cast<size_t>(k));
    return context;
  }

  // The byte of the file where the parser's error stands.
  int64_t errorByte() const {
    int64_t index = XML_GetCurrentByteIndex(parser);
    return index < 0 ? blockOffset + static_cast<int64_t>(blockLength) : index;
  }
};

Camt053reader::Camt053reader(const tallymar::Job& job, size_t blockSize)
    : blockSize_(blockSize == 0 ? kBlockSize : blockSize), job_(job.context), deleteSpecial_(job.deleteSpecial) {}

Camt053reader::~Camt053reader() = default;

tallymar::Status Camt053reader::Read(const fs::path& file, tallymar::StatementSink& sink) {
  job_->phase("START");
  job_->progress(0);
  job_->total(0);

  impl_ = std::make_unique<Impl>();
  Impl& r = *impl_;
  r.fileName = file.filename().string();
  r.path = file;
  r.deleteSpecial = deleteSpecial_;
  r.job = job_;
  r.sink = &sink;

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) throw tallymar::Failure("cannot open " + file.string() + ": " + std::generic_category().message(errno));

  xml::Parser parser = xml::boundedParser(nullptr, blockSize_);
  r.attach(parser.get());
  r.frames.assign(1, {Ctx::Root, Leaf::None, false});

  // A file shorter than a block gets a buffer of its own size, one byte more so the
  // first read already sees the end.
  size_t block = blockSize_;
  std::error_code sizeError;
  const auto fileSize = fs::file_size(file, sizeError);
  if (!sizeError && fileSize < block) block = static_cast<size_t>(fileSize) + 1;
  r.raw = std::make_unique_for_overwrite<char[]>(block);
  bool xmlError = false;
  while (true) {
    if (job_->cancelled()) return tallymar::Status::Cancelled;
    size_t n = std::fread(r.raw.get(), 1, block, in.get());
    if (std::ferror(in.get()))
      throw tallymar::Failure("cannot read " + file.string() + ": " + std::generic_category().message(errno));
    // The parser is told where the input ends, so a document that stops early is an error.
    bool last = n < block;
    if (!last) {
      int c = std::fgetc(in.get());
      if (c == EOF) last = true;
      else std::ungetc(c, in.get());
    }
    r.blockOffset += static_cast<int64_t>(r.blockLength);
    r.blockLength = n;
    // The bytes as read also go to the sink: what the file says of its writer.
    sink.bytes(std::string_view(r.raw.get(), n));
    XML_Status status;
    if (n == 0) {
      r.maskFrom = 0;
      status = XML_Parse(r.parser, nullptr, 0, XML_TRUE);
    } else {
      void* buffer = XML_GetBuffer(r.parser, static_cast<int>(n));
      if (!buffer && XML_GetErrorCode(r.parser) == XML_ERROR_NO_MEMORY) {
        xmlError = true;
        break;
      }
      if (!buffer) throw std::bad_alloc();
      r.mask(r.raw.get(), static_cast<char*>(buffer), n);
      status = XML_ParseBuffer(r.parser, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
    }
    job_->bytesRead(r.blockOffset + static_cast<int64_t>(n));
    if (r.failure) {
      try {
        std::rethrow_exception(r.failure);
      } catch (const BadAmount& bad) {
        throw tallymar::Failure(BadAmountFailure(bad));
      }
    }
    if (r.cancelled) return tallymar::Status::Cancelled;
    if (sink.failed()) sink.flush();  // raises the database's failure
    if (status == XML_STATUS_ERROR) {
      xmlError = true;
      break;
    }
    if (last) break;
  }

  if (xmlError) {
    tallymar::Outcome failed = XmlFailure(r.parser, r.errorContext());
    // The parser ran out of the memory it may take: a piece it must hold whole is endless.
    if (XML_GetErrorCode(r.parser) == XML_ERROR_NO_MEMORY) failed.message = xml::kPieceTooLarge;
    failed.place.byte = r.errorByte();
    throw tallymar::Failure(failed);
  }
  // How many entries of the file were kept out because they are not on the books.
  if (r.keptOut > 0)
    sink.note(tallymar::replaceAll(RIVIruFUNCT::Tekst(kTextKeptOut), "XXX", std::to_string(r.keptOut)) + " " +
              r.fileName);
  // And how many were read because their statement has no balance they would move.
  if (r.unbookedRead > 0)
    sink.note(tallymar::replaceAll(RIVIruFUNCT::Tekst(kTextUnbookedRead), "XXX", std::to_string(r.unbookedRead)) + " " +
              r.fileName);
  return tallymar::Status::Done;
}

tallymar::Status tallymar::readers::ReadCamt(const fs::path& input, tallymar::StatementSink& sink,
                                             const tallymar::Job& job) {
  Camt053reader reader(job);
  return reader.Read(input, sink);
}
