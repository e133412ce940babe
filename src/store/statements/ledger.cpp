#include "store/statements/ledger.h"

#include <algorithm>
#include <map>
#include <queue>
#include <unordered_map>

#include "platform/text_case.h"
#include "store/statements/account_chain.h"
#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar {

bool isReference(std::string_view text) {
  // Asked of every row an import stores: most references start with neither a
  // blank, a slash nor an N, and are done with at their first character.
  if (text.empty()) return false;
  const char c = text.front();
  if (c != ' ' && c != '/' && c != 'N' && c != 'n') return true;
  while (!text.empty() && (text.front() == ' ' || text.front() == '/')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '/')) text.remove_suffix(1);
  if (text.empty()) return false;
  if (text.front() != 'N' && text.front() != 'n') return true;
  for (std::string_view none : {"NOTPROVIDED", "NOT PROVIDED", "NONREF", "NONE", "NOREF", "NOTAVAILABLE", "NA"})
    if (platform::equalsAsciiIgnoreCase(text, none)) return false;
  return true;
}

TextDigest contentKey(const RowsDigest& entries, const RowsDigest& balances) {
  return Digester()
      .digest(entries.digest.done())
      .number(static_cast<uint64_t>(entries.rows))
      .digest(balances.digest.done())
      .number(static_cast<uint64_t>(balances.rows))
      .done();
}

int32_t ledgerDay(std::string_view day) {
  if (day.size() < 10) return 0;
  return dayNumber(day.substr(0, 10)).value_or(0);
}

Writer writerOfFormat(std::string_view code) {
  if (code == "10") return Writer::Camt;
  if (code == "20" || code == "21") return Writer::Mt940;
  if (code == "11") return Writer::Ofx;
  if (code == "30") return Writer::Coda;
  if (code == "40") return Writer::Json;
  if (code == "50" || code == "51") return Writer::Pain;
  return Writer::Other;
}

std::optional<int64_t> LedgerReading::openingBalance() const {
  std::optional<int64_t> o = opening, c = closing;
  completeBalances(o, c, movements);
  return o;
}

std::optional<int64_t> LedgerReading::closingBalance() const {
  std::optional<int64_t> o = opening, c = closing;
  completeBalances(o, c, movements);
  return c;
}

std::string debitsThatAddUp(const WrittenBalances& s) {
  if (!s.opening || !s.closing || addsUp(*s.opening, s.movements, *s.closing)) return {};
  const bool flips[][2] = {{true, false}, {false, true}, {true, true}};
  for (const auto& [opening, closing] : flips) {
    if ((opening && !s.openingAssumed) || (closing && !s.closingAssumed)) continue;
    if (!addsUp(opening ? -*s.opening : *s.opening, s.movements, closing ? -*s.closing : *s.closing)) continue;
    if (!opening) return std::string(s.closingType);
    return closing ? std::string(s.openingType) + ", " + std::string(s.closingType) : std::string(s.openingType);
  }
  return {};
}

namespace {

using Is = LedgerVerdict::Is;
using Why = LedgerVerdict::Why;
constexpr size_t kNone = LedgerVerdict::kNone;

// What a reading is in its account's ledger: a walk of balances the bank wrote, a
// download whose opening our reader made, or a reading without balances.
enum class Role { Walk, Download, Loose };

Role roleOf(const LedgerReading& r) {
  if (!r.balanced()) return Role::Loose;
  return r.openingDerived ? Role::Download : Role::Walk;
}

bool sameCurrency(const LedgerReading& a, const LedgerReading& b) {
  return a.currency == b.currency || a.currency.empty() || b.currency.empty();
}

// A number that tells statements apart: not one a bank gives every statement
// ("0", "00000", "00000/00"), nor none.
bool realNumber(std::string_view number) {
  return std::any_of(number.begin(), number.end(), [](char c) { return c >= '1' && c <= '9'; });
}

// Two numbers as one writer or another writes them ("00061/001", "61"): their first
// run of digits, its value.
bool sameNumberAsRead(std::string_view a, std::string_view b) {
  auto lead = [](std::string_view t) {
    size_t i = 0;
    while (i < t.size() && (t[i] < '0' || t[i] > '9')) ++i;
    size_t j = i;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
    std::string_view run = t.substr(i, j - i);
    while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
    return run;
  };
  return lead(a) == lead(b);
}

// Its balances are dated as our exports date a statement of its entries: the day
// before its first, the day of its last.
bool datedByItsEntries(const LedgerReading& r) {
  if (r.rows == 0 || r.openingDay == 0 || r.closingDay != r.lastEntryDay) return false;
  const std::optional<CivilDate> first = parseIsoDate(DayText(r.firstDay).view());
  return first && ledgerDay(formatIsoDate(addDays(*first, -1))) == r.openingDay;
}

bool booksTheSame(const LedgerReading& a, const LedgerReading& b) {
  // One format may write an entry's details as entries of their own, another leave
  // an entry's booking day out (MT940): any way of counting of the one may be the
  // other's.
  if (a.booked == b.booked || a.booked == b.bookedByEntry || a.bookedByEntry == b.booked ||
      a.bookedByEntry == b.bookedByEntry)
    return true;
  if (a.booked.rows != 0 && (a.booked == b.bookedByValue || a.bookedByValue == b.booked)) return true;
  // An OFX statement carries one day of a booking (DTPOSTED; our export writes no
  // value day): beside a reading of another format, bookings count by amount and
  // booking day alone.
  return (a.writer == Writer::Ofx) != (b.writer == Writer::Ofx) && a.bookedByDay.rows != 0 &&
         a.bookedByDay == b.bookedByDay;
}

// Every row of the reading carries a name of the bank's, and it is not ours.
bool allNamed(const LedgerReading& r) { return !r.ours && r.rows != 0 && r.named == r.rows; }

// The days a reading covers, for finding those that overlap.
std::pair<int32_t, int32_t> spanOf(const LedgerReading& r) {
  int32_t lo = r.firstDay, hi = r.lastDay;
  if (lo == 0) lo = hi;
  if (hi == 0) hi = lo;
  return {lo, hi};
}

// How two readings of an account relate as whole readings.
enum class Likeness {
  None,
  Identical,   // everything the bank wrote, its number and identification included
  NamedSame,   // the bank's names of their bookings are the same, all of them
  OurCopy,     // the second is our own export of the first
  SameQuiet,   // a statement of balances only under one number on one day
  LookAlike,   // the same balances and bookings; nothing the bank wrote tells them apart
};

class Judge {
 public:
  Judge(const std::vector<LedgerReading>& readings, EntrySource& entries)
      : r_(readings), entries_(entries), v_(readings.size()), out_(readings.size(), 0) {
    for (size_t i = 0; i < r_.size(); ++i) role_.push_back(roleOf(r_[i]));
  }

