#include "store/statements/rows_among_statements.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// The days after its closing day that a report after a statement may book on: an
// interim report tells the days before the bank's next statement, and a bank
// states an account at least monthly.
constexpr int kReportDays = 31;

// Whether a row of `day` comes past the end of `s`, its rows before it adding up to
// `sum`: they carry it from its opening to its closing balance, and the row is
// dated after its closing day, within kReportDays of it. A row dated further on is
// a stray entry of the statement the bank wrote it in, and stays in it.
bool pastItsEnd(const BalancedStatement& s, int64_t sum, std::string_view day) {
  if (!(s.hasOpening && s.hasClosing && addsUp(s.opening, sum, s.closing) && !day.empty() && !s.closingDate.empty() &&
        day > s.closingDate))
    return false;
  const std::optional<CivilDate> closed = parseIsoDate(s.closingDate);
  return closed && day <= formatIsoDate(addDays(*closed, kReportDays));
}

}  // namespace

RowsAmongStatements::RowsAmongStatements(size_t count, std::function<BalancedStatement(size_t)> statement,
                                         const HeldRows& held, bool byValueDay)
    : count_(count), statement_(std::move(statement)), byValueDay_(byValueDay), held_(&held) {
  reach(0, false);
}

RowsAmongStatements::RowsAmongStatements(size_t count, std::function<BalancedStatement(size_t)> statement,
                                         const HeldRows& held, const Saved& saved)
    : count_(count), statement_(std::move(statement)), held_(&held), sum_(saved.sum), past_(saved.past) {
  reach(saved.at, false);
}

void RowsAmongStatements::reach(size_t index, bool fromNext) {
  current_ = fromNext ? std::move(next_) : statement_(index);
  at_ = index;
  next_ = at_ + 1 < count_ ? statement_(at_ + 1) : BalancedStatement();
  // Rows up to the statement's closing day are its own, later ones the next's;
  // rows after the next statement's closing day are beyond both.
  boundary_ = !current_.closingDate.empty() ? current_.closingDate : next_.openingDate;
  beyond_ = boundary_.empty() || next_.closingDate.empty() ? std::string() : std::max(boundary_, next_.closingDate);
  lateLimit_.clear();
  if (const std::optional<CivilDate> beyond = parseIsoDate(beyond_))
    lateLimit_ = formatIsoDate(addDays(*beyond, kReportDays));
  waitPast_.clear();
}

size_t RowsAmongStatements::cut(bool final) {
  if (toldByReading(true)) {
    // The rows read before the next statement are the current one's, whatever
    // their days and amounts.
    size_t k = 0;
    bool reached = false;
    held_->scan([&](std::string_view, int64_t, int64_t read) {
      if (read >= next_.read) {
        reached = true;
        return false;
      }
      ++k;
      return true;
    });
    return reached || final ? k : kNone;
  }
  // The amounts decide where they can (banks date rows before a statement's own
  // opening day); the days alone only for a statement that does not add up. Of the
  // places with the fewest rows on the wrong side of the closing day, one after which
  // the next statement adds up; of equal places the later one keeps a row of the
  // closing day in its statement.
  const Places near = places(beyond_);
  if (near.bestSum != kNone || !near.stopped) {
    if (!near.stopped && !final) return kNone;
    if (near.bestSum == kNone) return near.bestDay;
    return near.bestSumThenNext != kNone ? near.bestSumThenNext : near.bestSum;
  }
  // Up to the first row dated past the next statement's closing day the amounts
  // find no end: the bank may have booked an entry of this statement later than the
  // next one closes, so the rows up to a month past that day are looked at by their
  // amounts before the days decide (and, before the last row, only once such a row
  // is held, or none dated that late can come).
  const Places late = places(lateLimit_);
  if (late.bestSum != kNone) return late.bestSumThenNext != kNone ? late.bestSumThenNext : late.bestSum;
  if (!late.stopped && !final) {
    waitPast_ = lateLimit_;
    return kNone;
  }
  return near.bestDay;
}

