// The ledger of one account, judged from its readings alone: every booking the bank
// named counted once, every statement it wrote kept, look-alikes the walk has a
// place for kept, whatever the order the readings were read in.
#include "store/statements/ledger.h"
#include "store/values/dates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using tallymar::EntryCursor;
using tallymar::EntrySource;
using tallymar::LedgerEntry;
using tallymar::LedgerReading;
using tallymar::LedgerVerdict;
using tallymar::ReadingKind;
using tallymar::Writer;
using Is = LedgerVerdict::Is;
using Why = LedgerVerdict::Why;

// One booking as a test writes it: its amount in cents (signed), its day
// (YYYYMMDD), the bank's name of it ("" for none) and its text.
struct Booking {
  int64_t cents = 0;
  int32_t day = 0;
  std::string name, text;
  bool detail = false;  // a detail of the entry before it (one batch entry)
  int32_t valued = 0;   // its value day, where not its day
};

// A reading as a test writes it; the figures the tally would make follow from it.
struct Read {
  std::string number;
  std::optional<int64_t> opening, closing;  // cents
  int32_t openingDay = 0, closingDay = 0;
  std::vector<Booking> bookings;
  Writer writer = Writer::Mt940;
  ReadingKind kind = ReadingKind::Statement;
  bool ours = false, derived = false;
  uint32_t file = 0;
  std::string id;
};

std::pair<uint64_t, uint64_t> pairOf(const tallymar::TextDigest& d) { return {d.a, d.b}; }

class Entries final : public EntrySource {
 public:
  explicit Entries(std::vector<std::vector<LedgerEntry>> entries) : entries_(std::move(entries)) {}
  std::unique_ptr<EntryCursor> open(size_t reading) override {
    struct Cursor final : EntryCursor {
      std::vector<LedgerEntry> all;
      size_t at = 0;
      bool next(LedgerEntry& e) override {
        if (at >= all.size()) return false;
        e = all[at++];
        return true;
      }
    };
    auto cursor = std::make_unique<Cursor>();
    cursor->all = entries_.at(reading);
    std::stable_sort(cursor->all.begin(), cursor->all.end(),
                     [](const LedgerEntry& a, const LedgerEntry& b) { return a.day < b.day; });
    opened_.push_back(reading);
    return cursor;
  }
  std::vector<size_t> opened_;

 private:
  std::vector<std::vector<LedgerEntry>> entries_;
};

// The readings as the tally would give them, their rows numbered on from 1.
struct Ledger {
  std::vector<LedgerReading> readings;
  std::vector<std::vector<LedgerEntry>> entries;

  explicit Ledger(const std::vector<Read>& reads) {
    int64_t rowid = 0;
    for (const Read& read : reads) {
      LedgerReading r;
      r.file = read.file;
      r.kind = read.kind;
      r.writer = read.writer;
      r.ours = read.ours;
      r.currency = "EUR";
      r.number = read.number;
      r.id = read.id;
      if (read.opening) r.opening = *read.opening * 10;
      if (read.closing) r.closing = *read.closing * 10;
      r.openingDerived = read.derived;
      r.openingDay = read.openingDay;
      r.closingDay = read.closingDay;
      tallymar::Digester rows, texts;
      std::vector<LedgerEntry> mine;
      uint32_t entry = 0;
      std::map<uint32_t, int64_t> entrySums;
      for (const Booking& b : read.bookings) {
        LedgerEntry e;
        e.amount = b.cents * 10;
        e.day = b.day;
        e.valueDay = b.valued != 0 ? b.valued : b.day;
        e.rowid = ++rowid;
        e.entry = b.detail && entry != 0 ? entry : ++entry;
        if (!b.text.empty()) e.said = tallymar::TextDigest::of(b.text);
        // As the tally keeps them: a placeholder names nothing.
        if (tallymar::isReference(b.name)) e.reference = tallymar::TextDigest::of(b.name);
        rows.digest(tallymar::Digester().text(b.text).text(b.name).number(static_cast<uint64_t>(e.amount)).done());
        const auto key = [&](int32_t day, int32_t valued) {
          return pairOf(tallymar::Digester()
                            .number(static_cast<uint64_t>(e.amount))
                            .number(static_cast<uint64_t>(day))
                            .number(static_cast<uint64_t>(valued))
                            .done());
        };
        r.booked.add(key(e.day, e.valueDay));
        r.bookedByEntry.add(key(e.day, e.valueDay));
        r.bookedByValue.add(key(e.valueDay, e.valueDay));
        r.bookedByDay.add(key(e.day, e.day));
        r.amounts.add(tallymar::amountKey(e.amount));
        entrySums[e.entry] += e.amount;
        r.movements += e.amount;
        r.firstDay = r.firstDay == 0 ? b.day : std::min(r.firstDay, b.day);
        r.lastDay = std::max(r.lastDay, b.day);
        mine.push_back(e);
      }
      if (read.closingDay != 0) {
        r.firstDay = r.firstDay == 0 ? read.closingDay : std::min(r.firstDay, read.closingDay);
        r.lastDay = std::max(r.lastDay, read.closingDay);
      }
      for (const auto& [number, sum] : entrySums) r.amountsByEntry.add(tallymar::amountKey(sum));
      r.rows = static_cast<int64_t>(mine.size());
      r.entries = rows.done();
      r.content = tallymar::Digester()
                      .digest(r.entries)
                      .number(static_cast<uint64_t>(r.opening.value_or(-1)))
                      .number(static_cast<uint64_t>(r.closing.value_or(-1)))
                      .number(static_cast<uint64_t>(read.openingDay))
                      .number(static_cast<uint64_t>(read.closingDay))
                      .done();
      readings.push_back(std::move(r));
      entries.push_back(std::move(mine));
    }
  }

  std::vector<LedgerVerdict> judge() {
    Entries source(entries);
    return tallymar::judgeAccount(readings, source);
  }
};

// Which readings stay (whole or shortened), as a text: "1 2 -3 4s" (3 left out, 4
// shortened), counted from 1.
std::string stays(const std::vector<LedgerVerdict>& verdicts) {
  std::string text;
  for (size_t i = 0; i < verdicts.size(); ++i) {
    if (!text.empty()) text += " ";
    if (verdicts[i].is == Is::LeftOut) text += "-";
    text += std::to_string(i + 1);
    if (verdicts[i].is == Is::Shortened) text += "s";
  }
  return text;
}

// The readings in every order: each verdict must follow its reading.
template <class Check>
void inEveryOrder(const std::vector<Read>& reads, Check check) {
  std::vector<size_t> order(reads.size());
  std::iota(order.begin(), order.end(), 0);
  do {
    std::vector<Read> ordered;
    for (size_t k : order) ordered.push_back(reads[k]);
    Ledger ledger(ordered);
    const std::vector<LedgerVerdict> judged = ledger.judge();
    std::vector<LedgerVerdict> back(reads.size());
    for (size_t k = 0; k < order.size(); ++k) back[order[k]] = judged[k];
    std::string trace;
    for (size_t k : order) trace += std::to_string(k + 1) + " ";
    SCOPED_TRACE("read in the order " + trace);
    check(back);
  } while (std::next_permutation(order.begin(), order.end()));
}

Read statement(std::string number, int64_t opening, int32_t openingDay, int64_t closing, int32_t closingDay,
               std::vector<Booking> bookings, uint32_t file = 0) {
  Read r;
  r.number = std::move(number);
  r.opening = opening;
  r.openingDay = openingDay;
  r.closing = closing;
  r.closingDay = closingDay;
  r.bookings = std::move(bookings);
  r.file = file;
  return r;
}

}  // namespace

TEST(LedgerTest, AReadingAgainUnderAnotherNumberHasNoPlaceInTheWalk) {
  const Read s1 = statement("1/1", 100000, 20240101, 101000, 20240102, {{1000, 20240102, "", "payment"}});
  const Read s2 = statement("2/1", 101000, 20240102, 102000, 20240103, {{1000, 20240103, "", "payment"}});
  Read copy = s2;
  copy.number = "92/1";
  inEveryOrder({s1, s2, copy}, [](const std::vector<LedgerVerdict>& v) {
    EXPECT_EQ(v[0].is, Is::Kept);
    EXPECT_TRUE((v[1].is == Is::LeftOut) != (v[2].is == Is::LeftOut)) << stays(v);
  });
}

