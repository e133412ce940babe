/*
 * Reads stored dates, steps through statements of balances only so they can be placed between
 * rows, and keeps a process-wide query pause.
 */
#include "writers/workbook_html/export_support.h"

#include <atomic>


namespace tallymar::exports {

namespace {
std::atomic<int64_t> g_queryPauseMs{1000};
}

std::optional<CivilDate> readStoredDate(std::string_view text) {
  if (text.size() > 10) {
    // Without this check "2024-03-0512" would pass on its first ten characters.
    const char next = text[10];
    if (next != 'T' && next != ' ' && next != 'Z' && next != '+' && next != '-') return std::nullopt;
  }
  return parseIsoDate(text, /*prefixOnly=*/true);
}

bool BalanceOnlyStatements::ahead() {
  // looked_ marks a statement fetched but not yet used; past the end it stays set, so next() is
  // not called again.
  if (!looked_) {
    more_ = statements_.next();
    looked_ = true;
  }
  return more_;
}

// Meant to be called until it returns null. With statements 1 to 3 and ordinal 3, it gives 1 and 2
// where the scope admits them, then passes over 3; ordinal 0 gives all that remain in scope.
const StatementBalances* BalanceOnlyStatements::before(int64_t ordinal) {
  while (ahead() && (ordinal == 0 || statements_.statement().ordinal < ordinal)) {
    looked_ = false;
    const StatementBalances& s = statements_.statement();
    if (scope_.admits(s.account, s.day)) {
      ++given_;
      return &s;
    }
  }
  // The row's own statement has rows: it is written with them.
  if (ahead() && statements_.statement().ordinal == ordinal) looked_ = false;
  return nullptr;
}

std::string balanceOnlyDay(const StatementBalances& statement) {
  if (auto date = readStoredDate(statement.closingDate)) return formatIsoDate(*date);
  if (auto date = readStoredDate(statement.day)) return formatIsoDate(*date);
  return "";
}

std::chrono::milliseconds queryPause() { return std::chrono::milliseconds(g_queryPauseMs.load()); }
void setQueryPause(std::chrono::milliseconds pause) { g_queryPauseMs = pause.count(); }

}  // namespace tallymar::exports
