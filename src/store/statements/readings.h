#pragma once
// Two readings of statements, and whether they are one statement of the bank.
//
// An import may read a statement more than once: a file given twice, a statement
// repeated in its file, the bank's file beside our own export of it. Each reading
// counted would count the bank's money twice; one left out that was a statement of
// its own loses what the bank booked. So a reading is left out only where the two
// agree on everything the bank wrote:
//   - a repeat: the same account, number and identification, the same rows (every
//     reference, party and text, and the references a reader read that the data
//     set holds in no column, where both carry them) and balances with their days;
//   - a copy: all of that under another number, where it could not be the bank's
//     next statement (it does not open where the one it copies closes); a reading
//     without balances, whose place in the chain nothing tells, only in its own
//     file and where its entries carry the bank's references;
//   - the same statement written elsewhere (our own CAMT.053 or MT940 export beside
//     its source, the bank's two formats of one statement): from another file, the
//     same account, opening and what it books (amounts, directions, days), where it
//     could not be the bank's next statement, its balances dated as the other's or
//     as our writers date a statement (the day before its first entry, the day of
//     its last). Read back, our exports keep the account, currency, directions and
//     booking and value days of every entry, and its amount where it has no
//     details; the bank's statement number, references, parties and texts only in
//     part (our MT940 writer keeps no reference of the bank's, our CAMT.053 writer
//     not every one; both lay texts out their own way), and they close a statement
//     that does not add up at its opening plus its entries: only what they keep
//     whole is compared.
// Where two readings book the same but only the chain or the days tell them apart,
// both are kept and the doubt is named: a repeat kept shows in the chain, a
// statement left out is money lost. Three statements of balances only, of one day
// and balance, under three numbers are three statements; only where their two
// files are known to be one file written twice (a statement with entries of the
// one found again in the other) is such a quiet day one read twice.
//
// Beside those, two versions of one statement (the same account, number, day and
// opening balance, other entries) and a statement that follows another of its day
// (it opens where the other closes), and a report a statement covers (its days
// within the statement's).
//
// Each rule is one function with one verdict; `judge` asks them in turn. The keys
// below find the readings a reading may be compared with: readings with other keys
// are never one statement by that rule.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/values/digest.h"

namespace tallymar {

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

// What a statement books, whatever format wrote it: of each row (or each entry)
// its signed amount and its booking and value days, summed in two lanes, so that
// the order of the rows does not count. A statement read from an MT940 file and
// the same statement read from a CAMT.053 file, or from our export of it, have
// the same sums.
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

// What the rules compare of a reading beside its texts: its figures and digests.
struct ReadingFigures {
  uint32_t file = 0;  // its file's place among the files of the import
  // Its balances as the bank wrote them, in thousandths (none where it wrote none),
  // and the sum of its entries.
  std::optional<int64_t> opening, closing;
  int64_t movements = 0;
  // The digest of its rows and balances: every value the bank wrote, but where,
  // when and under what number and identification it was read.
  TextDigest content;
  // What it books, row by row and entry by entry (the two are one where no entry
  // has details).
  BookedSums booked, bookedByEntry;
  // What it books row by row with each row's value day as its booking day too: a
  // format that leaves an entry's booking day out (MT940's entry date is optional)
  // books so, and the same statement from a format that carries it books the same
  // by these sums.
  BookedSums bookedByValue;
  bool references = false;  // an entry carries a reference of the bank's
  // Every entry carries the bank's own reference of it (an OFX FITID, a CAMT
  // NtryRef or AcctSvcrRef), and the digest of its rows alone (without its
  // balances): two readings whose every entry the bank named alike book the same
  // transactions of the account, whatever their balances' days.
  bool bankReferenced = false;
  TextDigest entries;
  // Its balances are dated as our writers date a statement of its entries.
  bool datedAsOurExport = false;
  // The digest of the references its reader read beyond the data set, row by row
  // (an MT940 statement line's customer's and bank's reference, which no column
  // holds); none ({}) where its rows carry none. The bank wrote them as it wrote
  // the rest: compared wherever both readings carry them (sameReferencesRead).
  TextDigest referencesRead;

