// The chi-square p-value against known table values and against Boost.Math's
// regularised upper incomplete gamma function.
#include "analyses/chisquare.h"

#include <gtest/gtest.h>

#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Chisquare, DegenerateInputs) {
  struct Case {
    int64_t degrees;
    double statistic;
    double expected;
  };
  const Case cases[] = {
      {8, -0.001, 0},  // negative statistic
      {-1, 5, 0},      // negative degrees of freedom
      {-2, 5, 0},      // negative even with the closed form for 2
      {8, kNaN, 0},    // not a number
      {1, kNaN, 0},
      {8, 0, 1},       // a perfect fit, not 0
      {1, 0, 1},
      {3, 0, 1},
      {50, 0, 1},
      {2, 0, 1},
      {8, 1e6, 0},     // the series overflows
      {8, 1e300, 0},
      {30, 5000, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Chisquare::Pvalue(c.degrees, c.statistic), c.expected) << c.degrees << " / " << c.statistic;
  }
}

TEST(Chisquare, ZeroDegreesOfFreedomIsNotANumber) {
  // Both the series and the gamma function divide by half the degrees of freedom.
  EXPECT_TRUE(std::isnan(Chisquare::Pvalue(0, 5)));
  EXPECT_TRUE(std::isnan(Chisquare::Pvalue(0, 0)));
}

TEST(Chisquare, TwoDegreesOfFreedomIsTheClosedForm) {
  for (double s : {0.0, 0.5, 5.991, 13.8, 100.0, 2000.0}) {
    EXPECT_EQ(Chisquare::Pvalue(2, s), std::exp(-s / 2)) << s;
  }
  EXPECT_NEAR(Chisquare::Pvalue(2, 5.991), 0.0500, 5e-5);
  EXPECT_TRUE(std::isnan(Chisquare::Pvalue(2, kNaN)));
}

TEST(Chisquare, TableValues) {
  struct Case {
    int64_t degrees;
    double statistic;
    double expected;
    double tolerance;
  };
  const Case cases[] = {
      {8, 7.344, 0.5000, 5e-5},  {8, 15.507, 0.0500, 5e-5}, {8, 15.51, 0.04996, 5e-6},
      {8, 20, 0.0103, 5e-5},     {8, 26.12, 0.0010, 5e-5},  {1, 3.841, 0.0500, 5e-5},
      {3, 7.815, 0.0500, 5e-5},  {10, 18.307, 0.0500, 5e-5}, {20, 37.566, 0.0100, 5e-5},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(Chisquare::Pvalue(c.degrees, c.statistic), c.expected, c.tolerance)
        << c.degrees << " / " << c.statistic;
  }
}

TEST(Chisquare, TinyStatisticsStayAtOneAcrossTheSeriesFloor) {
  // With 8 degrees of freedom the lower incomplete gamma drops under 1e-8 near a
  // statistic of 0.02836; on both sides the p-value must be (almost) 1.
  for (double s : {1e-300, 1e-9, 0.0283, 0.02836, 0.0284, 0.03, 0.05}) {
    const double p = Chisquare::Pvalue(8, s);
    EXPECT_LE(p, 1.0) << s;
    EXPECT_GT(p, 1 - 1e-6) << s;
  }
}

TEST(Chisquare, LargeStatisticsGiveZero) {
  for (double s : {80.0, 150.0, 1000.0, 1e9}) {
    EXPECT_EQ(Chisquare::Pvalue(8, s), 0) << s;
  }
}

TEST(Chisquare, AgreesWithBoostOverAGrid) {
  // The fixed 201-term series is accurate as long as it neither overflows nor stops
  // early: statistics up to about 65 for any of these degrees of freedom.
  for (int64_t d : {1, 3, 4, 5, 7, 8, 9, 10, 15, 20, 30, 50, 80}) {
    for (double s : {0.05, 0.3, 1.0, 2.0, 3.5, 5.0, 7.344, 8.0, 12.0, 15.507, 20.0, 30.0, 45.0, 60.0, 65.0}) {
      const double expected = boost::math::gamma_q(d / 2.0, s / 2.0);
      EXPECT_NEAR(Chisquare::Pvalue(d, s), expected, 1e-9) << d << " degrees, statistic " << s;
    }
  }
}

TEST(Chisquare, HelpersAgreeWithBoost) {
  for (double x : {0.5, 1.0, 1.5, 4.0, 4.5, 10.0, 25.0, 40.0}) {
    EXPECT_NEAR(Chisquare::gamma(x) / boost::math::tgamma(x), 1.0, 1e-11) << x;
  }
  EXPECT_NEAR(Chisquare::gamma(5), 24, 24e-12);
  for (double s : {0.5, 1.5, 4.0, 10.0}) {
    for (double z : {0.01, 1.0, 4.0, 15.0, 30.0}) {
      EXPECT_NEAR(Chisquare::igf(s, z) / boost::math::tgamma_lower(s, z), 1.0, 1e-11) << s << " / " << z;
    }
  }
  EXPECT_EQ(Chisquare::igf(4, -1), 0);
  EXPECT_EQ(Chisquare::igf(4, 0), 0);
}

TEST(Chisquare, bIsNumberRejectsOnlyNaN) {
  EXPECT_FALSE(Chisquare::bIsNumber(kNaN));
  EXPECT_FALSE(Chisquare::bIsNumber(-kNaN));
  EXPECT_TRUE(Chisquare::bIsNumber(std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(Chisquare::bIsNumber(-std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(Chisquare::bIsNumber(0));
  EXPECT_TRUE(Chisquare::bIsNumber(-1.5e-300));
}

}  // namespace