namespace {

// What the judge leaves of the readings, read in one order: the verdicts in the
// order the readings were written, and the rows and money that stay.
struct Outcome {
  std::vector<LedgerVerdict> verdicts;
  int64_t rows = 0, cents = 0;
};

Outcome judgeInOrder(const std::vector<Read>& reads, const std::vector<size_t>& order) {
  std::vector<Read> ordered;
  for (size_t k : order) ordered.push_back(reads[k]);
  Ledger ledger(ordered);
  const std::vector<LedgerVerdict> judged = ledger.judge();
  Outcome out;
  out.verdicts.resize(reads.size());
  for (size_t k = 0; k < order.size(); ++k) {
    out.verdicts[order[k]] = judged[k];
    if (judged[k].is == Is::LeftOut) continue;
    for (const LedgerEntry& e : ledger.entries[k]) {
      const bool leftOut = std::any_of(judged[k].rowsLeftOut.begin(), judged[k].rowsLeftOut.end(),
                                       [&](const tallymar::RowRun& run) { return e.rowid >= run.first && e.rowid <= run.last; });
      if (leftOut) continue;
      ++out.rows;
      out.cents += e.amount / 10;
    }
  }
  return out;
}

// Every order of the readings (the files, and the statements within a file).
template <class Check>
void everyOrder(const std::vector<Read>& reads, Check check) {
  std::vector<size_t> order(reads.size());
  std::iota(order.begin(), order.end(), 0);
  do {
    std::string trace;
    for (size_t k : order) trace += std::to_string(k + 1) + " ";
    SCOPED_TRACE("read in the order " + trace);
    check(judgeInOrder(reads, order));
  } while (std::next_permutation(order.begin(), order.end()));
}

Read download(std::vector<Booking> bookings, int64_t closing, int32_t closingDay, uint32_t file) {
  Read r;
  r.writer = Writer::Ofx;
  r.derived = true;
  r.closing = closing;
  r.closingDay = closingDay;
  int64_t sum = 0;
  for (const Booking& b : bookings) sum += b.cents;
  r.opening = closing - sum;
  r.bookings = std::move(bookings);
  r.file = file;
  return r;
}

Read loose(ReadingKind kind, std::string number, std::vector<Booking> bookings, uint32_t file, Writer writer) {
  Read r;
  r.kind = kind;
  r.number = std::move(number);
  r.bookings = std::move(bookings);
  r.file = file;
  r.writer = writer;
  return r;
}

Read inFile(Read r, uint32_t file, Writer writer) {
  r.file = file;
  r.writer = writer;
  return r;
}

Read numbered(Read r, std::string number) {
  r.number = std::move(number);
  return r;
}

Read ours(Read r, uint32_t file, Writer writer) {
  r.ours = true;
  r.file = file;
  r.writer = writer;
  for (Booking& b : r.bookings) b.name.clear();  // our references name nothing
  return r;
}

// A shape banks really write, and what must stay of it in every order: each reading
// kept ('k'), left out ('-'), shortened ('s') or either of two alike ('?', exactly
// one of them left out), and the rows and money that stay.
struct Shape {
  const char* what;
  std::vector<Read> reads;
  std::string stays;
  int64_t rows, cents;
  std::vector<Why> named = {};  // what a kept reading must not be named ("" = anything)
};

constexpr int32_t kMar1 = 20250301, kMar2 = 20250302, kMar3 = 20250303, kMar4 = 20250304, kMar5 = 20250305,
                  kMar6 = 20250306, kMar7 = 20250307, kMar8 = 20250308, kMar9 = 20250309;

std::vector<Shape> shapes() {
  std::vector<Shape> all;
  // Pay 10.00, its return, pay 10.00 again from someone else: one statement a file,
  // the first of the day opened the day before, the later ones the same day. The
  // first and third look alike in amounts and balances only.
  {
    const Read pay = statement("101/1", 100000, kMar1, 101000, kMar2, {{1000, kMar2, "B1", "FROM A", false}}, 0);
    const Read back = statement("102/1", 101000, kMar2, 100000, kMar2, {{-1000, kMar2, "B2", "RETURN A", false}}, 1);
    const Read again = statement("103/1", 100000, kMar2, 101000, kMar2, {{1000, kMar2, "B3", "FROM B", false}}, 2);
    for (Writer w : {Writer::Mt940, Writer::Camt, Writer::Coda})
      all.push_back({"pay, return, pay again, one statement a file", {inFile(pay, 0, w), inFile(back, 1, w), inFile(again, 2, w)},
                     "kkk", 3, 1000});
    // Without the bank's references nothing tells them apart but the walk, which has
    // a place for all three.
    Read p = pay, b = back, a = again;
    p.bookings[0].name = b.bookings[0].name = a.bookings[0].name = "";
    all.push_back({"pay, return, pay again, unnamed", {p, b, a}, "kkk", 3, 1000});
    // One number for all: the same three.
    all.push_back({"pay, return, pay again under 00000/00",
                   {numbered(pay, "00000/00"), numbered(back, "00000/00"), numbered(again, "00000/00")}, "kkk", 3, 1000});
  }
  // One-number intraday downloads: 1000 -> 1010 in one file; 1010 -> 1000 and
  // 1000 -> 1015 in another. The first is no version of the third: it closes where
  // the second opens and names another booking.
  {
    const Read a = statement("00000/00", 100000, kMar1, 101000, kMar1, {{1000, kMar1, "B3", "ONE", false}}, 0);
    const Read b = statement("00000/00", 101000, kMar1, 100000, kMar1, {{-1000, kMar1, "B4", "TWO", false}}, 1);
    const Read c = statement("00000/00", 100000, kMar1, 101500, kMar1, {{500, kMar1, "B5", "THREE", false}, {1000, kMar1, "B6", "FOUR", false}}, 1);
    all.push_back({"one-number intraday downloads", {a, b, c}, "kkk", 4, 1500, {Why::Version, Why::BothVersions}});
    // Read against their time order: the bank's day runs 1000 -> 990 -> 1000.
    const Read down = statement("00000/00", 100000, kMar1, 99000, kMar1, {{-1000, kMar1, "", "OUT", false}}, 0);
    const Read up = statement("00000/00", 99000, kMar1, 100000, kMar1, {{1000, kMar1, "", "IN", false}}, 1);
    all.push_back({"one-number downloads read against their time order", {up, down}, "kk", 2, 0,
                   {Why::Version, Why::BothVersions}});
  }
  // A file that lists its statements newest first, with a renumbered copy of one.
  {
    const Read s2 = statement("00002", 100000, kMar1, 101000, kMar2, {{1000, kMar2, "", "PAY", false}}, 0);
    const Read s1 = statement("00001", 101000, kMar1, 100000, kMar1, {{-1000, kMar1, "", "BACK", false}}, 0);
    all.push_back({"newest first, then a renumbered copy", {s2, s1, numbered(s2, "00003")}, "?k?", 2, 0});
    // The bank's CAMT.053 of 00002 beside it.
    all.push_back({"newest first, beside the bank's CAMT.053 of one",
                   {s2, s1, inFile(s2, 1, Writer::Camt)}, "?k?", 2, 0});
  }
  // Overlapping OFX downloads: 1-5 March (1001-1003) and 4-8 March (1002 and 1003
  // again, 1004, 1005). Each FITID is one booking.
  {
    const Read first = download({{1000, kMar1, "1001", "", false}, {-2500, kMar4, "1002", "", false}, {400, kMar5, "1003", "", false}}, 242901, kMar5, 0);
    const Read second = download({{-2500, kMar4, "1002", "", false}, {400, kMar5, "1003", "", false}, {700, kMar6, "1004", "", false}, {-100, kMar8, "1005", "", false}},
                                 243501, kMar8, 1);
    all.push_back({"overlapping OFX downloads", {first, second}, "??", 5, -500});
    // Rolling downloads, each from the first of the month.
    const Read d3 = download({{1000, kMar1, "2001", "", false}, {200, kMar3, "2002", "", false}}, 101200, kMar3, 0);
    const Read d5 = download({{1000, kMar1, "2001", "", false}, {200, kMar3, "2002", "", false}, {-300, kMar5, "2003", "", false}}, 100900, kMar5, 1);
    const Read d7 = download({{1000, kMar1, "2001", "", false}, {200, kMar3, "2002", "", false}, {-300, kMar5, "2003", "", false}, {50, kMar7, "2004", "", false}},
                             100950, kMar7, 2);
    all.push_back({"rolling OFX downloads", {d3, d5, d7}, "", 4, 950});
    // Downloads that meet on one day, the later repeating that day's booking.
    const Read upTo5 = download({{1000, kMar1, "3001", "", false}, {400, kMar5, "3002", "", false}}, 101400, kMar5, 0);
    const Read from5 = download({{400, kMar5, "3002", "", false}, {-100, kMar8, "3003", "", false}}, 101300, kMar8, 1);
    all.push_back({"downloads that meet on one day", {upTo5, from5}, "ks", 3, 1300});
    // A FITID again on another amount is another booking (banks reuse them): the
    // balances admit the repeated one held and the other kept.
    const Read reused = download({{-2500, kMar4, "1002", "", false}, {999, kMar5, "1003", "", false}}, 243500, kMar5, 1);
    all.push_back({"a FITID again on another amount", {first, reused}, "??", 4, -101});
    // Where the balances admit neither (the second closes where the first does not
    // lead), nothing is left out.
    const Read stray = download({{-2500, kMar4, "1002", "", false}, {999, kMar5, "1003", "", false}}, 100000, kMar5, 1);
    all.push_back({"a download whose balances follow no other", {first, stray}, "kk", 5, -2601});
  }
  // The bank's OFX download beside its CAMT.053 of the same bookings, each FITID the
  // bank reference of the same booking.
  {
    const Read camt = inFile(statement("61", 100000, kMar1, 101300, kMar2,
                                       {{1000, kMar2, "AB1", "X", false}, {500, kMar2, "AB2", "Y", false}, {-200, kMar2, "AB3", "Z", false}}, 0),
                             0, Writer::Camt);
    const Read ofx = download({{1000, kMar2, "AB1", "", false}, {500, kMar2, "AB2", "", false}, {-200, kMar2, "AB3", "", false}}, 101300, kMar2, 1);
    all.push_back({"OFX beside the bank's CAMT.053", {camt, ofx}, "k-", 3, 1300});
    // FITIDs of another naming system than the statement's references: the
    // balances show the same bookings.
    const Read other = download({{1000, kMar2, "F1", "", false}, {500, kMar2, "F2", "", false}, {-200, kMar2, "F3", "", false}}, 101300, kMar2, 1);
    all.push_back({"OFX of other FITIDs beside a CAMT.053", {camt, other}, "k-", 3, 1300});
    // The same amounts the next day, where the account goes on from the statement's
    // closing: other bookings.
    const Read nextDay = download({{1000, kMar3, "F1", "", false}, {500, kMar3, "F2", "", false}, {-200, kMar3, "F3", "", false}}, 102600, kMar3, 1);
    all.push_back({"OFX of the same amounts the next day beside a CAMT.053", {camt, nextDay}, "kk", 6, 2600});
  }
  // Cumulative intraday reports, each under its own number, the later listing the
  // earlier's bookings again under the same references and adding one.
  {
    const Read r1 = loose(ReadingKind::Report, "00001/001", {{1000, kMar3, "R1", "", false}, {200, kMar3, "R2", "", false}}, 0, Writer::Mt940);
    const Read r2 = loose(ReadingKind::Report, "00001/002", {{1000, kMar3, "R1", "", false}, {200, kMar3, "R2", "", false}, {-50, kMar3, "R3", "", false}}, 1,
                          Writer::Mt940);
    all.push_back({"cumulative MT942 reports", {r1, r2}, "-k", 3, 1150});
    Read b1 = r1, b2 = r2;
    b1.writer = b2.writer = Writer::Camt;
    b1.opening = b2.opening = 100000;
    b1.closing = 101200;
    b2.closing = 101150;
    b1.openingDay = b2.openingDay = kMar2;
    b1.closingDay = b2.closingDay = kMar3;
    b1.number = "1";
    b2.number = "2";
    all.push_back({"cumulative CAMT.052 reports with balances", {b1, b2}, "-k", 3, 1150});
    // Without the bank's references: both open at one balance, so the later states
    // the day so far.
    Read u1 = b1, u2 = b2;
    for (Read* r : {&u1, &u2})
      for (Booking& b : r->bookings) b.name.clear();
    all.push_back({"cumulative CAMT.052 reports with balances, unnamed", {u1, u2}, "-k", 3, 1150});
    // With the day's statement, which books them all: it stays whole.
    const Read day = inFile(statement("62", 100000, kMar2, 101150, kMar3,
                                      {{1000, kMar3, "R1", "A", false}, {200, kMar3, "R2", "B", false}, {-50, kMar3, "R3", "C", false}}, 2),
                            2, Writer::Camt);
    all.push_back({"cumulative reports and the day's statement", {r1, r2, day}, "--k", 3, 1150});
    all.push_back({"cumulative reports with balances and the day's statement", {b1, b2, day}, "--k", 3, 1150});
    // The day's statement outranks every report of its day: a booking the report
    // lists that the statement does not book was recalled, or is booked another day.
    const Read late = loose(ReadingKind::Report, "00002/001", {{1000, kMar3, "R1", "", false}, {75, kMar3, "R4", "", false}}, 3, Writer::Mt940);
    all.push_back({"a report with a booking the day's statement does not book", {day, late}, "k-", 3, 1150});
    // A report of the next day, which no statement covers, stays.
    const Read nextDay = loose(ReadingKind::Report, "00003/001", {{75, kMar4, "R5", "", false}}, 3, Writer::Mt940);
    all.push_back({"a report of a day no statement covers", {day, nextDay}, "kk", 4, 1225});
  }
  // A notification: left out where the statement books its entry, kept where it
  // does not (no statement books 25.00).
  {
    const Read day = inFile(statement("63", 100000, kMar2, 101000, kMar3, {{1000, kMar3, "", "PAY", false}}, 0), 0, Writer::Camt);
    const Read booked = loose(ReadingKind::Notification, "N1", {{1000, kMar3, "", "PAY", false}}, 1, Writer::Camt);
    const Read unbooked = loose(ReadingKind::Notification, "N2", {{2500, kMar3, "", "OTHER", false}}, 2, Writer::Camt);
    all.push_back({"notifications beside the day's statement", {day, booked, unbooked}, "k-k", 2, 3500});
    // Booked as one batch entry of the statement.
    const Read batch = inFile(
        statement("64", 100000, kMar2, 101500, kMar3, {{700, kMar3, "", "A", false}, {800, kMar3, "", "B", true}}, 0), 0,
        Writer::Camt);
    const Read one = loose(ReadingKind::Notification, "N3", {{1500, kMar3, "", "BATCH", false}}, 1, Writer::Camt);
    all.push_back({"a notification of a batch the statement books in its details", {batch, one}, "k-", 2, 1500});
  }
  // A version with one more entry; two versions neither of which holds the other.
  {
    const Read v1 = statement("70/1", 100000, kMar1, 101000, kMar2, {{1000, kMar2, "", "A", false}}, 0);
    const Read v2 = statement("70/1", 100000, kMar1, 101500, kMar2, {{1000, kMar2, "", "A", false}, {500, kMar2, "", "B", false}}, 1);
    all.push_back({"a version with one more entry", {v1, v2}, "-k", 2, 1500});
    const Read v3 = statement("70/1", 100000, kMar1, 100700, kMar2, {{700, kMar2, "", "C", false}}, 1);
    all.push_back({"two versions, neither holding the other", {v1, v3}, "kk", 2, 1700});
    // A later version that holds the first's amount on another day holds not its entry.
    const Read moved = statement("70/1", 100000, kMar1, 101500, kMar2,
                                 {{1000, kMar1, "", "A", false}, {500, kMar2, "", "B", false}}, 1);
    all.push_back({"a version that books the other's amount on another day", {v1, moved}, "kk", 3, 2500});
    // Under a number that is none, look-alikes are no versions of one another.
    all.push_back({"a fuller look-alike under no real number", {numbered(v1, "00000/00"), numbered(v2, "00000/00")},
                   "kk", 3, 2500});
  }
  // The bank's CAMT.053 holds statements 4, 5 and a new quiet 6 of one day; an
  // MT940 file holds 4 and 5.
  {
    const Read s4 = statement("4", 100000, kMar1, 101000, kMar2, {{1000, kMar2, "", "A", false}}, 0);
    const Read s5 = statement("5", 101000, kMar2, 100500, kMar2, {{-500, kMar2, "", "B", false}}, 0);
    const Read s6 = statement("6", 100500, kMar2, 100500, kMar2, {}, 1);
    all.push_back({"a new quiet statement beside the bank's others",
                   {s4, s5, inFile(s4, 1, Writer::Camt), inFile(s5, 1, Writer::Camt), inFile(s6, 1, Writer::Camt)}, "??" "??k",
                   2, 500});
  }
  // Our export beside its source, and two exports of one scope.
  {
    const Read bank = statement("80", 100000, kMar1, 101300, kMar2,
                                {{1000, kMar2, "K1", "X", false}, {500, kMar2, "K2", "Y", false}, {-200, kMar2, "K3", "Z", false}}, 0);
    all.push_back({"our MT940 export beside the bank's", {bank, ours(bank, 1, Writer::Mt940)}, "k-", 3, 1300});
    Read ourOfx = ours(bank, 2, Writer::Ofx);
    ourOfx.derived = true;
    all.push_back({"our MT940 and OFX of one scope", {ours(bank, 1, Writer::Mt940), ourOfx}, "??", 3, 1300});
    // Our MT940 export of what the bank's latest intraday report lists, beside it.
    const Read report = loose(ReadingKind::Report, "00001/002", {{1000, kMar3, "R1", "", false}, {200, kMar3, "R2", "", false}}, 0, Writer::Mt940);
    all.push_back({"our export of a report beside it",
                   {report, ours(statement("0", 0, kMar2, 1200, kMar3, {{1000, kMar3, "", "", false}, {200, kMar3, "", "", false}}), 1, Writer::Mt940)},
                   "k-", 2, 1200});
  }
  // Names weigh only where the balances admit both.
  {
    // Overlapping downloads whose FITIDs the bank re-keyed: the second's opening
    // (its ledger balance less its bookings) is the first's balance before the
    // overlap, so the shared days are the first's bookings again.
    const Read first = download({{1000, kMar1, "A1", "", false}, {-2500, kMar4, "A2", "", false}, {400, kMar5, "A3", "", false}}, 242901, kMar5, 0);
    const Read rekeyed = download({{-2500, kMar4, "B1", "", false}, {400, kMar5, "B2", "", false}, {700, kMar6, "B3", "", false}}, 243601, kMar6, 1);
    all.push_back({"overlapping downloads, FITIDs re-keyed", {first, rekeyed}, "ks", 4, -400});
    // The same download given again under new FITIDs: its balances have no place for it.
    Read again = first;
    again.file = 1;
    for (Booking& b : again.bookings) b.name = "X" + b.name;
    all.push_back({"a download given again under new FITIDs", {first, again}, "??", 3, -1100});
    // Against that: a payment and its return the next day under their own FITIDs,
    // whose download opens where the first closes: its own.
    const Read next = download({{-2500, kMar6, "C1", "", false}, {400, kMar6, "C2", "", false}}, 240801, kMar6, 1);
    all.push_back({"a download of the next day, the same amounts", {first, next}, "kk", 5, -3200});
    // A statement downloaded again with re-keyed references: one stays.
    const Read stmt = statement("90/1", 100000, kMar1, 101000, kMar2, {{1000, kMar2, "R-1", "PAY", false}}, 0);
    Read rekeyedStmt = stmt;
    rekeyedStmt.file = 1;
    rekeyedStmt.bookings[0].name = "S-9";
    all.push_back({"a statement downloaded again, references re-keyed", {stmt, rekeyedStmt}, "??", 1, 1000,
                   {Why::BothVersions}});
    // So where it books a payment and its return, which the walk has a place for
    // twice: its number, days and amounts in order are one statement's.
    const Read netZero = statement("91/1", 100000, kMar1, 100000, kMar2,
                                   {{1000, kMar2, "R-2", "IN", false}, {-1000, kMar2, "R-3", "OUT", false}}, 0);
    Read rekeyedNetZero = netZero;
    rekeyedNetZero.file = 1;
    rekeyedNetZero.bookings[0].name = "S-7";
    rekeyedNetZero.bookings[1].name = "S-8";
    all.push_back({"a net-zero statement downloaded again, references re-keyed", {netZero, rekeyedNetZero}, "??", 2, 0});
  }
  // A placeholder is no name: pay, return, pay again in one file, each booking under
  // "Bankreferenz" (a text that file gives every booking), "-" or entry reference 1.
  for (const char* placeholder : {"Bankreferenz", "-", "1"}) {
    const Read pay = statement("00000/00", 100000, kMar1, 101000, kMar2, {{1000, kMar2, placeholder, "FROM A", false}}, 0);
    const Read back = statement("00000/00", 101000, kMar2, 100000, kMar2, {{-1000, kMar2, placeholder, "RETURN A", false}}, 0);
    const Read again = statement("00000/00", 100000, kMar2, 101000, kMar2, {{1000, kMar2, placeholder, "FROM B", false}}, 0);
    all.push_back({"pay, return, pay again under a placeholder", {pay, back, again}, "kkk", 3, 1000});
  }
  // Days that differ between formats.
  {
    // The bank's MT940 without entry dates (card payments valued Saturday and
    // Sunday, the statement of Monday) beside its CAMT.053 of that statement.
    const Read camt = inFile(statement("64", 100000, kMar2, 99000, kMar4,
                                       {{-400, kMar4, "", "CARD 1", false, kMar2}, {-600, kMar4, "", "CARD 2", false, kMar3}}, 0),
                             0, Writer::Camt);
    const Read mt940 = statement("00064", 100000, kMar2, 99000, kMar4,
                                 {{-400, kMar2, "", "CARD 1", false}, {-600, kMar3, "", "CARD 2", false}}, 1);
    all.push_back({"MT940 without entry dates across a weekend beside the CAMT.053", {camt, mt940}, "??", 2, -1000});
    // A card payment valued Thursday and booked Monday, the CAMT.053 giving no value
    // day: the MT940 dates it four days before the CAMT.053 does, one statement still.
    const Read camtMonday = inFile(statement("65", 100000, kMar7, 99000, kMar8 + 2, {{-1000, kMar8 + 2, "", "CARD", false}}, 0),
                                   0, Writer::Camt);
    const Read mt940Thursday = statement("00065", 100000, kMar7, 99000, kMar8 + 2, {{-1000, kMar6, "", "CARD", false}}, 1);
    all.push_back({"MT940 without entry dates four days before the CAMT.053's booking", {camtMonday, mt940Thursday}, "??",
                   1, -1000});
    // A notification dated the evening before its booking, booked singly, or as
    // one batch entry, or half by each of two statements.
    const Read day = inFile(statement("65", 100000, kMar2, 102500, kMar3, {{2500, kMar3, "", "PAY", false}}, 0), 0, Writer::Camt);
    const Read evening = loose(ReadingKind::Notification, "N5", {{2500, kMar2, "", "PAY", false}}, 1, Writer::Camt);
    all.push_back({"a notification dated the evening before", {day, evening}, "k-", 1, 2500});
    const Read batch = inFile(statement("66", 100000, kMar2, 103000, kMar3, {{3000, kMar3, "", "BATCH", false}}, 0), 0, Writer::Camt);
    const Read two = loose(ReadingKind::Notification, "N6", {{1000, kMar2, "", "A", false}, {2000, kMar2, "", "B", false}}, 1, Writer::Camt);
    all.push_back({"a notification of two entries booked as one batch the next day", {batch, two}, "k-", 1, 3000});
    const Read monday = inFile(statement("67", 100000, kMar2, 101000, kMar3, {{1000, kMar3, "", "A", false}}, 0), 0, Writer::Camt);
    const Read tuesday = inFile(statement("68", 101000, kMar3, 103000, kMar4, {{2000, kMar4, "", "B", false}}, 0), 0, Writer::Camt);
    all.push_back({"a notification booked half by each of two statements", {monday, tuesday, two}, "kk-", 2, 3000});
    // Two notifications of 25.00 and one booking of 25.00: one of them is it.
    const Read n1 = loose(ReadingKind::Notification, "N7", {{2500, kMar3, "", "X", false}}, 1, Writer::Camt);
    const Read n2 = loose(ReadingKind::Notification, "N8", {{2500, kMar3, "", "Y", false}}, 2, Writer::Camt);
    all.push_back({"two notifications of 25.00, one booking of it", {day, n1, n2}, "k??", 2, 5000});
  }
  // Reports that shrink: the later no longer lists an entry recalled before booking.
  {
    const Read early = loose(ReadingKind::Report, "00003/001", {{1000, kMar3, "Q1", "", false}, {-700, kMar3, "Q2", "", false}}, 0, Writer::Mt940);
    const Read later = loose(ReadingKind::Report, "00003/002", {{1000, kMar3, "Q1", "", false}, {300, kMar3, "Q3", "", false}}, 1, Writer::Mt940);
    all.push_back({"a later report that no longer lists a recalled entry", {early, later}, "-k", 2, 1300});
    // Beside the day's statement (which books what the later report lists), the
    // recalled entry goes with both reports.
    const Read day = inFile(statement("69", 100000, kMar2, 101300, kMar3,
                                      {{1000, kMar3, "Q1", "A", false}, {300, kMar3, "Q3", "C", false}}, 2),
                            2, Writer::Camt);
    all.push_back({"shrinking reports beside the day's statement", {early, later, day}, "--k", 2, 1300});
    // Reports of what came in since the one before (sharing nothing) each stay.
    const Read since = loose(ReadingKind::Report, "00003/003", {{500, kMar3, "Q4", "", false}}, 1, Writer::Mt940);
    all.push_back({"a report of what came in since the one before", {early, since}, "kk", 3, 800});
  }
  // A day of pay, return and pay again cut into statements otherwise (given whole
  // as one): one cut stays.
  {
    const Read pay = statement("101", 100000, kMar1, 101000, kMar2, {{1000, kMar2, "", "FROM A", false}}, 0);
    const Read back = statement("102", 101000, kMar2, 100000, kMar2, {{-1000, kMar2, "", "RETURN A", false}}, 0);
    const Read again = statement("103", 100000, kMar2, 101000, kMar2, {{1000, kMar2, "", "FROM B", false}}, 0);
    const Read whole = statement("7", 100000, kMar1, 101000, kMar2,
                                 {{1000, kMar2, "", "FROM A", false}, {-1000, kMar2, "", "RETURN A", false}, {1000, kMar2, "", "FROM B", false}}, 1);
    all.push_back({"a day cut into three and given whole", {pay, back, again, whole}, "kkk-", 3, 1000});
  }
  // One file is the bank's sequence: statements 00001 and 00002 of one day alike in
  // amounts and references (100 -> 100 -> 100 -> 110).
  {
    const Read s1 = statement("00001", 100000, kMar1, 100000, kMar2, {{500, kMar2, "H1", "HOLD", false}, {-500, kMar2, "H2", "RELEASE", false}}, 0);
    Read s2 = s1;
    s2.number = "00002";
    s2.openingDay = kMar2;
    const Read s3 = statement("00003", 100000, kMar2, 101000, kMar2, {{1000, kMar2, "P1", "PAY", false}}, 0);
    all.push_back({"statements of one file alike in amounts and references", {s1, s2, s3}, "kkk", 5, 1000});
    // The same statement given again whole in that file is a repeat.
    all.push_back({"a statement given again in its file", {s1, s1, s3}, "??k", 3, 1000});
  }
  // A card payment paid on Sunday: the bank's CAMT.053 books it Monday, its OFX
  // posts it Tuesday, both valued on the Sunday it was paid. One booking.
  {
    const Read camt = inFile(
        statement("71", 100000, kMar2, 99600, kMar4, {{-400, kMar4, "AB7", "CARD", false, kMar2}}, 0), 0, Writer::Camt);
    const Read ofx = download({{-400, kMar5, "F7", "", false, kMar2}}, 99600, kMar5, 1);
    all.push_back({"an OFX posting a day after the statement, the same value day", {camt, ofx}, "k-", 1, -400});
  }
  // An intraday report shrinks to half of what it listed: the later lists one of the
  // earlier's two bookings (the other recalled) and nothing new.
  {
    const Read early = loose(ReadingKind::Report, "00004/001",
                             {{1000, kMar3, "P1", "", false}, {-700, kMar3, "P2", "", false}}, 0, Writer::Mt940);
    const Read later = loose(ReadingKind::Report, "00004/002", {{1000, kMar3, "P1", "", false}}, 1, Writer::Mt940);
    all.push_back({"a later report that lists half the earlier", {early, later}, "-k", 1, 1000});
  }
  // Friday evening's report with balances lists what the bank books on Monday: the
  // Monday statement stays and the report goes, in either order.
  {
    constexpr int32_t kFri = 20250307, kMon = 20250310;
    Read report = loose(ReadingKind::Report, "00005/001",
                        {{1000, kMon, "M1", "", false}, {-300, kMon, "M2", "", false}}, 0, Writer::Mt940);
    report.opening = 100000;
    report.closing = 100700;
    report.openingDay = report.closingDay = kFri;
    const Read monday = inFile(statement("72", 100000, kFri, 100700, kMon,
                                         {{1000, kMon, "M1", "A", false}, {-300, kMon, "M2", "B", false}}, 1),
                               1, Writer::Camt);
    all.push_back({"Friday evening's report of what Monday's statement books", {report, monday}, "-k", 2, 700});
  }
  // Two statements in two files that book a payment and its return (they open and
  // close alike, so the walk holds both): the bank's references decide. Other
  // references: two statements. The same references, a batch's details sharing
  // their entry's: one statement read again under another number.
  {
    const Read a = statement("73", 100000, kMar1, 100000, kMar2,
                             {{1000, kMar2, "T1", "IN", false}, {-1000, kMar2, "T2", "OUT", false}}, 0);
    const Read b = statement("74", 100000, kMar1, 100000, kMar2,
                             {{1000, kMar2, "T3", "IN", false}, {-1000, kMar2, "T4", "OUT", false}}, 1);
    all.push_back({"a net-zero look-alike under other references", {a, b}, "kk", 4, 0, {Why::Doubt}});
    const Read batch = statement(
        "75", 100000, kMar1, 100000, kMar2,
        {{600, kMar2, "T5", "IN", false}, {400, kMar2, "T5", "IN", true}, {-1000, kMar2, "T6", "OUT", false}}, 0);
    const Read renumbered = numbered(inFile(batch, 1, Writer::Mt940), "76");
    all.push_back({"a net-zero statement with a batch, renumbered", {batch, renumbered}, "??", 3, 0});
    // Quiet statements of one day under numbers of their own are two, not a doubt.
    const Read q6 = statement("6", 100500, kMar2, 100500, kMar2, {}, 0);
    const Read q7 = numbered(inFile(q6, 1, Writer::Camt), "7");
    all.push_back({"two quiet statements of a day under their own numbers", {q6, q7}, "kk", 0, 0, {Why::Doubt}});
  }
  // Two statements of one number and day from one opening, the first booking
  // nothing in sum: the second follows it (the walk holds both), so both stay.
  {
    const Read v1 = statement("77/1", 100000, kMar1, 100000, kMar2,
                              {{500, kMar2, "", "A", false}, {-500, kMar2, "", "B", false}}, 0);
    const Read v2 =
        statement("77/1", 100000, kMar1, 100300, kMar2,
                  {{500, kMar2, "", "A", false}, {-500, kMar2, "", "B", false}, {300, kMar2, "", "C", false}}, 1);
    all.push_back({"a statement of one number after one booking nothing in sum", {v1, v2}, "kk", 5, 300});
  }
  // A payment and its return on one day, and the same amounts the next day in a
  // download that opens where the statement closes: other bookings, a day apart.
  {
    const Read day = inFile(statement("78", 100000, kMar1, 100000, kMar2,
                                      {{400, kMar2, "", "IN", false}, {-400, kMar2, "", "OUT", false}}, 0),
                            0, Writer::Camt);
    const Read next = download({{400, kMar3, "F8", "", false}, {-400, kMar3, "F9", "", false}}, 100000, kMar3, 1);
    all.push_back({"a download of a payment and its return the day after the same", {day, next}, "kk", 4, 0});
  }
  // A download taken at noon beside the day's statement, which books more after it:
  // the download's balance is the statement's at its booking, not at the day's end.
  {
    const Read day = inFile(statement("79", 100000, kMar1, 100800, kMar2,
                                      {{1000, kMar2, "S1", "IN", false}, {-200, kMar2, "S2", "OUT", false}}, 0),
                            0, Writer::Camt);
    const Read noon = download({{1000, kMar2, "F1", "", false}}, 101000, kMar2, 1);
    all.push_back({"a download taken at noon beside the day's statement", {day, noon}, "k-", 2, 800});
    // A download taken after the day's statement that books a second payment of
    // the statement's amount: the statement's booking holds one of them, once.
    const Read paid = inFile(statement("96", 100000, kMar1, 102500, kMar2, {{2500, kMar2, "S3", "IN", false}}, 0), 0,
                             Writer::Camt);
    const Read twice = download({{2500, kMar2, "F4", "", false}, {2500, kMar2, "F5", "", false}}, 105000, kMar2, 1);
    all.push_back({"a download of a second payment of one amount the same day", {paid, twice}, "ks", 2, 5000});
    // A download that books nothing states one balance of its day: the statement's
    // at the day's end is that statement's again; one it never stands at is the bank's.
    const Read atEnd = download({}, 100800, kMar2, 1);
    all.push_back({"a quiet download of the statement's day-end balance", {day, atEnd}, "k-", 2, 800});
    const Read elsewhere = download({}, 100500, kMar2, 1);
    all.push_back({"a quiet download of a balance the statement never stands at", {day, elsewhere}, "kk", 2, 800});
    // Only a reading that covers the quiet day stands for it: the balance the
    // statement opens at the day before, or closes at days later, stays the bank's.
    const Read before = download({}, 100000, 20250228, 1);
    all.push_back({"a quiet download of the day before at the statement's opening", {day, before}, "kk", 2, 800});
    const Read after = download({}, 100800, kMar5, 1);
    all.push_back({"a quiet download days later at the statement's closing", {day, after}, "kk", 2, 800});
    // Our export stands where the bank's file did; beside it alone, the bank's quiet
    // download is the only word of the bank's on that balance.
    all.push_back({"a quiet download beside our export alone", {ours(day, 0, Writer::Mt940), atEnd}, "kk", 2, 800});
    // The download of a second payment keeps one booking and opens after the
    // statement's: a quiet download at its end is that download's again.
    const Read twiceAtEnd = download({}, 105000, kMar2, 2);
    all.push_back({"a quiet download at the end of a shortened download", {paid, twice, twiceAtEnd}, "ks-", 2, 5000});
  }
  // A statement of balances alone stands all its day at its opening: a quiet
  // download of that day and balance is that statement's again, whatever another
  // reading books.
  {
    const Read still = statement("80", 100000, kMar1, 100000, kMar2, {}, 0);
    const Read stillToo = download({}, 100000, kMar2, 1);
    const Read next = statement("81", 100000, kMar2, 100500, kMar3, {{500, kMar3, "L2", "IN", false}}, 0);
    all.push_back({"a quiet download beside a statement of balances alone", {still, stillToo, next}, "k-k", 1, 500});
  }
  // A download taken at the end of a day that lists the statement's bookings of it
  // in another order: it stands where the statement stands at the day's end, not
  // after the booking it lists last, and the statement books on the next day.
  {
    const Read days = inFile(statement("82", 100000, kMar1, 101300, kMar3,
                                       {{1000, kMar2, "S1", "IN", false},
                                        {-200, kMar2, "S2", "OUT", false},
                                        {500, kMar3, "S3", "IN", false}},
                                       0),
                             0, Writer::Camt);
    const Read evening = download({{-200, kMar2, "F2", "", false}, {1000, kMar2, "F1", "", false}}, 100800, kMar2, 1);
    all.push_back({"a download taken at a day's end, its bookings in another order", {days, evening}, "k-", 3, 1300});
  }
  // A payment and its return under one number for every statement, in two files:
  // the one opened the day before is the day's first, the other opens on the day
  // (after a statement of the day): the bank dated them apart, so they are two.
  {
    const Read first = statement("00000/00", 100000, kMar1, 100000, kMar2,
                                 {{400, kMar2, "", "IN", false}, {-400, kMar2, "", "OUT", false}}, 0);
    const Read later = statement("00000/00", 100000, kMar2, 100000, kMar2,
                                 {{400, kMar2, "", "IN", false}, {-400, kMar2, "", "OUT", false}}, 1);
    all.push_back({"a net-zero look-alike the bank dated apart", {first, later}, "kk", 4, 0, {Why::Doubt}});
    // A bank that numbers its statements by the day gives both one number: the
    // bank's references tell them apart.
    const Read firstNamed = statement("61", 100000, kMar1, 100000, kMar2,
                                      {{400, kMar2, "T7", "IN", false}, {-400, kMar2, "T8", "OUT", false}}, 0);
    const Read laterNamed = statement("61", 100000, kMar2, 100000, kMar2,
                                      {{400, kMar2, "T9", "IN", false}, {-400, kMar2, "T10", "OUT", false}}, 1);
    all.push_back({"a net-zero look-alike of one day's number, other references", {firstNamed, laterNamed}, "kk", 4, 0});
    // One statement again under its number, the other file listing the day's
    // bookings in another order: one statement.
    const Read inOrder = statement("93/1", 100000, kMar1, 100000, kMar2,
                                   {{400, kMar2, "", "IN", false}, {-400, kMar2, "", "OUT", false}}, 0);
    const Read otherOrder = inFile(statement("93/1", 100000, kMar1, 100000, kMar2,
                                             {{-400, kMar2, "", "OUT", false}, {400, kMar2, "", "IN", false}}),
                                   1, Writer::Camt);
    all.push_back({"a net-zero statement again, its bookings in another order", {inOrder, otherOrder}, "??", 2, 0});
    // A statement that closes a quiet day later than the other is another: no doubt.
    const Read closedLater = statement("94", 100000, kMar1, 100000, kMar3,
                                       {{400, kMar2, "", "IN", false}, {-400, kMar2, "", "OUT", false}}, 1);
    all.push_back({"a net-zero look-alike closed a day later", {first, closedLater}, "kk", 4, 0, {Why::Doubt}});
  }
  // A payment and its return downloaded again under FITIDs given anew, beside the
  // next day: they move no balance, and the later download holds them.
  {
    const Read first = download({{400, kMar2, "F1", "", false}, {-400, kMar2, "F2", "", false}}, 100000, kMar2, 0);
    const Read later =
        download({{400, kMar2, "G1", "", false}, {-400, kMar2, "G2", "", false}, {100, kMar3, "G3", "", false}}, 100100,
                 kMar3, 1);
    all.push_back({"a payment and its return downloaded again under new FITIDs", {first, later}, "-k", 3, 100});
  }
  // A file that lacks a day (statements 1 and 3), that day in another file (2), and
  // a download of days 2 and 3 as one statement: the run of 1 goes on in 2, not in 3
  // (3 opens elsewhere), and meets the download, which gives way to the finer cut.
  {
    const Read s1 = statement("1", 100000, kMar1, 101000, kMar2, {{1000, kMar2, "", "A", false}}, 0);
    const Read s3 = statement("3", 105000, kMar3, 106000, kMar3, {{1000, kMar3, "", "C", false}}, 0);
    const Read s2 = statement("2", 101000, kMar2, 105000, kMar3, {{4000, kMar3, "", "B", false}}, 1);
    const Read both =
        statement("9", 100000, kMar1, 105000, kMar3, {{1000, kMar2, "", "A", false}, {4000, kMar3, "", "B", false}}, 2);
    all.push_back(
        {"a file that lacks a day beside the day and a statement of both", {s1, s3, s2, both}, "kkk-", 3, 6000});
  }
  // Intraday reports that are incremental: each lists only what was booked since the
  // one before, no statement of the day. Nothing a later report lists repeats an
  // earlier one's booking, so every booking counts.
  for (Writer w : {Writer::Mt940, Writer::Camt}) {
    const Read r1 = loose(ReadingKind::Report, "00001/001", {{2500, kMar3, "I1", "SALE", false}}, 0, w);
    const Read r2 = loose(ReadingKind::Report, "00001/002",
                          {{-1200, kMar3, "I2", "SUPPLIER", false}, {-450, kMar3, "NONREF", "card payment", false}}, 1, w);
    const Read r3 = loose(ReadingKind::Report, "00001/003", {{-450, kMar3, "NONREF", "card payment", false}}, 2, w);
    all.push_back({"incremental reports of one day", {r1, r2, r3}, "kkk", 4, 400, {Why::CumulativeReport}});
    // Two pages of one report of 12:00, each one card payment of 4.50 without a name.
    const Read p1 = loose(ReadingKind::Report, "00002/001", {{-450, kMar4, "NONREF", "card payment", false}}, 0, w);
    const Read p2 = loose(ReadingKind::Report, "00002/002", {{-450, kMar4, "NONREF", "card payment", false}}, 0, w);
    all.push_back({"two pages of one report, a card payment each", {p1, p2}, "kk", 2, -900, {Why::CumulativeReport}});
    // Against that, the cumulative reports of that day: the later names the earlier's
    // bookings again and adds its own.
    const Read c2 = loose(ReadingKind::Report, "00001/002",
                          {{2500, kMar3, "I1", "SALE", false}, {-1200, kMar3, "I2", "SUPPLIER", false},
                           {-450, kMar3, "NONREF", "card payment", false}},
                          1, w);
    all.push_back({"cumulative reports beside them", {r1, c2}, "-k", 3, 850});
  }
  // Pay, return and pay again, one statement a file, each entry under a text the
  // files give every booking (entry reference 1, "-", or a placeholder such as
  // NONREF): the name tells nothing, and the bank dated the first's opening the day
  // before, the third's on the day.
  for (const char* placeholder : {"Bankreferenz", "1", "-", "NONREF"}) {
    const Read pay = inFile(statement("101", 100000, kMar1, 101000, kMar2, {{1000, kMar2, placeholder, "FROM A", false}}), 0, Writer::Camt);
    const Read back = inFile(statement("102", 101000, kMar2, 100000, kMar2, {{-1000, kMar2, placeholder, "RETURN A", false}}), 1, Writer::Camt);
    const Read again = inFile(statement("103", 100000, kMar2, 101000, kMar2, {{1000, kMar2, placeholder, "FROM B", false}}), 2, Writer::Camt);
    all.push_back({"pay, return, pay again under a placeholder, a file each", {pay, back, again}, "kkk", 3, 1000,
                   {Why::SameStatement}});
    // The third downloaded again: that copy goes, whatever the placeholder says.
    all.push_back({"... with the third given again", {pay, back, again, inFile(again, 3, Writer::Camt)}, "kk??", 3, 1000});
  }
  // A statement that nets to zero, downloaded again under its number and day with
  // references the bank keyed anew: one statement, also where a quiet day follows.
  for (Writer w : {Writer::Mt940, Writer::Camt, Writer::Coda}) {
    const Read s = inFile(statement("102", 12500, kMar7, 12500, kMar8,
                                    {{-5000, kMar8, "K1", "OUT", false}, {5000, kMar8, "K2", "IN", false}}),
                          0, w);
    Read rekeyed = inFile(s, 1, w);
    rekeyed.bookings[0].name = "L7";
    rekeyed.bookings[1].name = "L8";
    all.push_back({"a net-zero statement downloaded again, references re-keyed", {s, rekeyed}, "??", 2, 0});
    const Read quiet = inFile(statement("103", 12500, kMar8, 12500, kMar9, {}), 0, w);
    all.push_back({"... a quiet day after it", {s, quiet, rekeyed}, "?k?", 2, 0});
    // Against that: the same amounts under another number the next day are the bank's.
    Read nextDay = inFile(statement("104", 12500, kMar8, 12500, kMar9,
                                    {{-5000, kMar9, "L7", "OUT", false}, {5000, kMar9, "L8", "IN", false}}),
                          1, w);
    all.push_back({"a net-zero statement of the next day", {s, nextDay}, "kk", 4, 0});
  }
  // A net-zero day cut otherwise: statements 31 (-50.00, opened the day before) and
  // 32 (+50.00) in one download, 31 as the whole day in another; no references. One
  // stretch: the coarser cut gives way.
  {
    const Read s31 = statement("31", 12500, kMar7, 7500, kMar8, {{-5000, kMar8, "", "OUT", false}}, 0);
    const Read s32 = statement("32", 7500, kMar8, 12500, kMar8, {{5000, kMar8, "", "IN", false}}, 0);
    const Read whole = statement("31", 12500, kMar7, 12500, kMar8,
                                 {{-5000, kMar8, "", "OUT", false}, {5000, kMar8, "", "IN", false}}, 1);
    all.push_back({"a net-zero day cut otherwise", {s31, s32, whole}, "kk-", 2, 0});
    // The whole day under a number of the other file's own: the cut shows it the same.
    all.push_back({"a net-zero day cut otherwise, the whole under its own number", {s31, s32, numbered(whole, "9")},
                   "kk-", 2, 0});
    // Where the bank's names tell the bookings apart, the whole day is another
    // payment and its return.
    Read n31 = s31, n32 = s32, named = whole;
    n31.bookings[0].name = "X1";
    n32.bookings[0].name = "X2";
    named.bookings[0].name = "Y1";
    named.bookings[1].name = "Y2";
    all.push_back({"a net-zero day cut otherwise, other references", {n31, n32, named}, "kkk", 4, 0, {Why::Doubt}});
    // Cut alike in two files, under numbers of each file's own: nothing tells the
    // day from another payment and its return; the walk has a place for both.
    all.push_back({"a net-zero day cut alike in two files, numbers of their own",
                   {s31, s32, numbered(inFile(s31, 1, Writer::Camt), "41"), numbered(inFile(s32, 1, Writer::Camt), "42")},
                   "kkkk", 4, 0});
    // Against that: a statement of the same bookings the bank opened on the day
    // itself, after 32, is one of its own.
    Read later = whole;
    later.number = "33";
    later.openingDay = kMar8;
    all.push_back({"a net-zero statement after the day's others", {s31, s32, later}, "kkk", 4, 0,
                   {Why::SameStatement}});
  }
  // Two notices of 25.00, dated 1 and 4 March, and the statement of 1 to 4 March that
  // books 25.00 on each of those days: each notice is the booking of its own day (the
  // nearest on or after it), so both go.
  {
    const Read days = inFile(statement("82", 100000, kMar1, 105000, kMar4,
                                       {{2500, kMar1, "", "A", false}, {2500, kMar4, "", "B", false}}),
                             0, Writer::Camt);
    const Read first = loose(ReadingKind::Notification, "N11", {{2500, kMar1, "", "A", false}}, 1, Writer::Camt);
    const Read fourth = loose(ReadingKind::Notification, "N12", {{2500, kMar4, "", "B", false}}, 2, Writer::Camt);
    all.push_back({"two notices of one amount, each its own day's booking", {days, first, fourth}, "k--", 2, 5000});
    // Notified on Thursday evening, booked on Monday, four days on: the same booking.
    const Read monday = inFile(statement("83", 100000, kMar6, 102500, kMar8 + 2, {{2500, kMar8 + 2, "", "C", false}}),
                               0, Writer::Camt);
    const Read thursday = loose(ReadingKind::Notification, "N13", {{2500, kMar6, "", "C", false}}, 1, Writer::Camt);
    all.push_back({"a notice four days before its booking", {monday, thursday}, "k-", 1, 2500});
    // Each notified the evening before its booking (1 and 3 March, the bookings of 2
    // and 4 March): the first is the nearer booking, not the later one, whose own
    // notice would then find it taken.
    const Read twoDays = inFile(statement("84", 100000, kMar1, 105000, kMar4,
                                          {{2500, kMar2, "", "D", false}, {2500, kMar4, "", "E", false}}),
                                0, Writer::Camt);
    const Read evening1 = loose(ReadingKind::Notification, "N14", {{2500, kMar1, "", "D", false}}, 1, Writer::Camt);
    const Read evening3 = loose(ReadingKind::Notification, "N15", {{2500, kMar3, "", "E", false}}, 2, Writer::Camt);
    all.push_back({"two notices of one amount, each the evening before its booking", {twoDays, evening1, evening3},
                   "k--", 2, 5000});
    // Five days on (Saturday's notice, the booking of the Thursday after) is past what
    // a notice reaches: the booking is another, and the notice stays.
    const Read thursdayAfter = inFile(statement("85", 100000, kMar5, 102500, kMar6, {{2500, kMar6, "", "F", false}}),
                                      0, Writer::Camt);
    const Read saturday = loose(ReadingKind::Notification, "N16", {{2500, kMar1, "", "F", false}}, 1, Writer::Camt);
    all.push_back({"a notice five days before a booking of its amount", {thursdayAfter, saturday}, "kk", 2, 5000});
  }
  // The bank's CAMT.053 of 3-4 March beside its OFX download of 1-4 March: the
  // download keeps what comes before the statement, and the statement's payment once.
  {
    const Read camt = inFile(statement("61", 10000, kMar3, 9550, kMar4, {{-450, kMar4, "AB9", "CARD", false}}), 0,
                             Writer::Camt);
    const Read ofx =
        download({{1000, kMar1, "F1", "", false}, {-500, kMar2, "F2", "", false}, {-450, kMar4, "F3", "", false}}, 9550,
                 kMar4, 1);
    all.push_back({"a download reaching back before the statement", {camt, ofx}, "ks", 3, 50});
  }
  return all;
}

}  // namespace

