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

// The digits of a number written plainly ("130.00", "17"): digits with at most one
// point, sixteen characters at the most. Such a text the data set reads as the
// quotient of its digits and a power of ten, which callers can compute exactly
// within their own limits of digits and decimals. False for anything else.
struct PlainDigits {
  uint64_t mantissa = 0;
  int digits = 0;
  int decimals = -1;  // -1: no point
};
inline bool readPlainDigits(std::string_view text, PlainDigits& out) {
  if (text.empty() || text.size() > 16) return false;
  PlainDigits p;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      p.mantissa = p.mantissa * 10 + static_cast<uint64_t>(c - '0');
      ++p.digits;
      if (p.decimals >= 0) ++p.decimals;
    } else if (c == '.' && p.decimals < 0) {
      p.decimals = 0;
    } else {
      return false;
    }
  }
  out = p;
  return true;
}

}  // namespace tallymar