  bool balanced() const { return opening || closing; }
  bool hasRows() const { return booked.rows != 0; }
};

// One reading of a statement, as the rules compare it: its figures and its texts
// (views of texts its maker holds).
struct StatementReading : ReadingFigures {
  std::string_view account, number, id;     // as stored
  std::string_view currency;                // of its balances, else of its rows; "" where none is named
  std::string_view openingDay, closingDay;  // YYYY-MM-DD, "" where none
  std::string_view firstDay, lastDay;       // the days it books on or closes, "" where none
  std::string_view lastEntryDay;            // the last day it books on, "" for none
  std::string_view lastValueDay;            // the last day it values an entry on, "" for none
};

// Whether `text` tells one entry from another as a reference: what formats write
// where they have none ("NOTPROVIDED", "NONREF", "NONE", "NOREF", "/", in any
// letter case, an empty text) tells nothing apart.
bool isReference(std::string_view text);

// The day before `day` (YYYY-MM-DD), "" where `day` is no calendar day.
std::string dayBefore(std::string_view day);
// Whether balances dated `openingDay` and `closingDay` are dated as our exports
// date a statement whose rows are dated from `firstDay` to `lastDay` (calendar
// days, by booking or by value date, as rowDays gives them): the day before its
// first row, the day of its last.
bool datedAsOurWriters(std::string_view openingDay, std::string_view closingDay, std::string_view firstDay,
                       std::string_view lastDay);

// The same for our OFX export, which opens a statement on the day of its first
// row (DTSTART) and closes it on the day of its last (DTASOF).
bool datedAsOurOfx(std::string_view openingDay, std::string_view closingDay, std::string_view firstDay,
                   std::string_view lastDay);

// Where `r` opens and closes, each balance it lacks from the other and its entries.
std::optional<int64_t> openingOf(const StatementReading& r);
std::optional<int64_t> closingOf(const StatementReading& r);

// ---- the rules, each one verdict ----

// The references read beyond the data set are the same where both readings carry
// them: a reading whose reader keeps none (another format, our exports) is
// compared by the rest.
bool sameReferencesRead(const StatementReading& a, const StatementReading& b);
// Alike in every row and balance but for the references their reader read beyond
// the data set, each with its own: two statements the bank wrote alike (pay,
// return, pay again, each statement line with its customer's and bank's reference).
bool otherReferencesRead(const StatementReading& a, const StatementReading& b);

// One account: the same number, in the same currency where both name one. An IBAN
// may hold a statement in each of several currencies, and those are never one.
bool sameAccount(const StatementReading& a, const StatementReading& b);

// `next` could be the bank's statement after `before`: it opens where `before` closes.
bool couldFollow(const StatementReading& before, const StatementReading& next);
// One is the other read again: the same account, number, identification and
// content (rows and balances with their days, and the references read beyond them).
bool isRepeat(const StatementReading& a, const StatementReading& b);
// The same account and content under another number or identification.
bool isCopy(const StatementReading& a, const StatementReading& b);
// What our exports keep of a statement is the same in both: the account, where it
// opens, and what it books row by row or entry by entry; both have balances. A
// booking day is compared only where both carry one: where one books every entry
// on its value day, the other's value days are compared with those.
bool booksTheSame(const StatementReading& a, const StatementReading& b);
// Their balances are dated alike, or one is dated as our writers date it.
bool datedAlike(const StatementReading& a, const StatementReading& b);
// Of two readings of one statement, `later` is dated as the bank dated it where
// `earlier` is dated as our writers date it: the later one keeps the account's chain.
bool datedByTheBankInstead(const StatementReading& earlier, const StatementReading& later);
// Versions of one statement: the same account, number, day and opening balance, and
// neither follows the other.
bool isVersion(const StatementReading& a, const StatementReading& b);
// The same transactions of the bank again: one account, every entry of both named
// by the bank's own reference, and the same rows (references, amounts, days,
// parties, texts). A bank names one transaction of an account once: a statement
// whose every such reference was read before is a repeat (the same OFX statement
// downloaded a day later, its balance dated a day on).
bool sameBankEntries(const StatementReading& a, const StatementReading& b);
// A statement covers a report of its account: the days the report books on or
// closes lie within the days the statement books on or closes (a forward balance
// dated days ahead widens nothing). kSqlCovers asks it of the records of the kept
// readings (store/dataset/reading_records.h), the statement as `s`, the report as
// `r`, through the function every connection of ours knows (db.cpp); the account's
// equality beside it lets the engine find the statements by their index.
bool covers(const StatementReading& statement, const StatementReading& report);
inline constexpr const char* kSqlCovers =
    "s.account = r.account AND statement_covers(s.account, s.currency, s.firstDay, s.lastDay, r.account, "
    "r.currency, r.firstDay, r.lastDay)";

// Of a reading taken for one kept (`leftOut`, a look-alike of `kept`): whether the
// kept statement `z`, of their account and the look-alike of none, makes it a
// statement of its own. `z` stands after `kept` in its file (`afterKept`) or after
// `leftOut` in its own (`afterLeftOut`); where the other of the two could be the
// bank's next statement after `z` (it opens where `z` closes, `z` closing on or
// before its day), the bank booked the same twice that day: pay, return, pay
// again. Asked once every file of the import is read, so that the order of the
// files does not decide.
bool standsInTheChain(const StatementReading& leftOut, const StatementReading& kept, const StatementReading& z,
                      bool afterKept, bool afterLeftOut);

// A copy without balances (`later`, of `earlier`) is a repeat: nothing places such a
// reading in its account's chain, so only the bank's own references, in the file
// that repeats it, make it one.
bool unbalancedCopyRepeats(const StatementReading& earlier, const StatementReading& later);
// Two statements of balances only, alike under other numbers, in one file: the
// bank's quiet days, one each (from two files they may be one read twice).
bool quietDaysOfOneFile(const StatementReading& earlier, const StatementReading& later);
// Read from two files: the statements of one file are written by one writer, and
// two of them that differ in what it wrote are two statements.
bool writtenApart(const StatementReading& earlier, const StatementReading& later);

// What a reading is, compared with one read before.
enum class Verdict {
  Distinct,      // another statement
  Repeat,        // read before: left out
  SameElsewhere, // the same statement written elsewhere: left out
  BankInstead,   // the same statement, and this reading is the bank's: the earlier one is left out
  Doubt,         // books the same, but may be a statement of its own: kept, and named
};
// A statement of balances only, from another file, with the balances of `earlier`
// on its days, where the two files are known to be one statement file written
// twice (`filesAlike`: a statement with entries of one was found again in the
// other). Without that, two quiet days under two numbers are two statements.
bool quietDayAgain(const StatementReading& earlier, const StatementReading& later, bool filesAlike);

// The same quiet statement from another file: balances only, of one account, number
// and day, opening and closing alike. A quiet statement moves no money; its
// number is what tells it from the bank's other quiet statements of that day.
bool sameQuietStatement(const StatementReading& earlier, const StatementReading& later);

// `later` against `earlier`, found by one of the keys below; `filesAlike` as for
// quietDayAgain. Where they look alike, `later` could be the bank's statement after
// `earlier` only where it opens where `earlier` closes (couldFollow): a statement
// that moves the balance cannot be followed by one that opens where it opened.
Verdict judge(const StatementReading& earlier, const StatementReading& later, bool filesAlike = false);

// ---- what the import weighs beside one verdict ----

// The files of an import known to be one statement file written twice, by their
// places among the import's files: a statement with entries of the one was found
// again in the other (a repeat, or the same statement written elsewhere). Their
// quiet days are then one read twice too (quietDayAgain).
class FilesAlike {
 public:
  // What `verdict` of `later` against `earlier` tells of their two files.
  void weigh(const StatementReading& earlier, const StatementReading& later, Verdict verdict);
  bool contains(uint32_t earlierFile, uint32_t laterFile) const { return pairs_.contains({earlierFile, laterFile}); }
  // The file at `file` is not kept after all (it was taken back): it is alike no other.
  void forget(uint32_t file);