  std::vector<LedgerVerdict> run() {
    looseRepeats();
    versions();
    walk();
    bookings();
    ourCopiesOfWhatStays();
    return std::move(v_);
  }

 private:
  // ---- whole readings ----

  Likeness likeness(size_t i, size_t j) const {
    const LedgerReading& a = r_[i];
    const LedgerReading& b = r_[j];
    if (!sameCurrency(a, b)) return Likeness::None;
    const bool sameWriter = a.writer == b.writer && a.ours == b.ours;
    if (sameWriter && a.number == b.number && a.id == b.id && a.content == b.content &&
        sameReferencesRead(a, b) && a.rows == b.rows)
      return Likeness::Identical;
    if (a.balanced() != b.balanced()) return Likeness::None;
    if (a.balanced() && (a.openingBalance() != b.openingBalance())) return Likeness::None;
    if (!booksTheSame(a, b)) return Likeness::None;
    if (allNamed(a) && allNamed(b) && a.rows == b.rows) {
      if (a.names == b.names && a.closingBalance() == b.closingBalance()) return Likeness::NamedSame;
      return Likeness::None;  // the bank named other bookings
    }
    // Our export keeps the bank's amounts, days and opening, and closes at the
    // opening plus the entries: what else it writes is its own.
    if (b.ours && !a.ours) {
      if (a.rows == 0 && (a.openingDay != b.openingDay || a.closingDay != b.closingDay)) return Likeness::None;
      if (a.rows == 0 && !b.balanced()) return Likeness::None;
      return Likeness::OurCopy;
    }
    if (a.closingBalance() != b.closingBalance()) return Likeness::None;
    if (sameWriter && !a.ours && a.file == b.file) {
      // One file of the bank's: its texts, parties and references, and the days it
      // dated the balances by, tell its statements apart.
      if (a.entries != b.entries || !sameReferencesRead(a, b)) return Likeness::None;
      if (a.openingDay != b.openingDay || a.closingDay != b.closingDay) return Likeness::None;
      // A quiet statement (balances only) is told from the bank's others of its day
      // by its number.
      if (a.rows == 0 && realNumber(a.number) && realNumber(b.number) && a.number != b.number)
        return Likeness::None;
    } else if (!a.ours && !b.ours) {
      // Two files, of one format or two: the texts another writer (our export in
      // another layout, a converter) lays out its own way tell nothing. The days of
      // balances the bank dated do, and the bank numbers a quiet statement alike in
      // each; balances dated by their entries may be such a writer's.
      auto differ = [](int32_t x, int32_t y) { return x != 0 && y != 0 && x != y; };
      if (!datedByItsEntries(a) && !datedByItsEntries(b) &&
          (differ(a.openingDay, b.openingDay) || differ(a.closingDay, b.closingDay)))
        return Likeness::None;
      if (a.rows == 0 && realNumber(a.number) && realNumber(b.number) && !sameNumberAsRead(a.number, b.number))
        return Likeness::None;
      // The references an MT940 statement line carries beyond the data set are the
      // bank's (another writer's layout writes none, or ours).
      if (sameWriter && !sameReferencesRead(a, b)) return Likeness::None;
    }
    // A quiet statement moves no money, so the walk never tells two apart: its
    // number does. Under one number, on one day, the same statement.
    if (a.rows == 0 && !a.ours && !b.ours && realNumber(a.number) && sameNumberAsRead(a.number, b.number) &&
        a.closingDay == b.closingDay)
      return Likeness::SameQuiet;
    return Likeness::LookAlike;
  }