RowsAmongStatements::Places RowsAmongStatements::places(const std::string& limit) const {
  Places out;
  const bool target = current_.hasOpening && current_.hasClosing;
  // The movements that make the statement add up (addsUp).
  const int64_t wanted = closingDifference(current_.opening, 0, current_.closing);
  // Where the rows after a place carry the next statement to its closing balance in
  // turn: statements of one number and day (pay, return, pay again) are told apart
  // by the order the file gave their rows in, where the days cannot tell them. Every
  // place the amounts carry the statement to has the sum `wanted` before it, so the
  // next statement adds up after it exactly where a later place (or it) has the sum
  // `wanted` plus the next statement's movement: a place is followed by one that
  // adds up when it comes at or before the last such place.
  const bool nextTarget = next_.hasOpening && next_.hasClosing;
  const int64_t nextAddsUp = wanted + closingDifference(next_.opening, 0, next_.closing);
  int64_t sum = 0, score = 0, bestDayScore = 0, bestSumScore = 0;
  size_t k = 0;
  // Each place a statement may end at: before the row at k.
  auto place = [&] {
    if (sum == wanted || sum == nextAddsUp) [[unlikely]] {
      // The score counts the rows on the wrong side of the closing day.
      if (target && sum == wanted) {
        if (out.bestSum == kNone || score < bestSumScore) {
          bestSumScore = score;
          out.bestSumThenNext = kNone;
        }
        if (score == bestSumScore) out.bestSum = k;
      }
      // The next statement adds up after every place up to here.
      if (nextTarget && sum == nextAddsUp) out.bestSumThenNext = out.bestSum;
    }
    if (k == 0 || score <= bestDayScore) {
      out.bestDay = k;
      bestDayScore = score;
    }
  };
  held_->scan([&](std::string_view day, int64_t amount, int64_t) {
    place();
    if (!limit.empty() && !day.empty() && day > limit) {
      out.stopped = true;
      return false;
    }
    sum += amount;
    if (!boundary_.empty() && !day.empty()) score += day > boundary_ ? 1 : (day < boundary_ ? -1 : 0);
    ++k;
    return true;
  });
  if (!out.stopped) place();
  return out;
}

bool RowsAmongStatements::pastTheLast(int64_t sum, std::string_view day) const {
  // Rows made afresh per day have no such end.
  return !byValueDay_ && pastItsEnd(current_, sum, day);
}

void RowsAmongStatements::settleHeld(const Settle& settle, bool final) {
  while (at_ + 1 < count_) {
    const size_t end = cut(final);
    if (end == kNone) return;
    if (end > 0) settle(end, at_);
    reach(at_ + 1, true);
  }
  if (toldByReading(false)) {
    settleByReading(settle);
    return;
  }
  // At the last statement every row held is its own up to the one past its end,
  // and every row from there on the statement past it.
  const size_t held = held_->size();
  size_t own = 0;
  if (!past_) {
    held_->scan([&](std::string_view day, int64_t amount, int64_t) {
      if (pastTheLast(sum_, day)) {
        past_ = true;
        return false;
      }
      sum_ += amount;
      ++own;
      return true;
    });
  }
  if (own > 0) settle(own, at_);
  if (held > own) settle(held - own, count_);
}

void RowsAmongStatements::settleByReading(const Settle& settle) {
  // A row not recorded where it was read stays with the statement, as it would
  // have joined it before anything was recorded.
  auto isOwn = [this](int64_t read) { return read < 0 || read == current_.read; };
  while (held_->size() > 0) {
    size_t rows = 0;
    bool own = true;
    held_->scan([&](std::string_view, int64_t, int64_t read) {
      if (rows == 0)
        own = isOwn(read);
      else if (isOwn(read) != own)
        return false;
      ++rows;
      return true;
    });
    settle(rows, own ? at_ : count_);
  }
}

void RowsAmongStatements::add(std::string_view day, std::string_view valueDay, int64_t amount, int64_t read,
                              const Settle& settle) {
  const std::string_view own = byValueDay_ ? valueDay : day;
  if (at_ + 1 >= count_ && toldByReading(false)) {
    settle(1, read < 0 || read == current_.read ? at_ : count_);
    return;
  }
  if (at_ + 1 < count_ && toldByReading(true)) {
    // A row read in the next statement or a later one settles where the current ends.
    if (read >= next_.read) settleHeld(settle, false);
    return;
  }
  if (at_ + 1 >= count_) {
    if (!past_ && pastTheLast(sum_, own)) past_ = true;
    if (!past_) sum_ += amount;
    settle(1, past_ ? count_ : at_);
    return;
  }
  // A row past the next statement's closing day settles where the current one ends
  // (where the amounts find no end among the rows before it, a row past the day
  // the rows then wait for).
  if (!beyond_.empty() && !own.empty() && own > beyond_ && (waitPast_.empty() || own > waitPast_))
    settleHeld(settle, false);
}

void RowsAmongStatements::finish(const Settle& settle) { settleHeld(settle, true); }

}  // namespace tallymar
