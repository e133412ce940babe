#include "store/statements/account_chain.h"

#include <utility>

namespace tallymar {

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

}  // namespace

void AccountChain::mend(size_t at) {
  const Link& u = window_[at - 1];
  const Link& v = window_[at];
  if (!broken(u, v)) return;
  // A statement before the break that fits it and whose neighbours chain without
  // it, the nearest first. Our exports date a statement by its entries, which lie
  // on or before the statement's own days: a copy comes back dated before its
  // place, never after it, so a statement after the break stays by its day (the
  // bank's own, dated as our exports date one, among them).
  auto fits = [&](size_t m) {
    if (m == 0 || m + 1 >= window_.size() || m == at - 1) return false;
    const Link& moved = window_[m];
    return linked(u, moved) && linked(moved, v) && linked(window_[m - 1], window_[m + 1]) && movable_(moved.id);
  };
  for (size_t distance = 1; distance <= kReach && distance + 1 <= at; ++distance) {
    const size_t m = at - 1 - distance;
    if (!fits(m)) continue;
    Link moved = std::move(window_[m]);
    window_.erase(window_.begin() + static_cast<std::ptrdiff_t>(m));
    window_.insert(window_.begin() + static_cast<std::ptrdiff_t>(at - 1), std::move(moved));
    return;
  }
}

void AccountChain::add(Link link, const Emit& emit) {
  window_.push_back(std::move(link));
  // A break is weighed once kReach statements follow it, and a statement leaves
  // once kReach statements stand between it and the next break to weigh.
  while (checked_ + kReach < window_.size()) mend(checked_++);
  while (checked_ > kReach + 1) {
    emit(window_.front());
    window_.pop_front();
    --checked_;
  }
}

void AccountChain::finish(const Emit& emit) {
  for (; checked_ < window_.size(); ++checked_) mend(checked_);
  for (const Link& link : window_) emit(link);
  window_.clear();
  checked_ = 1;
}

}  // namespace tallymar
