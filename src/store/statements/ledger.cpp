#include "store/statements/ledger.h"

#include <algorithm>
#include <deque>
#include <map>
#include <numeric>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "platform/text_case.h"
#include "store/statements/account_chain.h"
#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar {

bool isReference(std::string_view text) {
  // Asked of every row an import stores: most references start with a letter or
  // digit other than an N, and are done with at their first character.
  if (text.empty()) return false;
  const char c = text.front();
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z' && c != 'N') || (c >= 'a' && c <= 'z' && c != 'n'))
    return true;
  while (!text.empty() && (text.front() == ' ' || text.front() == '/')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '/')) text.remove_suffix(1);
  if (text.empty()) return false;
  // A text of marks alone ("-", "/", "...") tells nothing apart.
  if (std::none_of(text.begin(), text.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
               static_cast<unsigned char>(ch) >= 0x80;
      }))
    return false;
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

Writer writerOfFormat(std::string_view code) {
  if (code == "10") return Writer::Camt;
  if (code == "20" || code == "21") return Writer::Mt940;
  if (code == "11") return Writer::Ofx;
  if (code == "30") return Writer::Coda;
  if (code == "40") return Writer::Json;
  if (code == "50" || code == "51") return Writer::Pain;
  return Writer::Other;
}

ReadingKind readingKindOf(MessageKind kind, bool balanced) {
  switch (kind) {
    case MessageKind::Report: return ReadingKind::Report;
    case MessageKind::Notification: return ReadingKind::Notification;
    case MessageKind::Swift: return balanced ? ReadingKind::Statement : ReadingKind::Report;
    default: return ReadingKind::Statement;
  }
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

// What a reading is in its account's ledger: a stretch of the walk whose balances
// the bank wrote, a download whose opening our reader made, or a reading without
// balances.
enum class Role : uint8_t { Walk, Download, Loose };

Role roleOf(const LedgerReading& r) {
  if (!r.balanced()) return Role::Loose;
  return r.openingDerived ? Role::Download : Role::Walk;
}

// A number that tells statements apart: not one a bank gives every statement
// ("0", "00000", "00000/00"), nor none.
bool realNumber(std::string_view number) {
  return std::any_of(number.begin(), number.end(), [](char c) { return c >= '1' && c <= '9'; });
}

// A number as one writer or another writes it ("00061/001", "61"): its first run of
// digits, without the zeros that lead it.
std::string_view leadingNumber(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && (t[i] < '0' || t[i] > '9')) ++i;
  size_t j = i;
  while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
  std::string_view run = t.substr(i, j - i);
  while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
  return run;
}
bool sameNumberAsRead(std::string_view a, std::string_view b) { return leadingNumber(a) == leadingNumber(b); }

// A day YYYYMMDD as a count of days, so that days a few apart are a few apart
// across a month's or a year's end; 0 stays 0 (a real day counts far from it).
int32_t dayCount(int32_t day) {
  if (day <= 0) return 0;
  return static_cast<int32_t>(daysFromCivil({day / 10000, day / 100 % 100, day % 100})) + 1000000;
}

// The days a reading books on or closes, as day counts.
struct Span {
  int32_t first = 0, last = 0;
};
Span spanOf(const LedgerReading& r) {
  int32_t lo = r.firstDay, hi = r.lastDay;
  if (lo == 0) lo = hi != 0 ? hi : r.chainDay() != 0 ? r.chainDay() : r.openingDay;
  if (hi == 0) hi = lo;
  return {dayCount(lo), dayCount(hi)};
}

BookedSums& operator+=(BookedSums& to, const BookedSums& from) {
  to.a += from.a;
  to.b += from.b;
  to.rows += from.rows;
  return to;
}

// Whether two entries' days may be one booking's: the same day, or one's booking
// day the other's value day (a format that leaves the booking day out dates a
// booking by its value day).
bool daysAgree(const LedgerEntry& e, const LedgerEntry& f) {
  if (e.day == f.day) return true;
  return (f.valueDay != 0 && f.valueDay == e.day) || (e.valueDay != 0 && e.valueDay == f.day) ||
         (e.valueDay != 0 && e.valueDay == f.valueDay);
}

// How far apart, in days, two entries' days are (their nearest days).
int32_t daysApart(const LedgerEntry& e, const LedgerEntry& f) {
  if (daysAgree(e, f)) return 0;
  const int32_t d = std::abs(dayCount(e.day) - dayCount(f.day));
  return d;
}

// How many days either side a booking of a download, report or notification may be
// matched on.
constexpr int32_t kBookingDays = 4;

// What the evidence says of two stretches the balances admit both as one and as two.
enum class Evidence : uint8_t { None, Same, Distinct };

class Judge {
 public:
  Judge(const std::vector<LedgerReading>& readings, EntrySource& entries, LedgerCarry* carry = nullptr,
        const std::vector<LedgerReading>* next = nullptr)
      : r_(readings), entries_(entries), v_(readings.size()), out_(readings.size(), 0), carry_(carry), next_(next) {
    role_.reserve(r_.size());
    for (const LedgerReading& r : r_) role_.push_back(roleOf(r));
    currencies();
  }

  std::vector<LedgerVerdict> run() {
    looseRepeats();
    reports();
    walk(false);
    ourWalk();
    walk(true);
    bookings();
    return std::move(v_);
  }

 private:
  // ---- the readings as a whole ----

  // Each currency of the account is a ledger of its own; a reading without one
  // (a report that names none) belongs to the account's only currency.
  void currencies() {
    std::map<std::string, uint32_t> ids;
    for (const LedgerReading& r : r_)
      if (!r.currency.empty()) ids.emplace(r.currency, static_cast<uint32_t>(ids.size()));
    const uint32_t loose = ids.size() == 1 ? 0 : static_cast<uint32_t>(ids.size());
    currency_.reserve(r_.size());
    for (const LedgerReading& r : r_) currency_.push_back(r.currency.empty() ? loose : ids.at(r.currency));
  }

  void leaveOut(size_t i, Why why, size_t other) {
    out_[i] = 1;
    v_[i].is = Is::LeftOut;
    v_[i].why = why;
    v_[i].other = other;
    v_[i].rowsLeftOut.clear();
    v_[i].rowsLeftOutCount = 0;
    v_[i].opening.reset();
    v_[i].closing.reset();
  }
  void name(size_t i, Why why, size_t other) {
    if (v_[i].is != Is::Kept || v_[i].why != Why::None) return;
    v_[i].why = why;
    v_[i].other = other;
  }

  // Everything the bank wrote, its number and identification included, as one key.
  bool identical(size_t i, size_t j) const {
    const LedgerReading& a = r_[i];
    const LedgerReading& b = r_[j];
    // OFX numbers a statement by its place in its file: the same statement given
    // twice in one file carries another number the second time.
    const bool numbered = a.writer != Writer::Ofx;
    return currency_[i] == currency_[j] && a.writer == b.writer && a.ours == b.ours &&
           (!numbered || a.number == b.number) && a.id == b.id && a.content == b.content &&
           a.referencesRead == b.referencesRead && a.rows == b.rows && a.kind == b.kind;
  }

