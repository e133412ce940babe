#pragma once
// An account's chain of statements over months as a bank writes it, drawn from a
// seed, and the files an import is given of it.
//
// The chain: 100 to 200 statements from the autumn into the next year, one to three
// a working day and now and then one at the weekend, the first of a day opening on
// the day before and a later one on its own day, numbered as banks number them (a
// running number, one number for every statement, a number that starts again with
// the year). It is made of look-alikes: amounts drawn from a few (a coffee of 3.50,
// often twice a day; a monthly fee; round payments in and out), a payment, its
// return and the payment again as three statements of one day, quiet statements of
// balances alone, bookings without the bank's reference and card payments valued on
// the day before they are booked. Where a recipe asks for more: days that net to
// zero and runs of quiet days, stornos, the payment again more often, two card
// payments of 4.50 without references on a day.
//
// The files: downloads that cover the chain from its start to its end, overlapping
// now and then, with downloads that span several others, downloads given again
// whole and downloads written newest first, all read in a drawn order; in MT940,
// CAMT.053, CODA or OFX (whose downloads cover whole days, FITIDs as the bank keys
// them). Beside the statements: cumulative intraday reports of a few days, one of
// which drops an entry recalled before it was booked, the last day's reports with
// or without its statement; incremental intraday reports, each listing what was
// booked since the one before; or notifications of bookings, dated the evening
// before the statement books them. Where a recipe asks for it, the files are given
// otherwise too: switching between MT940 and CAMT.053, every download newest first
// and overlapping, one statement a file with placeholder references, net-zero
// statements given again with the references re-keyed, a net-zero day cut
// otherwise, or the bank's statement of a quarter (or of all) beside the daily
// ones. Each file set comes with what the bank's books hold.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/plain_text.h"
#include "support/bank_files.h"

namespace tallymar::test::chain {

namespace bank = tallymar::test::bank;

// Numbers drawn from a seed, the same with every standard library (whose
// distributions and shuffle are its own).
class Draw {
 public:
  explicit Draw(uint32_t seed) : random_(seed) {}
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(random_() % n); }
  bool percent(unsigned p) { return random_() % 100 < p; }
  template <class T>
  void shuffle(std::vector<T>& items) {
    for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[below(i)]);
  }

 private:
  std::mt19937 random_;
};

inline std::string isoDay(std::chrono::sys_days day) {
  const std::chrono::year_month_day d{day};
  return std::to_string(static_cast<int>(d.year())) + "-" + tallymar::zeroPad(static_cast<unsigned>(d.month()), 2) +
         "-" + tallymar::zeroPad(static_cast<unsigned>(d.day()), 2);
}
inline std::chrono::sys_days sysDay(const std::string& iso) {
  return std::chrono::sys_days(std::chrono::year{std::stoi(iso.substr(0, 4))} /
                               static_cast<unsigned>(std::stoi(iso.substr(5, 2))) /
                               static_cast<unsigned>(std::stoi(iso.substr(8, 2))));
}
inline std::string dayBefore(const std::string& iso) { return isoDay(sysDay(iso) - std::chrono::days(1)); }

enum class Numbering { Running, OneNumber, PerYear };
inline const char* nameOf(Numbering n) {
  return n == Numbering::Running ? "running numbers" : n == Numbering::OneNumber ? "00000/00" : "numbers per year";
}

// The bank's chain of an account: its statements in the bank's order, the days
// that have statements, and the day of each statement among them.
struct Chain {
  std::vector<bank::Statement> statements;
  std::vector<std::string> days;
  std::vector<size_t> dayOf;
  std::vector<size_t> cutDays;  // the first statement of each net-zero day cut into two

  int64_t opening() const { return *statements.front().opening; }
  int64_t closing() const { return *statements.back().closing; }
  // The statements of the day at `day` (an index into days), in the bank's order.
  std::vector<size_t> statementsOn(size_t day) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < statements.size(); ++i)
      if (dayOf[i] == day) out.push_back(i);
    return out;
  }
  // The bookings of that day, in the bank's order.
  std::vector<bank::Booking> bookingsOn(size_t day) const {
    std::vector<bank::Booking> out;
    for (size_t i : statementsOn(day))
      out.insert(out.end(), statements[i].bookings.begin(), statements[i].bookings.end());
    return out;
  }
  // The days but the last that book anything.
  std::vector<size_t> daysThatBook() const {
    std::vector<size_t> out;
    for (size_t day = 0; day + 1 < days.size(); ++day)
      if (!bookingsOn(day).empty()) out.push_back(day);
    return out;
  }
};

