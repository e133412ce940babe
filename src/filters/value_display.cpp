/*
 * Decides how a stored value appears in the picker. isAmountColumn tells which columns hold
 * amounts, currencyDecimals gives the least number of decimals, and amountDisplayText formats the
 * text with them. None of the three alters the stored text or keeps state between calls.
 */
#include "filters/value_display.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"

namespace tallymar::filters {

int currencyDecimals(std::string_view code) {
  struct Minor {
    std::string_view code;
    int decimals;
  };
  // Only exceptions to two decimals are listed. The size must equal the number of entries: a spare
  // slot would have an empty code with 0 decimals and match a blank currency.
  static constexpr std::array<Minor, 26> kOther = {{
      {"BIF", 0}, {"CLP", 0}, {"DJF", 0}, {"GNF", 0}, {"ISK", 0}, {"JPY", 0}, {"KMF", 0},
      {"KRW", 0}, {"PYG", 0}, {"RWF", 0}, {"UGX", 0}, {"UYI", 0}, {"VND", 0}, {"VUV", 0},
      {"XAF", 0}, {"XOF", 0}, {"XPF", 0}, {"BHD", 3}, {"IQD", 3}, {"JOD", 3}, {"KWD", 3},
      {"LYD", 3}, {"OMR", 3}, {"TND", 3}, {"CLF", 4}, {"UYW", 4},
  }};
  // Trimmed and upper-cased to match the table, so " jpy" gives 0.
  const std::string upper = toUpperAscii(trim(std::string(code)));
  for (const Minor& m : kOther)
    if (m.code == upper) return m.decimals;
  return 2;
}

bool isAmountColumn(std::string_view table, std::string_view column) {
  if (textEqualsIgnoreCase(table, "Balansen")) return textEqualsIgnoreCase(column, "Amt");
  if (!textEqualsIgnoreCase(table, "Transactions")) return false;
  for (const char* amount : {"Amt", "AmtDtlsAmt", "InstdAmt", "BtchTtlAmt"})
    if (textEqualsIgnoreCase(column, amount)) return true;
  return false;
}

std::string amountDisplayText(const std::string& stored, int decimals, const platform::NumberLocale& locale) {
  // Plain decimal notation only: "-12", "0.3", "1234.567". Anything else (empty, an
  // exponent, a word) is shown as stored.
  size_t i = 0;
  if (i < stored.size() && (stored[i] == '-' || stored[i] == '+')) ++i;
  size_t digits = 0, fraction = 0;
  bool point = false;
  for (; i < stored.size(); ++i) {
    const char c = stored[i];
    // The cast is needed because isdigit is undefined for negative char values.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      // Also reached by a second point, a space or a sign further on.
      return stored;
    }
  }
  // Catches "", "-" and ".", which pass the loop without a digit.
  if (digits == 0) return stored;
  // Trailing zeros of the stored text carry nothing: "1.50" needs one decimal.
  size_t needed = fraction;
  // Stops once the fraction is used up, so the zeros of "100" are not counted. With two decimals
  // asked, "1.50" needs 1 and shows 2, while "0.125" needs and shows 3.
  for (size_t end = stored.size(); needed > 0 && stored[end - 1] == '0'; --end) --needed;
  const int shown = std::max(decimals, static_cast<int>(needed));
  return platform::formatGroupedNumber(std::strtod(stored.c_str(), nullptr), shown, locale);
}

}  // namespace tallymar::filters
