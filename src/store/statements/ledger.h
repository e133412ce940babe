#pragma once
// One ledger of each account: what the readings of an import make of the account's
// bookings and statements, decided once every file is read, whatever the order of
// the files or of the statements in a file.
//
// An import may read a booking or a statement more than once: a file given twice, a
// statement sent again under another number, the bank's MT940 beside its CAMT.053
// of the same day, our own export beside its source, rolling OFX downloads that
// overlap by days, cumulative intraday reports, a notification of an entry the
// day's statement books. Counted each time, the account's money would be counted
// twice; left out where it was a statement or booking of its own, money is lost.
//
// The bank's balances decide. Every balanced reading states points of the account's
// balance (a statement's opening and closing, a download's ledger balance), and the
// bookings kept between two such points must make up their difference. A verdict
// (these bookings are those again, this reading is that one again, this one is
// ours) is a hypothesis: it stands only where every balance the bank stated still
// holds with it. Names (FITIDs, references), numbers, days, texts and who wrote a
// file are evidence: they choose among hypotheses the balances admit, never against
// them; where the balances admit both and nothing tells, both stay, named.
//
//  - Statements (readings whose balances the bank wrote) stay or go whole. Readings
//    that overlap in days are compared by what the balances fix: a run of one
//    file's statements and a run of another's that open and close alike and book the
//    same amounts (one for one, in days that agree) may be one stretch of the
//    account. One goes where the account's walk through its balances has no place
//    for both; where it has, the evidence decides. In one file the bank's sequence
//    is the bank's: a statement leaves its own file only as an exact repeat, or
//    where the walk has no place for it.
//  - Of two versions of one statement (one real number, day and opening) the one
//    that holds every entry of the other stays. Of the reports of one day the latest
//    (by its creation time, else its number) states the day's bookings so far, and
//    the day's statement outranks every report.
//  - Bookings of a download (whose opening our reader made, OFX), a report or a
//    notification are matched one to one against what stays, by amount and direction
//    within a few days, the bank's names confirming; a batch entry matches the
//    details that make it up. A download keeps what no other reading holds and its
//    opening follows from that, where the bank's balances admit it.
//  - Our own export (a file whose every line one layout of our writers writes,
//    our_exports.h; never one trait banks share, nor how a statement is dated) gives
//    way to the bank's reading of what it copies, and never decides whether a
//    booking counts once.
//
// The judge is a function of the readings: it asks the entries of a reading only
// where readings of the account overlap in days, a day at a time, so what it holds
// stays small whatever the size of the import.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/values/digest.h"