// What a chain holds beyond the plain look-alikes, drawn only where a recipe asks
// for it (a plain chain stays as it is drawn): days that net to zero, a payment and
// its return in one statement or cut into two (at times without any reference), and
// runs of quiet days after them; stornos, a booking in one statement and its
// reversal in the next with the booking's references; a payment, its return and the
// payment again on more days; two card payments of 4.50 without references on a
// day. A recipe may ask for several.
enum class Extra : unsigned { Nothing = 0, NetZeroDays = 1, Stornos = 2, PaidAgain = 4, TwinCardPayments = 8 };
constexpr Extra operator|(Extra a, Extra b) {
  return static_cast<Extra>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool holds(Extra asked, Extra one) {
  return (static_cast<unsigned>(asked) & static_cast<unsigned>(one)) != 0;
}

// A chain of `fewest` to `most` statements; a shorter one (of fewer than 100 at
// the least) starts in the last days of December, so that every chain of 19 or more
// runs into the next year (every working day has a statement, three at the most).
inline Chain chainOf(uint32_t seed, Numbering numbering, Extra extra = Extra::Nothing, size_t fewest = 100,
                     size_t most = 200) {
  Draw draw(seed);
  const size_t count = fewest + draw.below(most - fewest + 1);
  const bool shortChain = fewest < 100;
  std::chrono::sys_days day =
      std::chrono::sys_days(std::chrono::year{2023} / (shortChain ? 12 : 10) / (shortChain ? 22 : 15)) +
      std::chrono::days(static_cast<int>(draw.below(shortChain ? 6 : 45)));
  int64_t balance = 50000 + static_cast<int64_t>(draw.below(500000));
  int64_t running = static_cast<int64_t>(draw.below(400)), inTheYear = 150 + static_cast<int64_t>(draw.below(100));
  int64_t booked = 0;
  std::string year = isoDay(day).substr(0, 4), feeMonth, salaryMonth;
  size_t quietDays = 0;                 // quiet days still to come after a net-zero day
  std::optional<bank::Booking> storno;  // a booking the next statement reverses
  Chain chain;
  while (chain.statements.size() < count) {
    const std::string on = isoDay(day);
    const auto booking = [&](int64_t cents, const std::string& party, const std::string& text, bool payerReference) {
      ++booked;
      bank::Booking b{cents, on, "", "", party, text};
      // Most bookings carry the bank's reference; some none at all.
      if (draw.percent(80)) b.bankRef = "B" + bank::yymmdd(on) + tallymar::zeroPad(booked, 5);
      if (payerReference && draw.percent(60)) b.customerRef = "E-" + std::to_string(booked);
      return b;
    };
    const auto card = [&] {
      const char* shops[] = {"SHOP 1", "SHOP 2", "GROCER"};
      bank::Booking b =
          booking(-(100 + static_cast<int64_t>(draw.below(40)) * 25), shops[draw.below(3)], "card payment", false);
      if (draw.percent(50)) b.valueDay = isoDay(day - std::chrono::days(1));  // paid the day before
      return b;
    };
    const auto payment = [&] {
      const int64_t amounts[] = {1000, 2500, -1000, -2500, 500, -4200};
      const char* parties[] = {"CUSTOMER A", "CUSTOMER B", "SUPPLIER C"};
      const char* texts[] = {"invoice", "payment", "refund"};
      return booking(amounts[draw.below(6)], parties[draw.below(3)], texts[draw.below(3)], true);
    };
    const auto coffee = [&] { return booking(-350, "COFFEE BAR", "coffee", false); };

    // The day's statements, each its bookings.
    std::vector<std::vector<bank::Booking>> statements;
    const std::chrono::weekday weekday{day};
    const size_t left = count - chain.statements.size();
    if (weekday == std::chrono::Saturday || weekday == std::chrono::Sunday) {
      const size_t shape = draw.below(10);
      if (shape == 0) statements.push_back({});
      if (shape == 1) statements.push_back({card()});
    } else {
      const size_t shape = draw.below(100);
      if (holds(extra, Extra::NetZeroDays) && quietDays > 0) {
        --quietDays;
        statements.push_back({});
      } else if (holds(extra, Extra::NetZeroDays) && draw.percent(25)) {
        // A payment and its return on one day, in one statement or in two; at times
        // neither with a reference.
        const int64_t amounts[] = {5000, -5000, 1000, -2500};
        const int64_t cents = amounts[draw.below(4)];
        bank::Booking pay = booking(cents, "CUSTOMER A", cents < 0 ? "payment" : "invoice", true),
                      back = booking(-cents, "CUSTOMER A", "return", true);
        back.customerRef = pay.customerRef;
        if (draw.percent(50)) pay.bankRef = pay.customerRef = back.bankRef = back.customerRef = "";
        if (left >= 2 && draw.percent(50)) {
          chain.cutDays.push_back(chain.statements.size());
          statements = {{pay}, {back}};
        } else {
          statements = {{pay, back}};
        }
        if (draw.percent(50)) quietDays = 1 + draw.below(3);
      } else if (shape < 8) {
        statements.push_back({});  // balances alone
      } else if ((shape < 13 || (holds(extra, Extra::PaidAgain) && draw.percent(15))) && left >= 3) {
        // A payment, its return and the payment again, by the same payer or another.
        bank::Booking pay = booking(1000, "CUSTOMER A", "invoice", true),
                      back = booking(-1000, "CUSTOMER A", "return", true),
                      again = booking(1000, draw.percent(50) ? "CUSTOMER A" : "CUSTOMER B", "invoice", true);
        back.customerRef = pay.customerRef;
        statements = {{pay}, {back}, {again}};
      } else {
        statements.resize(shape < 28 && left >= 2 ? 2 : 1);
        for (std::vector<bank::Booking>& s : statements)
          for (size_t n = 1 + draw.below(3); n > 0; --n) s.push_back(draw.percent(70) ? payment() : card());
        // A coffee of 3.50 twice a day, in one statement or one in each.
        if (draw.percent(40)) {
          statements.front().push_back(coffee());
          statements.back().push_back(coffee());
        } else if (draw.percent(30)) {
          statements.back().push_back(coffee());
        }
        if (on.substr(0, 7) != feeMonth) {
          feeMonth = on.substr(0, 7);
          statements.front().insert(statements.front().begin(), booking(-750, "BANK", "monthly fee", false));
        }
        if (on.substr(8, 2) >= "25" && on.substr(0, 7) != salaryMonth) {
          salaryMonth = on.substr(0, 7);
          statements.back().push_back(booking(250000, "EMPLOYER", "salary", true));
        }
        // Two card payments of 4.50 without references: one after the other, at the
        // start or the end of the day, or apart; on the last days always.
        if (holds(extra, Extra::TwinCardPayments) && draw.percent(left <= 3 ? 100 : 35)) {
          const bank::Booking twin{-450, on, "", "", "GROCER", "card payment"};
          std::vector<bank::Booking>& first = statements.front();
          const size_t where = draw.below(3);
          if (where == 0) {
            statements.back().insert(statements.back().end(), {twin, twin});
          } else if (where == 1) {
            first.insert(first.begin(), {twin, twin});
          } else {
            first.insert(first.begin() + static_cast<std::ptrdiff_t>(draw.below(first.size())), twin);
            statements.back().push_back(twin);
          }
        }
      }
    }
    if (holds(extra, Extra::Stornos) && !statements.empty()) {
      // The reversal of a booking of the statement before, with its references (the
      // bank's own at times new), valued as it was.
      const auto reversal = [&](const bank::Booking& of) {
        bank::Booking b = of;
        b.cents = -of.cents;
        b.day = on;
        b.valueDay = bank::valueDayOf(of) == on ? "" : bank::valueDayOf(of);
        b.text = "storno " + of.text;
        b.reversal = true;
        if (draw.percent(30)) b.bankRef = "S" + bank::yymmdd(on) + tallymar::zeroPad(++booked, 5);
        return b;
      };
      if (storno) {
        statements.front().insert(statements.front().begin(), reversal(*storno));
        storno.reset();
      }
      const size_t place = draw.below(statements.size());
      std::vector<bank::Booking>& from = statements[place];
      if (!from.empty() && draw.percent(15)) {
        const bank::Booking& of = from[draw.below(from.size())];
        if (!of.reversal) {
          if (place + 1 < statements.size())
            statements[place + 1].push_back(reversal(of));
          else
            storno = of;
        }
      }
    }
    if (!statements.empty()) chain.days.push_back(on);
    const char* times[] = {"07:30", "13:00", "18:30"};
    for (size_t place = 0; place < statements.size(); ++place) {
      if (on.substr(0, 4) != year) {
        year = on.substr(0, 4);
        inTheYear = 0;
      }
      ++running;
      ++inTheYear;
      bank::Statement s;
      s.number = numbering == Numbering::OneNumber
                     ? "00000/00"
                     : tallymar::zeroPad(numbering == Numbering::Running ? running : inTheYear, 5);
      s.opening = balance;
      s.openingDay = place == 0 ? isoDay(day - std::chrono::days(1)) : on;
      s.closingDay = on;
      s.time = times[place];
      for (const bank::Booking& b : statements[place]) balance += b.cents;
      s.bookings = std::move(statements[place]);
      s.closing = balance;
      chain.statements.push_back(std::move(s));
      chain.dayOf.push_back(chain.days.size() - 1);
    }
    day += std::chrono::days(1);
  }
  return chain;
}

// Which shapes a seed's files take, by its lowest bits, so that every mixture of
// them comes round among the seeds: downloads that overlap, that span others, that
// are given again, that are written newest first; beside them, intraday reports of
// which one drops an entry recalled before booking, and reports of the last day
// without its statement; notifications dated the day they book (else the evening
// before).
struct Shapes {
  bool overlap = false, span = false, again = false, newestFirst = false;
  bool recall = false, lastDayAlone = false, notifiedOnTheDay = false;
};
inline Shapes shapesOf(uint32_t seed) {
  const auto bit = [seed](uint32_t b) { return (seed & b) != 0; };
  return {bit(1), bit(2), bit(4), bit(8), bit(16), bit(32), bit(16)};
}
inline std::string nameOf(const Shapes& s) {
  std::vector<std::string> names;
  if (s.overlap) names.emplace_back("overlapping");
  if (s.span) names.emplace_back("spanning others");
  if (s.again) names.emplace_back("given again");
  if (s.newestFirst) names.emplace_back("newest first");
  return names.empty() ? "end to end" : tallymar::join(names, ", ");
}

// A download of units (statements, or days for OFX) [first, last).
struct Download {
  size_t first = 0, last = 0;
  bool newestFirst = false;
  std::optional<size_t> copyOf;  // given again whole: the download it copies
};

// Downloads that cover `units` from the first to the last: a walk of downloads of
// up to a drawn length, each starting (overlapping) a few units before the one
// before ends; downloads that span several others; downloads given again.
inline std::vector<Download> downloadsOf(Draw& draw, size_t units, const Shapes& shapes) {
  const size_t lengths[] = {3, 8, 20, 40};
  const size_t longest = lengths[draw.below(4)];
  std::vector<Download> out;
  for (size_t first = 0;;) {
    const size_t last = std::min(units, first + 1 + draw.below(longest));
    out.push_back({first, last, shapes.newestFirst && draw.percent(40), std::nullopt});
    if (last == units) break;
    const size_t overlap =
        shapes.overlap && draw.percent(60) ? std::min<size_t>(1 + draw.below(3), last - first - 1) : 0;
    first = last - overlap;
  }
  if (shapes.span)
    for (size_t n = 1 + draw.below(3); n > 0; --n) {
      const size_t length = std::min(units, 5 + draw.below(units / 3)), first = draw.below(units - length + 1);
      out.push_back({first, first + length, shapes.newestFirst && draw.percent(40), std::nullopt});
    }
  if (shapes.again)
    for (size_t n = 1 + draw.below(2); n > 0; --n) {
      const size_t of = draw.below(out.size());
      Download copy = out[of];
      copy.copyOf = copy.copyOf.value_or(of);
      out.push_back(copy);
    }
  return out;
}

inline std::string nameOf(const Download& d, const char* unit) {
  return std::string(unit) + " " + std::to_string(d.first + 1) + "-" + std::to_string(d.last) +
         (d.newestFirst ? " newest first" : "") + (d.copyOf ? " given again" : "");
}

// How an OFX download keys its transactions (FITID), each key the same wherever a
// booking is downloaded but the last: a number running on through the account
// (digits alone, each the one before plus one); a key of the booking's own (its day
// and its place in the account, "T20240305.000123"); the statement's day and the
// booking's place in the bank's statement (the same key again where a day has
// several statements); the download's day and the place it lists the booking at,
// so that each download keys every booking afresh.
enum class Fitid { Running, Own, PerStatement, PerDownload };
inline const char* nameOf(Fitid f) {
  return f == Fitid::Running        ? "running FITIDs"
         : f == Fitid::Own          ? "a FITID of each booking's own"
         : f == Fitid::PerStatement ? "FITIDs per statement"
                                    : "FITIDs per download";
}

enum class Beside { Nothing, IntradayReports, Notifications, IncrementalReports };

// How the files give the statements beyond the drawn shapes: downloads switching
// between MT940 and CAMT.053 (overlapping where they switch), every download newest
// first and overlapping, one CAMT.053 statement a file with the bank's placeholder
// for every reference, net-zero statements given again under the same number and
// day with the bank's references re-keyed, a net-zero day cut into two statements
// given again as one, the bank's statement of a quarter (or of all) beside the daily
// ones.
enum class Given {
  AsDrawn,
  SwitchingFormats,
  NewestFirstOverlapping,
  OneStatementPlaceholders,
  ReKeyedAgain,
  DayCutOtherwise,
  LongStatement
};

// How a file set is written, of a chain of `fewest` to `most` statements.
struct Recipe {
  char format = 'm';  // 'm' MT940, 'c' CAMT.053, 'd' CODA, 'o' OFX
  Numbering numbering = Numbering::Running;
  bank::EntryDate entryDate = bank::EntryDate::Written;
  Fitid fitid = Fitid::Running;  // OFX
  Beside beside = Beside::Nothing;
  Extra extra = Extra::Nothing;
  Given given = Given::AsDrawn;
  size_t fewest = 100, most = 200;
};

inline Chain chainOf(uint32_t seed, const Recipe& recipe) {
  return chainOf(seed, recipe.numbering, recipe.extra, recipe.fewest, recipe.most);
}

struct BankFile {
  std::string name, content, about;  // `about`: what it holds, for the messages of a test
};

// The files of a chain as an import is given them, in the order read, and what the
// bank's books hold in the end: each booking (dated as the files date it), the
// statements among the files in the bank's order, and where the account opens and
// ends.
struct FileSet {
  // Statements [first, last) of the bank's that the files also give otherwise, as
  // `instead` (in `insteadIn`): the books may keep either, and what they leave out
  // a message must name.
  struct Either {
    size_t first = 0, last = 0;
    std::vector<bank::Statement> instead;
    std::vector<std::string> insteadIn;
  };
  std::vector<BankFile> files;
  std::vector<bank::Booking> booked;
  std::vector<bank::Statement> statements;
  std::vector<std::vector<std::string>> statementIn;  // the files that give each statement
  std::vector<Either> either;                         // in the order of `first`, none overlapping
  int64_t opening = 0, closing = 0;
  std::string about;  // how the files were cut, for the messages of a test
};

inline const std::string kAccount = "NL91ABNA0417164300";

namespace detail {

inline std::string extensionOf(char format) {
  return format == 'm' ? ".sta" : format == 'c' ? ".xml" : format == 'd' ? ".cod" : ".ofx";
}

// Statements of the bank, written in `format`.
inline std::string statementsIn(const Recipe& recipe, const std::vector<bank::Statement>& part, size_t serial) {
  switch (recipe.format) {
    case 'm': return bank::mt940(kAccount, part, recipe.entryDate);
    case 'c': {
      // Each message its own identification, made after its last statement.
      std::string latest = part.front().closingDay;
      for (const bank::Statement& s : part) latest = std::max(latest, s.closingDay);
      return bank::camt(bank::Camt::Statement053, kAccount, part,
                        latest + "T20:" + tallymar::zeroPad(static_cast<int64_t>(serial / 60 % 60), 2) + ":" +
                            tallymar::zeroPad(static_cast<int64_t>(serial % 60), 2));
    }
    default: return bank::coda(kAccount, part);
  }
}

// The day a booking is dated by as its file is read: its booking day, or its value
// day where an MT940 file leaves the entry date out.
inline bank::Booking asRead(bank::Booking b, const Recipe& recipe) {
  if (recipe.format == 'm' && recipe.entryDate == bank::EntryDate::LeftOut) b.day = bank::valueDayOf(b);
  return b;
}

// Intraday reports of one day as the bank writes them: MT942 beside MT940, else
// CAMT.052, made at the time of the last.
inline std::string reportsIn(char format, const std::vector<bank::Statement>& reports) {
  return format == 'm' ? bank::mt942(kAccount, reports)
                       : bank::camt(bank::Camt::Report052, kAccount, reports,
                                    reports.back().closingDay + "T" + reports.back().time + ":00");
}

// Cumulative intraday reports of the bookings `day` (in the bank's order) as the day
// goes by: from two to four, each listing what the one before listed and what was
// booked since, the last listing `listed` of them; where `recalled` is given, the
// early reports list it too and a later one no longer does. Each booking carries the
// bank's reference of it in every report of the day, as intraday reports name their
// entries (one of the report's own day and place where the statement gives none):
// that a later report lists an earlier one's bookings again is known by those names.
inline std::vector<bank::Statement> reportsOf(Draw& draw, std::vector<bank::Booking> day, size_t listed,
                                              const std::optional<bank::Booking>& recalled, const std::string& on,
                                              const std::string& statementNumber, char format, size_t& reportSerial) {
  for (size_t place = 0; place < day.size(); ++place)
    if (day[place].bankRef.empty())
      day[place].bankRef = "I" + bank::yymmdd(on) + tallymar::zeroPad(static_cast<int64_t>(place) + 1, 3);
  const size_t count = 2 + draw.below(3);
  const size_t dropped = recalled ? 1 + draw.below(count - 1) : count;  // the first report without it
  std::vector<bank::Statement> reports;
  for (size_t i = 0; i < count; ++i) {
    bank::Statement r;
    ++reportSerial;
    r.number = format == 'm' ? statementNumber.substr(0, statementNumber.find('/')) + "/" +
                                   tallymar::zeroPad(static_cast<int64_t>(i) + 1, 3)
                             : std::to_string(reportSerial);
    r.openingDay = r.closingDay = on;
    r.time = tallymar::zeroPad(8 + 2 * static_cast<int64_t>(i), 2) + ":00";
    const size_t n = (listed * (i + 1) + count - 1) / count;
    r.bookings.assign(day.begin(), day.begin() + static_cast<std::ptrdiff_t>(n));
    if (recalled && i < dropped) r.bookings.push_back(*recalled);
    reports.push_back(std::move(r));
  }
  return reports;
}

// Incremental intraday reports of the first `listed` bookings of `day` (in the
// bank's order), each listing what was booked since the one before, numbered after
// the day's statement ("00042/001", "/002", ...) and made two hours apart from 10:00;
// where `twin` is given, the two card payments there stand as two pages of one
// report (two reports of one time, one payment each) when `paged`.
inline std::vector<bank::Statement> incrementsOf(Draw& draw, const std::vector<bank::Booking>& day, size_t listed,
                                                 std::optional<size_t> twin, bool paged, const std::string& on,
                                                 const std::string& statementNumber) {
  std::vector<std::pair<size_t, size_t>> parts;  // [from, to) of `day`, each a report
  std::vector<int64_t> slots;                    // each report's time, in steps of two hours
  int64_t slot = 0;
  // [from, to) in `fewest` to `most` reports, as far as it has bookings for them.
  const auto split = [&](size_t from, size_t to, size_t fewest, size_t most) {
    if (from == to) return;
    std::vector<size_t> cuts;
    for (size_t at = from + 1; at < to; ++at) cuts.push_back(at);
    draw.shuffle(cuts);
    cuts.resize(std::min(cuts.size(), fewest - 1 + draw.below(most - fewest + 1)));
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(to);
    for (size_t at : cuts) {
      parts.emplace_back(from, at);
      slots.push_back(slot++);
      from = at;
    }
  };
  if (twin && paged) {
    split(0, *twin, 1, 2);
    parts.emplace_back(*twin, *twin + 1);
    parts.emplace_back(*twin + 1, *twin + 2);
    slots.insert(slots.end(), {slot, slot});
    ++slot;
    split(*twin + 2, listed, 1, 1);
  } else {
    split(0, listed, 2, 4);
  }
  std::vector<bank::Statement> reports;
  for (size_t i = 0; i < parts.size(); ++i) {
    bank::Statement r;
    r.number =
        statementNumber.substr(0, statementNumber.find('/')) + "/" + tallymar::zeroPad(static_cast<int64_t>(i) + 1, 3);
    r.openingDay = r.closingDay = on;
    r.time = tallymar::zeroPad(10 + 2 * slots[i], 2) + ":00";
    r.bookings.assign(day.begin() + static_cast<std::ptrdiff_t>(parts[i].first),
                      day.begin() + static_cast<std::ptrdiff_t>(parts[i].second));
    reports.push_back(std::move(r));
  }
  return reports;
}

// A chain's statements [first, last) as one statement of the bank's, from the
// first's opening to the last's closing, under `number`.
inline bank::Statement wholeOf(const std::vector<bank::Statement>& statements, size_t first, size_t last,
                               const std::string& number) {
  bank::Statement whole = statements[first];
  whole.number = number;
  whole.closing = statements[last - 1].closing;
  whole.closingDay = statements[last - 1].closingDay;
  whole.time = statements[last - 1].time;
  for (size_t i = first + 1; i < last; ++i)
    whole.bookings.insert(whole.bookings.end(), statements[i].bookings.begin(), statements[i].bookings.end());
  return whole;
}

}  // namespace detail

// The files of `chain` as `recipe` writes them, cut and ordered with `seed`.
inline FileSet filesOf(const Chain& chain, const Recipe& recipe, uint32_t seed) {
  Draw draw(seed * 2654435761u + 17);
  Shapes shapes = shapesOf(seed);
  if (recipe.given == Given::SwitchingFormats || recipe.given == Given::NewestFirstOverlapping) shapes.overlap = true;
  if (recipe.given == Given::NewestFirstOverlapping) shapes.newestFirst = true;
  if (recipe.given == Given::OneStatementPlaceholders) shapes.overlap = shapes.span = shapes.newestFirst = false;
  FileSet set;
  std::vector<BankFile> files;
  std::vector<std::vector<size_t>> insteadIn;  // the files that give each of set.either's statements
  const std::string extension = detail::extensionOf(recipe.format);

  // The statements the files give: every one, but where the last day's intraday
  // reports stand without its statements.
  bool lastDayBooks = false;
  for (size_t i : chain.statementsOn(chain.days.size() - 1))
    lastDayBooks = lastDayBooks || !chain.statements[i].bookings.empty();
  const bool lastDayReported =
      (recipe.beside == Beside::IntradayReports || recipe.beside == Beside::IncrementalReports) && lastDayBooks &&
      shapes.lastDayAlone;
  std::vector<size_t> given;
  for (size_t i = 0; i < chain.statements.size(); ++i)
    if (!lastDayReported || chain.dayOf[i] + 1 < chain.days.size()) given.push_back(i);
  for (size_t i : given) {
    set.statements.push_back(chain.statements[i]);
    for (const bank::Booking& b : chain.statements[i].bookings) set.booked.push_back(detail::asRead(b, recipe));
  }
  set.opening = chain.opening();
  set.closing = *chain.statements[given.back()].closing;
  std::vector<std::vector<size_t>> statementIn(given.size());  // the files that give each

  if (recipe.format == 'o') {
    // OFX downloads cover whole days: every booking of those days, the ledger
    // balance at the end of the last.
    const std::vector<Download> downloads = downloadsOf(draw, chain.days.size(), shapes);
    std::map<const bank::Booking*, int64_t> placeInAccount;
    for (const bank::Statement& s : chain.statements)
      for (const bank::Booking& b : s.bookings) placeInAccount.emplace(&b, static_cast<int64_t>(placeInAccount.size()));
    const int64_t firstFitid = 4000000 + static_cast<int64_t>(draw.below(1000000));
    for (size_t n = 0; n < downloads.size(); ++n) {
      const Download& d = downloads[n];
      const size_t of = d.copyOf.value_or(n);
      bank::Statement download;
      download.number = std::to_string(7001 + of);
      download.openingDay = chain.days[d.first];
      download.closingDay = chain.days[d.last - 1];
      for (size_t day = d.first; day < d.last; ++day)
        for (size_t i : chain.statementsOn(day)) {
          const bank::Statement& s = chain.statements[i];
          for (size_t place = 0; place < s.bookings.size(); ++place) {
            bank::Booking b = s.bookings[place];
            if (recipe.fitid == Fitid::Running)
              b.bankRef = tallymar::zeroPad(firstFitid + placeInAccount.at(&s.bookings[place]), 8);
            if (recipe.fitid == Fitid::Own)
              b.bankRef =
                  "T" + bank::compact(b.day) + "." + tallymar::zeroPad(placeInAccount.at(&s.bookings[place]), 6);
            if (recipe.fitid == Fitid::PerStatement)
              b.bankRef = bank::compact(s.closingDay) + "-" + tallymar::zeroPad(static_cast<int64_t>(place) + 1, 3);
            download.bookings.push_back(std::move(b));
          }
          download.closing = s.closing;
        }
      // Keyed afresh in each download: its day and the place it lists the booking at.
      if (recipe.fitid == Fitid::PerDownload)
        for (size_t place = 0; place < download.bookings.size(); ++place) {
          const size_t listed = d.newestFirst ? download.bookings.size() - 1 - place : place;
          download.bookings[place].bankRef =
              bank::compact(download.closingDay) + "-" + tallymar::zeroPad(static_cast<int64_t>(listed) + 1, 4);
        }
      files.push_back({"days-" + std::to_string(d.first + 1) + "-" + std::to_string(d.last) + extension,
                       bank::ofx(kAccount, {download}, download.closingDay,
                                 d.newestFirst ? bank::Listed::NewestFirst : bank::Listed::OldestFirst),
                       nameOf(d, "days")});
    }
  } else {
    std::vector<Download> downloads;
    if (recipe.given == Given::OneStatementPlaceholders) {
      // One statement a file, now and then one given again.
      for (size_t i = 0; i < given.size(); ++i) downloads.push_back({i, i + 1, false, std::nullopt});
      if (shapes.again)
        for (size_t n = 1 + draw.below(3); n > 0; --n) {
          const size_t of = draw.below(given.size());
          downloads.push_back({of, of + 1, false, of});
        }
    } else {
      downloads = downloadsOf(draw, given.size(), shapes);
    }
    if (recipe.given == Given::NewestFirstOverlapping)
      for (Download& d : downloads) d.newestFirst = true;
    std::vector<bank::Statement> written;  // the statements given, as the files write them
    for (size_t i : given) written.push_back(chain.statements[i]);
    if (recipe.given == Given::OneStatementPlaceholders) {
      // The bank's placeholder for every entry's reference: "Bankreferenz" or entry
      // reference 1; in some chains no payer's reference either.
      const bool entryRefs = draw.percent(50), payerRefs = draw.percent(50);
      for (bank::Statement& s : written)
        for (bank::Booking& b : s.bookings) {
          b.bankRef = entryRefs ? "" : "Bankreferenz";
          b.entryRef = entryRefs ? "1" : "";
          if (!payerRefs) b.customerRef.clear();
        }
    }
    // Each download's format: switching between MT940 and CAMT.053 where the walk
    // of downloads overlaps; a download given again in its own or the other.
    std::vector<char> formats(downloads.size(), recipe.format);
    if (recipe.given == Given::SwitchingFormats) {
      const auto other = [](char f) { return f == 'm' ? 'c' : 'm'; };
      char format = draw.percent(50) ? 'm' : 'c';
      bool walking = true;
      for (size_t n = 0; n < downloads.size(); ++n) {
        const Download& d = downloads[n];
        if (d.copyOf)
          formats[n] = draw.percent(50) ? formats[*d.copyOf] : other(formats[*d.copyOf]);
        else if (!walking)
          formats[n] = draw.percent(50) ? 'm' : 'c';
        else
          formats[n] = format = n > 0 && d.first < downloads[n - 1].last && draw.percent(50) ? other(format) : format;
        walking = walking && d.last < given.size();
      }
    }
    for (size_t n = 0; n < downloads.size(); ++n) {
      const Download& d = downloads[n];
      std::vector<bank::Statement> part;
      for (size_t i = d.first; i < d.last; ++i) {
        part.push_back(written[i]);
        statementIn[i].push_back(files.size());
      }
      if (d.newestFirst) std::reverse(part.begin(), part.end());
      Recipe as = recipe;
      as.format = formats[n];
      files.push_back(
          {"statements-" + std::to_string(d.first + 1) + "-" + std::to_string(d.last) + detail::extensionOf(as.format),
           detail::statementsIn(as, part, d.copyOf.value_or(n)), nameOf(d, "statements")});
    }
    // Downloads beside the walk, each message its own identification.
    size_t serial = 3000;
    if (recipe.given == Given::ReKeyedAgain) {
      // Net-zero statements given again under their number and day, with the
      // statements after them now and then (quiet days, where the chain has them),
      // each entry under a reference the bank gave it anew.
      std::vector<size_t> netZero;
      for (size_t i = 0; i < written.size(); ++i)
        if (!written[i].bookings.empty() && *written[i].opening == *written[i].closing) netZero.push_back(i);
      draw.shuffle(netZero);
      netZero.resize(std::min<size_t>(netZero.size(), 1 + draw.below(3)));
      int64_t keys = 0;
      for (size_t i : netZero) {
        const size_t last = std::min(written.size(), i + 1 + draw.below(3));
        std::vector<bank::Statement> part(written.begin() + static_cast<std::ptrdiff_t>(i),
                                          written.begin() + static_cast<std::ptrdiff_t>(last));
        for (bank::Statement& s : part)
          for (bank::Booking& b : s.bookings) b.bankRef = "K" + bank::yymmdd(b.day) + tallymar::zeroPad(++keys, 4);
        for (size_t k = i; k < last; ++k) statementIn[k].push_back(files.size());
        const std::string range = std::to_string(i + 1) + "-" + std::to_string(last);
        files.push_back({"statements-" + range + "-rekeyed" + extension, detail::statementsIn(recipe, part, ++serial),
                         "statements " + range + " given again, the references re-keyed"});
      }
    }
    if (recipe.given == Given::DayCutOtherwise) {
      // A net-zero day cut into two statements given again as one statement of the
      // day under the first one's number, now and then after statements before it;
      // days without references first.
      std::vector<size_t> cut;
      for (size_t c : chain.cutDays) {
        const auto at = std::find(given.begin(), given.end(), c);
        if (at != given.end() && at + 1 != given.end() && at[1] == c + 1)
          cut.push_back(static_cast<size_t>(at - given.begin()));
      }
      draw.shuffle(cut);
      std::stable_partition(cut.begin(), cut.end(), [&](size_t at) {
        for (size_t i : {at, at + 1})
          for (const bank::Booking& b : written[i].bookings)
            if (!b.bankRef.empty() || !b.customerRef.empty()) return false;
        return true;
      });
      cut.resize(std::min<size_t>(cut.size(), 1 + draw.below(3)));
      std::sort(cut.begin(), cut.end());
      for (size_t at : cut) {
        const bank::Statement whole = detail::wholeOf(written, at, at + 2, written[at].number);
        const size_t first = at - std::min(at, draw.below(3));
        std::vector<bank::Statement> part(written.begin() + static_cast<std::ptrdiff_t>(first),
                                          written.begin() + static_cast<std::ptrdiff_t>(at));
        part.push_back(whole);
        for (size_t k = first; k < at; ++k) statementIn[k].push_back(files.size());
        set.either.push_back({at, at + 2, {whole}, {}});
        insteadIn.push_back({files.size()});
        files.push_back(
            {"statements-" + std::to_string(first + 1) + "-" + std::to_string(at + 1) + "-whole-day" + extension,
             detail::statementsIn(recipe, part, ++serial),
             (first < at ? "statements " + std::to_string(first + 1) + "-" + std::to_string(at) + ", " : "") +
                 "statements " + std::to_string(at + 1) + "-" + std::to_string(at + 2) + " as one (" + whole.number +
                 " of " + whole.closingDay + ")"});
      }
    }
    if (recipe.given == Given::LongStatement) {
      // The bank's statement of a quarter beside its daily ones (of the quarter with
      // the most of them, or another of at least five), now and then of them all.
      std::vector<std::pair<size_t, size_t>> quarters;  // [first, last) of the statements given
      std::string quarter;
      for (size_t i = 0; i < written.size(); ++i) {
        const std::string& day = written[i].closingDay;
        const std::string of = day.substr(0, 4) + "Q" + std::to_string((std::stoi(day.substr(5, 2)) + 2) / 3);
        if (i == 0 || of != quarter) quarters.emplace_back(i, i);
        quarter = of;
        quarters.back().second = i + 1;
      }
      std::erase_if(quarters, [](const std::pair<size_t, size_t>& q) { return q.second - q.first < 5; });
      std::pair<size_t, size_t> range{0, written.size()};
      if (!quarters.empty() && !draw.percent(25)) {
        range = quarters[draw.below(quarters.size())];
        if (draw.percent(50))
          for (const auto& q : quarters)
            if (q.second - q.first > range.second - range.first) range = q;
      }
      const std::string& last = written[range.second - 1].closingDay;
      const std::string number = recipe.numbering == Numbering::OneNumber
                                     ? written[range.first].number
                                     : tallymar::zeroPad((std::stoi(last.substr(5, 2)) + 2) / 3, 5);
      const bank::Statement whole = detail::wholeOf(written, range.first, range.second, number);
      set.either.push_back({range.first, range.second, {whole}, {}});
      insteadIn.push_back({files.size()});
      const std::string of = std::to_string(range.first + 1) + "-" + std::to_string(range.second);
      files.push_back({"statement-of-" + of + extension, detail::statementsIn(recipe, {whole}, ++serial),
                       "the bank's statement " + number + " of statements " + of + " (" +
                           std::to_string(range.second - range.first) + " daily)"});
    }
  }
  set.about = nameOf(shapes) + ", " + std::to_string(files.size()) + " downloads";

  if (recipe.beside == Beside::IntradayReports) {
    // A few days with bookings, and the last day where its statements are not given.
    std::vector<size_t> days = chain.daysThatBook();
    draw.shuffle(days);
    days.resize(std::min<size_t>(days.size(), 3 + draw.below(4)));
    if (lastDayReported) days.push_back(chain.days.size() - 1);
    size_t reportSerial = 0;
    for (size_t n = 0; n < days.size(); ++n) {
      const std::string& on = chain.days[days[n]];
      const std::vector<bank::Booking> bookings = chain.bookingsOn(days[n]);
      const bool last = lastDayReported && n + 1 == days.size();
      // Where the day's statement is not given, the reports so far may not list its last booking yet.
      const size_t listed = last && bookings.size() > 1 && draw.percent(50) ? bookings.size() - 1 : bookings.size();
      std::optional<bank::Booking> recalled;
      if (shapes.recall && (n == 0 || draw.percent(30)))
        recalled = bank::Booking{
            -2500,        on,       "X" + bank::yymmdd(on) + std::to_string(n), "RECALL-" + std::to_string(n),
            "SUPPLIER C", "payment"};
      const std::vector<bank::Statement> reports =
          detail::reportsOf(draw, bookings, listed, recalled, on,
                            chain.statements[chain.statementsOn(days[n]).front()].number, recipe.format, reportSerial);
      if (last) {
        for (const bank::Booking& b : reports.back().bookings) {
          set.booked.push_back(detail::asRead(b, recipe));
          set.closing += b.cents;
        }
      }
      const std::string what =
          "reports of " + on + (recalled ? ", one recalled entry" : "") + (last ? ", without the day's statement" : "");
      const std::string report = recipe.format == 'm' ? ".sta" : ".xml";
      if (draw.percent(50)) {
        files.push_back({"reports-" + on + report, detail::reportsIn(recipe.format, reports),
                         what + ", " + std::to_string(reports.size()) + " in one file"});
      } else {
        for (size_t i = 0; i < reports.size(); ++i)
          files.push_back({"report-" + on + "-" + std::to_string(i + 1) + report,
                           detail::reportsIn(recipe.format, {reports[i]}),
                           what + ", " + std::to_string(i + 1) + " of " + std::to_string(reports.size())});
      }
    }
    set.about += ", intraday reports of " + std::to_string(days.size()) + " days" +
                 (shapes.recall ? " (some with an entry recalled)" : "") +
                 (lastDayReported ? " (the last without its statement)" : "");
  }

  if (recipe.beside == Beside::IncrementalReports) {
    // A few days with bookings, those with two card payments of 4.50 without
    // references first, and the last day where its statements are not given.
    const auto twinAt = [](const std::vector<bank::Booking>& bookings, size_t listed) -> std::optional<size_t> {
      const auto bare = [](const bank::Booking& b) {
        return b.cents == -450 && b.bankRef.empty() && b.customerRef.empty();
      };
      for (size_t t = 0; t + 1 < listed; ++t)
        if (bare(bookings[t]) && bare(bookings[t + 1])) return t;
      return std::nullopt;
    };
    std::vector<size_t> days = chain.daysThatBook();
    draw.shuffle(days);
    std::stable_partition(days.begin(), days.end(), [&](size_t day) {
      const std::vector<bank::Booking> bookings = chain.bookingsOn(day);
      return twinAt(bookings, bookings.size()).has_value();
    });
    days.resize(std::min<size_t>(days.size(), 2 + draw.below(4)));
    if (lastDayReported) days.push_back(chain.days.size() - 1);
    size_t pagedDays = 0;
    for (size_t n = 0; n < days.size(); ++n) {
      const std::string& on = chain.days[days[n]];
      const std::vector<bank::Booking> bookings = chain.bookingsOn(days[n]);
      const bool last = lastDayReported && n + 1 == days.size();
      // Where the day's statement is not given, the reports so far may not list its last booking yet.
      const size_t listed = last && bookings.size() > 1 && draw.percent(50) ? bookings.size() - 1 : bookings.size();
      const std::optional<size_t> twin = twinAt(bookings, listed);
      const bool paged = twin && draw.percent(60);
      pagedDays += paged ? 1 : 0;
      const std::vector<bank::Statement> reports = detail::incrementsOf(
          draw, bookings, listed, twin, paged, on, chain.statements[chain.statementsOn(days[n]).front()].number);
      if (last)
        for (const bank::Statement& r : reports)
          for (const bank::Booking& b : r.bookings) {
            set.booked.push_back(detail::asRead(b, recipe));
            set.closing += b.cents;
          }
      const std::string what = "incremental reports of " + on + (paged ? " (two pages of one time)" : "") +
                               (last ? ", without the day's statement" : "");
      const std::string report = recipe.format == 'm' ? ".sta" : ".xml";
      if (draw.percent(50)) {
        files.push_back({"increments-" + on + report, detail::reportsIn(recipe.format, reports),
                         what + ", " + std::to_string(reports.size()) + " in one file"});
      } else {
        for (size_t i = 0; i < reports.size(); ++i)
          files.push_back({"increment-" + on + "-" + std::to_string(i + 1) + report,
                           detail::reportsIn(recipe.format, {reports[i]}),
                           what + ", " + reports[i].number + " of " + reports[i].time});
      }
    }
    set.about += ", incremental reports of " + std::to_string(days.size()) + " days" +
                 (pagedDays > 0 ? " (" + std::to_string(pagedDays) + " with two pages of one time)" : "") +
                 (lastDayReported ? " (the last without its statement)" : "");
  }

  if (recipe.beside == Beside::Notifications) {
    // Bookings notified the evening before the statement books them: the
    // notification's booking day the day before, valued on the day or before;
    // else notified on the day, as booked.
    std::map<std::string, std::vector<bank::Booking>> byDay;  // by the day they are dated
    std::set<std::pair<size_t, size_t>> chosen;               // each booking notified once
    for (size_t want = 5 + draw.below(10); chosen.size() < want;) {
      const size_t statement = given[draw.below(given.size())];
      const bank::Statement& s = chain.statements[statement];
      if (s.bookings.empty()) continue;
      const size_t place = draw.below(s.bookings.size());
      if (!chosen.emplace(statement, place).second) continue;
      bank::Booking b = s.bookings[place];
      if (!shapes.notifiedOnTheDay) {
        const std::string valued = bank::valueDayOf(b);
        b.day = dayBefore(b.day);
        b.valueDay = draw.percent(50) ? valued : "";
      }
      byDay[b.day].push_back(std::move(b));
    }
    const size_t notified = chosen.size();
    size_t serial = 0;
    const std::string time = shapes.notifiedOnTheDay ? "10:00" : "20:00";
    for (const auto& [day, bookings] : byDay) {
      std::vector<bank::Statement> notifications;
      if (draw.percent(50)) {
        notifications.push_back({std::to_string(++serial), std::nullopt, std::nullopt, day, day, bookings, time});
      } else {
        for (const bank::Booking& b : bookings)
          notifications.push_back({std::to_string(++serial), std::nullopt, std::nullopt, day, day, {b}, time});
      }
      files.push_back({"notifications-" + day + ".xml",
                       bank::camt(bank::Camt::Notification054, kAccount, notifications, day + "T" + time + ":15"),
                       std::to_string(bookings.size()) + " notifications of " + day + " " + time});
    }
    set.about += ", " + std::to_string(notified) + " bookings notified " +
                 (shapes.notifiedOnTheDay ? "on the day" : "the evening before");
  }

  // Read in a drawn order, each name led by its place so that names never meet.
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  draw.shuffle(order);
  std::vector<std::string> named(files.size());
  for (size_t place = 0; place < order.size(); ++place) {
    BankFile f = files[order[place]];
    f.name = tallymar::zeroPad(static_cast<int64_t>(place) + 1, 3) + "-" + f.name;
    named[order[place]] = f.name;
    set.files.push_back(std::move(f));
  }
  for (const std::vector<size_t>& in : statementIn) {
    set.statementIn.emplace_back();
    for (size_t file : in) set.statementIn.back().push_back(named[file]);
  }
  for (size_t e = 0; e < set.either.size(); ++e)
    for (size_t file : insteadIn[e]) set.either[e].insteadIn.push_back(named[file]);
  return set;
}

}  // namespace tallymar::test::chain