TEST(LedgerTest, EveryShapeKeepsEachBookingOnceInEveryOrder) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.what);
    everyOrder(shape.reads, [&](const Outcome& out) {
      EXPECT_EQ(out.rows, shape.rows) << stays(out.verdicts);
      EXPECT_EQ(out.cents, shape.cents) << stays(out.verdicts);
      int either = 0, eitherOut = 0;
      for (size_t i = 0; i < shape.stays.size(); ++i) {
        const LedgerVerdict& v = out.verdicts[i];
        switch (shape.stays[i]) {
          case 'k':
            EXPECT_EQ(v.is, Is::Kept) << "reading " << i + 1 << ": " << stays(out.verdicts);
            break;
          case '-':
            EXPECT_EQ(v.is, Is::LeftOut) << "reading " << i + 1 << ": " << stays(out.verdicts);
            break;
          case 's':
            EXPECT_EQ(v.is, Is::Shortened) << "reading " << i + 1 << ": " << stays(out.verdicts);
            break;
          default:
            ++either;
            eitherOut += v.is != Is::Kept ? 1 : 0;
        }
        for (Why why : shape.named) EXPECT_NE(v.why, why) << "reading " << i + 1;
      }
      if (either != 0) {
        EXPECT_EQ(eitherOut, either / 2) << stays(out.verdicts);
      }
    });
  }
}

