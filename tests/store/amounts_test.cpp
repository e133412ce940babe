/*
 * Checks how amount texts are read, rounded and refused. parseDecimalAmount turns a text into an
 * amount with its sign, or into nothing. The currency's number of decimals then decides whether
 * the amount fits, and how it is written as unsigned text and as signed minor units.
 * readPlainAmount is a shorter way for simple texts and is held against that full path. Results
 * are compared as texts and whole numbers, so a cent lost in rounding would show.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "store/values/amounts.h"
#include "store/values/currency_units.h"

namespace {

TEST(AmountsTest, NormalizeDecimalString) {
  // When both marks occur, the last one is the decimal mark. A point on its own is read as a
  // thousands mark, so "12.5" becomes "125", but "0.50" is kept. The result need not be a number:
  // "1,234,567" gives "1.234.567".
  const std::pair<const char*, const char*> cases[] = {{"1.234,56", "1234.56"},
                                                       {"1,234.56", "1234.56"},
                                                       {" 12,5 ", "12.5"},
                                                       {"1 234,00", "1234.00"},
                                                       {"-1.234,56", "-1234.56"},
                                                       {"0.50", "0.50"},
                                                       {"12.5", "125"},
                                                       {"1.5", "15"},
                                                       {"1,234,567", "1.234.567"},
                                                       {",5", ".5"},
                                                       {".5", "5"},
                                                       {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(RIVIruFUNCT::NormalizeDecimalString(in), out) << in;
}

TEST(AmountsTest, DecimalAmountsAsWrittenOrRefused) {
  struct Case {
    const char* text;
    const char* separators;
    const char* stored;  // nullptr: refused
    bool negative;
  };
  // The separators are the characters accepted as decimal mark, and a text may hold just one mark.
  // "1.234,56" is therefore refused even with both allowed, as thousands marks are not read.
  // Halves round up, 7.125 to 7.13, and carry, 999.999 to 1000.00. Leading zeros are dropped from
  // the stored text.
  const Case cases[] = {
      {"12.5", ".", "12.50", false},
      {" -30,50 ", ".,", "30.50", true},
      {"+7.125", ".", "7.13", false},
      {"0.995", ".", "1.00", false},
      {"999.999", ".", "1000.00", false},
      {"1234,", ",", "1234.00", false},
      {",5", ",", "0.50", false},
      {"000123.10", ".", "123.10", false},
      {"123456789012.345", ".", "123456789012.35", false},  // 15 significant digits
      {"100.000000000000000000", ".", "100.00", false},     // trailing zeros are not significant
      {"1234567890123.456", ".", nullptr, false},           // 16 significant digits
      {"12,50", ".", nullptr, false},
      {"1.234,56", ".,", nullptr, false},
      {"1e308", ".", nullptr, false},
      {"NaN", ".", nullptr, false},
      {"inf", ".", nullptr, false},
      {"", ".", nullptr, false},
      {"-", ".", nullptr, false},
      {".", ".", nullptr, false},
      {"12 50", ".", nullptr, false},
      {"0x10", ".", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto amount = tallymar::parseDecimalAmount(c.text, c.separators);
    ASSERT_EQ(amount.has_value(), c.stored != nullptr);
    if (!amount) continue;
    // The text leaves the sign out: " -30,50 " gives "30.50" with negative set.
    EXPECT_EQ(tallymar::twoDecimals(*amount), c.stored);
    EXPECT_EQ(amount->negative, c.negative);
  }
}

TEST(AmountsTest, AmountsThatFitTwoDecimals) {
  // Trailing zeros do not matter, so 12.500 fits, but another digit past the second place does,
  // even in 100.0000000001. There is no tolerance.
  const std::pair<const char*, bool> cases[] = {
      {"12", true},     {"12.5", true},   {"12.50", true},           {"12.500", true},  {"0.2400", true},
      {"0.001", false}, {"7.125", false}, {"100.0000000001", false}, {"-0.009", false},
  };
  for (const auto& [text, fits] : cases) {
    SCOPED_TRACE(text);
    auto amount = tallymar::parseDecimalAmount(text, ".");
    ASSERT_TRUE(amount);
    EXPECT_EQ(tallymar::fitsTwoDecimals(*amount), fits);
  }
}

TEST(AmountsTest, AmountsKeptToTheMinorUnitOfTheirCurrency) {
  struct Case {
    const char* currency;
    const char* text;
    const char* stored;  // nullptr: refused
    int64_t minorUnits;
  };
  // The currency sets the decimals: three for KWD, none for JPY, four for CLF. 40.125 KWD is 40125
  // units, while 100.5 JPY is refused and not rounded. The code may have spaces around it and be
  // in any case.
  const Case cases[] = {
      {"KWD", "40.125", "40.125", 40125},
      {"kwd", "1.5", "1.500", 1500},
      {" BHD ", "-0.001", "0.001", -1},
      {"OMR", "12.3450", "12.345", 12345},
      {"TND", "1.2345", nullptr, 0},
      {"JPY", "100", "100", 100},
      {"JPY", "1234.000", "1234", 1234},
      {"KRW", "-7", "7", -7},
      {"JPY", "100.5", nullptr, 0},
      {"VND", "0.01", nullptr, 0},
      {"CLF", "1.2345", "1.2345", 12345},
      {"CLF", "1.23456", nullptr, 0},
      {"EUR", "12.5", "12.50", 1250},
      {"EUR", "0.10", "0.10", 10},
      {"EUR", "1.005", nullptr, 0},
      {"", "7.1", "7.10", 710},          // no currency: two decimals
      {"XYZ", "7.125", nullptr, 0},      // an unknown code: two decimals
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.currency) + " " + c.text);
    const int decimals = tallymar::CurrencyDecimals(c.currency);
    const auto amount = tallymar::parseDecimalAmount(c.text, ".");
    ASSERT_TRUE(amount);
    // The result is nullptr for an amount that may be stored, and must agree with fitsDecimals in
    // every case.
    const char* problem = tallymar::AmountProblem(amount, /*negativeAllowed=*/true, decimals);
    EXPECT_EQ(problem == nullptr, c.stored != nullptr) << (problem ? problem : "");
    EXPECT_EQ(tallymar::fitsDecimals(*amount, decimals), c.stored != nullptr);
    if (!c.stored) continue;
    EXPECT_EQ(tallymar::roundedDecimals(*amount, decimals), c.stored);
    EXPECT_EQ(tallymar::signedMinorUnits(*amount, decimals), c.minorUnits);
    // The way back from units puts the sign in again: -1 with three decimals is "-0.001", while
    // the stored text is "0.001".
    EXPECT_EQ(tallymar::minorUnitsText(c.minorUnits, decimals), (c.minorUnits < 0 ? "-" : "") + std::string(c.stored));
  }
}

