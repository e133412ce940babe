#pragma once
// The account and period scope below its dialog (WindowFilter): the condition text
// and the label a confirmation writes, the check-mark toggle of an account entry,
// and the reset to "everything" when the data set changes.
#include <string>
#include <vector>

namespace tallymar::scope {

// What confirming the dialog writes.
struct ScopeResult {
  std::string sMainFilter;        // account condition "|" date condition
  std::string label;              // caption of the main window's scope label
  std::string sFilteroptionDATE;  // "true|from|to" or "false||"
  bool datesSet = false;          // sStartDATE and sEndDATE take the range below
  std::string sStartDATE, sEndDATE;
};

// `entries` are the "flag|account" entries of the account list ("1" ticked). No row
// ticked and every row ticked both mean all accounts; a reversed range is swapped;
// an account text's quotes are doubled.
ScopeResult confirmScope(const std::vector<std::string>& entries, bool dateRange, const std::string& start,
                         const std::string& end);
// The label for a scope condition text ("" for no scope): "Filter op :", then
// " IBAN(s): " with the account condition and "|", then " DatumFilter : " with the
// two dates of the date condition, in the same words in every language.
std::string scopeLabel(const std::string& mainFilter);
// The entry after its check mark changed (a click or a key: both count).
std::string toggledEntry(const std::string& entry, bool nowTicked);

// Writes a confirmed scope into the module state (sMainFilter, sFilteroptionDATE and,
// with a date range, sStartDATE and sEndDATE); returns the label to show.
std::string applyScope(const ScopeResult& result);
// The data set changed (import, loaded copy, snapshot swap, account rename): an
// account condition of the old data set would silently select nothing, so the scope
// in force goes back to everything. Returns the label to show ("").
std::string resetScopeInForce();

}  // namespace tallymar::scope
