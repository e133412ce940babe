/*
 * Checks how a stored amount text becomes the text a user reads, with a currency's decimals and a
 * locale's separators, and which table and column pairs count as amounts. The cases are plain
 * tables without a data set, and a failing one names its input.
 */
#include "filters/value_display.h"

#include <gtest/gtest.h>

namespace tallymar::filters {
namespace {

TEST(ValueDisplay, AmountsWithTheirCurrencysDecimalsAndNoLessThanTheyHold) {
  const platform::NumberLocale dutch{",", "."};
  // The decimals are a minimum: 0.004 keeps three digits at 2 decimals, while 1.50 at 0 loses just
  // its trailing zero. Empty, exponent and non-numeric texts come back unchanged.
  struct Case {
    const char* stored;
    int decimals;
    const char* shown;
  } cases[] = {
      {"0.3", 2, "0,30"},          {"1.0", 2, "1,00"},        {"1234567.5", 2, "1.234.567,50"},
      {"-42", 2, "-42,00"},        {"0.004", 2, "0,004"},     {"1.50", 0, "1,5"},
      {"2500.0", 0, "2.500"},      {"7.125", 3, "7,125"},     {"", 2, ""},
      {"1.5E-7", 2, "1.5E-7"},     {"n/a", 2, "n/a"},         {"-", 2, "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(amountDisplayText(c.stored, c.decimals, dutch), c.shown) << c.stored;
  EXPECT_EQ(amountDisplayText("1234.5", 2, platform::cNumberLocale()), "1234.50");
}

TEST(ValueDisplay, CurrencyDecimalsAndAmountColumns) {
  // Case and surrounding spaces in a code don't matter; an empty code and XYZ give 2.
  const std::pair<const char*, int> currencies[] = {{"EUR", 2}, {"jpy", 0}, {" KWD ", 3}, {"USD", 2}, {"", 2}, {"XYZ", 2}};
  for (const auto& [code, decimals] : currencies) EXPECT_EQ(currencyDecimals(code), decimals) << code;
  const struct {
    const char* table;
    const char* column;
    bool amount;
  } columns[] = {{"Transactions", "Amt", true},   {"transactions", "amtdtlsamt", true}, {"Transactions", "InstdAmt", true},
                 {"Transactions", "XchgRate", false}, {"Transactions", "PartyNm", false}, {"Balansen", "Amt", true},
                 {"Balansen", "Tp", false},         {"Generiek", "Amt", false}};
  for (const auto& c : columns) EXPECT_EQ(isAmountColumn(c.table, c.column), c.amount) << c.table << "." << c.column;
}

}  // namespace
}  // namespace tallymar::filters