// Two statements of two files that book a payment and its return open and close
// alike, so the walk holds both; where the bank's names tell nothing (none, or one
// text each file gives every booking), both stay and the doubt is named on one.
TEST(LedgerTest, ANetZeroLookAlikeWhoseNamesTellNothingStaysNamed) {
  for (const char* name : {"", "Bankreferenz"})
    for (const bool undated : {false, true}) {
      SCOPED_TRACE(std::string("named \"") + name + "\"" + (undated ? ", the second's closing undated" : ""));
      const Read a = statement("81", 100000, 20250301, 100000, 20250302,
                               {{1000, 20250302, name, "IN"}, {-1000, 20250302, name, "OUT"}}, 0);
      // A file that leaves a balance undated tells nothing of its day.
      const Read b = statement("82", 100000, 20250301, 100000, undated ? 0 : 20250302,
                               {{1000, 20250302, name, "IN"}, {-1000, 20250302, name, "OUT"}}, 1);
      inEveryOrder({a, b}, [](const std::vector<LedgerVerdict>& v) {
        EXPECT_EQ(stays(v), "1 2");
        EXPECT_EQ((v[0].why == Why::Doubt) + (v[1].why == Why::Doubt), 1)
            << static_cast<int>(v[0].why) << " " << static_cast<int>(v[1].why);
      });
    }
}

