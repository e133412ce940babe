// The number patterns of the verdicts and remarks, in the C and the Dutch notation.
#include <gtest/gtest.h>

#include "analyses/display_locale.h"

namespace {

using tallymar::analyses::DisplayLocale;

TEST(DisplayLocaleTest, Patterns) {
  // Each row holds one value and its four expected texts; 99.999 carries over to 100, and -0.001
  // rounds to zero and must lose its minus sign.
  struct Case {
    double value;
    std::string upToTwo, upToTwoDutch, two, twoDutch;
  } cases[] = {
      {87.5, "87.5", "87,5", "87.50", "87,50"},
      {91.234, "91.23", "91,23", "91.23", "91,23"},
      {100, "100", "100", "100.00", "100,00"},
      {99.999, "100", "100", "100.00", "100,00"},
      {-250.25, "-250.25", "-250,25", "-250.25", "-250,25"},
      {-0.001, "0", "0", "0.00", "0,00"},
  };
  for (const auto& c : cases) {
    // Trailing zeros are dropped here, so 87.50 becomes 87.5 and 100.00 becomes 100 with no
    // separator left behind.
    EXPECT_EQ(tallymar::analyses::formatUpToTwoDecimals(c.value, DisplayLocale::C()), c.upToTwo) << c.value;
    EXPECT_EQ(tallymar::analyses::formatUpToTwoDecimals(c.value, DisplayLocale::Dutch()), c.upToTwoDutch) << c.value;
    EXPECT_EQ(tallymar::analyses::formatTwoDecimals(c.value, DisplayLocale::C()), c.two) << c.value;
    EXPECT_EQ(tallymar::analyses::formatTwoDecimals(c.value, DisplayLocale::Dutch()), c.twoDutch) << c.value;
  }
  // The value is rounded to the nearest whole number, not cut off, so 4.5154 gives 5.
  EXPECT_EQ(tallymar::analyses::formatWhole(4.5154), "5");
  EXPECT_EQ(tallymar::analyses::formatWhole(0.4576), "0");
}

}  // namespace
