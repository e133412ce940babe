#pragma once
// The chain of one account's statements across days: each opens where the one
// before it closes. Statements stand by their days, those of one day in their
// chain (chainOrder); but the days a statement's balances carry are not always
// the bank's: an export dates them by the statement's entries, so a statement of
// 3 to 4 October booking an entry valued 1 October comes back dated 30 September
// to 1 October, before the statements of balances only of 2 and 3 October, and
// the chain breaks twice where the bank's did not break at all.
//
// Such a statement is put back where it fits: where the chain breaks between two
// statements, a statement near it (kReach before or after the break) that opens
// exactly where the first closes and closes exactly where the second opens, and
// whose neighbours chain without it, moves into the break. Our exports date a
// statement by its entries, which may lie before the bank's days of it (an entry
// valued before them) or after them (an entry booked after the next statement's
// day), so such a statement moves either way. Only a statement our own writers
// wrote moves (the caller knows them by what those writers write, not by how the
// statement is dated): one the bank dated stays by its day, as the bank's
// statements 1, 3, 4, 5 and 7 (2 and 6 never sent) stay in their order though 5
// would fit after 1. A statement dated as our exports date one, where nothing our
// writers write marks it ours (our MT940 layouts that write the banks' own headers
// and no reference), moves only later: such a date lies on or before the bank's.
// At the account's ends a statement of ours that opens its chain but came back after
// a later statement (an entry booked after that statement's day) moves first, and
// one that closes the chain but came back first moves last. Where the account's
// chain closes on itself (it ends where it opens: 100 -> 115, 115 -> 115 quiet,
// 115 -> 100), its balances chain as well from any statement on, and the first
// statement of ours, its entry booked late, comes back last with no break to
// mend; it moves first only where the bank's signs agree: it opens on an earlier
// day than the account's first statement, or on that day under an earlier number,
// and neither says the other way.
// Each move makes no break: it mends two, or, at the start of a chain that closes
// on itself, follows the bank's signs where the balances chain either way. So a
// chain without breaks changes only there, and a statement that no break fits
// stays by its day. Only statements near one another are weighed, so the
// account's statements pass through in one stream.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tallymar {

// Whether a statement's balances are dated as our exports date one, by its entries:
// its opening the day before its first entry's day (or, as our OFX export opens
// one, that day) and its closing its last entry's day; or no opening and that
// closing. Dates as "YYYY-MM-DD", their first ten characters counted.
bool DatedAsOurExportsDate(std::string_view opened, std::string_view closed, std::string_view firstEntry,
                           std::string_view lastEntry);

class AccountChain {
 public:
  static constexpr size_t kReach = 366;

  // One statement: who it is (the caller's), where it opens and closes as far as
  // its balances tell (in thousandths; completeBalances), and its currency: the
  // balances of two currencies never chain. Where the balances leave a choice, the
  // day its opening balance is dated (YYYY-MM-DD, or empty) and its number as stored
  // weigh.
  struct Link {
    size_t id = 0;
    std::optional<int64_t> opening, closing;
    std::string currency;
    std::string opened, sequence;
  };
  using Emit = std::function<void(const Link&)>;
  // How the statement `id` may move to mend the chain: not at all (the bank dated
  // it); later only (its balances are dated as our exports date a statement, by its
  // entries, but nothing our writers write tells it ours: such a date lies on or
  // before the bank's, so it came back before its place, never after); or either
  // way (our own writers wrote it, as what they write tells). Asked only of a
  // statement that fits a break, so rarely.
  enum class Move { No, Later, Either };
  using Movable = std::function<Move(size_t id)>;

  explicit AccountChain(Movable movable) : movable_(std::move(movable)) {}

  // The account's next statement, in the order of its days. Statements leave,
  // through `emit`, in the chain's order once no later one can move before them.
  void add(Link link, const Emit& emit);
  // The account ends: every statement left leaves.
  void finish(const Emit& emit);

 private:
  // Mends the break (if any) between the statements at `at` - 1 and `at`.
  void mend(size_t at);
  // Mends a break at the account's first or last statement, where none has left yet.
  void mendEnds();

  Movable movable_;
  std::deque<Link> window_;
  size_t checked_ = 1;  // the next place between two statements to look at
  bool emitted_ = false;  // a statement of the account has left
  bool finishing_ = false;  // every statement of the account is in
};

}  // namespace tallymar
