#include "store/statements/statements.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/text_case.h"

namespace tallymar {

using platform::equalsAsciiIgnoreCase;

int compareStatementNumbers(std::string_view a, std::string_view b) {
  if (a.empty() != b.empty()) return a.empty() ? 1 : -1;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      // Runs of digits by their value: leading zeros aside, the longer run is the
      // larger, and runs of one length compare as text.
      size_t x = i, y = j;
      while (x < a.size() && a[x] == '0') ++x;
      while (y < b.size() && b[y] == '0') ++y;
      size_t xe = x, ye = y;
      while (xe < a.size() && digit(a[xe])) ++xe;
      while (ye < b.size() && digit(b[ye])) ++ye;
      if (xe - x != ye - y) return xe - x < ye - y ? -1 : 1;
      if (const int c = a.substr(x, xe - x).compare(b.substr(y, ye - y)); c != 0) return c;
      i = xe;
      j = ye;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  // Equal as read ("01" and "1"): as written, so that the order is a strict one.
  return a.compare(b);
}

namespace {

// Statements of a day in one order (of their numbers, or those that open at one
// amount), the ones not yet placed found without passing again those placed
// before: each place points on past the placed ones it was found behind (a
// statement once placed stays placed). A day of thousands of statements at one
// balance is then placed in time that grows with their number, not its square.
struct Waiting {
  std::vector<size_t> items;
  std::vector<size_t> on;  // on[k] > k: the places from k up to on[k] hold placed statements