  static bool sameReferencesRead(const LedgerReading& a, const LedgerReading& b) {
    return a.referencesRead == b.referencesRead || a.referencesRead == TextDigest{} ||
           b.referencesRead == TextDigest{};
  }

  void leaveOut(size_t i, Why why, size_t other) {
    out_[i] = 1;
    v_[i].is = Is::LeftOut;
    v_[i].why = why;
    v_[i].other = other;
  }
  void name(size_t i, Why why, size_t other) {
    if (v_[i].is != Is::Kept || v_[i].why != Why::None) return;
    v_[i].why = why;
    v_[i].other = other;
  }

  // Readings without balances read again whole (the same report or notification in
  // another message) are left out; a copy under another number is named.
  void looseRepeats() {
    std::unordered_map<TextDigest, std::vector<size_t>, TextDigest::Hash> byContent;
    for (size_t i = 0; i < r_.size(); ++i)
      if (role_[i] == Role::Loose && r_[i].rows != 0) byContent[r_[i].content].push_back(i);
    for (auto& [content, group] : byContent) {
      for (size_t k = 1; k < group.size(); ++k) {
        const size_t j = group[k];
        for (size_t m = 0; m < k; ++m) {
          const size_t i = group[m];
          if (out_[i]) continue;
          const Likeness like = likeness(i, j);
          if (like == Likeness::Identical) {
            leaveOut(j, Why::Repeat, i);
            break;
          }
          // Another number over the same rows: the bank's two notices of one amount
          // or one notice sent twice; nothing tells, so both stay, named.
          if (like == Likeness::LookAlike && r_[i].writer == r_[j].writer && !allNamed(r_[j])) name(j, Why::Doubt, i);
        }
      }
    }
  }

  // Of two versions of one statement (one real number, day and opening) the one that
  // holds every entry of the other stays; of two reports of one day and opening, the
  // later that holds the earlier whole; a report a statement of its opening and day
  // holds whole gives way to it.
  void versions() {
    std::map<std::tuple<std::string, int32_t, int64_t>, std::vector<size_t>> groups;
    for (size_t i = 0; i < r_.size(); ++i) {
      if (role_[i] != Role::Walk || out_[i] || !r_[i].opening) continue;
      groups[{r_[i].currency, r_[i].chainDay(), *r_[i].opening}].push_back(i);
    }
    for (auto& [key, group] : groups) {
      if (group.size() < 2) continue;
      for (size_t x = 0; x < group.size(); ++x) {
        for (size_t y = x + 1; y < group.size(); ++y) {
          const size_t i = group[x], j = group[y];
          if (out_[i] || out_[j]) continue;
          const LedgerReading& a = r_[i];
          const LedgerReading& b = r_[j];
          // Look-alikes are the walk's to weigh.
          if (likeness(i, j) != Likeness::None || likeness(j, i) != Likeness::None) continue;
          // One that closes where the other opens follows it in the walk.
          if (a.closingBalance() == b.openingBalance() || b.closingBalance() == a.openingBalance()) continue;
          const bool reports = a.kind == ReadingKind::Report || b.kind == ReadingKind::Report;
          const bool versionsOfOne = !reports && realNumber(a.number) && a.number == b.number;
          if (!reports && !versionsOfOne) continue;
          const int fuller = fullerOf(i, j);
          if (reports) {
            // The one a statement or a later report holds whole gives way.
            if (fuller == 1 && b.kind == ReadingKind::Report)
              leaveOut(j, a.kind == ReadingKind::Report ? Why::CumulativeReport : Why::CoveredReport, i);
            else if (fuller == 2 && a.kind == ReadingKind::Report)
              leaveOut(i, b.kind == ReadingKind::Report ? Why::CumulativeReport : Why::CoveredReport, j);
            continue;
          }
          if (fuller == 1)
            leaveOut(j, Why::Version, i);
          else if (fuller == 2)
            leaveOut(i, Why::Version, j);
          else
            name(j, Why::BothVersions, i);
        }
      }
    }
  }

  // 1 where the reading at `i` holds every entry of the one at `j` and more, 2 the
  // other way round, 0 where neither does. Entries are compared by what both
  // formats keep of them: amount, days, and the bank's name where both name them.
  int fullerOf(size_t i, size_t j) {
    auto keys = [&](size_t k) {
      std::vector<std::tuple<int32_t, int64_t, int32_t, uint64_t, uint64_t>> out;
      std::unique_ptr<EntryCursor> cursor = entries_.open(k);
      LedgerEntry e;
      const bool names = allNamed(r_[i]) && allNamed(r_[j]);
      while (cursor->next(e))
        out.emplace_back(e.day, e.amount, e.valueDay, names ? e.reference.a : 0, names ? e.reference.b : 0);
      std::sort(out.begin(), out.end());
      return out;
    };
    const auto a = keys(i), b = keys(j);
    if (b.size() < a.size() && std::includes(a.begin(), a.end(), b.begin(), b.end())) return 1;
    if (a.size() < b.size() && std::includes(b.begin(), b.end(), a.begin(), a.end())) return 2;
    return 0;
  }

