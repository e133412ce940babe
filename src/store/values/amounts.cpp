/*
 * Reads decimal amounts from their written digits, without passing through a binary fraction.
 * readPlainAmount is the one-pass route: it fills the caller's PlainAmount with the stored text
 * and the minor units together. When it declines, parseDecimalAmount and AmountProblem give the
 * verdict and the reason, so both routes must keep the same limit of fifteen significant digits.
 * The cents functions are the currency-unit functions with two decimals filled in.
 */
#include "store/values/amounts.h"

#include "platform/plain_text.h"
#include "store/values/currency_units.h"

namespace tallymar {

std::optional<DecimalAmount> parseDecimalAmount(std::string_view text, std::string_view separators) {
  std::string_view s = trimView(text);
  DecimalAmount a;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) a.negative = s[i++] == '-';
  const size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::string_view integer = s.substr(intStart, i - intStart);
  std::string_view fraction;
  if (i < s.size() && separators.find(s[i]) != std::string_view::npos) {
    const size_t fracStart = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    fraction = s.substr(fracStart, i - fracStart);
  }
  // Digits on one side of the separator are enough: "5." and ".5" pass, "." and "-" do not. Any
  // character left over, such as an exponent or a second separator, refuses the text.
  if (i != s.size() || (integer.empty() && fraction.empty())) return std::nullopt;
  while (integer.size() > 1 && integer[0] == '0') integer.remove_prefix(1);
  if (integer.empty()) integer = "0";
  // Trailing zeros are left out of the count but stay in the fraction: "12.500" counts three
  // digits and keeps "500".
  std::string_view significantFraction = fraction;
  while (!significantFraction.empty() && significantFraction.back() == '0') significantFraction.remove_suffix(1);
  const size_t significant = (integer == "0" ? 0 : integer.size()) + significantFraction.size();
  if (significant > 15) return std::nullopt;
  a.integer.assign(integer);
  a.fraction.assign(fraction);
  return a;
}

// Nothing is trimmed, so a blank gives false. After false the sign and separator may already be
// overwritten, so the amount must not be used.
bool readPlainAmount(std::string_view t, std::string_view separators, int decimals, PlainAmount& amount) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (decimals < 0 || decimals > 4) return false;
  const size_t places = static_cast<size_t>(decimals);
  size_t i = 0;
  amount.negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) amount.negative = t[i++] == '-';
  const size_t written = i;
  while (i < t.size() && t[i] == '0') ++i;  // leading zeros
  const size_t integer = i;
  while (i < t.size() && digit(t[i])) ++i;
  const size_t integerEnd = i;
  size_t fraction = i;
  amount.separator = i < t.size() && separators.find(t[i]) != std::string_view::npos;
  if (amount.separator) {
    fraction = ++i;
    while (i < t.size() && digit(t[i])) ++i;
  }
  if (i != t.size() || i == written + (amount.separator ? 1 : 0)) return false;  // something else, or no digit
  size_t significant = i;  // the fraction without its trailing zeros
  while (significant > fraction && t[significant - 1] == '0') --significant;
  const size_t integerDigits = integerEnd - integer;
  // Fifteen integer digits with four decimals would make nineteen; the last test keeps the units
  // below 10^18, within int64_t, and the text within its 24 characters.
  if (significant - fraction > places || integerDigits + (significant - fraction) > 15 ||
      integerDigits + places > 18)
    return false;
  // The stored text and the units: the integer digits ("0" for none), then the
  // decimals as written, filled up with zeros.
  char* out = amount.text;
  int64_t units = 0;
  if (integerDigits == 0) *out++ = '0';
  for (size_t k = integer; k < integerEnd; ++k) {
    *out++ = t[k];
    units = units * 10 + (t[k] - '0');
  }
  if (places > 0) *out++ = '.';
  for (size_t k = 0; k < places; ++k) {
    // Without a separator `fraction` equals `i`, so only zeros are filled in. At two decimals
    // "12.5" and "12.500" both give "12.50" and 1250 units.
    const char c = fraction + k < i ? t[fraction + k] : '0';
    *out++ = c;
    units = units * 10 + (c - '0');
  }
  amount.size = static_cast<size_t>(out - amount.text);
  amount.units = amount.negative ? -units : units;
  return true;
}

bool TooLargeAmount(std::string_view text) {
  std::string_view s = trimView(text);
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  size_t i = 0;
  while (i < s.size() && s[i] == '0') ++i;
  size_t digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9';) ++i;
  // Reaching the end matters too: fourteen digits followed by a letter or a comma are no number
  // here and give false.
  return i == s.size() && digits > kMaxWholeDigits;
}

// Two decimals: the unit of the euro and of most currencies (store/values/currency_units.h).
int64_t signedCents(const DecimalAmount& amount) { return signedMinorUnits(amount, 2); }
std::string centsText(int64_t cents) { return minorUnitsText(cents, 2); }
std::string twoDecimals(const DecimalAmount& amount) { return roundedDecimals(amount, 2); }
bool fitsTwoDecimals(const DecimalAmount& amount) { return fitsDecimals(amount, 2); }
const char* AmountProblem(const std::optional<DecimalAmount>& amount, bool negativeAllowed) {
  return AmountProblem(amount, negativeAllowed, 2);
}

}  // namespace tallymar

namespace RIVIruFUNCT {

std::string NormalizeDecimalString(std::string_view text) {
  std::string s = tallymar::trim(text);
  char dec = ',';
  char thousands = '.';
  // A point third from the end is the decimal point; otherwise the comma is. "1,234.56" and
  // "1.234,56" both give "1234.56". Other characters pass through unchecked.
  if (s.size() >= 3 && s[s.size() - 3] == '.') {
    dec = '.';
    thousands = ',';
  }
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == thousands || c == ' ') continue;
    out += (c == dec) ? '.' : c;
  }
  return out;
}

}  // namespace RIVIruFUNCT