 private:
  std::set<std::pair<uint32_t, uint32_t>> pairs_;  // the earlier file first
};

// A quiet day that would be the statement `earlier` read again but for files not
// (yet) known to be alike (`verdict` a doubt): a statement of their two files read
// later may still show them one file written twice, so it is kept and its verdict
// waits for the end of the import (quietDayAtTheEnd).
bool quietDayWaits(const StatementReading& earlier, const StatementReading& later, Verdict verdict, bool filesAlike);
// At the end of the import, a quiet day that waited: the earlier one read again
// (SameElsewhere, left out) where its two files were found alike, else a Doubt,
// kept and named. What else quietDayAgain asks was settled when it began to wait.
Verdict quietDayAtTheEnd(bool filesAlike);

// The keys of a statement's entries as the data set holds them, sorted
// (StatementTally::storedEntryKeys): what tells two versions, or two reports of a
// day, apart entry by entry.
using EntryKeys = std::vector<std::pair<uint64_t, uint64_t>>;
// What becomes of two versions of one statement (isVersion), or of two intraday
// reports of one day (isReportOfTheDay), by the keys of their entries: the one
// that holds every entry of the other and more is kept and the other left out;
// where neither does, both are kept (two versions are then named).
enum class Fuller { Neither, Earlier, Later };
Fuller fullerOf(const EntryKeys& earlier, const EntryKeys& later);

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

// ---- the keys that find the readings to compare ----

// A statement's day as the keys lead with it: a day written "YYYY-MM-DD" as the
// number YYYYMMDD, in the order of the days; any other text as a number taken of it.
int64_t dayKey(std::string_view day);
// The day a statement stands for: its closing day, else the last day it books on.
std::string_view dayOf(const StatementReading& r);
// The day of its entries: the last day it books on, else (a statement without
// entries) its own day. A writer may date a statement's balances by its entries or
// by the day it was made; its entries keep their days.
std::string_view entriesDayOf(const StatementReading& r);
// The digest of `content`, its rows and balances (what isRepeat and isCopy compare).
TextDigest contentKey(const RowsDigest& entries, const RowsDigest& balances);
// Repeats: account, number, identification, content.
TextDigest repeatKey(const StatementReading& r);
// A copy, and the same statement written elsewhere: account, the day of its
// entries, where it opens and what it books, by the sums `booked` (a copy books
// what the one it copies books); none for a reading with neither balances nor rows.
std::optional<TextDigest> sameKey(const StatementReading& r, const BookedSums& booked);
// The same key of the statement as a format without booking days writes it: the
// last day it values an entry on and what it books by value days
// (bookedByValue); none where that is its sameKey already.
std::optional<TextDigest> valueDayKey(const StatementReading& r);
// The intraday reports of a day: account, currency and first day; none for a
// reading with balances, without rows, or whose entries the bank did not name
// each by its own reference (only those references tell a report that lists an
// entry again from one that books another of its amount).
std::optional<TextDigest> reportKey(const StatementReading& r);
// A report of the day of `later`, of its account, both with every entry named by
// the bank: each may list again what the other lists.
bool isReportOfTheDay(const StatementReading& earlier, const StatementReading& later);
// Versions: account, number, day, opening; none without an opening balance.
std::optional<TextDigest> versionKey(const StatementReading& r);

}  // namespace tallymar
