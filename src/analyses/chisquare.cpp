// Chi-square upper-tail probability Q(d/2, s/2) from the power series of the lower
// incomplete gamma function and Spouge's gamma approximation. The series runs a fixed
// number of terms without a convergence test; that is accurate for the statistics the
// Benford test meets (well below 70 with 8 degrees of freedom), and large statistics
// overflow the series, which the p-value turns into 0.
#include "analyses/chisquare.h"

#include <cmath>

namespace Chisquare {

namespace {
// Below this the lower incomplete gamma counts as nothing: the statistic sits so far in
// the lower tail that the fit is perfect for any practical purpose.
constexpr double kSeriesFloor = 1e-8;
constexpr int kSeriesTerms = 201;
constexpr int kSpougeA = 15;
constexpr double kSqrtTwoPi = 2.5066282746310007;
}  // namespace

double Pvalue(int64_t degrees, double statistic) {
  if (statistic < 0 || degrees < 0) return 0;
  const double k = static_cast<double>(degrees) * 0.5;
  const double x = statistic * 0.5;
  if (degrees == 2) return std::exp(-x);
  const double v = igf(k, x);
  // An overflowing series (very large statistic) means the upper tail is empty.
  if (!bIsNumber(v)) return 0;
  // An underflowing one (statistic near 0) means the upper tail is everything: v is at
  // most 1e-8 and the gamma function is at least 0.88 for positive arguments, so
  // v / gamma(k) cannot move 1 by more than about 1e-8.
  if (v <= kSeriesFloor) return 1;
  return 1 - v / gamma(k);
}

double igf(double s, double z) {
  if (z < 0) return 0;
  const double prefactor = (1.0 / s) * std::pow(z, s) * std::exp(-z);
  double sum = 1;
  double numerator = 1;
  double denominator = 1;
  for (int i = 0; i < kSeriesTerms; ++i) {
    numerator = z * numerator;
    s = s + 1;
    denominator = s * denominator;
    sum = numerator / denominator + sum;
  }
  return prefactor * sum;
}

double gamma(double x) {
  const double prefactor = std::pow(x + kSpougeA, x + 0.5) * std::exp(-(x + kSpougeA)) / x;
  double sum = kSqrtTwoPi;
  double f = 1;
  double z = x;
  for (int k = 1; k <= kSpougeA; ++k) {
    z = z + 1;
    const double c = std::pow(static_cast<double>(kSpougeA - k), k - 0.5) *
                     std::exp(static_cast<double>(kSpougeA - k)) / f;
    sum = c / z + sum;
    f = f * -k;
  }
  return prefactor * sum;
}

bool bIsNumber(double value) { return !std::isnan(value); }

}  // namespace Chisquare
