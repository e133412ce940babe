#include "store/statements/account_chain.h"

#include <utility>

#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar {

bool DatedAsOurExportsDate(std::string_view opened, std::string_view closed, std::string_view firstEntry,
                           std::string_view lastEntry) {
  opened = opened.substr(0, 10);
  closed = closed.substr(0, 10);
  if (opened.empty()) return !closed.empty() && closed == lastEntry;
  if (closed != lastEntry) return false;
  const std::optional<CivilDate> first = parseIsoDate(firstEntry);
  return opened == firstEntry || (first && opened == formatIsoDate(addDays(*first, -1)));
}

namespace {

// Whether `b` opens where `a` closes, both known and of one currency.
bool linked(const AccountChain::Link& a, const AccountChain::Link& b) {
  return a.closing && b.opening && a.currency == b.currency && *a.closing == *b.opening;
}

// Whether the chain breaks between `a` and `b`: both known, of one currency, and `b`
// does not open where `a` closes.
bool broken(const AccountChain::Link& a, const AccountChain::Link& b) {
  return a.closing && b.opening && a.currency == b.currency && *a.closing != *b.opening;
}

// Whether the bank's signs put `a` before `b`: it opens on an earlier day, or on
// the same day (or either undated) under an earlier number; and neither sign says
// the other way. Days and numbers the statements lack say nothing.
bool signsPutBefore(const AccountChain::Link& a, const AccountChain::Link& b) {
  const bool dated = !a.opened.empty() && !b.opened.empty();
  const bool numbered = !a.sequence.empty() && !b.sequence.empty();
  const int days = dated ? a.opened.compare(b.opened) : 0;
  const int numbers = numbered ? compareStatementNumbers(a.sequence, b.sequence) : 0;
  return days <= 0 && numbers <= 0 && (days < 0 || numbers < 0);
}

}  // namespace

void AccountChain::mend(size_t at) {
  const Link& u = window_[at - 1];
  const Link& v = window_[at];
  if (!broken(u, v)) return;
  // A statement near the break that fits it and whose neighbours chain without it,
  // the nearest first, before the break or after it: our exports date a statement
  // by its entries, which may lie before its place in the bank's walk (an entry
  // valued before the statement's day) or after it (an entry booked after the next
  // statement's day). Only such a statement moves (movable_): one the bank dated
  // stays by its day.
  // The account's last statement (once every statement is in) leaves no break
  // behind where it moves from; one between two leaves them chained.
  auto fits = [&](size_t m) {
    if (m == 0 || m == at - 1 || m == at) return false;
    const Link& moved = window_[m];
    if (!linked(u, moved) || !linked(moved, v)) return false;
    if (m + 1 < window_.size() ? !linked(window_[m - 1], window_[m + 1]) : !finishing_) return false;
    const Move move = movable_(moved.id);
    return move == Move::Either || (move == Move::Later && m < at);
  };
  for (size_t distance = 1; distance <= kReach; ++distance) {
    if (distance + 1 <= at) {
      const size_t m = at - 1 - distance;
      if (fits(m)) {
        Link moved = std::move(window_[m]);
        window_.erase(window_.begin() + static_cast<std::ptrdiff_t>(m));
        window_.insert(window_.begin() + static_cast<std::ptrdiff_t>(at - 1), std::move(moved));
        return;
      }
    }
    const size_t m = at + distance;
    if (m < window_.size() && fits(m)) {
      Link moved = std::move(window_[m]);
      window_.erase(window_.begin() + static_cast<std::ptrdiff_t>(m));
      window_.insert(window_.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
      return;
    }
  }
}

void AccountChain::mendEnds() {
  const size_t n = window_.size();
  if (n < 2 || emitted_) return;
  // A statement of ours that opens the account's chain but was dated after a later
  // statement's day (an entry booked after that day): it moves first, where its
  // neighbours chain without it. Where it chains where it came back (the account's
  // chain closes on itself), the balances leave the choice: it moves only as the
  // bank's signs say.
  for (size_t m = 1; m < n; ++m) {
    const Link& x = window_[m];
    if (!linked(x, window_[0])) continue;
    if (!broken(window_[m - 1], x) && !(linked(window_[m - 1], x) && signsPutBefore(x, window_[0]))) continue;
    if (m + 1 < n && !linked(window_[m - 1], window_[m + 1])) continue;
    if (movable_(x.id) != Move::Either) continue;
    Link moved = std::move(window_[m]);
    window_.erase(window_.begin() + static_cast<std::ptrdiff_t>(m));
    window_.push_front(std::move(moved));
    return;
  }
  // One dated before its place that closes the chain: it moves last.
  if (broken(window_[0], window_[1]) && linked(window_[n - 1], window_[0]) && movable_(window_[0].id) != Move::No) {
    Link moved = std::move(window_.front());
    window_.pop_front();
    window_.push_back(std::move(moved));
  }
}

void AccountChain::add(Link link, const Emit& emit) {
  window_.push_back(std::move(link));
  // A break is weighed once kReach statements follow it, and a statement leaves
  // once kReach statements stand between it and the next break to weigh.
  while (checked_ + kReach < window_.size()) mend(checked_++);
  while (checked_ > kReach + 1) {
    emitted_ = true;
    emit(window_.front());
    window_.pop_front();
    --checked_;
  }
}

void AccountChain::finish(const Emit& emit) {
  finishing_ = true;
  for (; checked_ < window_.size(); ++checked_) mend(checked_);
  finishing_ = false;
  mendEnds();
  for (const Link& link : window_) emit(link);
  window_.clear();
  checked_ = 1;
  emitted_ = false;
}

}  // namespace tallymar
