#pragma once
// The number marks of the user's regional settings, for the few texts the analyses
// format for reading (verdicts, similarity scores, the data-set mutation). Stored
// cells never go through this: they keep "." as decimal point.
#include <string>

namespace tallymar::analyses {

struct DisplayLocale {
  std::string decimalSeparator = ".";

  static DisplayLocale C() { return DisplayLocale{"."}; }
  static DisplayLocale Dutch() { return DisplayLocale{","}; }
};

// Pattern "0.00" (and "-0.00"): two decimals, a minus only for a negative value that
// does not round to zero, no grouping.
std::string formatTwoDecimals(double value, const DisplayLocale& locale);
// Pattern "#.##": at most two decimals, trailing zeros dropped, and with them the
// decimal separator of a whole number ("100", "87,5", "91,23").
std::string formatUpToTwoDecimals(double value, const DisplayLocale& locale);
// Pattern "0": rounded to a whole number, no grouping.
std::string formatWhole(double value);

}  // namespace tallymar::analyses
