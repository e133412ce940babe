/*
 * Checks number formatting under explicit separators, then reading those separators from the
 * environment. The second test alters LC_ALL for the whole process and puts it back before its
 * checks.
 */
#include "platform/number_locale.h"

#include <gtest/gtest.h>

#include "support/locale_support.h"

namespace {

using tallymar::platform::formatGroupedNumber;
using tallymar::platform::NumberLocale;

// The decimal point comes first, then the thousands separator; an empty separator means no
// grouping.
const NumberLocale kC{".", ""};
const NumberLocale kDutch{",", "."};
const NumberLocale kEnglish{".", ","};
const NumberLocale kFrench{",", "\u202F"};

TEST(NumberLocaleTest, FormatsTwoDecimalsWithGroupingAndSign) {
  struct Case {
    double value;
    const NumberLocale& locale;
    const char* expected;
  };
  const Case cases[] = {
      {1234.5, kC, "1234.50"},
      {1234.5, kDutch, "1.234,50"},
      {1234.5, kEnglish, "1,234.50"},
      {-12.5, kDutch, "-12,50"},
      {0, kDutch, "0,00"},
      {999.999, kEnglish, "1,000.00"},          // rounding carries into a new group
      {-0.004, kEnglish, "0.00"},               // rounds to zero: no sign
      {-1234567.891, kEnglish, "-1,234,567.89"},
      {100, kDutch, "100,00"},
      {123456, kFrench, "123\u202F456,00"},     // a separator of several bytes
  };
  for (const Case& c : cases) EXPECT_EQ(formatGroupedNumber(c.value, 2, c.locale), c.expected) << c.value;
}

TEST(NumberLocaleTest, ReadsTheEnvironmentsLocaleWithoutChangingTheProcess) {
  tallymar::test::DutchLocale dutch;
  if (!dutch.get()) GTEST_SKIP() << "nl_NL.UTF-8 cannot be compiled here";
  const char* before = ::getenv("LC_ALL");
  // Copied because setenv may invalidate the pointer getenv returned; a variable that was not set
  // is unset again below, not left empty.
  std::string saved = before ? before : "";
  ::setenv("LC_ALL", "nl_NL.UTF-8", 1);
  NumberLocale fromEnvironment = tallymar::platform::environmentNumberLocale();
  if (before) ::setenv("LC_ALL", saved.c_str(), 1);
  else ::unsetenv("LC_ALL");

  EXPECT_EQ(fromEnvironment.decimalPoint, ",");
  EXPECT_EQ(fromEnvironment.thousandsSeparator, ".");
  // A C++ program starts in the C locale, so a comma here would mean that something had called
  // setlocale.
  EXPECT_EQ(std::string(localeconv()->decimal_point), ".");  // the process locale is untouched
}

}  // namespace
