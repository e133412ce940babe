#pragma once
// The system debug output: silent unless $TALLYMAR_DEBUG is set, then stderr.
#include <string_view>

namespace tallymar::platform {
bool debugEnabled();
void debugLog(std::string_view message);
}  // namespace tallymar::platform
