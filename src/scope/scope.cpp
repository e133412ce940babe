/*
 * Turns the account entries and the period into one condition text, and derives the label from
 * that text rather than from the entries. confirmScope assigns no module state itself; its
 * ScopeResult takes effect when passed to applyScope. resetScopeInForce writes the empty scope
 * "|", for which scopeLabel gives no label.
 */
#include "scope/scope.h"

#include "store/program/modules.h"

namespace tallymar::scope {

ScopeResult confirmScope(const std::vector<std::string>& entries, bool dateRange, const std::string& start,
                         const std::string& end) {
  std::vector<std::string> ticked;
  for (const auto& entry : entries) {
    const size_t bar = entry.find('|');
    // Only the first bar splits: "1|A|B" yields "A|B". Without a bar, substr(0, npos) is the whole
    // entry, so a bare "1" counts as ticked with an empty account.
    if (entry.substr(0, bar) == "1") ticked.push_back(bar == std::string::npos ? std::string() : entry.substr(bar + 1));
  }
  // Also true for an empty list (0 == 0).
  const bool all = ticked.size() == entries.size();
  ScopeResult r;
  r.sMainFilter = RIVIruFUNCT::MakeMainFilter(ticked, all, dateRange, start, end);
  if (dateRange) {
    // Compared as text, so the order is chronological only for dates written year first.
    const bool inOrder = start <= end;
    r.sStartDATE = inOrder ? start : end;
    r.sEndDATE = inOrder ? end : start;
    r.datesSet = true;
    r.sFilteroptionDATE = "true|" + r.sStartDATE + "|" + r.sEndDATE;
  } else {
    r.sFilteroptionDATE = "false||";
  }
  r.label = scopeLabel(r.sMainFilter);
  return r;
}

namespace {
// `text` with the first `what` replaced by `with`.
std::string replacedOnce(std::string text, const std::string& what, const std::string& with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}
}  // namespace

std::string scopeLabel(const std::string& mainFilter) {
  if (mainFilter.empty() || mainFilter == "|") return {};
  // The same words in every language: the account condition as written, and the
  // date condition shortened to "from' tussen 'to'".
  const size_t bar = mainFilter.find('|');
  const std::string accounts = mainFilter.substr(0, bar);
  const std::string dates = bar == std::string::npos ? std::string() : mainFilter.substr(bar + 1);
  std::string label = "Filter op :";
  if (!accounts.empty()) label += " IBAN(s): " + accounts + "|";
  if (!dates.empty())
    label += " DatumFilter : " +
             replacedOnce(replacedOnce(replacedOnce(dates, "(BookgDt BETWEEN '", ""), "AND", "tussen"), ")", "");
  return label;
}

std::string toggledEntry(const std::string& entry, bool nowTicked) {
  return (nowTicked ? "1" : "0") + (entry.empty() ? std::string() : entry.substr(1));
}

std::string applyScope(const ScopeResult& result) {
  RIVIruFUNCT::sMainFilter.set(result.sMainFilter);
  RIVIruFUNCT::sFilteroptionDATE = result.sFilteroptionDATE;
  if (result.datesSet) {
    RIVIruFUNCT::sStartDATE = result.sStartDATE;
    RIVIruFUNCT::sEndDATE = result.sEndDATE;
  }
  return result.label;
}

std::string resetScopeInForce() {
  RIVIruFUNCT::sMainFilter.set("|");
  RIVIruFUNCT::sFilteroptionDATE = "false||";
  return {};
}

}  // namespace tallymar::scope
