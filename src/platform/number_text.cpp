/*
 * Converts between numbers and text with std::to_chars and std::from_chars, which ignore the
 * locale. The parse functions trim blanks and demand that the whole text is a number, while the
 * leading functions read only as far as numericPrefix() finds one. from_chars takes no "+", so it
 * is removed before each call.
 */
#include "platform/number_text.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

#include "platform/plain_text.h"

namespace tallymar {

std::string formatShortest(double value) {
  if (!std::isfinite(value)) return "0";
  if (value == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // Fixed notation can outgrow the buffer: 1e300 needs 301 characters. This overload picks the
  // shorter form, "1e+300".
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::optional<int64_t> parseInteger(std::string_view s) {
  s = trimView(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> parseDouble(std::string_view s) {
  s = trimView(s);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // from_chars accepts a minus itself, so without this test "+-5" would be read as a number.
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return neg ? -v : v;
}

// Length of the numeric prefix of s (after optional blanks): sign, digits, point, digits, exponent.
static size_t numericPrefix(std::string_view s, size_t& start) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point count together, so ".5" and "5." are numbers and "-" or "."
  // is not.
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t ed = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++ed;
    // An exponent counts only with digits of its own: "12e+" ends after "12", "12e+3" is taken
    // whole.
    if (ed) i = j;
  }
  return i - start;
}

double leadingDouble(std::string_view s) {
  size_t start = 0;
  size_t n = numericPrefix(s, start);
  if (n == 0) return 0;
  std::string_view num = s.substr(start, n);
  bool neg = false;
  if (num[0] == '+' || num[0] == '-') {
    neg = num[0] == '-';
    num.remove_prefix(1);
  }
  double v = 0;
  std::from_chars(num.data(), num.data() + num.size(), v, std::chars_format::general);
  return neg ? -v : v;
}

int64_t leadingInteger(std::string_view s) {
  double d = leadingDouble(s);
  if (!std::isfinite(d)) return 0;
  // 2^63 is about 9.223e18, so these limits lie just inside the range of int64_t and the cast
  // below cannot overflow.
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(std::trunc(d));
}

}  // namespace tallymar
