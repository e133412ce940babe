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
// The judge (judgeAccount) takes every reading of one account and says of each
// what stays:
//
//  - A booking the bank named (an OFX FITID, a CAMT AcctSvcrRef or NtryRef, the
//    bank's reference of an MT940 statement line after "//", CODA's bank reference)
//    is one booking of the account wherever it is read again. A name counts only
//    with the amount, direction and day it names (banks give a reference again to
//    other bookings), and a name a reading gives to several of its bookings names
//    none of them. Our own exports' references are ours, not the bank's: they name
//    nothing.
//  - Readings whose balances the bank wrote (statements, and reports with balances)
//    stay or go whole: they are the account's walk through its balances, each
//    opening where the one before closes, ordered by days and balances (never by
//    the order of the files). Two of them are one statement only where nothing the
//    bank wrote tells them apart (the bank's names of its bookings, texts and
//    parties where one writer wrote both, the days of balances the bank dated);
//    then one is left out where the walk has no place for it (with it the walk
//    breaks, without it the walk holds), and kept and named in doubt where it has.
//    A statement the bank's names show to book every booking of another is that
//    statement again even where the walk could hold both. Of two versions of one
//    statement (one real number, day and opening) the one that holds every entry
//    of the other stays; of two reports of one opening, the later that holds the
//    earlier whole.
//  - A download whose opening balance our reader made (OFX) keeps the bookings no
//    staying reading holds, and its opening follows from them; one whose every
//    booking is held is left out.
//  - A report or notification without balances keeps the bookings no statement
//    books (by the bank's names, else one for one by amount, direction and day, or
//    together as one batch entry of the statement); one whose every booking is
//    booked is left out. Of reports that list a booking again (cumulative intraday
//    reports), the fullest keeps it.
//  - Our own export (a file whose every line one layout of our writers writes,
//    our_exports.h; never one trait banks share, nor how a statement is dated)
//    never stays beside the bank's statement it copies; where the walk breaks at
//    one of ours, it may move earlier or later to where it fits (AccountChain).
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

// The digest of `entries` and `balances` as one (what a reading holds).
TextDigest contentKey(const RowsDigest& entries, const RowsDigest& balances);

// A day as the ledger compares days: YYYYMMDD as a number, 0 for none.
int32_t ledgerDay(std::string_view day);

// Which writer wrote a reading: the texts of two readings are compared only where
// one writer wrote both.
enum class Writer : uint8_t { Other, Mt940, Camt, Coda, Ofx, Json, Pain };
// The writer of a format, by its format code (CAMTMT940::sBANKtype).
Writer writerOfFormat(std::string_view code);
// What the bank meant a reading to be.
enum class ReadingKind : uint8_t { Statement, Report, Notification };

// One row of a reading (an entry, or a detail of one), as the ledger compares it.
struct LedgerEntry {
  TextDigest reference;   // the bank's name of it ({} for none)
  int64_t amount = 0;     // signed, thousandths, as its statement counts it
  int32_t day = 0;        // its booking day (else its value day), YYYYMMDD
  int32_t valueDay = 0;
  int64_t rowid = 0;      // its Transactions row
  uint32_t entry = 0;     // the entry it is of, among its reading's: details share one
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
  std::string account, currency, number, id;
  // Its balances (thousandths) and their days; openingDerived: our reader made the
  // opening of the closing less the bookings (an OFX download).
  std::optional<int64_t> opening, closing;
  bool openingDerived = false;
  int32_t openingDay = 0, closingDay = 0;
  // The days it books on or closes (firstDay to lastDay), and the last it books on.
  int32_t firstDay = 0, lastDay = 0, lastEntryDay = 0, lastValueDay = 0;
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
  // Its named bookings: how many of its rows carry a name of the bank's, and the
  // sum of their digests (reference, amount, day), in any order.
  int64_t named = 0;
  BookedSums names;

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
  // for a download, the opening that follows from the bookings it keeps.
  std::vector<RowRun> rowsLeftOut;
  int64_t rowsLeftOutCount = 0;
  std::optional<int64_t> opening;

  static constexpr size_t kNone = static_cast<size_t>(-1);
};

// The verdicts of every reading of one account (its number; its currencies are
// told apart within), given in the order read.
std::vector<LedgerVerdict> judgeAccount(const std::vector<LedgerReading>& readings, EntrySource& entries);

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