  // The readings with balances, in the bank's order of them: each currency's walk,
  // by days (a day's statements in their chain, those the bank opened on an earlier
  // day first), our exports moved back to where they fit.
  void order(std::vector<size_t>& walk) {
    std::vector<size_t> in;
    for (size_t i = 0; i < r_.size(); ++i)
      if (role_[i] != Role::Loose && !out_[i]) in.push_back(i);
    std::stable_sort(in.begin(), in.end(), [&](size_t a, size_t b) {
      if (r_[a].currency != r_[b].currency) return r_[a].currency < r_[b].currency;
      if (r_[a].chainDay() != r_[b].chainDay()) return r_[a].chainDay() < r_[b].chainDay();
      const int32_t oa = r_[a].openingDay != 0 ? r_[a].openingDay : r_[a].chainDay();
      const int32_t ob = r_[b].openingDay != 0 ? r_[b].openingDay : r_[b].chainDay();
      return oa < ob;
    });
    AccountChain chain([&](size_t k) {
      const LedgerReading& r = r_[k];
      if (r.ours) return AccountChain::Move::Either;
      return datedByItsEntries(r) ? AccountChain::Move::Later : AccountChain::Move::No;
    });
    const AccountChain::Emit emit = [&](const AccountChain::Link& link) { walk.push_back(link.id); };
    std::optional<int64_t> carry;
    std::vector<DayStatement> day;
    std::vector<size_t> dayReadings;
    auto flush = [&] {
      if (dayReadings.empty()) return;
      for (const size_t k : chainOrder(day, carry)) {
        const LedgerReading& s = r_[dayReadings[k]];
        chain.add({dayReadings[k], s.openingBalance(), s.closingBalance(), s.currency}, emit);
      }
      day.clear();
      dayReadings.clear();
    };
    for (size_t k = 0; k < in.size(); ++k) {
      const LedgerReading& s = r_[in[k]];
      if (k > 0 && (s.currency != r_[in[k - 1]].currency || s.chainDay() != r_[in[k - 1]].chainDay())) {
        flush();
        if (s.currency != r_[in[k - 1]].currency) {
          chain.finish(emit);
          carry.reset();
        }
      }
      day.push_back({s.number, s.openingBalance(), s.closingBalance(), s.movements});
      dayReadings.push_back(in[k]);
    }
    flush();
    chain.finish(emit);
  }

  // Look-alikes among the readings with balances, each weighed against the walk:
  // one the walk has no place for is left out, one it has a place for stays, named.
  void walk() {
    // The look-alikes are found by what they open and close at and book.
    std::unordered_map<TextDigest, std::vector<size_t>, TextDigest::Hash> groups;
    auto key = [&](size_t i, const BookedSums& booked) {
      const LedgerReading& r = r_[i];
      return Digester()
          .number(static_cast<uint64_t>(r.openingBalance().value_or(INT64_MIN)))
          .number(static_cast<uint64_t>(booked.a))
          .number(booked.b)
          .number(static_cast<uint64_t>(booked.rows))
          .done();
    };
    for (size_t i = 0; i < r_.size(); ++i) {
      if (role_[i] == Role::Loose || out_[i]) continue;
      const LedgerReading& r = r_[i];
      TextDigest keys[4] = {key(i, r.booked), key(i, r.bookedByEntry), key(i, r.bookedByValue), {}};
      const size_t count = r.bookedByDay.rows != 0 ? 4 : 3;
      if (count == 4) keys[3] = key(i, r.bookedByDay);
      for (size_t k = 0; k < count; ++k) {
        if (std::find(keys, keys + k, keys[k]) != keys + k) continue;
        groups[keys[k]].push_back(i);
      }
    }
    struct Pair {
      size_t a, b;
      Likeness like;
    };
    std::vector<Pair> pairs;
    std::unordered_map<uint64_t, bool> seen;
    for (auto& [k, group] : groups) {
      if (group.size() < 2) continue;
      std::sort(group.begin(), group.end());
      for (size_t x = 0; x < group.size(); ++x)
        for (size_t y = x + 1; y < group.size(); ++y) {
          const size_t i = group[x], j = group[y];
          const uint64_t id = static_cast<uint64_t>(i) << 32 | static_cast<uint64_t>(j);
          if (seen.contains(id)) continue;
          seen[id] = true;
          // Our export beside the bank's reading is weighed as ours of the bank's.
          if (r_[i].ours != r_[j].ours) {
            const size_t bank = r_[i].ours ? j : i, ours = r_[i].ours ? i : j;
            if (likeness(bank, ours) == Likeness::OurCopy) {
              pairs.push_back({bank, ours, Likeness::OurCopy});
              continue;
            }
          }
          const Likeness like = likeness(i, j);
          if (like != Likeness::None) pairs.push_back({i, j, like});
        }
    }
    if (pairs.empty()) return;

    // Our export beside the bank's statement it copies: the bank's stays.
    for (const Pair& p : pairs)
      if (p.like == Likeness::OurCopy && !out_[p.a] && !out_[p.b]) leaveOut(p.b, Why::OurExport, p.a);

    std::vector<size_t> walk;
    order(walk);
    std::vector<size_t> position(r_.size(), kNone);
    for (size_t k = 0; k < walk.size(); ++k) position[walk[k]] = k;
    prev_.assign(r_.size(), kNone);
    next_.assign(r_.size(), kNone);
    for (size_t k = 0; k < walk.size(); ++k) {
      if (k > 0 && r_[walk[k - 1]].currency == r_[walk[k]].currency) prev_[walk[k]] = walk[k - 1];
      if (k + 1 < walk.size() && r_[walk[k + 1]].currency == r_[walk[k]].currency) next_[walk[k]] = walk[k + 1];
    }
    Partners partner;  // a look-alike of each reading of a pair, one the bank's words show the same first
    for (const Pair& p : pairs) {
      if (p.like == Likeness::OurCopy) continue;
      const bool sure = isSure(p.like);
      for (const auto& [x, y] : {std::pair{p.a, p.b}, std::pair{p.b, p.a}}) {
        auto [it, fresh] = partner.emplace(x, Partner{y, sure});
        if (!fresh && sure && !it->second.sure) it->second = Partner{y, sure};
      }
    }
    std::sort(pairs.begin(), pairs.end(), [&](const Pair& x, const Pair& y) {
      const size_t xa = std::max(position[x.a], position[x.b]), ya = std::max(position[y.a], position[y.b]);
      return xa != ya ? xa < ya : std::min(position[x.a], position[x.b]) < std::min(position[y.a], position[y.b]);
    });
    // Leaving one out changes what its neighbours cost: the pairs left undecided are
    // weighed again until nothing changes (a day of pay, return, pay again read
    // twice: the second return fits the walk only until the second payment goes).
    std::vector<char> open(pairs.size(), 1);
    for (int pass = 0; pass < kPasses; ++pass) {
      bool changed = false;
      for (size_t k = 0; k < pairs.size(); ++k) {
        const Pair& p = pairs[k];
        if (!open[k]) continue;
        if (p.like == Likeness::OurCopy || out_[p.a] || out_[p.b]) {
          open[k] = 0;
          continue;
        }
        if (weigh(p.a, p.b, p.like, partner)) {
          open[k] = 0;
          changed = true;
        }
      }
      if (!changed) break;
    }
    for (size_t k = 0; k < pairs.size(); ++k)
      if (open[k] && pairs[k].like != Likeness::OurCopy && !out_[pairs[k].a] && !out_[pairs[k].b])
        name(pairs[k].b, Why::Doubt, pairs[k].a);
  }

