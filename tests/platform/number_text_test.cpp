/*
 * Checks conversions between numbers and text that use a point as decimal sign.
 */
#include <gtest/gtest.h>

#include "platform/number_locale.h"
#include "platform/number_text.h"

namespace {

TEST(NumberTextTest, LocaleFreeNumbers) {
  EXPECT_EQ(tallymar::formatFixed(1234.5, 2), "1234.50");
  EXPECT_EQ(tallymar::formatFixed(0.004, 2), "0.00");
  EXPECT_EQ(tallymar::formatFixed(-0.004, 2), "0.00");
  EXPECT_EQ(tallymar::formatFixed(-12.345678, 2), "-12.35");
  // parseDouble needs the whole text to be a number apart from outer blanks; leadingInteger below
  // stops at the first other character and gives 0 without digits.
  EXPECT_EQ(tallymar::parseDouble(" 12.50 "), 12.5);
  EXPECT_EQ(tallymar::parseDouble("-3"), -3.0);
  EXPECT_FALSE(tallymar::parseDouble("12,50").has_value());
  EXPECT_FALSE(tallymar::parseDouble("").has_value());
  EXPECT_EQ(tallymar::leadingInteger("7.9"), 7);
  EXPECT_EQ(tallymar::leadingInteger("  42abc"), 42);
  EXPECT_EQ(tallymar::leadingInteger("abc"), 0);
}

}  // namespace