  void add(size_t i) {
    items.push_back(i);
    on.push_back(on.size());
  }
  // The first place at or after `k` whose statement is not placed; items.size() for none.
  size_t from(size_t k, const std::vector<bool>& placed) {
    size_t r = k;
    while (r < items.size() && placed[items[r]]) r = on[r] > r ? on[r] : r + 1;
    for (size_t x = k; x < r;) {
      const size_t past = on[x] > x ? on[x] : x + 1;
      on[x] = r;
      x = past;
    }
    return r;
  }
  // A statement not yet placed other than `than`; npos for none.
  size_t otherThan(size_t than, const std::vector<bool>& placed) {
    size_t k = from(0, placed);
    if (k < items.size() && items[k] == than) k = from(k + 1, placed);
    return k < items.size() ? items[k] : std::string::npos;
  }
};

}  // namespace

std::vector<size_t> chainOrder(const std::vector<DayStatement>& day, std::optional<int64_t>& carry) {
  const size_t n = day.size();
  auto moveOn = [&carry](const DayStatement& s) {
    if (s.closing)
      carry = s.closing;
    else if (carry)
      *carry += s.movements;
  };
  if (n == 1) {
    moveOn(day.front());
    return {0};
  }
  std::vector<size_t> numbered(n);
  for (size_t i = 0; i < n; ++i) numbered[i] = i;
  // The day's first statement (its opening dated the day before) first, then the
  // order of their numbers, where the balances leave a choice.
  std::stable_sort(numbered.begin(), numbered.end(), [&day](size_t a, size_t b) {
    if (day[a].opensDayBefore != day[b].opensDayBefore) return day[a].opensDayBefore;
    return compareStatementNumbers(day[a].sequence, day[b].sequence) < 0;
  });
  // Where the statements not yet placed close, and which of them open at an amount
  // (in the order of their numbers), and how many of those move the balance: a day
  // holds few statements, but nothing here grows with the square of their number
  // but the search past a break in the chain and the look for a way on where
  // statements that open alike wait and move the balance.
  // A statement that closes where it opens (a quiet one, or one whose entries net to
  // zero) neither leads the walk to its amount nor away from it: it is counted on
  // neither side.
  auto stays = [&day](size_t i) { return day[i].opening && day[i].closing && *day[i].opening == *day[i].closing; };
  std::unordered_map<int64_t, size_t> closings, movers;
  std::unordered_map<int64_t, Waiting> openings;
  Waiting byNumber;
  for (size_t i : numbered) {
    byNumber.add(i);
    if (day[i].closing && !stays(i)) ++closings[*day[i].closing];
    if (day[i].opening) openings[*day[i].opening].add(i);
    if (day[i].opening && !stays(i)) ++movers[*day[i].opening];
  }
  std::vector<bool> placed(n, false);
  std::vector<size_t> order;
  order.reserve(n);
  // A statement that another one not yet placed closes at its opening follows that
  // one, unless more of them open there than close there: then the day's walk
  // begins there (pay, return, pay again: 100 -> 110, 110 -> 100, 100 -> 110 begins
  // with a payment, whichever statement was read first). Of one that stays at that
  // amount the balances cannot tell whether it comes before a payment from there or
  // after the return there: it does not lead the walk there, or the day's third
  // statement netting to zero would begin a day of pay, return, pay again.
  auto led = [&](size_t i) {
    const DayStatement& s = day[i];
    if (!s.opening) return false;
    auto found = closings.find(*s.opening);
    if (found == closings.end() || found->second == 0) return false;
    auto openers = movers.find(*s.opening);
    return found->second >= (openers == movers.end() ? 0 : openers->second);
  };
  // The amounts the walk can reach from `from` through the statements not yet
  // placed, `skip` left aside.
  auto reach = [&](int64_t from, size_t skip) {
    std::unordered_set<int64_t> reached = {from};
    std::vector<int64_t> next = {from};
    while (!next.empty()) {
      auto leaving = openings.find(next.back());
      next.pop_back();
      if (leaving == openings.end()) continue;
      Waiting& w = leaving->second;
      for (size_t k = w.from(0, placed); k < w.items.size(); k = w.from(k + 1, placed)) {
        const size_t j = w.items[k];
        if (j != skip && day[j].closing && reached.insert(*day[j].closing).second) next.push_back(*day[j].closing);
      }
    }
    return reached;
  };
  // A statement after which the chain cannot go on though others wait: none of
  // them opens where it closes, or the walk can no longer reach one that it could
  // reach before (it leaves an amount for good while a statement that stays there,
  // or a payment and its return from there, waits). Asked only of a statement that
  // another one opening alike could stand in for.
  auto deadEnd = [&](size_t i) {
    if (!day[i].closing || order.size() + 1 >= n) return false;
    auto found = openings.find(*day[i].closing);
    if (found == openings.end() || found->second.otherThan(i, placed) == std::string::npos) return true;
    if (stays(i)) return false;
    const std::unordered_set<int64_t> before = reach(*day[i].opening, n), after = reach(*day[i].closing, i);
    for (size_t k = byNumber.from(0, placed); k < n; k = byNumber.from(k + 1, placed)) {
      const size_t j = byNumber.items[k];
      if (j != i && day[j].opening && before.count(*day[j].opening) && !after.count(*day[j].opening)) return true;
    }
    return false;
  };
  // The first of `candidates` (in the order of their numbers) not placed that none
  // leads to, else the first not placed; npos for none. Of statements that open
  // alike (pay, return, pay again: the days cannot tell them apart), one after
  // which the chain goes on comes before one where it ends.
  auto choose = [&](Waiting& candidates, size_t from) {
    size_t first = std::string::npos;
    for (size_t k = candidates.from(from, placed); k < candidates.items.size(); k = candidates.from(k + 1, placed)) {
      const size_t i = candidates.items[k];
      if (!led(i)) {
        first = i;
        break;
      }
      if (first == std::string::npos) first = i;
    }
    if (first == std::string::npos || !day[first].opening) return first;
    Waiting& alike = openings[*day[first].opening];
    if (alike.otherThan(first, placed) == std::string::npos || !deadEnd(first)) return first;
    for (size_t k = alike.from(0, placed); k < alike.items.size(); k = alike.from(k + 1, placed)) {
      const size_t j = alike.items[k];
      if (j != first && led(j) == led(first) && !deadEnd(j)) return j;
    }
    return first;
  };
  while (order.size() < n) {
    size_t next = std::string::npos;
    if (carry)
      if (auto found = openings.find(*carry); found != openings.end()) next = choose(found->second, 0);
    if (next == std::string::npos) next = choose(byNumber, 0);
    placed[next] = true;
    order.push_back(next);
    if (day[next].closing && !stays(next)) --closings[*day[next].closing];
    if (day[next].opening && !stays(next)) --movers[*day[next].opening];
    moveOn(day[next]);
  }
  return order;
}

bool beginsNextStatement(const StatementSoFar& s, std::string_view type) {
  if (isOpeningBalance(type)) return (s.opening && s.closing) || (s.rows && !s.closing);
  return isClosingBalance(type) && s.closing;
}

bool rowBeginsNextStatement(const StatementSoFar& s) { return s.closing && s.rowsBeforeClosing; }

void addBalanceTo(StatementSoFar& s, std::string_view type) {
  if (isOpeningBalance(type)) {
    s.opening = true;
  } else if (isClosingBalance(type)) {
    s.closing = true;
    s.rowsBeforeClosing = s.rows;
  }
}

namespace {
bool sameSource(const std::string& account, const std::string& sequence, const std::string& id,
                const std::string& file, const StatementSource& s) {
  return sequence == s.sequence && id == s.id && account == s.account && file == s.file;
}
}  // namespace

StatementStream::Making* StatementStream::find(const StatementSource& source) {
  auto same = [&source](const Making& m) { return sameSource(m.account, m.sequence, m.id, m.file, source); };
  if (last_ < making_.size() && same(making_[last_])) return &making_[last_];
  for (size_t i = 0; i < making_.size(); ++i)
    if (same(making_[i])) {
      last_ = i;
      return &making_[i];
    }
  return nullptr;
}

StatementStream::Making& StatementStream::begin(const StatementSource& source, Making* previous) {
  finished_.clear();
  Making* m = previous;
  if (m) {
    finished_.push_back(m->number);
  } else if (making_.size() < kInMaking) {
    m = &making_.emplace_back();
    m->account.assign(source.account);
    m->sequence.assign(source.sequence);
    m->id.assign(source.id);
    m->file.assign(source.file);
  } else {
    // The one met least recently is done: its place is this one's.
    m = &*std::min_element(making_.begin(), making_.end(),
                           [](const Making& a, const Making& b) { return a.lastMet < b.lastMet; });
    finished_.push_back(m->number);
    m->account.assign(source.account);
    m->sequence.assign(source.sequence);
    m->id.assign(source.id);
    m->file.assign(source.file);
  }
  m->soFar = StatementSoFar();
  m->number = next_++;
  last_ = static_cast<size_t>(m - making_.data());
  return *m;
}

uint64_t StatementStream::balance(const StatementSource& source, std::string_view type) {
  Making* m = find(source);
  if (m && !beginsNextStatement(m->soFar, type))
    finished_.clear();
  else
    m = &begin(source, m);
  addBalanceTo(m->soFar, type);
  m->lastMet = ++clock_;
  return m->number;
}

uint64_t StatementStream::row(const StatementSource& source) {
  Making* m = find(source);
  if (m && !rowBeginsNextStatement(m->soFar)) {
    if (!finished_.empty()) finished_.clear();
  } else {
    m = &begin(source, m);
  }
  addRowTo(m->soFar);
  m->lastMet = ++clock_;
  return m->number;
}

std::vector<uint64_t> StatementStream::finishAll() {
  std::vector<uint64_t> all;
  all.reserve(making_.size());
  for (const Making& m : making_) all.push_back(m.number);
  std::sort(all.begin(), all.end());
  making_.clear();
  finished_.clear();
  return all;
}

size_t StatementDivider::addBalance(const StatementSource& source, std::string_view type) {
  std::string sourceKey;
  for (std::string_view part : {source.account, source.sequence, source.id, source.file}) {
    sourceKey.append(part);
    sourceKey += '\x1f';
  }
  auto [last, first] = last_.try_emplace(std::move(sourceKey), 0);
  // The last statement of its source, unless the balance begins the next one.
  // (Stored balances come without the rows between them.)
  if (first || beginsNextStatement(statements_[last->second].soFar, type)) {
    last->second = statements_.size();
    statements_.push_back({StatementDivider::Key{std::string(source.account), std::string(source.sequence),
                                                 std::string(source.id), std::string(source.file)},
                           StatementSoFar()});
  }
  addBalanceTo(statements_[last->second].soFar, type);
  return last->second;
}

}  // namespace tallymar
