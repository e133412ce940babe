#pragma once
// What the statement workbook and the statement page share: the reading of stored dates, the statements of
// balances only, and the longest pause before the workbook's query.
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/outcome.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/row_scope.h"
#include "store/job/job_context.h"
#include "store/values/dates.h"

namespace tallymar::exports {

// A stored date: "YYYY-MM-DD", or such a date followed by a time ("T" or a blank and
// the rest) or a time zone ("Z", "+hh:mm", "-hh:mm"). Nothing for any other text.
std::optional<CivilDate> readStoredDate(std::string_view text);

// The statements of balances only that the workbook and the page write, met in
// export order between the rows of the scope: a statement none of whose rows lies
// in the scope, but whose account and day do, is written with its balances where
// its place among the statements puts it, as MT940, CAMT.053 and OFX write it.
class BalanceOnlyStatements {
 public:
  // `statements`: a walk over every statement in export order.
  BalanceOnlyStatements(BalanceLookup::Walk statements, const RowScope& scope)
      : statements_(std::move(statements)), scope_(scope) {}
  // The next statement of balances only that comes before the statement at place
  // `ordinal` (0: past the last statement), or null when none is left before it;
  // asked again until null before each row of the scope, whose statement has rows.
  // What it gives stands until it is asked again.
  const StatementBalances* before(int64_t ordinal);
  // How many it gave.
  int64_t given() const { return given_; }

 private:
  // Whether the walk stands on a statement not passed yet.
  bool ahead();
  BalanceLookup::Walk statements_;
  const RowScope& scope_;
  bool looked_ = false, more_ = false;
  int64_t given_ = 0;
};

// The day a statement of balances only is dated by: its closing balance's date,
// else the day it stands at among its account's statements (YYYY-MM-DD or "").
std::string balanceOnlyDay(const StatementBalances& statement);

// How long at most the workbook export holds its query phase for the job window
// to show it (1000 ms, one tick of the window's timer; without a window it does
// not wait at all). Tests shorten it.
std::chrono::milliseconds queryPause();
void setQueryPause(std::chrono::milliseconds pause);

}  // namespace tallymar::exports