TEST(AmountsTest, RoundingAndRefusalFollowTheUnit) {
  // At three decimals or fewer the last 5 carries through all the nines and the result gains a
  // digit. At four decimals the amount is exact and stays as it is.
  const auto amount = tallymar::parseDecimalAmount("999.9995", ".");
  ASSERT_TRUE(amount);
  EXPECT_EQ(tallymar::roundedDecimals(*amount, 3), "1000.000");
  EXPECT_EQ(tallymar::roundedDecimals(*amount, 2), "1000.00");
  EXPECT_EQ(tallymar::roundedDecimals(*amount, 0), "1000");
  EXPECT_EQ(tallymar::roundedDecimals(*amount, 4), "999.9995");
  EXPECT_EQ(tallymar::minorUnitsText(-5, 3), "-0.005");
  EXPECT_EQ(tallymar::minorUnitsText(0, 0), "0");
  EXPECT_STREQ(tallymar::AmountProblem(amount, false, 3), "meer dan drie decimalen / more than three decimals");
  EXPECT_STREQ(tallymar::AmountProblem(amount, false, 0), "meer dan nul decimalen / more than zero decimals");
  // Without a third argument, two decimals are assumed.
  EXPECT_STREQ(tallymar::AmountProblem(amount, false), "meer dan twee decimalen / more than two decimals");
}

}  // namespace

// A currency code is three letters in any case, kept in capitals; a code no longer
// in use reads like any other, anything else is no code.
// The one-pass read of a plain amount gives what the full parse and its rounding
// give, in text and in minor units; what it does not take (anything around the
// digits, a second separator, no digit, more decimals than the currency has, more
// digits than add up exactly) it leaves to the full parse.
TEST(AmountsTest, APlainAmountReadsAsTheFullParseReadsIt) {
  // The limit is 15 digits: "1234567890123,45" is taken and "12345678901234,56", with 16, is not.
  // Zeros past the currency's decimals are fine, so "12,3400" is taken at two. Not taken does not
  // mean invalid: "1,5 " fails on its trailing space, which the full parse accepts.
  const struct {
    const char* text;
    int decimals;
    bool taken;
  } cases[] = {
      {"23,51", 2, true},   {"3,00", 2, true},    {"3,", 2, true},       {",5", 2, true},
      {"007,10", 2, true},  {"0,00", 2, true},    {"-3,5", 2, true},     {"+2", 2, true},
      {"10,00", 0, true},   {"12,3400", 2, true}, {"1,2345", 4, true},   {"1234567890123,45", 2, true},
      {"99999999999999,9", 1, true},
      {"10,50", 0, false},  {"1,234", 2, false},  {"1,2,3", 2, false},   {"", 2, false},
      {"-", 2, false},      {",", 2, false},      {"1 0", 2, false},     {"1.5", 2, false},
      {"12345678901234,56", 2, false},            {"1,5 ", 2, false},    {"1,5", 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.decimals) + " decimals");
    tallymar::PlainAmount plain;
    ASSERT_EQ(tallymar::readPlainAmount(c.text, ",", c.decimals, plain), c.taken);
    if (!c.taken) continue;
    const auto full = tallymar::parseDecimalAmount(c.text, ",");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(plain.negative, full->negative);
    EXPECT_EQ(std::string(plain.stored()), tallymar::roundedDecimals(*full, c.decimals));
    EXPECT_EQ(plain.units, tallymar::signedMinorUnits(*full, c.decimals));
  }
}

TEST(CurrencyCodeTest, ThreeLettersInCapitals) {
  // The form alone is checked, so the unknown XYZ passes. The last text is the euro sign, three
  // bytes long but without a letter, so a length of three is not enough.
  const std::pair<const char*, const char*> cases[] = {
      {"EUR", "EUR"}, {"eur", "EUR"}, {" Chf ", "CHF"}, {"DEM", "DEM"}, {"XYZ", "XYZ"},
      {"EURO", nullptr}, {"E1R", nullptr}, {"EU", nullptr}, {"", nullptr}, {"E R", nullptr}, {"\xE2\x82\xAC", nullptr},
  };
  for (const auto& [text, code] : cases) {
    SCOPED_TRACE(text);
    const std::optional<std::string> read = tallymar::CurrencyCode(text);
    // A refused text is compared as "-", which cannot be a code.
    EXPECT_EQ(read.value_or("-"), code ? code : "-");
  }
}
