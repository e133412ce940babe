// An account's chain of statements as a bank writes it, made up with fixed seeds:
// statements that look alike (equal amounts and balances under other numbers,
// references and payers; a payment, its return and the payment again; quiet
// statements of balances alone), numbered as banks number them (a running number,
// one number for every statement, numbers that start again at the year's end),
// cut into downloads that may overlap, written in MT940, CAMT.053, CODA and OFX and
// imported as one in every order of the files (a sample where there are many).
// Every import gives the bank's chain back: each entry once, each statement in its
// place, the account ending at the bank's closing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/plain_text.h"
#include "store/dataset/balance_lookup.h"
#include "support/bank_files.h"
#include "support/error_module.h"
#include "support/test_support.h"
#include "support/window_import.h"

using namespace tallymar::test;
namespace bank = tallymar::test::bank;

namespace {

const std::string kAccount = "NL91ABNA0417164300";

enum class Numbering { Running, OneNumber, StartingAgainEachYear };
const char* nameOf(Numbering n) {
  return n == Numbering::Running ? "running numbers" : n == Numbering::OneNumber ? "one number" : "numbers per year";
}

std::string isoDay(std::chrono::sys_days day) {
  const std::chrono::year_month_day d{day};
  return std::to_string(static_cast<int>(d.year())) + "-" + tallymar::zeroPad(static_cast<unsigned>(d.month()), 2) +
         "-" + tallymar::zeroPad(static_cast<unsigned>(d.day()), 2);
}

// A bank's chain of `count` statements from 30 December 2023 into January, drawn
// with `seed`: one or two statements a day, the first of a day opening on the day
// before, a later one on its day, as banks date them. A statement is quiet
// (balances alone, always on a day of its own, so that nothing but its day tells
// it), a payment, its return and the payment again from another payer (three
// statements of one day), or one to three bookings of amounts drawn from a few, so
// that equal amounts and balances meet under other references and payers.
std::vector<bank::Statement> chainOf(uint32_t seed, Numbering numbering, int count = 9) {
  std::mt19937 random(seed);
  const auto draw = [&](uint32_t n) { return static_cast<int>(random() % n); };
  const int64_t amounts[] = {1000, 2500, -1000, -2500, 500};
  const char* parties[] = {"CUSTOMER A", "CUSTOMER B", "SUPPLIER C"};
  std::vector<bank::Statement> chain;
  std::chrono::sys_days day = std::chrono::sys_days(std::chrono::year{2023} / 12 / 30);
  int64_t balance = 100000;
  int booking = 0, onTheDay = 0;
  std::string year = "2023";
  int inTheYear = 0;
  const auto statement = [&](std::vector<bank::Booking> bookings) {
    const std::string on = isoDay(day);
    if (on.substr(0, 4) != year) {
      year = on.substr(0, 4);
      inTheYear = 0;
    }
    ++inTheYear;
    bank::Statement s;
    s.number = numbering == Numbering::OneNumber ? "00000/00"
               : numbering == Numbering::Running ? tallymar::zeroPad(100 + static_cast<int64_t>(chain.size()) + 1, 5)
                                                 : tallymar::zeroPad(inTheYear, 5);
    s.opening = balance;
    s.openingDay = onTheDay++ == 0 ? isoDay(day - std::chrono::days(1)) : on;
    s.closingDay = on;
    for (bank::Booking& b : bookings) {
      b.day = on;
      balance += b.cents;
    }
    s.bookings = std::move(bookings);
    s.closing = balance;
    chain.push_back(std::move(s));
  };
  const auto booked = [&](int64_t cents, const char* party, const std::string& text) {
    ++booking;
    return bank::Booking{
        cents, "",  "B" + std::to_string(seed) + "-" + std::to_string(booking), "E-" + std::to_string(booking),
        party, text};
  };
  const auto nextDay = [&] {
    day += std::chrono::days(1);
    onTheDay = 0;
  };
  while (static_cast<int>(chain.size()) < count) {
    const int shape = draw(6);
    if (shape == 0) {
      if (onTheDay > 0) nextDay();
      statement({});
      nextDay();
      continue;
    }
    if (shape == 1 && static_cast<int>(chain.size()) + 3 <= count) {
      statement({booked(1000, parties[0], "invoice 42")});
      statement({booked(-1000, parties[0], "return of invoice 42")});
      statement({booked(1000, parties[1], "invoice 43")});
      nextDay();
      continue;
    }
    std::vector<bank::Booking> bookings;
    for (int n = 1 + draw(3); n > 0; --n)
      bookings.push_back(booked(amounts[draw(5)], parties[draw(3)], "payment " + std::to_string(booking + 1)));
    statement(std::move(bookings));
    if (onTheDay > 1 || draw(2) == 0) nextDay();
  }
  return chain;
}

// The chain cut into downloads [first, last) that cover it from its start to its
// end, each of one to four statements, each but the first starting (where
// `overlapping`) up to two statements before the one before ends.
std::vector<std::pair<size_t, size_t>> cutsOf(uint32_t seed, size_t statements, bool overlapping) {
  std::mt19937 random(seed * 7919u);
  std::vector<std::pair<size_t, size_t>> cuts;
  size_t first = 0;
  while (true) {
    const size_t last = std::min(statements, first + 1 + random() % 4);
    cuts.emplace_back(first, last);
    if (last == statements) return cuts;
    const size_t overlap = overlapping ? std::min<size_t>(random() % 3, last - first - 1) : 0;
    first = last - overlap;
  }
}

// Every order of `n` files where there are at most six, else the order cut, its
// reverse and two drawn with `seed`.
std::vector<std::vector<size_t>> ordersOf(size_t n, uint32_t seed) {
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::vector<std::vector<size_t>> out;
  if (n <= 3) {
    do out.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    return out;
  }
  out.push_back(order);
  out.emplace_back(order.rbegin(), order.rend());
  std::mt19937 random(seed);
  for (int i = 0; i < 2; ++i) {
    std::shuffle(order.begin(), order.end(), random);
    out.push_back(order);
  }
  return out;
}

// A download of statements `first` to `last` of `chain` in `format` ('m' MT940,
// 'c' CAMT.053, 'd' CODA, 'o' OFX: one statement of the days it covers, its
// ledger balance the last statement's closing): its name's extension and content.
std::pair<std::string, std::string> downloadOf(const std::vector<bank::Statement>& chain, size_t first, size_t last,
                                               char format) {
  const std::vector<bank::Statement> part(chain.begin() + static_cast<std::ptrdiff_t>(first),
                                          chain.begin() + static_cast<std::ptrdiff_t>(last));
  switch (format) {
    case 'm': return {".sta", bank::mt940(kAccount, part)};
    case 'c':
      return {".xml", bank::camt(bank::Camt::Statement053, kAccount, part, part.back().closingDay + "T20:00:00")};
    case 'd': return {".cod", bank::coda(kAccount, part)};
    default: {
      bank::Statement download = {
          "", std::nullopt, part.back().closing, part.front().closingDay, part.back().closingDay, {}};
      for (const bank::Statement& s : part)
        download.bookings.insert(download.bookings.end(), s.bookings.begin(), s.bookings.end());
      return {".ofx", bank::ofx(kAccount, {download}, part.back().closingDay)};
    }
  }
}

class LedgerChainTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    UseNumberedTexts();
  }
};

}  // namespace