namespace tallymar {

// Whether `text` tells one booking from another as a reference: what formats write
// where they have none ("NOTPROVIDED", "NONREF", "NONE", "NOREF", "/", in any letter
// case, an empty text) tells nothing apart.
bool isReference(std::string_view text);

// The digest of the rows of a statement, each row's 128 bits fed in their stored
// order, and how many there are: so that two different statements are never taken
// for one.
struct RowsDigest {
  Digester digest;
  int64_t rows = 0;
  void add(uint64_t rowA, uint64_t rowB) {
    digest.word(rowA).word(rowB);
    ++rows;
  }
  bool operator==(const RowsDigest&) const = default;
};

// What a statement books, whatever format wrote it: of each row (or each entry) its
// signed amount and its booking and value days, summed in two lanes, so that the
// order of the rows does not count. A statement read from an MT940 file and the same
// statement read from a CAMT.053 file, or from our export of it, have the same sums.
struct BookedSums {
  uint64_t a = 0, b = 0;
  int64_t rows = 0;
  void add(std::pair<uint64_t, uint64_t> key) {
    a += key.first;
    b += key.second;
    ++rows;
  }
  bool operator==(const BookedSums&) const = default;
};

// The key of an amount alone (thousandths, signed) in BookedSums: two mixes of its
// bits apart (taken for every row an import stores, so kept to a few instructions).
inline std::pair<uint64_t, uint64_t> amountKey(int64_t amount) {
  auto mix = [](uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  const uint64_t v = static_cast<uint64_t>(amount);
  return {mix(v + 0x414D4F554E54ULL), mix(v ^ 0x9E3779B97F4A7C15ULL)};
}

// The digest of `entries` and `balances` as one (what a reading holds).
TextDigest contentKey(const RowsDigest& entries, const RowsDigest& balances);

// Which writer wrote a reading: the texts of two readings are compared only where
// one writer wrote both.
enum class Writer : uint8_t { Other, Mt940, Camt, Coda, Ofx, Json, Pain };
// The writer of a format, by its format code (CAMTMT940::sBANKtype).
Writer writerOfFormat(std::string_view code);
// What the bank meant a reading to be.
enum class ReadingKind : uint8_t { Statement, Report, Notification };
// What kind of message a file is, as its format tells from its first bytes: a
// CAMT.052 report, a CAMT.053 statement, or SWIFT messages (MT940/MT942), a CAMT.054
// notification; Other for every other file.
enum class MessageKind { Other, Report, Statement, Swift, Notification };
// What a reading of a file of `kind` is: each SWIFT message a statement where it
// has a balance that opens or closes it (MT940), else a report (MT942).
ReadingKind readingKindOf(MessageKind kind, bool balanced);

// One row of a reading (an entry, or a detail of one), as the ledger compares it.
struct LedgerEntry {
  TextDigest reference;   // the bank's name of it ({} for none)
  int64_t amount = 0;     // signed, thousandths, as its statement counts it
  int32_t day = 0;        // its booking day (else its value day), YYYYMMDD
  int32_t valueDay = 0;
  int64_t rowid = 0;      // its Transactions row
  uint32_t entry = 0;     // the entry it is of, among its reading's: details share one
  // What it says of itself beyond its amount and days: the payer's reference, the
  // party and the text ({} for none). Compared only between readings without
  // balances, which nothing else tells apart.
  TextDigest said;
};

// One reading of an account: a statement, report or notification as one file gave
// it. Readings are given to the judge in the order they were read.
struct LedgerReading {
  uint32_t file = 0;  // its file's place among the import's files
  ReadingKind kind = ReadingKind::Statement;
  Writer writer = Writer::Other;
  // Our own writers wrote its file (our_exports.h): known once the file was read
  // whole, from the record of the file's statements (store/dataset/statement_rows.h).
  bool ours = false;
  // (Not its account: the judge is given one account's readings, and a window may
  // hold every reading of the import; LedgerRecords keeps the account's text.)
  std::string currency, number, id;
  // Its balances (thousandths) and their days; openingDerived: our reader made the
  // opening of the closing less the bookings (an OFX download).
  std::optional<int64_t> opening, closing;
  bool openingDerived = false;
  int32_t openingDay = 0, closingDay = 0;
  // The days it books on or closes (firstDay to lastDay).
  int32_t firstDay = 0, lastDay = 0;
  int64_t movements = 0;  // the sum of its bookings
  int64_t rows = 0;       // its Transactions rows
  // Its rows and balances (everything the bank wrote but where and when it was read
  // and under which number), its rows alone, and the references its reader read
  // beyond the data set ({} where none).
  TextDigest content, entries, referencesRead;
  // What it books (row by row, entry by entry, with value days for booking days).
  BookedSums booked, bookedByEntry, bookedByValue;
  // What it books by amount and booking day alone (each row's booking day taken
  // for its value day): how an OFX statement, which carries one day of a booking,
  // books it.
  BookedSums bookedByDay;
  // What it books by amount alone, row by row and entry by entry: two writers that
  // date a booking otherwise still book the same amounts.
  BookedSums amounts, amountsByEntry;
  // When the bank made it (YYYYMMDDhhmmss, 0 where the file does not say): which of
  // two reports of a day is the later.
  int64_t created = 0;

  bool balanced() const { return opening || closing; }
  // Its balances as they follow from one another (completeBalances).
  std::optional<int64_t> openingBalance() const;
  std::optional<int64_t> closingBalance() const;
  // The day it stands for in its account's walk: its closing day, else its last day.
  int32_t chainDay() const { return closingDay != 0 ? closingDay : lastDay; }
};

// The entries of the readings, read only where the judge compares them.
class EntryCursor {
 public:
  virtual ~EntryCursor() = default;
  // The next entry in the order of their days (entries of one day in their order);
  // false at the end.
  virtual bool next(LedgerEntry& entry) = 0;
};
class EntrySource {
 public:
  virtual ~EntrySource() = default;
  // The entries of the reading at `reading`, from its first day to its last.
  virtual std::unique_ptr<EntryCursor> open(size_t reading) = 0;
};

// A run of rowids, first to last.
struct RowRun {
  int64_t first = 0, last = 0;
  bool operator==(const RowRun&) const = default;
};

// What becomes of one reading.
struct LedgerVerdict {
  enum class Is : uint8_t { Kept, LeftOut, Shortened };
  // Why it is left out or shortened, or what is named of it where kept.
  enum class Why : uint8_t {
    None,
    Repeat,            // read before, written alike
    SameStatement,     // the same statement, written otherwise (another format, number or file)
    OurExport,         // our own export of the bank's statement that stays
    Version,           // a version of a statement another version holds whole
    BothVersions,      // kept: two versions, neither holding the other
    CoveredReport,     // a report (or notification) whose every booking a statement books
    CumulativeReport,  // a report a later report of the day holds whole
    RepeatedDownload,  // a download whose every booking another reading holds
    Doubt,             // kept: looks like another, but the walk has a place for both
  };
  Is is = Is::Kept;
  Why why = Why::None;
  size_t other = kNone;  // the reading it was taken for, covered by or doubted beside
  // Shortened: its rows left out (their bookings are held elsewhere), how many, and,
  // for a download, the balance that follows from the bookings it keeps: its opening
  // where what it repeats comes first, its closing where it reaches back before
  // what holds its last days.
  std::vector<RowRun> rowsLeftOut;
  int64_t rowsLeftOutCount = 0;
  std::optional<int64_t> opening, closing;
  int32_t openingDay = 0;  // the day its kept bookings begin (YYYYMMDD), where it opens anew
  int32_t closingDay = 0;  // the day they end, where it closes anew

  static constexpr size_t kNone = static_cast<size_t>(-1);
};

// The verdicts of every reading of one account (its number; its currencies are
// told apart within), given in the order read.
std::vector<LedgerVerdict> judgeAccount(const std::vector<LedgerReading>& readings, EntrySource& entries);

// The days a reading is compared on, as counts of days: the days it books on or
// closes, a few more either side for a reading whose bookings are matched against
// others (a notification is dated the evening before its booking). Readings whose
// reaches do not overlap are never compared, so an account is judged a window of
// readings at a time (judgeWindow). Whether a reading is ours is known only once its
// file was read whole: `ours` asks its reach as ours, whatever `r.ours` says.
struct LedgerReach {
  int32_t first = 0, last = 0;
};
LedgerReach ledgerReach(const LedgerReading& r);
LedgerReach ledgerReach(const LedgerReading& r, bool ours);

// Where the account's walk through the bank's balances stands after the windows
// judged so far, by currency: the next window's walk begins there.
struct LedgerCarry {
  std::vector<std::pair<std::string, int64_t>> walkEnd;
};
// The verdicts of one window of an account's readings (those whose reaches overlap,
// in the order read), the window after it (`next`, empty at the account's end)
// showing where the walk goes on; `carry` is where the walk stood before and is
// where it stands after.
std::vector<LedgerVerdict> judgeWindow(const std::vector<LedgerReading>& readings, EntrySource& entries,
                                       LedgerCarry& carry, const std::vector<LedgerReading>& next);

// A statement's balances as its file wrote them: their amounts (thousandths, none
// where the file wrote none), the sum of its entries, their types, and whether the
// file left out their direction (the reader took them as credits).
struct WrittenBalances {
  std::optional<int64_t> opening, closing;
  int64_t movements = 0;
  std::string_view openingType, closingType;
  bool openingAssumed = false, closingAssumed = false;
};
// Of a statement that does not add up: the types of the balances whose direction
// its file left out that, read as debits, make it add up ("OPBD, CLBD"); empty
// where none do. The fewest are named: the opening alone, the closing alone, then
// both.
std::string debitsThatAddUp(const WrittenBalances& s);

}  // namespace tallymar
