#include "store/values/dates.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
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

// A day's number orders days as their texts do and turns back into the same text;
// only the first ten characters count, and only where they have a day's shape.
TEST(DatesTest, DayNumberIsTheDaysDigitsAndTurnsBackIntoItsText) {
  struct Case {
    std::string text;
    std::optional<int32_t> number;
  } cases[] = {
      {"2024-03-05", 20240305},
      {"0001-01-01", 10101},
      {"9999-12-31", 99991231},
      {"2024-03-05T10:00:00", 20240305},  // a time after the day plays no part
      {"2024-02-30", 20240230},           // the shape counts, not the calendar
      {"", std::nullopt},
      {"2024-03-0", std::nullopt},
      {"2024/03/05", std::nullopt},
      {"2024-0a-05", std::nullopt},
      {" 2024-03-05", std::nullopt},
      {"20240305xx", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tallymar::dayNumber(c.text), c.number) << c.text;
    if (c.number) {
      EXPECT_EQ(tallymar::DayText(*c.number).view(), tallymar::dayPart(c.text)) << c.text;
    }
  }
  const std::string days[] = {"1999-12-31", "2000-01-01", "2000-01-10", "2000-02-01", "2000-10-01", "2001-01-01"};
  for (size_t i = 0; i + 1 < std::size(days); ++i)
    EXPECT_LT(*tallymar::dayNumber(days[i]), *tallymar::dayNumber(days[i + 1])) << days[i];
  EXPECT_EQ(tallymar::dayPart("2024-03-05T10:00"), "2024-03-05");
  EXPECT_EQ(tallymar::dayPart("2024"), "2024");
}

}  // namespace
