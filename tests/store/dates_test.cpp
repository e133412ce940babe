#include "store/values/dates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DatesTest, Mt940DateTakesTheYearMonthAndDayDigits) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"2024-03-05", "240305"},
      {"", ""},
      {"2024-3", "243"},               // whatever of the six characters exists
      {"2024-03-05T10:00", "240305"},  // a time after the date plays no part
      {"2024-\xc3\xa9"
       "03-05",
       "24\xc3\xa9"
       "0-0"},  // counted in characters: é stays whole
      {"20\x80"
       "24-03-05",
       "240305"},  // a stray continuation byte belongs to the character before
  };
  for (const Case& c : cases) EXPECT_EQ(tallymar::sGetMT940date(c.in), c.out) << c.in;
}

}  // namespace