// A day of a payment and its return read again, statement by statement, in a window
// whose walk comes in and goes on at the day's balance: the copies close a loop the
// walk does not need, each alone would leave a gap in it; both go as repeats.
TEST(LedgerTest, ADayReadAgainStatementByStatementGoesAsRepeatsInItsWindow) {
  const Read pay = statement("1", 100000, 20250301, 101000, 20250302, {{1000, 20250302, "", "IN"}}, 0);
  const Read back = statement("2", 101000, 20250302, 100000, 20250302, {{-1000, 20250302, "", "OUT"}}, 0);
  const Read next = statement("3", 100000, 20250302, 100500, 20250303, {{500, 20250303, "", "X"}}, 2);
  // The window of `reads`, the walk coming in at the day's balance and going on
  // into statement 3.
  auto judged = [&](const std::vector<Read>& reads) {
    Ledger window(reads), after({next});
    tallymar::LedgerCarry carry;
    carry.walkEnd = {{"EUR", 1000000}};
    Entries source(window.entries);
    return tallymar::judgeWindow(window.readings, source, carry, after.readings);
  };
  for (const bool copiesFirst : {false, true}) {
    SCOPED_TRACE(copiesFirst ? "the copies read first" : "the copies read after");
    std::vector<Read> reads = {pay, back, inFile(pay, 1, Writer::Mt940), inFile(back, 1, Writer::Mt940)};
    if (copiesFirst) std::rotate(reads.begin(), reads.begin() + 2, reads.end());
    const std::vector<LedgerVerdict> v = judged(reads);
    EXPECT_EQ(stays(v), "1 2 -3 -4");
    EXPECT_EQ(v[2].why, Why::Repeat);
    EXPECT_EQ(v[3].why, Why::Repeat);
  }
  // The day downloaded a statement a file, and again as the bank's CAMT.053, a
  // statement a file: each run of copies spans two files, and the copies are the
  // same statements by their numbers and days; one of each goes.
  for (const bool copiesFirst : {false, true}) {
    SCOPED_TRACE(copiesFirst ? "a statement a file, the CAMT.053 read first"
                             : "a statement a file, the CAMT.053 read after");
    std::vector<Read> reads = {pay, inFile(back, 3, Writer::Mt940), inFile(pay, 1, Writer::Camt),
                               inFile(back, 4, Writer::Camt)};
    if (copiesFirst) std::rotate(reads.begin(), reads.begin() + 2, reads.end());
    const std::vector<LedgerVerdict> v = judged(reads);
    EXPECT_EQ((v[0].is == Is::LeftOut) + (v[2].is == Is::LeftOut), 1) << stays(v);
    EXPECT_EQ((v[1].is == Is::LeftOut) + (v[3].is == Is::LeftOut), 1) << stays(v);
    for (const LedgerVerdict& verdict : v) {
      if (verdict.is == Is::LeftOut) {
        EXPECT_EQ(verdict.why, Why::SameStatement);
      }
    }
  }
}

