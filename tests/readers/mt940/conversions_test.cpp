// Date and amount subfields as stored.
#include <gtest/gtest.h>

#include "store/job/facade.h"

namespace {

struct DateCase {
  const char* date;
  const char* reference;
  const char* expected;
};

TEST(Mt940Conversions, Dates) {
  const DateCase cases[] = {
      {"230115", "", "2023-01-15"},
      {"990101", "", "2099-01-01"},            // the century is always 20
      {"ABCDEF", "", "20AB-CD-EF"},            // six characters are taken as they are
      {"230115", "2019-12-31", "2023-01-15"},  // a six-digit date ignores the reference
      {"0115", "2023-01-10", "2023-01-15"},
      {"1231", "2024-01-02", "2023-12-31"},  // December under January: the year before
      {"0102", "2023-12-30", "2024-01-02"},  // January under December: the year after
      {"1231", "2024-12-02", "2024-12-31"},
      {"0601", "2024-01-31", "2024-06-01"},
      {"0102", "0000-12-30", "0001-01-02"},  // four digits with leading zeros
      {"0115", "", "-01-15"},                // no reference: no year
      {"", "2023-05-05", "2023--"},
  };
  CAMTMT940class job;
  for (const auto& c : cases)
    EXPECT_EQ(job.sConvDatumMT940(c.date, c.reference), c.expected) << c.date << " / " << c.reference;
}

TEST(Mt940Conversions, Amounts) {
  const std::pair<const char*, const char*> cases[] = {
      {"1234,5", "1234.50"},
      {"0,01", "0.01"},
      {"100", "100.00"},
      {"", "0.00"},
      {"-3,4", "-3.40"},
      {"1,2,3", "1.20"},  // a second comma ends the number
      {"000000000012,34", "12.34"},
      {"12,", "12.00"},
      {",5", "0.50"},
      {"EUR12,00", "0.00"},  // not a number at the start
      {"7,50 ", "7.50"},
      {"0,125", "0.13"},  // half away from zero on the decimal digits
      {"-0,125", "-0.13"},
      {"1,005", "1.01"},
      {"9,995", "10.00"},
      {"0,004", "0.00"},
      {"-0,004", "0.00"},
      {"123456789012345678901,23", "123456789012345678901.23"},  // no digit lost
  };
  CAMTMT940class job;
  for (const auto& [in, out] : cases) EXPECT_EQ(job.sConvAmntMT940(in), out) << in;
}

}  // namespace