TEST_F(LedgerChainTest, DownloadsOfAChainInEveryFormatAndOrderGiveBackTheBanksChain) {
  struct Walk {
    char format;
    Numbering numbering;
    bool overlapping;  // downloads that give statements again
  };
  // OFX writes no statement number: its downloads are drawn once.
  const Walk walks[] = {
      {'m', Numbering::Running, true}, {'m', Numbering::OneNumber, true}, {'m', Numbering::StartingAgainEachYear, true},
      {'c', Numbering::Running, true}, {'c', Numbering::OneNumber, true}, {'c', Numbering::StartingAgainEachYear, true},
      {'d', Numbering::Running, true}, {'d', Numbering::OneNumber, true}, {'d', Numbering::StartingAgainEachYear, true},
      {'o', Numbering::Running, true}};
  int quiet = 0, payReturnPay = 0;
  // Two draws of every walk: the second gives a statement of the day of pay, return
  // and pay again in two overlapping downloads where the walk could hold it twice.
  for (const uint32_t draw : {930u, 1000u}) {
    uint32_t seed = draw;
    for (const Walk& w : walks) {
      ++seed;  // each walk its own chain and cuts
      const std::vector<bank::Statement> chain = chainOf(seed, w.numbering);
      const std::vector<std::pair<size_t, size_t>> cuts = cutsOf(seed, chain.size(), w.overlapping);
      size_t entries = 0;
      std::vector<std::tuple<double, double>> banks;
      for (const bank::Statement& s : chain) {
        entries += s.bookings.size();
        banks.emplace_back(static_cast<double>(*s.opening) / 100, static_cast<double>(*s.closing) / 100);
      }
      // The chain runs into the next year, and the walks' chains hold every look-alike.
      ASSERT_TRUE(chain.front().closingDay.starts_with("2023") && chain.back().closingDay.starts_with("2024")) << seed;
      for (size_t i = 0; i < chain.size(); ++i) {
        quiet += chain[i].bookings.empty();
        payReturnPay += i >= 2 && chain[i].bookings.size() == 1 && chain[i - 2].bookings.size() == 1 &&
                        chain[i].bookings[0].cents == chain[i - 2].bookings[0].cents &&
                        chain[i].opening == chain[i - 2].opening && chain[i].closing == chain[i - 2].closing;
      }
      std::string cutText;
      for (const auto& [first, last] : cuts) cutText += " [" + std::to_string(first) + "," + std::to_string(last) + ")";
      for (const std::vector<size_t>& order : ordersOf(cuts.size(), seed)) {
        SCOPED_TRACE(std::string(1, w.format) + ", " + nameOf(w.numbering) + ", seed " + std::to_string(seed) +
                     ", downloads" + cutText + ", read " + testing::PrintToString(order));
        fs::remove_all(home() / "in");
        std::vector<fs::path> files;
        for (size_t place = 0; place < order.size(); ++place) {
          const auto [first, last] = cuts[order[place]];
          const auto [extension, content] = downloadOf(chain, first, last, w.format);
          files.push_back(homeFile("in/" + std::string(1, static_cast<char>('a' + place)) + "-statements-" +
                                       std::to_string(first + 1) + "-" + std::to_string(last) + extension,
                                   content));
        }
        ASSERT_EQ(importAsTheWindowDoes(files), tallymar::Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
        const std::string said = tallymar::CurrentJob().messages();
        EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), std::to_string(entries)) << said;
        tallymar::BalanceLookup lookup(dataSet(), false);
        ASSERT_FALSE(lookup.statements().empty()) << said;
        EXPECT_DOUBLE_EQ(lookup.statements().front().opening, std::get<0>(banks.front())) << said;
        EXPECT_DOUBLE_EQ(lookup.statements().back().closing(), std::get<1>(banks.back())) << said;
        // Each statement once, in its place (an OFX download is no statement of the
        // bank's: its entries and where it ends are compared).
        if (w.format != 'o') {
          std::vector<std::tuple<double, double>> found;
          for (const tallymar::StatementBalances& s : lookup.statements())
            found.emplace_back(s.storedOpening, s.storedClosing);
          EXPECT_EQ(found, banks) << said;
        }
        // What is left out is named as read before; a look-alike kept may be named as such.
        for (const std::string& line : tallymar::split(said, "\n")) {
          if (line.empty()) continue;
          EXPECT_TRUE(line.starts_with("T461 ") || line.starts_with("T423 ") || line.starts_with("T474 ") ||
                      line.starts_with("T470 ") ||
                      line.starts_with("T472 "))
              << line;
        }
        // Each statement adds up on its own rows.
        for (const tallymar::StatementBalances& s : lookup.statements())
          EXPECT_DOUBLE_EQ(s.storedOpening + s.movements, s.storedClosing) << s.sequence << " " << s.day;
      }
    }
  }
  EXPECT_GT(quiet, 0);
  EXPECT_GT(payReturnPay, 0);
}
