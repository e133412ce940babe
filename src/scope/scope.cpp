#include "scope/scope.h"

#include <optional>

#include "store/dataset/row_scope.h"
#include "store/program/modules.h"

namespace tallymar::scope {

ScopeResult confirmScope(const std::vector<std::string>& entries, bool dateRange, const std::string& start,
                         const std::string& end) {
  std::vector<std::string> ticked;
  for (const auto& entry : entries) {
    const size_t bar = entry.find('|');
    if (entry.substr(0, bar) == "1") ticked.push_back(bar == std::string::npos ? std::string() : entry.substr(bar + 1));
  }
  const bool all = ticked.size() == entries.size();
  ScopeResult r;
  r.sMainFilter = RIVIruFUNCT::MakeMainFilter(ticked, all, dateRange, start, end);
  if (dateRange) {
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

std::string scopeLabel(const std::string& mainFilter) {
  if (mainFilter.empty() || mainFilter == "|") return {};
  const std::string lead = RIVIruFUNCT::Tekst(484);
  const std::optional<RowScope> scope = RowScope::read(mainFilter);
  // Only the dialog writes the condition, so this is never met; the text is shown
  // rather than nothing, as the queries refuse it.
  if (!scope) return lead + " " + mainFilter;
  // In words of the user's language: the accounts as the data set names them, then
  // the period, "Filter op : rekeningen A, B; van 2024-01-01 t/m 2024-03-31".
  std::string label = lead;
  if (!scope->accounts.empty()) {
    label += " " + RIVIruFUNCT::Tekst(scope->accounts.size() == 1 ? 485 : 486) + " ";
    for (size_t i = 0; i < scope->accounts.size(); ++i) label += (i ? ", " : "") + scope->accounts[i];
  }
  if (scope->period) {
    std::string period = RIVIruFUNCT::Tekst(490);
    const size_t from = period.find("XXX");
    if (from != std::string::npos) period.replace(from, 3, scope->from);
    const size_t to = period.find("YYY");
    if (to != std::string::npos) period.replace(to, 3, scope->to);
    label += (scope->accounts.empty() ? " " : "; ") + period;
  }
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
