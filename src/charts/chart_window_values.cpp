/*
 * Turns the chart window's mode text and stored settings into its title, opening size and
 * suggested picture name; title and picture name both go through ChartModeOf, so they agree on
 * what a mode means.
 */
#include "charts/chart_window_values.h"

#include "platform/number_text.h"
#include "platform/text_case.h"

namespace tallymar::charts {

ChartMode ChartModeOf(const std::string& mode) {
  // The match is exact, so "01" or "1 " gives None.
  if (mode == "1" || mode == "2") return ChartMode::DailyBalance;
  if (mode == "3") return ChartMode::Monthly;
  return ChartMode::None;
}

std::string ChartWindowTitle(const std::string& mode, const std::string& windowName, const std::string& scopeCaption) {
  switch (ChartModeOf(mode)) {
    case ChartMode::DailyBalance:
      // An empty caption also returns the bare name, which avoids a dangling " - ".
      if (containsIgnoreCase(windowName, "Filter op") || containsIgnoreCase(windowName, "Draaitabel op") ||
          scopeCaption.empty())
        return windowName;
      return windowName + " - " + scopeCaption;
    case ChartMode::Monthly:
      return windowName;
    case ChartMode::None:
      break;
  }
  return "Details";
}

std::optional<std::pair<int64_t, int64_t>> StoredWindowSize(const std::string& width, const std::string& height) {
  const int64_t w = leadingInteger(width);
  const int64_t h = leadingInteger(height);
  // One bad side discards both: 800 by 0 gives nothing, not a width alone.
  if (w <= 0 || h <= 0) return std::nullopt;
  return std::make_pair(w, h);
}

std::string SuggestedPictureName(const std::string& mode) {
  switch (ChartModeOf(mode)) {
    case ChartMode::DailyBalance:
      return "Grafiek.png";
    case ChartMode::Monthly:
      return "AfBij.png";
    // Without a default label, compilers can warn when a new ChartMode has no case here.
    case ChartMode::None:
      break;
  }
  return "";
}

}  // namespace tallymar::charts