  static constexpr int kPasses = 8;

  // Weighs two look-alikes against the walk: true where one (or a run) was left out.
  struct Partner {
    size_t other;
    bool sure;
  };
  using Partners = std::unordered_map<size_t, Partner>;
  static bool isSure(Likeness like) {
    return like == Likeness::Identical || like == Likeness::NamedSame || like == Likeness::SameQuiet;
  }

  bool weigh(size_t a, size_t b, Likeness like, const Partners& partner) {
    // What each adds to the walk's breaks: a look-alike goes where it breaks the
    // walk more than its absence does; where everything the bank wrote, or its
    // names of the bookings, show the two one statement, one goes unless the walk
    // needs it (it mends a break).
    const int costA = cost(a), costB = cost(b);
    const bool sure = isSure(like);
    // The bank's own names of every booking, or its real number over everything it
    // wrote, prove the two one statement even where the walk could hold both (a day
    // of pay, return, pay again given again beside the next day's statements).
    const bool proven = like == Likeness::NamedSame ||
                        (like == Likeness::Identical && (realNumber(r_[a].number) || allNamed(r_[a])));
    const bool goA = proven || (sure ? costA >= 0 : costA > 0), goB = proven || (sure ? costB >= 0 : costB > 0);
    if (!goA && !goB) {
      // One look-alike alone may mend nothing where the bank's statements of a
      // day were read twice (4 and 5 again beside 4 and 5): the run of
      // look-alikes it begins may.
      const bool aFirst = lesser(a, b);
      return leaveOutRun(aFirst ? a : b, partner) || leaveOutRun(aFirst ? b : a, partner);
    }
    size_t gone = b, kept = a;
    if (goA && goB) {
      // Both may go: the one that breaks the walk more, else the lesser reading.
      if (costA != costB)
        gone = costA > costB ? a : b;
      else if (lesser(a, b))
        gone = a;
    } else if (goA) {
      gone = a;
    }
    if (gone == a) kept = b;
    Why why = Why::SameStatement;
    if (r_[gone].kind == ReadingKind::Report && r_[kept].kind != ReadingKind::Report) why = Why::CoveredReport;
    else if (like == Likeness::Identical) why = Why::Repeat;
    leaveOut(gone, why, kept);
    unlink(gone);
    return true;
  }

  // Of two readings that are one statement, the one that gives way: a report to a
  // statement, ours to the bank's, a download to a statement, the later read.
  bool lesser(size_t a, size_t b) const {
    auto rank = [&](size_t i) {
      const LedgerReading& r = r_[i];
      return (r.kind == ReadingKind::Report ? 4 : 0) + (r.ours ? 2 : 0) + (r.openingDerived ? 1 : 0);
    };
    if (rank(a) != rank(b)) return rank(a) > rank(b);
    return a > b;
  }

