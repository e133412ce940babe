// The ledger of one account, judged from its readings alone: every booking the bank
// named counted once, every statement it wrote kept, look-alikes the walk has a
// place for kept, whatever the order the readings were read in.
#include "store/statements/ledger.h"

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
      r.account = "NL91ABNA0417164300";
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
      for (const Booking& b : read.bookings) {
        LedgerEntry e;
        e.amount = b.cents * 10;
        e.day = e.valueDay = b.day;
        e.rowid = ++rowid;
        e.entry = ++entry;
        if (!b.name.empty()) {
          e.reference = tallymar::TextDigest::of(b.name);
          ++r.named;
          r.names.add(pairOf(tallymar::Digester().digest(e.reference).number(static_cast<uint64_t>(e.amount)).number(
              static_cast<uint64_t>(b.day)).done()));
        }
        rows.digest(tallymar::Digester().text(b.text).text(b.name).number(static_cast<uint64_t>(e.amount)).done());
        const auto key = pairOf(tallymar::Digester().number(static_cast<uint64_t>(e.amount)).number(
            static_cast<uint64_t>(b.day)).done());
        r.booked.add(key);
        r.bookedByEntry.add(key);
        r.bookedByValue.add(key);
        r.movements += e.amount;
        r.firstDay = r.firstDay == 0 ? b.day : std::min(r.firstDay, b.day);
        r.lastDay = std::max(r.lastDay, b.day);
        r.lastEntryDay = r.lastValueDay = r.lastDay;
        mine.push_back(e);
      }
      if (read.closingDay != 0) {
        r.firstDay = r.firstDay == 0 ? read.closingDay : std::min(r.firstDay, read.closingDay);
        r.lastDay = std::max(r.lastDay, read.closingDay);
      }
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

// Our OFX export carries one day of a booking, the day it was booked: of the bank's
// statement whose entry was valued weeks before (booked 19 January, valued 1
// January) it books what the bank's reading books by amount and booking day alone,
// and goes beside it, in either order. Two readings of other formats that differ in
// a value day are not compared so.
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
  const Read bank = statement("19/1", 53403, 20140119, 54648, 20140119, {{1245, 20140119, "", "creditrente"}});
  Read copy = statement("1", 53403, 20140119, 54648, 20140119, {{1245, 20140119, "", ""}}, 1);
  copy.ours = true;
  const struct {
    Writer writer;
    bool derived;
    const char* stays;
  } cases[] = {{Writer::Ofx, true, "1 -2"}, {Writer::Camt, false, "1 2"}};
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
