#pragma once
// The rows of one source (an account, number, identification and file as stored)
// among the statements its balances made, settled as they come: the stored rows
// no longer say where one statement of a source ends and the next begins, so they
// are those, in stored order, that carry each statement from its opening to its
// closing balance. Where the amounts leave no choice (the statement does not add
// up) the rows' days settle it against its closing day, and among equal choices
// the days decide too. Rows past where they carry the last statement to its
// closing balance, dated after its closing day but within a month of it, are a
// statement of their own (a report after a statement of its number in its file); a
// row dated further on is a stray entry of the statement the bank wrote it in. A
// row dated past the next statement's closing day may still be the current one's
// (the bank booked it late): where the rows before it do not carry the statement
// to its closing balance, the rows up to a month past that day are looked at by
// their amounts before the days decide.
//
// Where the data set recorded which statement of its file each row and balance was
// read in (store/dataset/statement_rows.h), that decides instead of the amounts
// and days: a statement keeps the rows read in it, whatever their dates, and the
// rows of a later one (a report after a statement of its number) are not its.
//
// A statement's rows are settled as soon as a row dated past the next statement's
// closing day shows that no later row can be its, so where the days run on only
// the rows of the statement in the making and the next one wait, however many
// statements the source has; the balances of a statement are asked for when the
// rows reach it. Where the days do not run on (a source of undated balances, rows
// out of the order of their days) every row waits to the end: the caller keeps the
// waiting rows (HeldRows), where their number does not matter.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tallymar {

// The rows of a source not settled yet, oldest first, as their division reads
// them: the day it goes by (YYYY-MM-DD, or empty), the amount in thousandths, and
// the statement it was read in (-1 where that is not recorded).
class HeldRows {
 public:
  virtual size_t size() const = 0;
  // Calls `f` with each row from the oldest on until it answers false.
  virtual void scan(const std::function<bool(std::string_view day, int64_t amount, int64_t read)>& f) const = 0;

 protected:
  ~HeldRows() = default;
};

// A statement its balances made, as its rows' division asks it: amounts in
// thousandths, days YYYY-MM-DD or empty.
struct BalancedStatement {
  bool hasOpening = false, hasClosing = false;
  int64_t opening = 0, closing = 0;
  std::string openingDate, closingDate;
  // The statement of its file its balances were read in; -1 where that is not
  // recorded (StatementRows, store/dataset/statement_rows.h).
  int64_t read = -1;
};

class RowsAmongStatements {
 public:
  // The oldest `rows` rows of `held` belong to the statement at `index` (0 ..
  // count - 1), or with `index` == count to the statement of the rows past the
  // last one's end: the caller takes them out of `held`.
  using Settle = std::function<void(size_t rows, size_t index)>;
  // `count` statements (at least one), in stored order; `statement(i)` is asked
  // once for each when the rows reach it; `held` the rows waiting, which the caller
  // adds to before each add(). By value day (rows that fall among statements made
  // afresh per day, which no balance of their source names): the rows and
  // statements are given in the order of their days, and the last one takes every
  // row after the one before it.
  RowsAmongStatements(size_t count, std::function<BalancedStatement(size_t)> statement, const HeldRows& held,
                      bool byValueDay);

  // Where a source set aside with nothing held picks up again (see saved()).
  struct Saved {
    size_t at = 0;
    int64_t sum = 0;
    bool past = false;
  };
  RowsAmongStatements(size_t count, std::function<BalancedStatement(size_t)> statement, const HeldRows& held,
                      const Saved& saved);
  Saved saved() const { return {at_, sum_, past_}; }

  // The next row, the newest of `held` now: its booking day (else its value day),
  // its value day (else its booking day), either empty where it has none, and its
  // amount in thousandths, and the statement it was read in (-1: not recorded).
  void add(std::string_view day, std::string_view valueDay, int64_t amount, int64_t read, const Settle& settle);
  // No row follows: every row held is settled.
  void finish(const Settle& settle);

 private:
  // Moves to the statement at `index`: the one after the current when `fromNext`.
  void reach(size_t index, bool fromNext);
  // Where the rows of the statement at at_ end among those held, where that is
  // settled (a row held lies past the next statement's closing day, or `final`);
  // else npos.
  size_t cut(bool final);
  // The places the statement at at_ may end at among the rows held up to the first
  // dated past `limit` (every row where it is empty).
  struct Places {
    size_t bestSum = static_cast<size_t>(-1);  // the best the amounts carry it to (npos: none)
    size_t bestSumThenNext = static_cast<size_t>(-1);  // the same, after which the next adds up
    size_t bestDay = 0;    // the best by the days alone
    bool stopped = false;  // a row dated past `limit` is held
  };
  Places places(const std::string& limit) const;
  // Settles what can be: each statement whose end is known, then at the last
  // one every row held.
  void settleHeld(const Settle& settle, bool final);
  // Whether a row of `day` after rows adding up to `sum` of the last statement is
  // past its end.
  bool pastTheLast(int64_t sum, std::string_view day) const;
  // Whether the statements at hand were recorded where they were read: then a row
  // read in a statement is its, and no other decides. `next`: of the one after the
  // current too, read after it. (Rows that fall among statements made afresh per day never are.)
  bool toldByReading(bool next) const {
    return !byValueDay_ && current_.read >= 0 && (!next || next_.read > current_.read);
  }
  // At the last statement: settles the rows held one by one, each its own where it
  // was read in it, else the statement past it.
  void settleByReading(const Settle& settle);

  size_t count_;
  std::function<BalancedStatement(size_t)> statement_;
  bool byValueDay_ = false;
  size_t at_ = 0;
  BalancedStatement current_, next_;
  std::string boundary_, beyond_;
  // A month past beyond_: how late a row of the current statement the amounts
  // look for may be dated; and where they found none yet, the day a row must be
  // dated past before they look again.
  std::string lateLimit_, waitPast_;
  const HeldRows* held_;
  int64_t sum_ = 0;    // at the last statement: what its rows add up to so far
  bool past_ = false;  // the last statement's end is passed
};

}  // namespace tallymar