  bool linked(size_t x, size_t y) const {
    if (x == kNone || y == kNone) return true;
    const std::optional<int64_t> closes = r_[x].closingBalance(), opens = r_[y].openingBalance();
    return !closes || !opens || *closes == *opens;
  }
  // The breaks the reading at `x` makes in the walk, less those it leaves without it.
  int cost(size_t x) const {
    return int{!linked(prev_[x], x)} + int{!linked(x, next_[x])} - int{!linked(prev_[x], next_[x])};
  }
  // The breaks the readings from `x` to `y` along the walk make in it, less those it
  // leaves without them.
  int costOfRun(size_t x, size_t y) const {
    int breaks = int{!linked(prev_[x], x)};
    for (size_t k = x; k != y; k = next_[k]) breaks += int{!linked(k, next_[k])};
    breaks += int{!linked(y, next_[y])};
    return breaks - int{!linked(prev_[x], next_[y])};
  }
  // Leaves out the shortest run of look-alikes from `x` on along the walk, each of a
  // reading that stays, without which the walk breaks less (or no more, where the
  // bank's words show each the same as its look-alike); false where none does.
  bool leaveOutRun(size_t x, const Partners& partner) {
    constexpr size_t kLongest = 64;
    std::vector<size_t> run;
    bool sure = true;
    for (size_t y = x; y != kNone && run.size() < kLongest; y = next_[y]) {
      const auto found = partner.find(y);
      if (found == partner.end() || out_[found->second.other] || out_[y]) return false;
      if (std::find(run.begin(), run.end(), found->second.other) != run.end()) return false;
      run.push_back(y);
      sure = sure && found->second.sure;
      const int c = costOfRun(x, y);
      if (run.size() < 2 || (sure ? c < 0 : c <= 0)) continue;
      for (size_t k : run) {
        leaveOut(k, Why::SameStatement, partner.at(k).other);
        unlink(k);
      }
      return true;
    }
    return false;
  }
  void unlink(size_t x) {
    if (prev_[x] != kNone) next_[prev_[x]] = next_[x];
    if (next_[x] != kNone) prev_[next_[x]] = prev_[x];
    prev_[x] = next_[x] = kNone;
  }

  // ---- bookings ----

  // Downloads and readings without balances against what stays, a day at a time
  // where they overlap with other readings of the account: a booking the bank named
  // is kept once, a report's or notification's booking a statement books is left
  // out.
  void bookings() {
    std::vector<size_t> in;
    bool anyJudged = false;
    for (size_t i = 0; i < r_.size(); ++i) {
      if (out_[i] || r_[i].rows == 0) continue;
      in.push_back(i);
      anyJudged = anyJudged || role_[i] != Role::Walk;
    }
    if (!anyJudged || in.size() < 2) return;
    // The order in which judged readings claim their bookings: downloads from the
    // first day (of those, the one that reaches furthest), then readings without
    // balances, the fullest first.
    rank_.assign(r_.size(), 0);
    std::vector<size_t> claim;
    for (size_t i : in)
      if (role_[i] != Role::Walk) claim.push_back(i);
    std::stable_sort(claim.begin(), claim.end(), [&](size_t a, size_t b) {
      if (role_[a] != role_[b]) return role_[a] == Role::Download;
      if (role_[a] == Role::Download) {
        if (spanOf(r_[a]).first != spanOf(r_[b]).first) return spanOf(r_[a]).first < spanOf(r_[b]).first;
        return r_[a].chainDay() > r_[b].chainDay();
      }
      return r_[a].rows > r_[b].rows;
    });
    for (size_t k = 0; k < claim.size(); ++k) rank_[claim[k]] = k + 1;
    // Readings that overlap in days, each group read a day at a time.
    std::stable_sort(in.begin(), in.end(), [&](size_t a, size_t b) { return spanOf(r_[a]).first < spanOf(r_[b]).first; });
    held_.assign(r_.size(), Held{});
    size_t start = 0;
    int32_t reach = spanOf(r_[in[0]]).second;
    for (size_t k = 1; k <= in.size(); ++k) {
      if (k < in.size() && spanOf(r_[in[k]]).first <= reach) {
        reach = std::max(reach, spanOf(r_[in[k]]).second);
        continue;
      }
      const std::vector<size_t> cluster(in.begin() + static_cast<std::ptrdiff_t>(start),
                                        in.begin() + static_cast<std::ptrdiff_t>(k));
      bool judged = false;
      for (size_t i : cluster) judged = judged || role_[i] != Role::Walk;
      if (cluster.size() > 1 && judged) overlap(cluster);
      if (k < in.size()) {
        start = k;
        reach = spanOf(r_[in[k]]).second;
      }
    }
    for (size_t i = 0; i < r_.size(); ++i) {
      Held& h = held_[i];
      if (h.count == 0 || out_[i]) continue;
      const size_t by = h.mostlyBy();
      Why why = Why::SameStatement;
      if (role_[i] == Role::Download)
        why = Why::RepeatedDownload;
      else if (role_[by] == Role::Walk)
        why = Why::CoveredReport;
      else if (r_[i].kind == ReadingKind::Report && r_[by].kind == ReadingKind::Report)
        why = Why::CumulativeReport;
      if (h.count == r_[i].rows) {
        leaveOut(i, why, by);
        continue;
      }
      LedgerVerdict& v = v_[i];
      v.is = Is::Shortened;
      v.why = why;
      v.other = by;
      v.rowsLeftOut = std::move(h.runs);
      v.rowsLeftOutCount = h.count;
      if (role_[i] == Role::Download && r_[i].closing) v.opening = *r_[i].closing - (r_[i].movements - h.sum);
    }
  }

