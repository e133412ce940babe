#pragma once
// The chi-square upper-tail probability for the Benford first-digit test.
#include <cstdint>

namespace Chisquare {
// P-value of a chi-square statistic with the given degrees of freedom.
double Pvalue(int64_t degrees, double statistic);
// Lower incomplete gamma function by its power series.
double igf(double s, double z);
// Gamma function by Spouge's approximation.
double gamma(double x);
// False when the value is not a number.
bool bIsNumber(double value);
}  // namespace Chisquare
