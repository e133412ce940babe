#pragma once
// Numbers as text, independent of the process locale. Display with grouping and
// the user's separators lives with the number locale (platform/number_locale.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallymar {

// Shortest text that reads back as the same double ("12.5", "100", "-0.01").
std::string formatShortest(double value);
// A whole decimal number (leading/trailing blanks allowed); nothing when not one.
std::optional<int64_t> parseInteger(std::string_view s);
// A decimal number with "." as point; nothing when the whole text is not one.
std::optional<double> parseDouble(std::string_view s);
// The number a text begins with, fraction dropped toward zero; 0 when it begins with none.
int64_t leadingInteger(std::string_view s);
// The number a text begins with (as Val() reads it); 0 when it begins with none.
double leadingDouble(std::string_view s);

}  // namespace tallymar