  // Our export of what a reading of the bank's keeps once its repeated bookings are
  // left out (a download shortened, a report without balances): it books exactly
  // what that reading keeps and closes where it closes, so it gives way to it.
  void ourCopiesOfWhatStays() {
    // The bank's readings that keep less than they read, or have no balances the
    // walk weighed, by the rows and money they keep.
    std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> keeping;
    bool anyOurs = false;
    for (size_t j = 0; j < r_.size(); ++j) {
      if (r_[j].ours) anyOurs = anyOurs || !out_[j];
      if (r_[j].ours || out_[j] || (v_[j].is != Is::Shortened && role_[j] == Role::Walk)) continue;
      const int64_t heldSum = j < held_.size() ? held_[j].sum : 0;
      keeping[{r_[j].rows - v_[j].rowsLeftOutCount, r_[j].movements - heldSum}].push_back(j);
    }
    if (!anyOurs || keeping.empty()) return;
    for (size_t i = 0; i < r_.size(); ++i) {
      if (!r_[i].ours || out_[i] || r_[i].rows == 0) continue;
      const auto found = keeping.find({r_[i].rows, r_[i].movements});
      if (found == keeping.end()) continue;
      for (const size_t j : found->second) {
        if (out_[j] || !sameCurrency(r_[i], r_[j])) continue;
        const std::optional<int64_t> closes = r_[i].closingBalance(), bankCloses = r_[j].closingBalance();
        if (closes && bankCloses && *closes != *bankCloses) continue;
        const auto [lo, hi] = spanOf(r_[i]);
        const auto [bankLo, bankHi] = spanOf(r_[j]);
        if (hi < bankLo || bankHi < lo) continue;
        if (booksWhatStays(i, j)) {
          leaveOut(i, Why::OurExport, j);
          break;
        }
      }
    }
  }

  // Whether the reading at `i` books, entry for entry (amount and day), what the one
  // at `j` keeps.
  bool booksWhatStays(size_t i, size_t j) {
    auto keys = [&](size_t k, bool byValue) {
      std::vector<std::pair<int32_t, int64_t>> out;
      std::unique_ptr<EntryCursor> cursor = entries_.open(k);
      const std::vector<RowRun>& gone = v_[k].rowsLeftOut;
      LedgerEntry e;
      while (cursor->next(e)) {
        const bool left = std::any_of(gone.begin(), gone.end(),
                                      [&](const RowRun& run) { return e.rowid >= run.first && e.rowid <= run.last; });
        if (!left) out.emplace_back(byValue ? e.valueDay : e.day, e.amount);
      }
      std::sort(out.begin(), out.end());
      return out;
    };
    const auto bank = keys(j, false);
    return keys(i, false) == bank || keys(i, true) == bank;
  }

  // What a judged reading leaves out of its rows, and for whom.
  struct Held {
    std::vector<RowRun> runs;
    int64_t count = 0, sum = 0;
    std::unordered_map<size_t, int64_t> by;
    void add(const LedgerEntry& e, size_t owner) {
      if (!runs.empty() && runs.back().last + 1 == e.rowid)
        runs.back().last = e.rowid;
      else
        runs.push_back({e.rowid, e.rowid});
      ++count;
      sum += e.amount;
      ++by[owner];
    }
    size_t mostlyBy() const {
      size_t best = kNone;
      int64_t most = 0;
      for (const auto& [owner, n] : by)
        if (n > most || (n == most && owner < best)) best = owner, most = n;
      return best;
    }
  };

  // One group of readings that overlap in days, merged a day at a time.
  void overlap(const std::vector<size_t>& group) {
    struct Stream {
      size_t reading;
      std::unique_ptr<EntryCursor> cursor;
      LedgerEntry head;
      bool more = false;
    };
    std::vector<Stream> streams;
    for (size_t i : group) {
      Stream s{i, entries_.open(i), {}, false};
      s.more = s.cursor->next(s.head);
      if (s.more) streams.push_back(std::move(s));
    }
    std::vector<std::vector<LedgerEntry>> today(streams.size());
    while (true) {
      int32_t day = INT32_MAX;
      bool any = false;
      for (const Stream& s : streams)
        if (s.more) day = std::min(day, s.head.day), any = true;
      if (!any) break;
      for (size_t k = 0; k < streams.size(); ++k) {
        today[k].clear();
        Stream& s = streams[k];
        while (s.more && s.head.day == day) {
          today[k].push_back(s.head);
          s.more = s.cursor->next(s.head);
        }
      }
      judgeDay(streams, today);
    }
  }

