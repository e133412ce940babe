#pragma once
// The chart window's value logic apart from its widgets: its title, the size it
// opens at and the file name it suggests for the picture.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tallymar::charts {

// Modes: "1" or "2" daily balance, "3" monthly income and expenditure (case ignored).
enum class ChartMode { DailyBalance, Monthly, None };
ChartMode ChartModeOf(const std::string& mode);

// The daily-balance window carries the scope after " - " unless its name already
// says it is filtered ("Filter op", "Draaitabel op", case ignored); the monthly
// window carries no scope; any other mode keeps the layout title "Details".
std::string ChartWindowTitle(const std::string& mode, const std::string& windowName, const std::string& scopeCaption);

// The stored window size (settings WDETwidth and WDETheight), each read from its
// leading number and cut to a whole number; nothing unless both are above 0.
std::optional<std::pair<int64_t, int64_t>> StoredWindowSize(const std::string& width, const std::string& height);

// "Grafiek.png", "AfBij.png", or "" for a mode without a chart.
std::string SuggestedPictureName(const std::string& mode);

}  // namespace tallymar::charts
