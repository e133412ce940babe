#pragma once
// The separators with which numbers are shown to the user. Display formatting takes
// them as an argument, never from the process locale, so a test can pin them and a
// Qt-set process locale cannot change a file written for a machine.
#include <string>

namespace tallymar::platform {

struct NumberLocale {
  std::string decimalPoint = ".";
  std::string thousandsSeparator;  // empty: digits are not grouped
};

// The "C" locale: "." and no grouping.
NumberLocale cNumberLocale();
// The user's numeric locale from the environment (LC_ALL, LC_NUMERIC, LANG), read
// without touching the process locale; the C locale when it cannot be loaded.
NumberLocale environmentNumberLocale();
// The locale that user-facing number texts follow: the environment's until the GUI
// (or a test) sets another.
NumberLocale userNumberLocale();
void setUserNumberLocale(const NumberLocale& locale);

// `value` rounded to `decimals` places, its integer part grouped by thousands, a
// leading "-" for a negative value that does not round to zero (the pattern
// "-##,###,##0.00" for two decimals).
std::string formatGroupedNumber(double value, int decimals, const NumberLocale& locale);

}  // namespace tallymar::platform

namespace tallymar {
// Fixed notation with `decimals` digits after ".", minus only for a negative result
// that does not round to zero, no grouping ("-0.00" pattern).
std::string formatFixed(double value, int decimals);
}  // namespace tallymar
