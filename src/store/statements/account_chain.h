#pragma once
// The chain of one account's statements across days: each opens where the one
// before it closes. Statements stand by their days, those of one day in their
// chain (chainOrder); but the days a statement's balances carry are not always
// the bank's: an export dates them by the statement's entries, so a statement of
// 3 to 4 October booking an entry valued 1 October comes back dated 30 September
// to 1 October, before the statements of balances only of 2 and 3 October, and
// the chain breaks twice where the bank's did not break at all.
//
// Such a statement is put back where it fits (a statement whose balances the bank
// dated stays where its days put it): where the chain breaks between two
// statements, a statement shortly before it that opens exactly where the first
// closes and closes exactly where the second opens, and whose neighbours chain
// without it, moves into the break. An export dates a statement by its entries,
// which lie on or before the statement's own days, so it comes back before its
// place, never after: a statement after a break stays by its day, as the bank's
// statements 1, 3, 4, 5 and 7 (2 and 6 never sent) stay in their order though 5
// would fit after 1. Each move mends two breaks and makes none, so a chain the
// bank kept is never changed, and a statement that no break fits stays by its day.
// Only statements near one another (kReach before a break) are weighed, so the
// account's statements pass through in one stream.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace tallymar {

class AccountChain {
 public:
  static constexpr size_t kReach = 32;

  // One statement: who it is (the caller's), where it opens and closes as far as
  // its balances tell (in thousandths; completeBalances), and its currency: the
  // balances of two currencies never chain.
  struct Link {
    size_t id = 0;
    std::optional<int64_t> opening, closing;
    std::string currency;
  };
  using Emit = std::function<void(const Link&)>;
  // Whether the statement `id` has its balances dated by its entries, as our
  // exports date them, not by the bank: only such a statement may move to mend the
  // chain. Asked only of a statement that fits a break, so rarely.
  using Movable = std::function<bool(size_t id)>;

  explicit AccountChain(Movable movable) : movable_(std::move(movable)) {}

  // The account's next statement, in the order of its days. Statements leave,
  // through `emit`, in the chain's order once no later one can move before them.
  void add(Link link, const Emit& emit);
  // The account ends: every statement left leaves.
  void finish(const Emit& emit);

 private:
  // Mends the break (if any) between the statements at `at` - 1 and `at`.
  void mend(size_t at);

  Movable movable_;
  std::deque<Link> window_;
  size_t checked_ = 1;  // the next place between two statements to look at
};

}  // namespace tallymar