  template <class Streams>
  void judgeDay(const Streams& streams, std::vector<std::vector<LedgerEntry>>& today) {
    struct NameKey {
      TextDigest reference;
      int64_t amount;
      bool operator==(const NameKey&) const = default;
    };
    struct NameHash {
      size_t operator()(const NameKey& k) const { return static_cast<size_t>(k.reference.a ^ static_cast<uint64_t>(k.amount)); }
    };
    // Which rows of a reading carry a name: one a reading gives to several of its
    // entries names none of them.
    auto namedRows = [&](size_t k) {
      const std::vector<LedgerEntry>& rows = today[k];
      std::vector<char> named(rows.size(), 0);
      if (r_[streams[k].reading].ours) return named;
      std::unordered_map<TextDigest, uint32_t, TextDigest::Hash> entryOf;
      std::unordered_map<TextDigest, bool, TextDigest::Hash> shared;
      for (const LedgerEntry& e : rows) {
        if (e.reference == TextDigest{}) continue;
        auto [it, fresh] = entryOf.emplace(e.reference, e.entry);
        if (!fresh && it->second != e.entry) shared[e.reference] = true;
      }
      for (size_t n = 0; n < rows.size(); ++n)
        named[n] = rows[n].reference != TextDigest{} && !shared.contains(rows[n].reference);
      return named;
    };
    std::unordered_map<NameKey, size_t, NameHash> owner;  // a named booking, and the reading that holds it
    // What the staying statements book this day, by amount, and their entries' sums.
    std::map<int64_t, int64_t> booked;
    std::vector<int64_t> batches;
    std::vector<size_t> judged;
    for (size_t k = 0; k < streams.size(); ++k) {
      const size_t i = streams[k].reading;
      if (role_[i] != Role::Walk) {
        if (!today[k].empty()) judged.push_back(k);
        continue;
      }
      const std::vector<char> named = namedRows(k);
      std::map<uint32_t, std::pair<int64_t, int>> entrySums;
      for (size_t n = 0; n < today[k].size(); ++n) {
        const LedgerEntry& e = today[k][n];
        if (named[n]) owner.emplace(NameKey{e.reference, e.amount}, i);
        ++booked[e.amount];
        auto& [sum, count] = entrySums[e.entry];
        sum += e.amount;
        ++count;
      }
      for (const auto& [entry, sumCount] : entrySums)
        if (sumCount.second > 1) batches.push_back(sumCount.first);
    }
    std::sort(judged.begin(), judged.end(), [&](size_t a, size_t b) {
      return rank_[streams[a].reading] < rank_[streams[b].reading];
    });
    for (const size_t k : judged) {
      const size_t i = streams[k].reading;
      const std::vector<char> named = namedRows(k);
      std::vector<char> kept(today[k].size(), 1);
      std::map<int64_t, int64_t> matched;  // what this reading matched of `booked`
      for (size_t n = 0; n < today[k].size(); ++n) {
        const LedgerEntry& e = today[k][n];
        if (named[n]) {
          auto it = owner.find(NameKey{e.reference, e.amount});
          if (it != owner.end() && it->second != i) {
            held_[i].add(e, it->second);
            kept[n] = 0;
            if (role_[it->second] == Role::Walk) ++matched[e.amount];
            continue;
          }
        }
        // A report or notification of the bank's booking that the statement names
        // otherwise, or not at all: one for one by amount and day against what a
        // statement books.
        if (role_[i] == Role::Loose && r_[i].kind != ReadingKind::Statement) {
          auto b = booked.find(e.amount);
          if (b != booked.end() && matched[e.amount] < b->second) {
            ++matched[e.amount];
            held_[i].add(e, statementOf(streams, today, e.amount));
            kept[n] = 0;
            continue;
          }
        }
        if (named[n]) owner.emplace(NameKey{e.reference, e.amount}, i);
      }
      if (role_[i] != Role::Loose || r_[i].kind == ReadingKind::Statement || batches.empty()) continue;
      // What is left of it this day, one direction at a time, booked by a statement
      // as one batch entry.
      for (const int sign : {1, -1}) {
        int64_t sum = 0;
        for (size_t n = 0; n < today[k].size(); ++n)
          if (kept[n] && (today[k][n].amount > 0) == (sign > 0)) sum += today[k][n].amount;
        if (sum == 0 || std::find(batches.begin(), batches.end(), sum) == batches.end()) continue;
        const size_t by = statementOf(streams, today, kNoAmount);
        for (size_t n = 0; n < today[k].size(); ++n)
          if (kept[n] && (today[k][n].amount > 0) == (sign > 0)) {
            held_[i].add(today[k][n], by);
            kept[n] = 0;
          }
      }
    }
  }

  static constexpr int64_t kNoAmount = INT64_MIN;
  // The staying statement that books `amount` this day (any of them for kNoAmount).
  template <class Streams>
  size_t statementOf(const Streams& streams, const std::vector<std::vector<LedgerEntry>>& today, int64_t amount) const {
    for (size_t k = 0; k < streams.size(); ++k) {
      if (role_[streams[k].reading] != Role::Walk) continue;
      for (const LedgerEntry& e : today[k])
        if (amount == kNoAmount || e.amount == amount) return streams[k].reading;
    }
    return kNone;
  }

  const std::vector<LedgerReading>& r_;
  EntrySource& entries_;
  std::vector<LedgerVerdict> v_;
  std::vector<char> out_;
  std::vector<Role> role_;
  std::vector<size_t> prev_, next_;
  std::vector<size_t> rank_;
  std::vector<Held> held_;
};

}  // namespace

std::vector<LedgerVerdict> judgeAccount(const std::vector<LedgerReading>& readings, EntrySource& entries) {
  return Judge(readings, entries).run();
}

}  // namespace tallymar