// Our OFX export carries one day of a booking, the day it was booked: of the bank's
// statement whose entry was valued weeks before (booked 19 January, valued 1
// January) it books what the bank's reading books by amount and booking day alone,
// and gives way to it, in either order; so does our CAMT.053 copy that dates the
// value otherwise: what it copies opens, closes and books alike.
TEST(LedgerTest, AnOfxReadingBooksByAmountAndBookingDayAlone) {
  const auto key = [](int64_t cents, int32_t day, int32_t valueDay) {
    return pairOf(tallymar::Digester()
                      .number(static_cast<uint64_t>(cents * 10))
                      .number(static_cast<uint64_t>(day))
                      .number(static_cast<uint64_t>(valueDay))
                      .done());
  };
  const auto sums = [](std::pair<uint64_t, uint64_t> k) {
    tallymar::BookedSums s;
    s.add(k);
    return s;
  };
  const Read bank = statement("19/1", 53403, 20140119, 54648, 20140119, {{1245, 20140119, "", "creditrente", false}});
  Read copy = statement("1", 53403, 20140119, 54648, 20140119, {{1245, 20140119, "", "", false}}, 1);
  copy.ours = true;
  const struct {
    Writer writer;
    bool derived;
    const char* stays;
  } cases[] = {{Writer::Ofx, true, "1 -2"}, {Writer::Camt, false, "1 -2"}};
  for (const auto& c : cases) {
    for (const bool bankFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.stays) + (bankFirst ? ", the bank's first" : ", ours first"));
      Read ours = copy;
      ours.writer = c.writer;
      ours.derived = c.derived;
      Ledger ledger(bankFirst ? std::vector<Read>{bank, ours} : std::vector<Read>{ours, bank});
      const size_t b = bankFirst ? 0 : 1, o = 1 - b;
      LedgerReading& r = ledger.readings[b];
      r.booked = r.bookedByEntry = sums(key(1245, 20140119, 20140101));
      r.bookedByValue = sums(key(1245, 20140101, 20140101));
      r.bookedByDay = sums(key(1245, 20140119, 20140119));
      ledger.entries[b][0].valueDay = 20140101;
      LedgerReading& s = ledger.readings[o];
      s.booked = s.bookedByEntry = s.bookedByValue = s.bookedByDay = sums(key(1245, 20140119, 20140119));
      const std::vector<LedgerVerdict> v = ledger.judge();
      const std::vector<LedgerVerdict> inOrder = bankFirst ? v : std::vector<LedgerVerdict>{v[1], v[0]};
      EXPECT_EQ(stays(inOrder), c.stays);
      if (inOrder[1].is == Is::LeftOut) {
        EXPECT_EQ(inOrder[1].why, Why::OurExport);
      }
    }
  }
}