  // A digest of what identical() compares: readings identical share it.
  TextDigest identity(size_t i) const {
    const LedgerReading& r = r_[i];
    return Digester()
        .number(currency_[i])
        .number(static_cast<uint64_t>(r.writer))
        .number(r.ours ? 1 : 0)
        .text(r.writer != Writer::Ofx ? std::string_view(r.number) : std::string_view())
        .text(r.id)
        .digest(r.content)
        .digest(r.referencesRead)
        .number(static_cast<uint64_t>(r.rows))
        .number(static_cast<uint64_t>(r.kind))
        .done();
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
          if (out_[i] || currency_[i] != currency_[j]) continue;
          if (identical(i, j)) {
            leaveOut(j, Why::Repeat, i);
            break;
          }
          // Another number over the same rows: the bank's two notices of one amount
          // or one notice sent twice; nothing tells, so both stay, named.
          if (r_[i].writer == r_[j].writer && r_[i].ours == r_[j].ours) name(j, Why::Doubt, i);
        }
      }
    }
  }

  // What the readings compared give each name of the bank's to. A name names one
  // booking only where every reading that carries it gives it to one entry, of one
  // amount: a text files give to other bookings ("Bankreferenz", entry reference 1
  // on a payment and on its return) names nothing, in any of them.
  struct Census {
    std::unordered_set<TextDigest, TextDigest::Hash> several;
    bool names(const TextDigest& d) const { return d != TextDigest{} && !several.contains(d); }
  };
  Census censusOf(const std::vector<size_t>& readings) {
    // Every use of a name, in the order met, sorted by name: each use after a
    // name's first is weighed against that first. A few words a use, for a window
    // may hold every entry of a long statement and of the daily ones beside it.
    struct Use {
      TextDigest reference;
      int64_t amount;
      uint32_t reading, entry, order;
    };
    std::vector<Use> uses;
    int64_t rows = 0;
    for (size_t k : readings)
      if (!out_[k]) rows += r_[k].rows;
    uses.reserve(static_cast<size_t>(std::max<int64_t>(rows, 0)));
    for (size_t k : readings) {
      if (out_[k]) continue;
      eachEntrySum(k, [&](const LedgerEntry& e) {
        if (e.reference == TextDigest{}) return;
        uses.push_back({e.reference, e.amount, static_cast<uint32_t>(k), e.entry, static_cast<uint32_t>(uses.size())});
      });
    }
    std::sort(uses.begin(), uses.end(), [](const Use& x, const Use& y) {
      return std::tie(x.reference.a, x.reference.b, x.order) < std::tie(y.reference.a, y.reference.b, y.order);
    });
    Census census;
    for (size_t at = 0, first = 0; at < uses.size(); ++at) {
      const Use& e = uses[at];
      if (uses[first].reference != e.reference) {
        first = at;
        continue;
      }
      const Use& u = uses[first];
      if (at != first && (u.reading == e.reading ? u.entry != e.entry : u.amount != e.amount))
        census.several.insert(e.reference);
    }
    return census;
  }

  // The names a list of entries gives them (the entries of one reading, or of a run
  // of readings): one it gives to several entries, or that the census finds given
  // to other bookings, names none.
  struct Names {
    std::unordered_map<TextDigest, int, TextDigest::Hash> count;
    bool unique(const LedgerEntry& e) const {
      if (e.reference == TextDigest{}) return false;
      auto it = count.find(e.reference);
      return it != count.end() && it->second == 1;
    }
  };
  static Names namesOf(const std::vector<LedgerEntry>& entries, const Census& census) {
    Names n;
    std::unordered_map<TextDigest, std::pair<int64_t, uint32_t>, TextDigest::Hash> entryOf;  // rowid before, entry
    for (const LedgerEntry& e : entries) {
      if (!census.names(e.reference)) continue;
      auto [it, fresh] = entryOf.emplace(e.reference, std::make_pair(e.rowid, e.entry));
      // The details of one entry (rows that follow one another) share its name.
      const bool detail = !fresh && it->second.second == e.entry && it->second.first + 1 == e.rowid;
      it->second = {e.rowid, e.entry};
      if (!detail) ++n.count[e.reference];
    }
    return n;
  }

  // The day a report reports on.
  static int32_t reportDay(const LedgerReading& r) { return dayCount(r.chainDay()); }

  // Reports. The day's statement outranks every report of its day: a report of a
  // day a statement of the bank covers is left out whole (what it lists that the
  // statement does not book was recalled, or is booked another day). Of the reports
  // of one day, one that a later report (by its creation time, else its number)
  // shows cumulative states the day so far: the later repeats a booking of the
  // earlier under the bank's own name of it, or both open at one balance. The
  // earlier then gives way whole, an entry the later no longer lists having been
  // recalled. A report that no later one repeats by name adds its own bookings
  // (reports of what came in since the one before, two pages of one report); where
  // a later one lists the same amounts on the same days without a name to tell,
  // both stay and the doubt is named.
  void reports() {
    // The bank's statements, by the first day they cover, with the furthest day
    // covered so far.
    std::vector<std::tuple<uint32_t, int32_t, int32_t, size_t>> statements;  // currency, first, last, reading
    for (size_t i = 0; i < r_.size(); ++i)
      if (!out_[i] && role_[i] == Role::Walk && r_[i].kind == ReadingKind::Statement && !r_[i].ours) {
        const Span s = spanOf(r_[i]);
        statements.emplace_back(currency_[i], s.first, s.last, i);
      }
    std::sort(statements.begin(), statements.end());
    std::map<std::pair<uint32_t, int32_t>, std::vector<size_t>> byDay;
    for (size_t i = 0; i < r_.size(); ++i) {
      if (out_[i] || r_[i].kind != ReadingKind::Report || r_[i].ours || role_[i] == Role::Download) continue;
      const int32_t day = reportDay(r_[i]);
      if (day == 0) continue;
      // The statements that begin on or before its day: one that reaches it covers it.
      size_t by = kNone;
      for (auto it = std::upper_bound(statements.begin(), statements.end(),
                                      std::make_tuple(currency_[i], day, INT32_MAX, SIZE_MAX));
           it != statements.begin();) {
        --it;
        if (std::get<0>(*it) != currency_[i]) break;
        if (std::get<2>(*it) >= day) {
          by = std::get<3>(*it);
          break;
        }
        if (day - std::get<1>(*it) > 62) break;  // statements a bank writes cover weeks, not months
      }
      if (by != kNone) {
        leaveOut(i, Why::CoveredReport, by);
        continue;
      }
      byDay[{currency_[i], day}].push_back(i);
    }
    for (auto& [key, group] : byDay) {
      if (group.size() < 2) continue;
      // The day's reports from the latest back.
      std::sort(group.begin(), group.end(), [&](size_t a, size_t b) { return later(a, b); });
      const Census census = censusOf(group);
      for (size_t x = 1; x < group.size(); ++x) {
        const size_t i = group[x];
        size_t alikeIn = kNone;
        for (size_t y = 0; y < x && !out_[i]; ++y) {
          const size_t j = group[y];
          const bool sameOpening = role_[i] == Role::Walk && role_[j] == Role::Walk &&
                                   r_[i].openingBalance() == r_[j].openingBalance();
          const Repeated repeated = sameOpening ? Repeated::ByName : repeatedIn(i, j, census);
          if (repeated == Repeated::ByName)
            leaveOut(i, Why::CumulativeReport, j);
          else if (repeated == Repeated::Alike && alikeIn == kNone)
            alikeIn = j;
        }
        if (!out_[i] && alikeIn != kNone) name(i, Why::Doubt, alikeIn);
      }
    }
  }

  // Whether the report at `a` was made after the one at `b`: by its creation time
  // where both carry one, else by its number, else as read.
  bool later(size_t a, size_t b) const {
    if (r_[a].created != r_[b].created && r_[a].created != 0 && r_[b].created != 0)
      return r_[a].created > r_[b].created;
    const int c = compareStatementNumbers(r_[a].number, r_[b].number);
    if (c != 0) return c > 0;
    return a > b;
  }

  // What a later report at `j` repeats of the earlier one at `i`: a booking under
  // the bank's own name of it; else every booking by amount, day and what each
  // says of itself, without a name to tell (two notices of one amount look alike).
  enum class Repeated : uint8_t { None, Alike, ByName };
  Repeated repeatedIn(size_t i, size_t j, const Census& census) {
    const std::vector<LedgerEntry> a = all(i), b = all(j);
    if (a.empty()) return Repeated::None;
    const Names na = namesOf(a, census), nb = namesOf(b, census);
    std::vector<char> taken(b.size(), 0);
    size_t alike = 0;
    for (const LedgerEntry& e : a) {
      for (size_t y = 0; y < b.size(); ++y) {
        if (taken[y] || e.amount != b[y].amount) continue;
        if (na.unique(e) && nb.unique(b[y])) {
          if (e.reference == b[y].reference) return Repeated::ByName;
          continue;
        }
        if (!daysAgree(e, b[y]) || e.said != b[y].said) continue;
        taken[y] = 1;
        ++alike;
        break;
      }
    }
    return alike == a.size() ? Repeated::Alike : Repeated::None;
  }

  // Every entry of a reading, in the order of its days (few: a reading compared whole).
  std::vector<LedgerEntry> all(size_t i) {
    std::vector<LedgerEntry> out;
    std::unique_ptr<EntryCursor> cursor = entries_.open(i);
    LedgerEntry e;
    while (cursor->next(e)) out.push_back(e);
    return out;
  }
  // The entries of a reading with their details summed as one (entrySums), each
  // handed to `visit` as it is read: none held but the one being summed.
  template <class Visit>
  void eachEntrySum(size_t i, Visit&& visit) {
    std::unique_ptr<EntryCursor> cursor = entries_.open(i);
    LedgerEntry e, sum;
    bool held = false;
    while (cursor->next(e)) {
      if (held && detailOf(sum, e)) {
        sum.amount += e.amount;
        continue;
      }
      if (held) visit(sum);
      sum = e;
      held = true;
    }
    if (held) visit(sum);
  }

  // ---- the walk of statements ----

  // The balances' walk of one cluster of statements that overlap in days: where
  // each opens and closes, and how far the walk is from one path through them all
  // from where the account stood before (`in`) to where it goes on after (`exit`).
  // A statement is an edge from its opening to its closing; each node where more
  // edges leave than arrive (or the other way round) is a break the walk cannot
  // pass without a statement it does not hold.
  class Degrees {
   public:
    Degrees(std::optional<int64_t> in, std::optional<int64_t> exit)
        : allowance_((in ? 0 : 1) + (exit ? 0 : 1)) {
      if (in) change(*in, -1);
      if (exit) change(*exit, +1);
    }
    void add(const LedgerReading& r, int sign) {
      const std::optional<int64_t> o = r.openingBalance(), c = r.closingBalance();
      if (!o || !c || *o == *c) return;
      change(*o, sign);
      change(*c, -sign);
    }
    int breaks() const { return std::max(0, static_cast<int>((imbalance_ - allowance_ + 1) / 2)); }

   private:
    void change(int64_t node, int by) {
      int& d = d_[node];
      imbalance_ += std::abs(d + by) - std::abs(d);
      d += by;
    }
    std::unordered_map<int64_t, int> d_;
    int64_t imbalance_ = 0;
    int allowance_;
  };

  // How the breaks change when the readings of `run` leave the walk.
  static int withoutRun(Degrees& degrees, const std::vector<LedgerReading>& r, const std::vector<size_t>& run) {
    const int before = degrees.breaks();
    for (size_t k : run) degrees.add(r[k], -1);
    const int after = degrees.breaks();
    for (size_t k : run) degrees.add(r[k], +1);
    return after - before;
  }

  // Two runs of statements that may be one stretch of the account: they open and
  // close alike and book the same amounts.
  struct Stretch {
    std::vector<size_t> a, b;
    int64_t rows = 0;
  };

  // The bank's statements in clusters that overlap in days, each weighed against
  // the walk between where the account stood before it and where it goes on.
  // The bank's statements; then ours that copy none of the bank's, among themselves
  // (two exports of one scope), where the walk of the bank's is none of theirs.
  void walk(bool ours) {
    if (carry_ && !ours) windowIn_ = carry_->walkEnd;
    std::vector<size_t> in;
    for (size_t i = 0; i < r_.size(); ++i)
      if (!out_[i] && role_[i] == Role::Walk && r_[i].ours == ours) in.push_back(i);
    std::stable_sort(in.begin(), in.end(), [&](size_t a, size_t b) {
      if (currency_[a] != currency_[b]) return currency_[a] < currency_[b];
      return spanOf(r_[a]).first < spanOf(r_[b]).first;
    });
    std::vector<std::vector<size_t>> clusters;
    int32_t reach = 0;
    for (size_t k = 0; k < in.size(); ++k) {
      const size_t i = in[k];
      const Span s = spanOf(r_[i]);
      if (clusters.empty() || currency_[clusters.back().front()] != currency_[i] || s.first > reach) {
        clusters.emplace_back();
        reach = s.last;
      }
      clusters.back().push_back(i);
      reach = std::max(reach, s.last);
    }
    std::optional<int64_t> carry;
    for (size_t c = 0; c < clusters.size(); ++c) {
      const std::string& currency = r_[clusters[c].front()].currency;
      const bool first = c == 0 || currency_[clusters[c].front()] != currency_[clusters[c - 1].front()];
      const bool last = c + 1 == clusters.size() || currency_[clusters[c + 1].front()] != currency_[clusters[c].front()];
      if (first) carry = ours ? std::nullopt : carriedIn(currency);
      std::optional<int64_t> exit;
      if (!last)
        exit = startOf(clusters[c + 1]);
      else if (next_ && !ours)
        exit = nextStart(currency);
      weigh(clusters[c], carry, exit);
      carry = endOf(clusters[c]);
      if (last && !ours) carryOut(currency, carry);
    }
  }

  // Where the walk of the windows before stood, in `currency`.
  std::optional<int64_t> carriedIn(const std::string& currency) const {
    if (!carry_) return std::nullopt;
    for (const auto& [c, balance] : carry_->walkEnd)
      if (c == currency) return balance;
    return std::nullopt;
  }
  void carryOut(const std::string& currency, std::optional<int64_t> balance) {
    if (!carry_) return;
    auto& ends = carry_->walkEnd;
    auto it = std::find_if(ends.begin(), ends.end(), [&](const auto& e) { return e.first == currency; });
    if (it != ends.end()) ends.erase(it);
    if (balance) ends.emplace_back(currency, *balance);
  }
  // Where the walk of the next window begins in `currency`: the opening of its
  // first statements of the bank's, where they open alike.
  std::optional<int64_t> nextStart(const std::string& currency) const {
    std::optional<int64_t> found;
    int32_t earliest = INT32_MAX;
    for (const LedgerReading& r : *next_) {
      if (r.ours || roleOf(r) != Role::Walk || r.currency != currency || !r.openingBalance()) continue;
      const int32_t first = spanOf(r).first;
      if (first > earliest) continue;
      if (first < earliest) found.reset(), earliest = first;
      if (found && *found != *r.openingBalance()) return std::nullopt;
      found = r.openingBalance();
    }
    return found;
  }

  // Where a cluster's walk begins: the openings no statement of it closes at, where
  // they are one amount; none where they are not.
  std::optional<int64_t> startOf(const std::vector<size_t>& cluster) const { return loose(cluster, true); }
  // Where the walk of what stays of a cluster ends.
  std::optional<int64_t> endOf(const std::vector<size_t>& cluster) const { return loose(cluster, false); }
  std::optional<int64_t> loose(const std::vector<size_t>& cluster, bool start) const {
    std::unordered_map<int64_t, int> d;
    for (size_t i : cluster) {
      if (out_[i]) continue;
      const std::optional<int64_t> o = r_[i].openingBalance(), c = r_[i].closingBalance();
      if (!o || !c) continue;
      ++d[*o];
      --d[*c];
    }
    std::optional<int64_t> found;
    for (const auto& [node, n] : d) {
      if (start ? n <= 0 : n >= 0) continue;
      if (found && *found != node) return std::nullopt;
      found = node;
    }
    if (!found) {
      // A walk that ends where it began (or statements of balances alone): its
      // one opening.
      for (size_t i : cluster)
        if (!out_[i]) {
          const std::optional<int64_t> o = r_[i].openingBalance();
          if (!o) continue;
          if (found && *found != *o) return std::nullopt;
          found = o;
        }
    }
    return found;
  }

  // A cluster of the bank's statements that overlap in days. Its stretches (runs
  // of two readings that open and close alike over the same amounts) are decided
  // rung by rung, the strongest first, so that where the balances leave the choice
  // of which look-alike goes, what proves one the other's copy chooses it:
  //  - proven: the evidence shows one run the other's again (read again exactly;
  //    one statement's identity; one stretch cut otherwise; the bank's names), and
  //    the walk holds without it;
  //  - required: the walk has no place for both, and nothing shows them apart;
  //  - required against the evidence: the walk has no place for both (the balances
  //    outrank every other sign);
  //  - in doubt: the walk has a place for both, nothing tells: both stay, named.
  // In one file the bank's sequence is the bank's: only the balances take a
  // statement out of its file.
  void weigh(const std::vector<size_t>& cluster, std::optional<int64_t> in, std::optional<int64_t> exit) {
    if (cluster.size() < 2) return;
    Degrees degrees(in, exit);
    for (size_t i : cluster) degrees.add(r_[i], +1);
    repeats(cluster, degrees);
    std::vector<Stretch> stretches = alike(cluster, successors(cluster));
    for (size_t i : cluster) successor_[i] = kNone;
    std::stable_sort(stretches.begin(), stretches.end(), [](const Stretch& x, const Stretch& y) {
      if (x.rows != y.rows) return x.rows > y.rows;
      return x.a.size() + x.b.size() > y.a.size() + y.b.size();
    });
    cluster_ = &cluster;
    census_.reset();
    std::vector<std::optional<Evidence>> evidence(stretches.size());
    for (const Rung rung : {Rung::Proven, Rung::Required, Rung::RequiredAgainst, Rung::Doubt})
      for (size_t k = 0; k < stretches.size(); ++k) decide(stretches[k], degrees, rung, evidence[k]);
    versions(cluster, degrees);
    cluster_ = nullptr;
    census_.reset();
  }

  // A statement read again exactly, number and all: the later read goes, unless the
  // walk needs it. Repeats are weighed all together first (a day downloaded again
  // a statement a file: each alone would leave a gap in the loop the copies make),
  // then one at a time.
  void repeats(const std::vector<size_t>& cluster, Degrees& degrees) {
    std::unordered_map<TextDigest, std::vector<size_t>, TextDigest::Hash> byContent;
    for (size_t i : cluster) byContent[r_[i].content].push_back(i);
    std::vector<std::pair<size_t, size_t>> again;  // a repeat, and what it repeats
    for (auto& [content, group] : byContent) {
      std::sort(group.begin(), group.end());
      // What each repeats is the first of its kind (identical) still in: of many
      // statements of balances alone that share one content, each is compared with
      // the first of each kind, not with every one before it.
      std::unordered_map<TextDigest, std::vector<size_t>, TextDigest::Hash> firsts;
      for (size_t k : group) {
        std::vector<size_t>& kinds = firsts[identity(k)];
        auto first = std::find_if(kinds.begin(), kinds.end(), [&](size_t m) { return identical(m, k); });
        if (first != kinds.end())
          again.emplace_back(k, *first);
        else if (!out_[k])
          kinds.push_back(k);
      }
    }
    if (again.empty()) return;
    std::vector<size_t> all;
    for (const auto& [j, i] : again) all.push_back(j);
    if (withoutRun(degrees, r_, all) <= 0) {
      for (const auto& [j, i] : again) {
        degrees.add(r_[j], -1);
        leaveOut(j, Why::Repeat, i);
      }
      return;
    }
    for (const auto& [j, i] : again) {
      if (withoutRun(degrees, r_, {j}) <= 0) {
        degrees.add(r_[j], -1);
        leaveOut(j, Why::Repeat, i);
      } else {
        name(j, Why::Doubt, i);
      }
    }
  }

  // The order of a file's statements in a cluster: by their days, a day's in their
  // chain; each one's successor, where it opens where the one before closes and
  // both stay (kNone otherwise). In room made once for every cluster of the
  // window, set back to kNone by the caller once the cluster is weighed.
  const std::vector<size_t>& successors(const std::vector<size_t>& cluster) {
    if (successor_.empty()) successor_.assign(r_.size(), kNone);
    std::vector<size_t>& next = successor_;
    std::map<uint32_t, std::vector<size_t>> byFile;
    // A statement left out (read again in another file) keeps its place in its
    // file's order: the one before it is not followed by the one after it.
    for (size_t i : cluster) byFile[r_[i].file].push_back(i);
    for (auto& [file, members] : byFile) {
      std::stable_sort(members.begin(), members.end(),
                       [&](size_t a, size_t b) { return r_[a].chainDay() < r_[b].chainDay(); });
      std::vector<size_t> ordered;
      std::optional<int64_t> carry;
      for (size_t k = 0; k < members.size();) {
        size_t e = k;
        while (e < members.size() && r_[members[e]].chainDay() == r_[members[k]].chainDay()) ++e;
        std::vector<DayStatement> day;
        for (size_t x = k; x < e; ++x) {
          const LedgerReading& s = r_[members[x]];
          day.push_back({s.number, s.openingBalance(), s.closingBalance(), s.movements,
                         s.openingDay != 0 && s.openingDay < s.chainDay()});
        }
        for (size_t x : chainOrder(day, carry)) ordered.push_back(members[k + x]);
        k = e;
      }
      for (size_t k = 0; k + 1 < ordered.size(); ++k) {
        const std::optional<int64_t> c = r_[ordered[k]].closingBalance(), o = r_[ordered[k + 1]].openingBalance();
        if (c && o && *c == *o && !out_[ordered[k]] && !out_[ordered[k + 1]]) next[ordered[k]] = ordered[k + 1];
      }
    }
    return next;
  }

  // How many statements two runs that met grow on together.
  static constexpr size_t kTogether = 8;

  // Runs of statements that open and close alike and book the same amounts: from
  // two statements that open alike, each run grown along its file's chain (or into
  // the statement of another file that opens where it closes) until both stand at
  // one balance over the same amounts (a stretch), then a few statements further
  // together (every such point a stretch); or until one can go no further, or has
  // passed the other's days (its bookings then have no match within reach). The
  // next stretches begin where those end, from the statements that open there, so
  // a run grows as far as the days it must cover (a quarter's statement beside its
  // daily ones), not along every statement two copies of a file share.
  //
  // Of the statements that open at one balance, those that book alike and close
  // alike are stretches at once; where many do (a day of many quiet or net-zero
  // statements), each is paired with those that may prove it the other's copy (the
  // first of them read, the last under its number, the last with its entries), not
  // with every other, so the cost grows with their number, not its square. Runs
  // grow only from a statement that moves the balance (a day cut otherwise begins
  // with one): two that each leave the balance where it was meet again at once.
  std::vector<Stretch> alike(const std::vector<size_t>& cluster, const std::vector<size_t>& next) {
    std::vector<Stretch> found;
    std::unordered_map<int64_t, std::vector<size_t>> byOpening;
    for (size_t i : cluster) {
      if (out_[i]) continue;
      const std::optional<int64_t> o = r_[i].openingBalance();
      if (o && r_[i].closingBalance()) byOpening[*o].push_back(i);
    }
    constexpr size_t kEveryPair = 16;
    // Of each statement in its group, where the statements after it of its own file
    // end: a run of one file's statements is passed at once where a statement of
    // another file is looked for (a day of many statements of one file).
    std::unordered_map<size_t, size_t> fileRunEnd;
    auto fileRuns = [&](const std::vector<size_t>& group) {
      for (size_t k = group.size(); k-- > 0;)
        fileRunEnd[group[k]] = k + 1 < group.size() && r_[group[k + 1]].file == r_[group[k]].file
                                   ? fileRunEnd[group[k + 1]]
                                   : k + 1;
    };
    for (const auto& [opening, group] : byOpening)
      if (group.size() > kEveryPair) fileRuns(group);
    // The statements in the two runs being grown, by a stamp of the pair (a stamp
    // a reading, kept for every cluster of the window).
    if (runStamp_.empty()) runStamp_.assign(r_.size(), 0);
    std::vector<uint32_t>& inRun = runStamp_;
    auto grow = [&](size_t x, size_t y) {
      if (++stamp_ == 0) {
        std::fill(inRun.begin(), inRun.end(), 0);
        stamp_ = 1;
      }
      const uint32_t stamp = stamp_;
      std::vector<size_t> a{x}, b{y};
      inRun[x] = inRun[y] = stamp;
      auto inRuns = [&](size_t k) { return inRun[k] == stamp; };
      BookedSums ra = r_[x].amounts, rea = r_[x].amountsByEntry;
      BookedSums rb = r_[y].amounts, reb = r_[y].amountsByEntry;
      int32_t lastA = spanOf(r_[x]).last, lastB = spanOf(r_[y]).last;
      size_t beyond = 0;    // statements grown since the first stretch
      int64_t booked = -1;  // what the last stretch of the two booked
      while (true) {
        const int64_t ca = *r_[a.back()].closingBalance(), cb = *r_[b.back()].closingBalance();
        const bool sameAmounts = ra == rb || rea == reb || ra == reb || rea == rb;
        // A stretch that books no more than the one before it only adds statements
        // of balances alone to it, each of its own.
        if (ca == cb && sameAmounts && std::max(ra.rows, rb.rows) > booked) {
          booked = std::max(ra.rows, rb.rows);
          Stretch s{a, b, booked};
          if (daysOfOne(s)) found.push_back(std::move(s));
          // Beyond it the runs are weighed again from where they meet; a few more
          // statements together too, so that a day of look-alikes (pay, return, pay
          // again) read twice goes as one, where each alone would break the walk.
          if (beyond == 0) beyond = 1;
        }
        if (beyond != 0 && beyond++ > kTogether) return;
        // Grow the run that has booked less; both where they are even. A run goes
        // on along its file's chain, else with the statement of another file that
        // opens where it closes (a day downloaded again a statement a file); of
        // several, the one that books what the other run's new statement books.
        const bool growA = ra.rows <= rb.rows, growB = rb.rows <= ra.rows;
        auto after = [&](size_t last, size_t mirror) {
          if (next[last] != kNone && !inRuns(next[last])) return next[last];
          auto it = byOpening.find(*r_[last].closingBalance());
          if (it == byOpening.end()) return kNone;
          // Else the earliest (the day's first statement, opened the day before,
          // before a later one of the day); never one the bank opened before the
          // day `last` closes (a day's first statement follows none of its day).
          size_t candidate = kNone;
          const std::vector<size_t>& opening = it->second;
          for (size_t at = 0; at < opening.size(); ++at) {
            const size_t k = opening[at];
            if (r_[k].file == r_[last].file) {
              if (auto run = fileRunEnd.find(k); run != fileRunEnd.end()) at = run->second - 1;
              continue;
            }
            if (inRuns(k) || k == mirror ||
                spanOf(r_[k]).first < spanOf(r_[last]).first ||
                (r_[k].openingDay != 0 && r_[k].openingDay < r_[last].chainDay()))
              continue;
            if (mirror != kNone && r_[k].amounts == r_[mirror].amounts) return k;
            const auto place = [&](size_t c) { return std::make_tuple(spanOf(r_[c]).first, r_[c].openingDay, c); };
            if (candidate == kNone || place(k) < place(candidate)) candidate = k;
          }
          return candidate;
        };
        const size_t na = growA ? after(a.back(), kNone) : a.back();
        const size_t nb = growB ? after(b.back(), growA ? na : kNone) : b.back();
        if ((growA && na == kNone) || (growB && nb == kNone) || (growA && growB && na == nb)) return;
        const int32_t nextA = growA ? std::max(lastA, spanOf(r_[na]).last) : lastA;
        const int32_t nextB = growB ? std::max(lastB, spanOf(r_[nb]).last) : lastB;
        // A run that passes the other's last day by more than bookings of one may lie
        // apart has nothing left to match there.
        if ((growA && nextA > lastB + kStatementDays && !growB) || (growB && nextB > lastA + kStatementDays && !growA))
          return;
        if (growA) {
          a.push_back(na);
          inRun[na] = stamp;
          ra += r_[na].amounts;
          rea += r_[na].amountsByEntry;
          lastA = nextA;
        }
        if (growB) {
          b.push_back(nb);
          inRun[nb] = stamp;
          rb += r_[nb].amounts;
          reb += r_[nb].amountsByEntry;
          lastB = nextB;
        }
      }
    };
    for (auto& [openingBalance, group] : byOpening) {
      std::sort(group.begin(), group.end());
      if (group.size() > kEveryPair) fileRuns(group);
      const int64_t opening = openingBalance;
      const auto moves = [&](size_t k) { return *r_[k].closingBalance() != opening; };
      if (group.size() <= kEveryPair) {
        for (size_t x = 0; x < group.size(); ++x)
          for (size_t y = x + 1; y < group.size(); ++y) grow(group[x], group[y]);
        continue;
      }
      // Alike at once: the same closing and amounts.
      std::vector<TextDigest> signature(group.size());
      for (size_t k = 0; k < group.size(); ++k) {
        const LedgerReading& r = r_[group[k]];
        signature[k] = Digester()
                           .number(static_cast<uint64_t>(*r.closingBalance()))
                           .number(r.amounts.a)
                           .number(r.amounts.b)
                           .number(static_cast<uint64_t>(r.amounts.rows))
                           .done();
      }
      struct Seen {
        size_t first = kNone;
        std::unordered_map<std::string_view, size_t> byNumber;
        std::unordered_map<TextDigest, size_t, TextDigest::Hash> byEntries;
      };
      std::unordered_map<TextDigest, Seen, TextDigest::Hash> seen;
      std::vector<size_t> movers;  // places in the group
      for (size_t k = 0; k < group.size(); ++k) {
        const size_t y = group[k];
        Seen& s = seen[signature[k]];
        std::set<size_t> partners;
        if (s.first != kNone) partners.insert(s.first);
        const std::string_view number = realNumber(r_[y].number) ? leadingNumber(r_[y].number) : std::string_view();
        if (auto it = s.byNumber.find(number); !number.empty() && it != s.byNumber.end()) partners.insert(it->second);
        if (auto it = s.byEntries.find(r_[y].entries); it != s.byEntries.end()) partners.insert(it->second);
        for (size_t x : partners) grow(x, y);
        if (s.first == kNone) s.first = y;
        if (!number.empty()) s.byNumber[number] = y;
        s.byEntries[r_[y].entries] = y;
        if (moves(y)) movers.push_back(k);
      }
      // Runs that grow: from two statements that book otherwise, one of them moving
      // the balance (each pair once).
      for (size_t m : movers)
        for (size_t k = 0; k < group.size(); ++k)
          if (k != m && signature[k] != signature[m] && (!moves(group[k]) || m < k))
            grow(group[std::min(m, k)], group[std::max(m, k)]);
    }
    return found;
  }

  // Whether the two runs of a stretch book on days that agree: by what they book
  // with their days where any way of counting of the one is the other's, else
  // entry by entry, each matched once by amount on days that agree or lie within a
  // few of each other (a statement of Monday books what another format dates on
  // the weekend's value days).
  bool daysOfOne(const Stretch& s) {
    auto sum = [&](const std::vector<size_t>& run, BookedSums LedgerReading::*field) {
      BookedSums total;
      for (size_t k : run) total += r_[k].*field;
      return total;
    };
    using F = BookedSums LedgerReading::*;
    const F fields[] = {&LedgerReading::booked, &LedgerReading::bookedByEntry, &LedgerReading::bookedByValue,
                        &LedgerReading::bookedByDay};
    for (F fa : fields)
      for (F fb : fields) {
        const BookedSums x = sum(s.a, fa), y = sum(s.b, fb);
        if (x.rows != 0 && x == y) return true;
      }
    if (sum(s.a, &LedgerReading::amounts).rows == 0) {
      // Balances alone: the days they close on (a quiet day months later at the
      // same balance is another statement).
      const auto apart = [](int32_t x, int32_t y) { return std::abs(x - y); };
      return apart(spanOf(r_[s.a.front()]).first, spanOf(r_[s.b.front()]).first) <= kStatementDays &&
             apart(spanOf(r_[s.a.back()]).last, spanOf(r_[s.b.back()]).last) <= kStatementDays;
    }
    std::vector<LedgerEntry> a, b;
    for (size_t k : s.a)
      for (const LedgerEntry& e : all(k)) a.push_back(e);
    for (size_t k : s.b)
      for (const LedgerEntry& e : all(k)) b.push_back(e);
    return matchOneForOne(a, b, kStatementDays) || matchOneForOne(entrySums(a), entrySums(b), kStatementDays);
  }

  static constexpr int32_t kStatementDays = 4;

  // Each entry of one list once in the other, by amount, on days that agree or lie
  // within `within` days.
  static bool matchOneForOne(const std::vector<LedgerEntry>& a, const std::vector<LedgerEntry>& b, int32_t within) {
    if (a.size() != b.size()) return false;
    std::vector<char> taken(b.size(), 0);
    for (const LedgerEntry& e : a) {
      size_t best = kNone;
      int32_t bestApart = within + 1;
      for (size_t y = 0; y < b.size(); ++y) {
        if (taken[y] || b[y].amount != e.amount) continue;
        const int32_t apart = daysApart(e, b[y]);
        if (apart < bestApart) best = y, bestApart = apart;
      }
      if (best == kNone) return false;
      taken[best] = 1;
    }
    return true;
  }

  // Whether the row `e` is a further detail of the entry whose row `entry` came
  // before it (the rows of one entry are read one after another).
  static bool detailOf(const LedgerEntry& entry, const LedgerEntry& e) {
    return entry.entry == e.entry && entry.rowid < e.rowid;
  }
  // The entries of a list with their details summed as one.
  static std::vector<LedgerEntry> entrySums(const std::vector<LedgerEntry>& rows) {
    std::vector<LedgerEntry> out;
    for (const LedgerEntry& e : rows) {
      if (!out.empty() && detailOf(out.back(), e))
        out.back().amount += e.amount;
      else
        out.push_back(e);
    }
    return out;
  }

  enum class Rung : uint8_t { Proven, Required, RequiredAgainst, Doubt };

  // Decides one stretch on one rung of the ladder (weigh). Both runs of a stretch
  // open and close alike, so the walk breaks alike without either: which of the two
  // gives way is the lesser (a report to a statement, the coarser cut to the finer,
  // the one read later).
  void decide(const Stretch& s, Degrees& degrees, Rung rung, std::optional<Evidence>& known) {
    for (const std::vector<size_t>* run : {&s.a, &s.b})
      for (size_t k : *run)
        if (out_[k]) return;
    const int without = withoutRun(degrees, r_, s.a);
    if (without > 0) return;
    const bool oneFile = fileOf(s.a) == fileOf(s.b) && fileOf(s.a) != kNone;
    const bool required = without < 0;
    auto evidence = [&] {
      if (!known) known = this->evidence(s);
      return *known;
    };
    switch (rung) {
      case Rung::Proven:
        if (oneFile || evidence() != Evidence::Same) return;
        break;
      case Rung::Required:
        if (!required || (!oneFile && evidence() == Evidence::Distinct)) return;
        break;
      case Rung::RequiredAgainst:
        if (!required) return;
        break;
      case Rung::Doubt: {
        if (required) return;
        if (oneFile) {
          // In one file, only a statement the file wrote alike is named.
          if (s.a.size() != 1 || s.b.size() != 1 || r_[s.a.front()].entries != r_[s.b.front()].entries) return;
          if (evidence() == Evidence::Distinct) return;
        } else if (evidence() != Evidence::None) {
          return;
        }
        const bool laterA = lesser(s.a, s.b);
        name(laterA ? s.a.front() : s.b.front(), Why::Doubt, laterA ? s.b.front() : s.a.front());
        return;
      }
    }
    const bool dropA = lesser(s.a, s.b);
    const std::vector<size_t>& gone = dropA ? s.a : s.b;
    const std::vector<size_t>& kept = dropA ? s.b : s.a;
    for (size_t k = 0; k < gone.size(); ++k) {
      const size_t i = gone[k];
      const size_t other = kept[std::min(k, kept.size() - 1)];
      Why why = Why::SameStatement;
      if (r_[i].kind == ReadingKind::Report && r_[other].kind != ReadingKind::Report)
        why = Why::CoveredReport;
      else if (gone.size() == 1 && kept.size() == 1 && identical(i, other))
        why = Why::Repeat;
      degrees.add(r_[i], -1);
      leaveOut(i, why, other);
    }
  }

  size_t fileOf(const std::vector<size_t>& run) const {
    size_t file = r_[run.front()].file;
    for (size_t k : run)
      if (r_[k].file != file) return kNone;
    return file;
  }

  // Of two runs that are one stretch, whether `a` is the one that gives way: a
  // report to a statement, the coarser cut to the finer (which keeps more of the
  // bank's balances), the one read later.
  bool lesser(const std::vector<size_t>& a, const std::vector<size_t>& b) const {
    auto reports = [&](const std::vector<size_t>& run) {
      return std::count_if(run.begin(), run.end(), [&](size_t k) { return r_[k].kind == ReadingKind::Report; });
    };
    if (reports(a) != reports(b)) return reports(a) > reports(b);
    if (a.size() != b.size()) return a.size() < b.size();
    return *std::min_element(a.begin(), a.end()) > *std::min_element(b.begin(), b.end());
  }

  // What else the bank wrote of two runs that open and close alike over the same
  // amounts, strongest first.
  Evidence evidence(const Stretch& s) {
    // Read again exactly, statement for statement: number and everything else.
    if (s.a.size() == s.b.size()) {
      bool all = true;
      for (size_t k = 0; k < s.a.size() && all; ++k) all = identical(s.a[k], s.b[k]);
      if (all) return Evidence::Same;
    }
    const bool single = s.a.size() == 1 && s.b.size() == 1;
    const LedgerReading& a = r_[s.a.front()];
    const LedgerReading& b = r_[s.b.front()];
    auto differ = [](int32_t x, int32_t y) { return x != 0 && y != 0 && x != y; };
    // One statement's identity: its real number, its day, its balances and the same
    // amounts in the same order (a download whose references the bank keyed anew);
    // runs cut alike whose statements are each the other's.
    if (cutAlike(s)) {
      bool all = true;
      for (size_t k = 0; k < s.a.size() && all; ++k) all = sameStatement(s.a[k], s.b[k]);
      if (all) return Evidence::Same;
    }
    // The bank's names of every booking (our exports' references are ours).
    const Evidence named = a.ours || b.ours ? Evidence::None : byNames(s);
    // One stretch cut otherwise: the runs open on one day and close on one day
    // over the same bookings, the names not telling them apart.
    const LedgerReading& lastA = r_[s.a.back()];
    const LedgerReading& lastB = r_[s.b.back()];
    if (!single && !cutAlike(s) && a.openingDay != 0 && a.openingDay == b.openingDay &&
        lastA.chainDay() == lastB.chainDay() && named != Evidence::Distinct)
      return Evidence::Same;
    if (named != Evidence::None) return named;
    if (!single) return Evidence::None;
    // The references an MT940 statement line carries beyond the data set.
    if (a.writer == b.writer && a.referencesRead != TextDigest{} && b.referencesRead != TextDigest{} &&
        a.referencesRead != b.referencesRead)
      return Evidence::Distinct;
    // A real number: a statement of balances alone is told by it; one that books is
    // the same under one number (a bank renumbers a copy it sends again).
    if (realNumber(a.number) && realNumber(b.number)) {
      if (sameNumberAsRead(a.number, b.number)) return Evidence::Same;
      if (a.rows == 0) return Evidence::Distinct;
    }
    // Balances the bank dated on other days.
    if (differ(a.openingDay, b.openingDay) || differ(a.closingDay, b.closingDay)) return Evidence::Distinct;
    return Evidence::None;
  }

  // Whether two statements are one by their identity: a real number, day, balances
  // and the same amounts in the same order.
  bool sameStatement(size_t i, size_t j) {
    const LedgerReading& a = r_[i];
    const LedgerReading& b = r_[j];
    if (!realNumber(a.number) || !realNumber(b.number) || !sameNumberAsRead(a.number, b.number) ||
        a.chainDay() != b.chainDay() || (a.openingDay != 0 && b.openingDay != 0 && a.openingDay != b.openingDay))
      return false;
    const std::vector<LedgerEntry> x = entrySums(all(i)), y = entrySums(all(j));
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const LedgerEntry& e, const LedgerEntry& f) { return e.amount == f.amount; });
  }

  // Whether two runs are cut alike: as many statements, each pair opening and
  // closing alike (each pair is then a stretch of its own, decided as one).
  bool cutAlike(const Stretch& s) const {
    if (s.a.size() != s.b.size()) return false;
    for (size_t k = 0; k < s.a.size(); ++k)
      if (r_[s.a[k]].openingBalance() != r_[s.b[k]].openingBalance() ||
          r_[s.a[k]].closingBalance() != r_[s.b[k]].closingBalance())
        return false;
    return true;
  }

  // Same where every booking of both runs carries a name of the bank's and each is
  // the other's, distinct where they carry names and one differs.
  Evidence byNames(const Stretch& s) {
    // Of each row of a run, its name, amount and place, in the order read: a few
    // words a row, for a run may be a long statement of a window's every booking.
    struct Named {
      TextDigest reference;
      int64_t amount, rowid;
      uint32_t entry, order;
    };
    auto rowsOf = [&](const std::vector<size_t>& run) {
      int64_t rows = 0;
      for (size_t k : run) rows += r_[k].rows;
      std::vector<Named> out;
      out.reserve(static_cast<size_t>(std::max<int64_t>(rows, 0)));
      for (size_t k : run) {
        std::unique_ptr<EntryCursor> cursor = entries_.open(k);
        LedgerEntry e;
        while (cursor->next(e))
          out.push_back({e.reference, e.amount, e.rowid, e.entry, static_cast<uint32_t>(out.size())});
      }
      return out;
    };
    std::vector<Named> a = rowsOf(s.a);
    if (a.empty()) return Evidence::None;
    std::vector<Named> b = rowsOf(s.b);
    if (a.size() != b.size()) return Evidence::None;
    if (!census_) {
      // The census reads every entry of the cluster: the runs' rows are read again
      // after it rather than held beside it.
      std::vector<Named>().swap(a);
      std::vector<Named>().swap(b);
      census_ = cluster_ ? censusOf(*cluster_) : Census{};
      a = rowsOf(s.a);
      b = rowsOf(s.b);
    }
    // Each row names its booking alone (namesOf): a name the census finds given to
    // one booking, and every other row under it a detail of the row before it under
    // it (the next row of one entry). Then what each name books in each run.
    auto byName = [](const Named& x, const Named& y) {
      return std::tie(x.reference.a, x.reference.b, x.order) < std::tie(y.reference.a, y.reference.b, y.order);
    };
    auto unique = [&](std::vector<Named>& rows) {
      std::sort(rows.begin(), rows.end(), byName);
      for (size_t k = 0; k < rows.size(); ++k) {
        if (!census_->names(rows[k].reference)) return false;
        if (k == 0 || rows[k - 1].reference != rows[k].reference) continue;
        if (rows[k - 1].entry != rows[k].entry || rows[k - 1].rowid + 1 != rows[k].rowid) return false;
      }
      return true;
    };
    if (!unique(a) || !unique(b)) return Evidence::None;
    // Both in the order of their names: name by name, what each books.
    size_t x = 0, y = 0;
    while (x < a.size() && y < b.size()) {
      const TextDigest name = a[x].reference;
      if (b[y].reference != name) return Evidence::Distinct;
      int64_t bookedA = 0, bookedB = 0;
      for (; x < a.size() && a[x].reference == name; ++x) bookedA += a[x].amount;
      for (; y < b.size() && b[y].reference == name; ++y) bookedB += b[y].amount;
      if (bookedA != bookedB) return Evidence::Distinct;
    }
    return x == a.size() && y == b.size() ? Evidence::Same : Evidence::Distinct;
  }

  // Of two versions of one statement (one real number, day and opening, other
  // entries) the one that holds every entry of the other stays, where the walk has
  // no place for both; neither holding the other, both stay, named.
  void versions(const std::vector<size_t>& cluster, Degrees& degrees) {
    std::map<std::pair<int32_t, int64_t>, std::vector<size_t>> groups;
    for (size_t i : cluster) {
      if (out_[i] || !realNumber(r_[i].number) || !r_[i].openingBalance()) continue;
      groups[{r_[i].chainDay(), *r_[i].openingBalance()}].push_back(i);
    }
    for (auto& [key, group] : groups) {
      // Only statements under one number are versions of one another: each is
      // paired with those after it under its number (a day of many statements
      // costs their number, not its square), pairs in the order of the group.
      std::unordered_map<std::string_view, std::vector<size_t>> byNumber;
      std::vector<std::pair<const std::vector<size_t>*, size_t>> later(group.size());
      for (size_t x = 0; x < group.size(); ++x) {
        std::vector<size_t>& same = byNumber[leadingNumber(r_[group[x]].number)];
        same.push_back(group[x]);
        later[x] = {&same, same.size()};
      }
      for (size_t x = 0; x < group.size(); ++x)
        for (size_t at = later[x].second; at < later[x].first->size(); ++at) {
          const size_t i = group[x], j = (*later[x].first)[at];
          if (out_[i] || out_[j]) continue;
          if (r_[i].closingBalance() == r_[j].closingBalance()) continue;  // a stretch, weighed before
          const int fuller = fullerOf(i, j);
          if (fuller == 0) {
            name(j, Why::BothVersions, i);
            continue;
          }
          // Only where the walk has no place for both (two that follow one another,
          // the first booking nothing in sum, are two).
          const size_t gone = fuller == 1 ? j : i, kept = fuller == 1 ? i : j;
          if (withoutRun(degrees, r_, {gone}) >= 0) continue;
          degrees.add(r_[gone], -1);
          leaveOut(gone, Why::Version, kept);
        }
    }
  }

  // 1 where the reading at `i` holds every entry of the one at `j` and more, 2 the
  // other way round, 0 where neither does: entries by amount on days that agree.
  int fullerOf(size_t i, size_t j) {
    const std::vector<LedgerEntry> a = all(i), b = all(j);
    auto holds = [](const std::vector<LedgerEntry>& big, const std::vector<LedgerEntry>& small) {
      if (small.size() >= big.size()) return false;
      std::vector<char> taken(big.size(), 0);
      for (const LedgerEntry& e : small) {
        bool found = false;
        for (size_t y = 0; y < big.size() && !found; ++y)
          if (!taken[y] && big[y].amount == e.amount && daysAgree(e, big[y])) taken[y] = 1, found = true;
        if (!found) return false;
      }
      return true;
    };
    if (holds(a, b)) return 1;
    if (holds(b, a)) return 2;
    return 0;
  }

  // Our own exports with balances (statements, and our OFX export's downloads): each
  // that opens and closes as a reading of the bank's with balances that stays and
  // books its amounts is our copy of it, and gives way to it.
  // Ours that copy what downloads and reports keep are weighed with the bookings.
  void ourWalk() {
    std::unordered_map<TextDigest, std::vector<size_t>, TextDigest::Hash> bank;
    auto key = [&](size_t i, const BookedSums& amounts) {
      return Digester()
          .number(currency_[i])
          .number(static_cast<uint64_t>(*r_[i].openingBalance()))
          .number(static_cast<uint64_t>(*r_[i].closingBalance()))
          .number(amounts.a)
          .number(amounts.b)
          .number(static_cast<uint64_t>(amounts.rows))
          .done();
    };
    bool any = false;
    for (size_t i = 0; i < r_.size(); ++i) {
      if (out_[i] || role_[i] == Role::Loose || !r_[i].openingBalance() || !r_[i].closingBalance()) continue;
      if (r_[i].ours) {
        any = true;
        continue;
      }
      bank[key(i, r_[i].amounts)].push_back(i);
      if (!(r_[i].amountsByEntry == r_[i].amounts)) bank[key(i, r_[i].amountsByEntry)].push_back(i);
    }
    if (!any || bank.empty()) return;
    for (size_t i = 0; i < r_.size(); ++i) {
      // Our OFX export writes each statement as a download of its own, one that
      // books nothing too.
      if (out_[i] || role_[i] == Role::Loose || !r_[i].ours || !r_[i].openingBalance() || !r_[i].closingBalance())
        continue;
      for (const BookedSums* amounts : {&r_[i].amounts, &r_[i].amountsByEntry}) {
        auto it = bank.find(key(i, *amounts));
        const size_t by = it == bank.end() ? kNone : closestInDays(i, it->second);
        if (by == kNone) continue;
        leaveOut(i, Why::OurExport, by);
        break;
      }
    }
  }

  // Of readings alike, the one nearest in days to the reading at `i`.
  size_t closestInDays(size_t i, const std::vector<size_t>& among) const {
    size_t best = kNone;
    int32_t bestApart = INT32_MAX;
    const Span s = spanOf(r_[i]);
    for (size_t k : among) {
      if (out_[k]) continue;
      const Span t = spanOf(r_[k]);
      const int32_t apart = std::abs(t.first - s.first) + std::abs(t.last - s.last);
      if (apart < bestApart) best = k, bestApart = apart;
    }
    return best;
  }

  // ---- bookings ----

  // Downloads, reports and notifications, and our exports of what stays, against
  // what stays, a day at a time where they overlap with other readings of the
  // account: each booking matched once, by amount and direction within a few days,
  // the bank's names confirming. What a reading holds that stays elsewhere is left
  // out of it; a download keeps the rest, its opening following from it, where the
  // bank's balances admit that.
  void bookings() {
    std::vector<size_t> in;
    bool anyJudged = false;
    for (size_t i = 0; i < r_.size(); ++i) {
      // A download that books nothing is merged with what overlaps it (to learn
      // where that stands on its day), though it has nothing to match.
      if (out_[i] || (r_[i].rows == 0 && role_[i] != Role::Download)) continue;
      in.push_back(i);
      anyJudged = anyJudged || judged(i);
    }
    if (!anyJudged || in.size() < 2) return;
    // The order in which judged readings claim their bookings.
    rank_.assign(r_.size(), 0);
    std::vector<size_t> claim;
    for (size_t i : in)
      if (judged(i)) claim.push_back(i);
    std::stable_sort(claim.begin(), claim.end(), [&](size_t a, size_t b) {
      if (tier(a) != tier(b)) return tier(a) < tier(b);
      if (role_[a] == Role::Download) {
        if (spanOf(r_[a]).first != spanOf(r_[b]).first) return spanOf(r_[a]).first < spanOf(r_[b]).first;
        return r_[a].chainDay() > r_[b].chainDay();
      }
      return r_[a].rows > r_[b].rows;
    });
    for (size_t k = 0; k < claim.size(); ++k) rank_[claim[k]] = k + 1;
    // Readings that overlap in days (a judged one a few days either side), each
    // group merged a day at a time.
    std::stable_sort(in.begin(), in.end(), [&](size_t a, size_t b) {
      if (currency_[a] != currency_[b]) return currency_[a] < currency_[b];
      return reachOf(a).first < reachOf(b).first;
    });
    held_.assign(r_.size(), HeldElsewhere{});
    size_t start = 0;
    int32_t reach = reachOf(in[0]).last;
    for (size_t k = 1; k <= in.size(); ++k) {
      if (k < in.size() && currency_[in[k]] == currency_[in[start]] && reachOf(in[k]).first <= reach) {
        reach = std::max(reach, reachOf(in[k]).last);
        continue;
      }
      const std::vector<size_t> group(in.begin() + static_cast<std::ptrdiff_t>(start),
                                      in.begin() + static_cast<std::ptrdiff_t>(k));
      bool judgedHere = false;
      for (size_t i : group) judgedHere = judgedHere || judged(i);
      if (group.size() > 1 && judgedHere) overlapping(group);
      if (k < in.size()) {
        start = k;
        reach = reachOf(in[k]).last;
      }
    }
    wholeOrHeld();
    for (size_t i = 0; i < r_.size(); ++i) apply(i);
    quietDownloads();
  }

  // A download that repeats bookings of what stays is a hypothesis: it is weighed
  // against the download kept whole by the account's walk, each currency's kept
  // statements and downloads from where the window's walk began to where the next
  // window's begins. Where keeping it whole breaks the walk less, it stays whole;
  // where both break it alike, the bank's names decide (other FITIDs for the
  // bookings: other bookings), and in doubt it stays whole, named; bookings held
  // that sum to nothing stay held.
  void wholeOrHeld() {
    std::vector<size_t> downloads;
    for (size_t i = 0; i < r_.size(); ++i)
      if (!out_[i] && role_[i] == Role::Download && !r_[i].ours && held_[i].count != 0 && r_[i].closing)
        downloads.push_back(i);
    if (downloads.empty()) return;
    std::sort(downloads.begin(), downloads.end(), [&](size_t a, size_t b) { return rank_[a] < rank_[b]; });
    std::map<uint32_t, Degrees> walks;
    auto walkOf = [&](uint32_t currency) -> Degrees& {
      auto it = walks.find(currency);
      if (it != walks.end()) return it->second;
      const std::string* name = nullptr;
      for (size_t i = 0; i < r_.size(); ++i)
        if (currency_[i] == currency) name = &r_[i].currency;
      std::optional<int64_t> in, exit;
      if (name) {
        for (const auto& [c, balance] : windowIn_)
          if (c == *name) in = balance;
        if (next_) exit = nextStart(*name);
      }
      Degrees& d = walks.emplace(currency, Degrees(in, exit)).first->second;
      for (size_t i = 0; i < r_.size(); ++i) {
        if (out_[i] || currency_[i] != currency || (role_[i] != Role::Walk && role_[i] != Role::Download)) continue;
        if (r_[i].ours) continue;
        edge(d, i, +1);
      }
      return d;
    };
    for (const size_t i : downloads) {
      Degrees& d = walkOf(currency_[i]);
      const int held = d.breaks();
      edge(d, i, -1);
      const HeldElsewhere saved = std::move(held_[i]);
      held_[i] = HeldElsewhere{};
      edge(d, i, +1);
      const int whole = d.breaks();
      edge(d, i, -1);
      held_[i] = saved;
      edge(d, i, +1);
      bool keepWhole = whole < held;
      if (whole == held) {
        const HeldElsewhere& h = held_[i];
        // Bookings that sum to nothing (a payment and its return) move no balance:
        // the walk never tells them apart, and what holds them lists them on their
        // days as the bank booked them. Names a bank may give anew each download do
        // not make them twice.
        if (h.sum == 0) continue;
        if (h.namesDiffer != 0)
          keepWhole = true;
        else if (h.namesSame != h.count) {
          keepWhole = true;
          name(i, Why::Doubt, h.mostlyBy());
        }
      }
      if (!keepWhole) continue;
      edge(d, i, -1);
      held_[i] = HeldElsewhere{};
      edge(d, i, +1);
    }
  }

  // A download that books nothing states one balance of its day. Within a reading
  // that stays and covers that day, where that reading stands at the day's end at
  // that balance, it is that reading's again: left out. Where it stands elsewhere,
  // it stays (a balance of the bank's the other does not hold).
  void quietDownloads() {
    std::vector<size_t> quiet;
    for (size_t i = 0; i < r_.size(); ++i)
      if (!out_[i] && role_[i] == Role::Download && r_[i].rows == 0 && r_[i].closing) quiet.push_back(i);
    std::sort(quiet.begin(), quiet.end(), [&](size_t a, size_t b) { return rank_.empty() || rank_[a] < rank_[b]; });
    for (const size_t q : quiet) {
      const int32_t day = r_[q].chainDay(), at = dayCount(day);
      for (size_t x = 0; x < r_.size(); ++x) {
        if (x == q || out_[x] || r_[x].ours || currency_[x] != currency_[q] || role_[x] == Role::Loose) continue;
        const Span s = spanOf(r_[x]);
        if (at < s.first || at > s.last) continue;
        if (r_[x].rows == 0 && (rank_.empty() || rank_[x] >= rank_[q])) continue;
        std::optional<int64_t> opening = r_[x].openingBalance();
        if (role_[x] == Role::Download && v_[x].opening) opening = v_[x].opening;
        if (!opening) continue;
        int64_t upTo = 0;
        auto it = lastOfDay_.upper_bound({x, day});
        if (it != lastOfDay_.begin() && std::prev(it)->first.first == x) upTo = std::prev(it)->second;
        if (*opening + upTo != *r_[q].closing) continue;
        leaveOut(q, Why::RepeatedDownload, x);
        break;
      }
    }
  }

  // The edge of the walk of a reading that stays, as its bookings held elsewhere
  // leave it: a download opens where the bookings it keeps begin; one that keeps
  // none has none.
  void edge(Degrees& d, size_t i, int sign) const {
    const LedgerReading& r = r_[i];
    if (role_[i] != Role::Download || held_.empty() || held_[i].count == 0) {
      d.add(r, sign);
      return;
    }
    const HeldElsewhere& h = held_[i];
    if (h.count == r.rows || !r.closing) return;
    LedgerReading shortened;
    shortened.movements = r.movements - h.sum;
    if (h.heldAtEnd(r.rows)) {
      shortened.opening = *r.closing - r.movements;
      shortened.closing = *shortened.opening + shortened.movements;
    } else {
      shortened.closing = r.closing;
      shortened.opening = *r.closing - shortened.movements;
    }
    d.add(shortened, sign);
  }

  // A reading whose bookings are matched against what stays: a download, a reading
  // without balances, or our export with balances.
  bool judged(size_t i) const { return role_[i] != Role::Walk || r_[i].ours; }
  // The order of the kinds of judged readings: the bank's downloads, its reports,
  // its notifications; then ours, those with balances first (ours are matched
  // against the bank's, and against ours kept before them).
  int tier(size_t i) const {
    const LedgerReading& r = r_[i];
    if (r.ours) return role_[i] == Role::Walk ? 3 : role_[i] == Role::Download ? 4 : 5;
    return role_[i] == Role::Download ? 0 : r.kind == ReadingKind::Notification ? 2 : 1;
  }
  // The days a reading's bookings may be matched on: a judged reading's a few days
  // either side (a notification is dated the evening before its booking).
  Span reachOf(size_t i) const {
    Span s = spanOf(r_[i]);
    if (judged(i)) {
      s.first -= kBookingDays;
      s.last += kBookingDays;
    }
    return s;
  }
  // What a judged reading leaves out of its rows, and for whom.
  struct HeldElsewhere {
    std::vector<RowRun> runs;
    int64_t count = 0, sum = 0;
    std::unordered_map<size_t, int64_t> by;
    // The balance check of a download: the reading that holds its last booking
    // held, and that reading's sum of kept bookings up to it (and up to the end of
    // its day).
    size_t lastBy = kNone;
    int64_t lastByUpTo = 0;
    int32_t lastDay = 0;
    int32_t firstKept = 0;  // the first day it keeps a booking on (YYYYMMDD)
    int32_t lastKept = 0;   // the last day it keeps a booking on
    int32_t firstHeld = 0;  // the first day of its own it books a booking held elsewhere on
    // Of its bookings held, those whose holder carries the same name of the bank's,
    // and those whose holder carries another.
    int64_t namesSame = 0, namesDiffer = 0;
    void add(const LedgerEntry& e, size_t owner) {
      if (!runs.empty() && runs.back().last + 1 == e.rowid)
        runs.back().last = e.rowid;
      else
        runs.push_back({e.rowid, e.rowid});
      ++count;
      sum += e.amount;
      ++by[owner];
    }
    // A download that reaches back before what holds its last days: it keeps what
    // comes before and closes where that begins.
    bool heldAtEnd(int64_t rows) const { return count != 0 && count != rows && lastKept != 0 && firstHeld > lastKept; }
    size_t mostlyBy() const {
      size_t best = kNone;
      int64_t most = 0;
      for (const auto& [owner, n] : by)
        if (n > most || (n == most && owner < best)) best = owner, most = n;
      return best;
    }
  };

  // One entry in the merge: whose it is, and whether it is still free to be matched.
  struct Pooled {
    LedgerEntry e;
    size_t reading = 0;
    int32_t dayCount = 0;    // its day as a count of days (e.day is YYYYMMDD)
    int64_t upTo = 0;        // its reading's kept bookings up to and with it
    // The downloads and our exports matched against it: each is matched against
    // what stays on its own, as if no other had been (rolling downloads repeat the
    // same bookings each).
    std::vector<uint32_t> claimers;
    bool available = false;  // it stays: others may be matched against it
    bool claimed = false;    // a report or notification of the bank's was matched against it
    bool decided = false;    // a judged entry: matched or kept
  };

  // How bookings are matched: by amount within a few days, names confirming; or, where
  // the balances do not admit that for a download, by the bank's names alone.
  enum class Mode { Amounts, Names };

  // A group of readings that overlap in days.
  void overlapping(const std::vector<size_t>& group) {
    std::vector<size_t> downloads;
    for (size_t i : group)
      if (judged(i) && role_[i] == Role::Download) downloads.push_back(i);
    merge(group, Mode::Amounts);
    // A download of the bank's shortened or left out where its balances do not
    // follow: matched otherwise, by names alone, or kept whole and named. Our export
    // copies the bank's bookings whatever balances its scope gave it: it gives way
    // to the bank's reading of what it copies.
    std::vector<size_t> doubtful;
    for (size_t i : downloads)
      if (!r_[i].ours && !admitted(i)) doubtful.push_back(i);
    if (doubtful.empty()) return;
    std::vector<HeldElsewhere> byAmounts(group.size());
    for (size_t k = 0; k < group.size(); ++k) byAmounts[k] = std::move(held_[group[k]]), held_[group[k]] = HeldElsewhere{};
    const std::map<std::pair<size_t, int32_t>, int64_t> daysByAmounts = lastOfDay_;
    merge(group, Mode::Names);
    for (size_t k = 0; k < group.size(); ++k) {
      const size_t i = group[k];
      if (std::find(doubtful.begin(), doubtful.end(), i) == doubtful.end()) {
        // What it keeps, and where it stands day by day, as matched by amounts.
        held_[i] = std::move(byAmounts[k]);
        for (auto it = lastOfDay_.lower_bound({i, INT32_MIN}); it != lastOfDay_.end() && it->first.first == i;)
          it = lastOfDay_.erase(it);
        for (auto it = daysByAmounts.lower_bound({i, INT32_MIN}); it != daysByAmounts.end() && it->first.first == i; ++it)
          lastOfDay_.insert(*it);
      } else if (!admitted(i)) {
        const size_t by = byAmounts[k].mostlyBy();
        held_[i] = HeldElsewhere{};
        name(i, Why::Doubt, by);
      }
    }
  }

  // Whether the bank's balances admit what a download keeps: its opening (or, left
  // out whole, its closing) is where the reading that holds its last booking held
  // stands at that booking, or at the end of that day.
  bool admitted(size_t i) const {
    const HeldElsewhere& h = held_[i];
    if (h.count == 0 || h.lastBy == kNone || !r_[i].closing) return true;
    const LedgerReading& by = r_[h.lastBy];
    if (role_[h.lastBy] == Role::Loose) return true;
    std::optional<int64_t> openingOfBy = by.openingBalance();
    if (role_[h.lastBy] == Role::Download && by.closing)
      openingOfBy = *by.closing - (by.movements - held_[h.lastBy].sum);
    if (!openingOfBy) return true;
    // Where it stands after its last booking held: its closing where nothing it
    // keeps comes after, else its opening as its kept bookings make it.
    const bool closesThere = h.count == r_[i].rows || h.heldAtEnd(r_[i].rows);
    const int64_t point = closesThere ? *r_[i].closing : *r_[i].closing - (r_[i].movements - h.sum);
    if (point == *openingOfBy + h.lastByUpTo) return true;
    if (auto it = lastOfDay_.find({h.lastBy, h.lastDay}); it != lastOfDay_.end() && point == *openingOfBy + it->second)
      return true;
    return role_[h.lastBy] == Role::Walk && by.closingBalance() && point == *by.closingBalance();
  }

  // The entries of the readings of a group in the merge: a few days of them at a
  // time, by day, each found by its number (which never changes while it is held).
  struct Pool {
    std::deque<Pooled> entries;
    size_t base = 0;  // the number of the first held
    std::unordered_map<int64_t, std::vector<size_t>> byAmount;
    std::map<int32_t, std::vector<size_t>> pending;  // judged entries not yet decided, by day
    // The names of each file's entries held, counted: one a file gives to several
    // bookings names none of them.
    std::unordered_map<TextDigest, int, TextDigest::Hash> names;  // by nameKey
    // The amounts each name is given to among the entries held, in every file: a
    // name given to two amounts names nothing.
    struct Use {
      int64_t amount = 0;
      int count = 0;
      bool several = false;
    };
    std::unordered_map<TextDigest, Use, TextDigest::Hash> uses;
    void use(const LedgerEntry& e) {
      Use& u = uses[e.reference];
      if (u.count++ == 0)
        u.amount = e.amount;
      else if (u.amount != e.amount)
        u.several = true;
    }
    void forget(const LedgerEntry& e) {
      auto it = uses.find(e.reference);
      if (--it->second.count == 0) uses.erase(it);
    }
    Pooled& at(size_t id) { return entries[id - base]; }
    const Pooled& at(size_t id) const { return entries[id - base]; }
    bool holds(size_t id) const { return id >= base && id < base + entries.size(); }
  };

  TextDigest nameKey(const Pooled& p) const { return Digester().number(r_[p.reading].file).digest(p.e.reference).done(); }
  // Whether an entry carries a name of the bank's that its file gives no other
  // booking: our own exports' references are ours, and name nothing.
  bool named(const Pool& pool, const Pooled& p) const {
    if (p.e.reference == TextDigest{} || r_[p.reading].ours) return false;
    auto it = pool.names.find(nameKey(p));
    if (it == pool.names.end() || it->second != 1) return false;
    auto use = pool.uses.find(p.e.reference);
    return use != pool.uses.end() && !use->second.several;
  }

  void merge(const std::vector<size_t>& group, Mode mode) {
    struct Stream {
      std::unique_ptr<EntryCursor> cursor;
      LedgerEntry head;
      bool more = false;
      int64_t upTo = 0;  // its kept bookings so far
    };
    std::unordered_map<size_t, Stream> streams;
    for (size_t i : group) {
      Stream s{entries_.open(i), {}, false, 0};
      s.more = s.cursor->next(s.head);
      if (s.more) streams.emplace(i, std::move(s));
    }
    for (size_t i : group)
      for (auto it = lastOfDay_.lower_bound({i, INT32_MIN}); it != lastOfDay_.end() && it->first.first == i;)
        it = lastOfDay_.erase(it);
    Pool pool;
    auto keep = [&](Pooled& p) {
      Stream& s = streams.at(p.reading);
      HeldElsewhere& h = held_[p.reading];
      if (h.firstKept == 0 || p.e.day < h.firstKept) h.firstKept = p.e.day;
      h.lastKept = std::max(h.lastKept, p.e.day);
      s.upTo += p.e.amount;
      p.upTo = s.upTo;
      p.available = true;
      p.decided = true;
      lastOfDay_[{p.reading, p.e.day}] = s.upTo;
    };
    int32_t loaded = INT32_MIN;
    while (true) {
      const int32_t next = pool.pending.empty() ? INT32_MAX : pool.pending.begin()->first;
      int32_t nextLoad = INT32_MAX;
      for (const auto& [i, s] : streams)
        if (s.more) nextLoad = std::min(nextLoad, dayCount(s.head.day));
      if (next == INT32_MAX && nextLoad == INT32_MAX) break;
      const int32_t day = std::min(next, nextLoad);
      // Load every entry within reach of that day, in the order of their days.
      const int32_t upTo = day + kBookingDays;
      if (upTo > loaded) {
        std::vector<Pooled> batch;
        for (size_t i : group) {
          auto found = streams.find(i);
          if (found == streams.end()) continue;
          Stream& s = found->second;
          while (s.more && dayCount(s.head.day) <= upTo) {
            Pooled p;
            p.e = s.head;
            p.reading = i;
            p.dayCount = dayCount(s.head.day);
            batch.push_back(p);
            s.more = s.cursor->next(s.head);
          }
        }
        std::stable_sort(batch.begin(), batch.end(), [](const Pooled& a, const Pooled& b) { return a.dayCount < b.dayCount; });
        for (Pooled& p : batch) {
          const size_t id = pool.base + pool.entries.size();
          pool.entries.push_back(p);
          Pooled& q = pool.entries.back();
          if (q.e.reference != TextDigest{}) {
            ++pool.names[nameKey(q)];
            pool.use(q.e);
          }
          if (judged(q.reading))
            pool.pending[q.dayCount].push_back(id);
          else
            keep(q);
          pool.byAmount[q.e.amount].push_back(id);
        }
        loaded = upTo;
      }
      if (next <= day) {
        std::vector<size_t> today = std::move(pool.pending.begin()->second);
        pool.pending.erase(pool.pending.begin());
        judgeDay(pool, today, mode, keep);
      }
      // Forget what lies beyond reach of every day still to come.
      const int32_t still = pool.pending.empty() ? day : std::min(day, pool.pending.begin()->first);
      while (!pool.entries.empty() && pool.entries.front().decided && pool.entries.front().dayCount < still - kBookingDays) {
        const Pooled& p = pool.entries.front();
        if (p.e.reference != TextDigest{}) {
          auto it = pool.names.find(nameKey(p));
          if (--it->second == 0) pool.names.erase(it);
          pool.forget(p.e);
        }
        auto list = pool.byAmount.find(p.e.amount);
        std::vector<size_t>& ids = list->second;
        ids.erase(std::remove_if(ids.begin(), ids.end(), [&](size_t id) { return id <= pool.base; }), ids.end());
        if (ids.empty()) pool.byAmount.erase(list);
        pool.entries.pop_front();
        ++pool.base;
      }
    }
  }

  // The judged entries of one day, reading by reading in the order they claim.
  template <class Keep>
  void judgeDay(Pool& pool, const std::vector<size_t>& today, Mode mode, Keep& keep) {
    std::map<size_t, std::vector<size_t>> byReading;  // by rank
    for (size_t id : today) byReading[rank_[pool.at(id).reading]].push_back(id);
    for (auto& [rank, mine] : byReading) {
      const size_t i = pool.at(mine.front()).reading;
      // Names first, then the days that agree, then the nearest days.
      for (int pass = 0; pass < 3; ++pass)
        for (size_t id : mine) {
          if (pool.at(id).decided) continue;
          const size_t f = candidate(pool, pool.at(id), pool.at(id).e.amount, pass, mode);
          if (f != kNone) hold(pool, {id}, f);
        }
      if (role_[i] == Role::Loose && mode == Mode::Amounts) batches(pool, mine);
      // What is not held stays: others may be matched against it.
      for (size_t id : mine)
        if (!pool.at(id).decided) keep(pool.at(id));
    }
  }

  // Whether the entry `f` may hold the judged entry `p` at all: one that stays, of
  // another reading, not held for `p`'s reading already (each booking once for it),
  // and in the order readings claim. Our export is matched against the bank's first,
  // then against ours kept before it (of another file: our writers write each
  // booking once), our export with balances against the bank's alone; the bank's
  // never against ours. A report's or notification's booking matches one booking
  // that stays, and that booking no other report's or notification's, dated on or
  // after the notice.
  bool mayHold(const Pooled& p, const Pooled& f) const {
    const size_t i = p.reading;
    if (!f.available || f.reading == i) return false;
    if (std::find(f.claimers.begin(), f.claimers.end(), i) != f.claimers.end()) return false;
    const LedgerReading& owner = r_[f.reading];
    if (r_[i].ours ? owner.ours && (role_[i] == Role::Walk || owner.file == r_[i].file) : owner.ours) return false;
    if (rank_[f.reading] != 0 && rank_[f.reading] > rank_[i]) return false;
    if (role_[i] == Role::Loose && (f.claimed || f.dayCount < p.dayCount)) return false;
    return true;
  }

  // Whether `f` is `p`'s booking on the rung `pass` (0: the bank's name, 1: days that
  // agree, 2: days within reach), the balances having admitted the amount (`mode`
  // Amounts) or not (Names: the bank's name alone). A download and our export carry
  // the bank's booking days: they match on days that agree (a value day another
  // format dates by); a report or notification is dated before its booking, by up
  // to a few days. Two readings without balances are one booking only by name
  // (nothing else tells two notices of one amount apart).
  bool proves(const Pool& pool, const Pooled& p, bool pNamed, const Pooled& f, int pass, Mode mode) const {
    const bool sameName = pNamed && named(pool, f) && p.e.reference == f.e.reference;
    if (pass == 0 || mode == Mode::Names || (role_[p.reading] == Role::Loose && role_[f.reading] == Role::Loose))
      if (!sameName) return false;
    const int32_t apart = daysApart(p.e, f.e);
    if (pass == 1 && apart != 0) return false;
    return apart <= (role_[p.reading] == Role::Loose ? kBookingDays : 0);
  }

  // The entry the judged entry `p` (for `amount`) is matched against on the rung
  // `pass`, the nearest in days; kNone for none.
  size_t candidate(const Pool& pool, const Pooled& p, int64_t amount, int pass, Mode mode) const {
    auto list = pool.byAmount.find(amount);
    if (list == pool.byAmount.end()) return kNone;
    const bool pNamed = named(pool, p);
    size_t best = kNone;
    int32_t bestApart = INT32_MAX;
    for (const size_t id : list->second) {
      if (!pool.holds(id)) continue;
      const Pooled& f = pool.at(id);
      if (!mayHold(p, f) || !proves(pool, p, pNamed, f, pass, mode)) continue;
      const int32_t apart = daysApart(p.e, f.e);
      if (apart < bestApart) best = id, bestApart = apart;
    }
    return best;
  }

  // The judged entries `ids` are held by the entry `f` that stays.
  void hold(Pool& pool, const std::vector<size_t>& ids, size_t f) {
    Pooled& by = pool.at(f);
    const bool byNamed = named(pool, by);
    for (size_t id : ids) {
      Pooled& p = pool.at(id);
      p.decided = true;
      HeldElsewhere& h = held_[p.reading];
      h.add(p.e, by.reading);
      if (h.firstHeld == 0 || p.e.day < h.firstHeld) h.firstHeld = p.e.day;
      if (byNamed && named(pool, p)) ++(p.e.reference == by.e.reference ? h.namesSame : h.namesDiffer);
      h.lastBy = by.reading;
      h.lastByUpTo = by.upTo;
      h.lastDay = by.e.day;
    }
    const size_t i = pool.at(ids.front()).reading;
    if (role_[i] == Role::Loose && !r_[i].ours)
      by.claimed = true;
    else
      by.claimers.push_back(static_cast<uint32_t>(i));
  }

  // What is left of a report's or notification's day booked together: its details
  // by one entry of what stays, one entry of it by the details of one that stays,
  // or all that is left of it in one direction by one batch entry.
  void batches(Pool& pool, const std::vector<size_t>& mine) {
    auto left = [&](size_t id) { return !pool.at(id).decided; };
    std::map<std::pair<int, uint32_t>, std::vector<size_t>> sets;
    for (size_t id : mine)
      if (left(id)) {
        const int sign = pool.at(id).e.amount > 0 ? 1 : -1;
        sets[{sign, pool.at(id).e.entry}].push_back(id);
        sets[{sign, UINT32_MAX}].push_back(id);
      }
    for (const auto& [key, set] : sets) {
      if (set.size() < 2 || !std::all_of(set.begin(), set.end(), left)) continue;
      int64_t sum = 0;
      for (size_t id : set) sum += pool.at(id).e.amount;
      const size_t f = candidate(pool, pool.at(set.front()), sum, 2, Mode::Amounts);
      if (f != kNone) hold(pool, set, f);
    }
    // One entry of it booked by the details of one entry that stays.
    for (size_t id : mine) {
      if (!left(id)) continue;
      const Pooled& p = pool.at(id);
      std::map<std::pair<size_t, uint32_t>, std::pair<int64_t, std::vector<size_t>>> entries;
      for (size_t f = pool.base; f < pool.base + pool.entries.size(); ++f) {
        const Pooled& q = pool.at(f);
        if (!q.available || q.claimed || q.reading == p.reading || r_[q.reading].ours ||
            q.dayCount - p.dayCount > kBookingDays || q.dayCount < p.dayCount)
          continue;
        auto& [sum, rows] = entries[{q.reading, q.e.entry}];
        sum += q.e.amount;
        rows.push_back(f);
      }
      for (const auto& [entry, found] : entries) {
        const auto& [sum, rows] = found;
        if (rows.size() < 2 || sum != p.e.amount) continue;
        for (size_t f : rows) pool.at(f).claimed = true;
        hold(pool, {id}, rows.front());
        break;
      }
    }
  }

  // Sets the verdict of a judged reading from what it holds that stays elsewhere.
  void apply(size_t i) {
    HeldElsewhere& h = held_[i];
    if (h.count == 0 || out_[i]) return;
    const size_t by = h.mostlyBy();
    const bool whole = role_[i] == Role::Walk;  // our export with balances: stays or goes whole
    if (whole && h.count != r_[i].rows) return;
    Why why = Why::SameStatement;
    if (r_[i].ours)
      why = r_[by].ours ? Why::SameStatement : Why::OurExport;
    else if (role_[i] == Role::Download)
      why = Why::RepeatedDownload;
    else if (role_[by] == Role::Walk)
      why = Why::CoveredReport;
    else if (r_[i].kind == ReadingKind::Report && r_[by].kind == ReadingKind::Report)
      why = Why::CumulativeReport;
    if (h.count == r_[i].rows) {
      leaveOut(i, why, by);
      return;
    }
    LedgerVerdict& v = v_[i];
    v.is = Is::Shortened;
    v.why = why;
    v.other = by;
    v.rowsLeftOut = std::move(h.runs);
    v.rowsLeftOutCount = h.count;
    if (role_[i] == Role::Download && r_[i].closing) {
      if (h.heldAtEnd(r_[i].rows)) {
        v.closing = *r_[i].closing - h.sum;
        v.closingDay = h.lastKept;
      } else {
        v.opening = *r_[i].closing - (r_[i].movements - h.sum);
        v.openingDay = h.firstKept;
      }
    }
  }

  const std::vector<LedgerReading>& r_;
  EntrySource& entries_;
  std::vector<LedgerVerdict> v_;
  std::vector<char> out_;
  std::vector<Role> role_;
  std::vector<uint32_t> currency_;
  std::vector<size_t> rank_;
  std::vector<HeldElsewhere> held_;
  // A reading's kept bookings up to the end of a day (YYYYMMDD), for the balance
  // check of the downloads matched against it.
  std::map<std::pair<size_t, int32_t>, int64_t> lastOfDay_;
  LedgerCarry* carry_;
  const std::vector<LedgerReading>* next_;
  std::vector<std::pair<std::string, int64_t>> windowIn_;  // where the walk stood as the window began
  // The cluster of statements being weighed, and the census of its names, made
  // where a stretch asks the bank's names.
  const std::vector<size_t>* cluster_ = nullptr;
  std::optional<Census> census_;
  // Room for every cluster of the window: each reading's successor in its file
  // (successors), and the stamp of the runs it was last grown in (alike).
  std::vector<size_t> successor_;
  std::vector<uint32_t> runStamp_;
  uint32_t stamp_ = 0;
};

}  // namespace

std::vector<LedgerVerdict> judgeAccount(const std::vector<LedgerReading>& readings, EntrySource& entries) {
  return Judge(readings, entries).run();
}

LedgerReach ledgerReach(const LedgerReading& r) { return ledgerReach(r, r.ours); }

LedgerReach ledgerReach(const LedgerReading& r, bool ours) {
  const Span s = spanOf(r);
  const bool judged = roleOf(r) != Role::Walk || ours;
  return judged ? LedgerReach{s.first - kBookingDays, s.last + kBookingDays} : LedgerReach{s.first, s.last};
}

std::vector<LedgerVerdict> judgeWindow(const std::vector<LedgerReading>& readings, EntrySource& entries,
                                       LedgerCarry& carry, const std::vector<LedgerReading>& next) {
  return Judge(readings, entries, &carry, &next).run();
}

}  // namespace tallymar