namespace {

// What names a booking: a bank's own reference does; the placeholders banks write
// where they have none, in any case and between slashes or blanks, and texts of
// marks alone do not.
TEST(LedgerTest, OnlyARealReferenceNamesABooking) {
  const struct {
    const char* text;
    bool names;
  } cases[] = {
      {"", false},           {"   ", false},          {"-", false},           {"/", false},
      {"...", false},        {"//-//", false},        {"NONREF", false},      {"nonref", false},
      {"NonRef", false},     {"/NONREF/", false},     {" NONREF ", false},    {"NOTPROVIDED", false},
      {"NOT PROVIDED", false}, {"notprovided", false}, {"NONE", false},       {"NOREF", false},
      {"NOTAVAILABLE", false}, {"NA", false},         {"na", false},          {"ABC123", true},
      {"12345", true},       {"N12345", true},        {"NL91ABNA0417164300", true}, {"NAB", true},
      {"NONREFX", true},     {"nonref1", true},       {"/N/", true},          {"-1", true},
      {"\xC3\x84" "BC", true},
  };
  for (const auto& c : cases) EXPECT_EQ(tallymar::isReference(c.text), c.names) << "\"" << c.text << "\"";
}

// Of a statement that does not add up, the balances whose direction its file left
// out that, read as debits, make it add up: the fewest, and only those the reader
// assumed.
TEST(LedgerTest, TheBalancesThatMakeAStatementAddUpAsDebitsAreNamed) {
  using tallymar::WrittenBalances;
  auto balances = [](std::optional<int64_t> opening, int64_t movements, std::optional<int64_t> closing,
                     bool openingAssumed, bool closingAssumed) {
    WrittenBalances w;
    w.opening = opening;
    w.closing = closing;
    w.movements = movements;
    w.openingType = "OPBD";
    w.closingType = "CLBD";
    w.openingAssumed = openingAssumed;
    w.closingAssumed = closingAssumed;
    return w;
  };
  const struct {
    WrittenBalances s;
    const char* named;
  } cases[] = {
      {balances(100000, 50000, 150000, true, true), ""},            // adds up as read
      {balances(100000, 50000, -50000, true, false), "OPBD"},       // the opening a debit
      {balances(100000, -150000, 50000, true, true), "CLBD"},       // the closing alone, though both were assumed
      {balances(100000, 50000, 50000, true, true), "OPBD, CLBD"},   // both
      {balances(100000, 50000, -50000, false, false), ""},          // the file gave the directions
      {balances(100000, 50000, 50000, true, false), ""},            // the closing would have to turn, and was given
      {balances(std::nullopt, 50000, 50000, true, true), ""},       // no opening
      {balances(100000, 50000, std::nullopt, true, true), ""},      // no closing
      {balances(100000, 50000, 150001, true, true), ""},            // off by a thousandth: no turn helps
  };
  for (const auto& c : cases)
    EXPECT_EQ(tallymar::debitsThatAddUp(c.s), c.named)
        << c.s.opening.value_or(-1) << " " << c.s.movements << " " << c.s.closing.value_or(-1);
}

}  // namespace

namespace {

// A statement of balances alone whose file dates only its opening (a CODA file
// without a new balance's date) reaches that day, so the import weighs it in one
// window with our export of it, which dates both balances: apart, both would stay.
TEST(LedgerTest, AStatementOfBalancesAloneDatedOnlyByItsOpeningReachesThatDay) {
  Read banks = statement("202", 0, 20260807, 0, 0, {});
  Read ours = statement("1", 0, 20260807, 0, 20260807, {}, 1);
  ours.ours = true;
  ours.writer = Writer::Camt;
  const Ledger ledger({banks, ours});
  const tallymar::LedgerReach a = tallymar::ledgerReach(ledger.readings[0]), b = tallymar::ledgerReach(ledger.readings[1]);
  EXPECT_NE(a.first, 0);
  EXPECT_TRUE(a.first <= b.last && b.first <= a.last) << a.first << "-" << a.last << " " << b.first << "-" << b.last;
  Ledger judged({banks, ours});
  EXPECT_EQ(stays(judged.judge()), "1 -2");
}

}  // namespace

namespace {

// One account's daily statements beside the bank's one statement of the same
// bookings from the first opening to the last closing (a quarter's daily statements
// beside the statement of the quarter), read before or after them: the long one is
// the coarser cut of one stretch and gives way, however many days it spans.
TEST(LedgerTest, ALongStatementBesideTheDailyOnesOfItsDaysGivesWay) {
  for (const int days : {3, 64, 65, 130}) {
    for (const bool longFirst : {true, false}) {
      SCOPED_TRACE(std::to_string(days) + (longFirst ? " days, the long one read first" : " days, read last"));
      std::vector<Read> reads;
      Read quarter = statement("900", 100000, 20250101, 100000, 0, {}, 1);
      int64_t balance = 100000;
      int32_t day = 20250101;
      for (int d = 0; d < days; ++d) {
        const int32_t opened = day;
        const tallymar::CivilDate nextDay = tallymar::addDays({day / 10000, day / 100 % 100, day % 100}, 1);
        day = nextDay.year * 10000 + nextDay.month * 100 + nextDay.day;
        const int64_t cents = d % 3 == 2 ? -(700 + d) : 1000 + d;
        const Booking b{cents, day, "Q" + std::to_string(d), "PAY " + std::to_string(d), false};
        reads.push_back(statement(std::to_string(d + 1), balance, opened, balance + cents, day, {b}, 0));
        quarter.bookings.push_back(b);
        balance += cents;
      }
      quarter.closing = balance;
      quarter.closingDay = day;
      reads.insert(longFirst ? reads.begin() : reads.end(), quarter);
      const Outcome out = judgeInOrder(reads, [&] {
        std::vector<size_t> order(reads.size());
        std::iota(order.begin(), order.end(), 0);
        return order;
      }());
      const size_t at = longFirst ? 0 : reads.size() - 1;
      EXPECT_EQ(out.verdicts[at].is, Is::LeftOut);
      EXPECT_EQ(out.rows, days);
      for (size_t k = 0; k < reads.size(); ++k) {
        if (k != at) {
          EXPECT_EQ(out.verdicts[k].is, Is::Kept) << "daily statement " << k;
        }
      }
    }
  }
}

}  // namespace
