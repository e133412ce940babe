// IBAN check digits, the search in free text and the composition of a Dutch IBAN.
#include "analyses/iban.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Published examples of the national IBAN formats.
const std::vector<std::string> kValidIbans = {
    "NL91ABNA0417164300",           "DE89370400440532013000",   "GB29NWBK60161331926819",
    "BE68539007547034",             "FR1420041010050500013M02606", "AT611904300234573201",
    "CH9300762011623852957",        "ES9121000418450200051332", "IT60X0542811101000000123456",
    "NO9386011117947",              "MT84MALT011000012345MTLCAST001S", "LU280019400644750000",
    "PL61109010140000071219812874", "SE4550000000058398257466", "DK5000400440116243",
    "FI2112345600000785",           "IE29AIBK93115212345678",
};

bool valid(const std::string& iban) {
  IBANclass c;
  c.sIBAN = iban;
  return c.bIBANvalid();
}

TEST(IBANclass, KnownIbansAreValidAndSetTheCountry) {
  for (const auto& iban : kValidIbans) {
    IBANclass c;
    c.sIBAN = iban;
    EXPECT_TRUE(c.bIBANvalid()) << iban;
    EXPECT_EQ(c.sCountryISO, iban.substr(0, 2));
    EXPECT_EQ(c.sIBAN, iban);  // the check leaves the IBAN as it was
  }
}

TEST(IBANclass, EverySingleDigitErrorIsCaught) {
  for (const auto& iban : kValidIbans) {
    for (size_t i = 2; i < iban.size(); ++i) {
      if (iban[i] < '0' || iban[i] > '9') continue;
      std::string wrong = iban;
      wrong[i] = static_cast<char>('0' + (iban[i] - '0' + 1) % 10);
      EXPECT_FALSE(valid(wrong)) << wrong;
    }
  }
}

TEST(IBANclass, EverySwapOfNeighbouringDigitsIsCaught) {
  for (const auto& iban : kValidIbans) {
    for (size_t i = 4; i + 1 < iban.size(); ++i) {
      const char a = iban[i], b = iban[i + 1];
      if (a == b || a < '0' || a > '9' || b < '0' || b > '9') continue;
      std::string wrong = iban;
      std::swap(wrong[i], wrong[i + 1]);
      EXPECT_FALSE(valid(wrong)) << wrong;
    }
  }
}

TEST(IBANclass, CheckTakesTheTextAsItIs) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"", false},
      {"NL", false},
      {"NL91", false},
      {"nl91abna0417164300", false},         // lower-case letters count with their own codes
      {"nl81abna0417164300", true},          // ... and then these check digits fit
      {"NL91 ABNA 0417 1643 00", false},     // blanks take part in the number
      {" NL91ABNA0417164300", false},
      {"NL91ABNA0417164300 ", false},
      {"NL45ABNA04171643", true},            // too short for NL, yet right check digits
      {"XY331234567890", true},              // no such country; the check does not care
      {"NL00ABNA0417164300", false},         // 00, 01 and 99 can never be right
      {"NL01ABNA0417164300", false},
      {"NL99ABNA0417164300", false},
      {"NLxxABNA0417164300", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid(c.text), c.expected) << '"' << c.text << '"';
  }
  IBANclass c;
  c.sIBAN = "N";
  EXPECT_FALSE(c.bIBANvalid());
  EXPECT_EQ(c.sCountryISO, "N");
}

TEST(IBANclass, LettersToDigitsAndRemainder) {
  IBANclass c;
  EXPECT_EQ(c.sPosalfabet("A9Z"), "10935");
  EXPECT_EQ(c.sPosalfabet("a"), "42");
  EXPECT_EQ(c.sPosalfabet(" "), "-23");
  EXPECT_EQ(c.sPosalfabet("\xC3\xA9"), "178");  // one character, code 233
  EXPECT_EQ(c.sPosalfabet(""), "");

  EXPECT_EQ(c.iMODBIGNUMBER("123456789012345678901234567890", 97), 52);
  EXPECT_EQ(c.iMODBIGNUMBER("-23", 97), 23);  // the sign counts as 0
  EXPECT_EQ(c.iMODBIGNUMBER("", 97), 0);
  EXPECT_EQ(c.iMODBIGNUMBER("1234", 0), 1234);
  EXPECT_EQ(c.iMODBIGNUMBER("1234", 10), 4);
  // Unreduced and far too long: must not be undefined behaviour (the sanitizer watches).
  (void)c.iMODBIGNUMBER(std::string(40, '9'), 0);
}

TEST(IBANclass, CountryLengths) {
  IBANclass c;
  const std::pair<const char*, int64_t> cases[] = {
      {"NL", 18}, {"nl", 18}, {"Be", 16}, {"MT", 31}, {"NO", 15}, {"UA", 29}, {"AD", 24},
      {"US", 0},  {"XY", 0},  {"", 0},    {"NLD", 0},
  };
  for (const auto& [code, length] : cases) EXPECT_EQ(c.iBepaalIBANLengte(code), length) << code;
  EXPECT_EQ(c.Repeat("0", 3), "000");
  EXPECT_EQ(c.Repeat("ab", 1), "ab");
  EXPECT_EQ(c.Repeat("0", 0), "");
  EXPECT_EQ(c.Repeat("0", -2), "");
}

TEST(IBANclass, SearchInFreeText) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"NL91ABNA0417164300", "NL91ABNA0417164300"},
      {"Betaling aan NL91 ABNA 0417 1643 00 voor huur", "NL91ABNA0417164300"},
      {"IBAN:\r\nNL91 ABNA\r\n0417 1643 00", "NL91ABNA0417164300"},
      {"rek. DE89 3704 0044 0532 0130 00.", "DE89370400440532013000"},
      {"ref XY12 en NL91ABNA0417164300", "NL91ABNA0417164300"},   // no such country first
      {"ref DE12ABC NL91ABNA0417164300", "NL91ABNA0417164300"},   // a table country that fails
      {"NL91ABNA0417164300 BE68539007547034", "NL91ABNA0417164300"},
      {"BE68539007547034 NL91ABNA0417164300", "BE68539007547034"},
      {"\xC3\xA9\xC3\xA9n betaling NL91ABNA0417164300", "NL91ABNA0417164300"},
      {"NL91ABNA041716430099", "NL91ABNA0417164300"},  // cut to the length of the country
      {"NL45ABNA04171643", ""},                        // too short for NL
      {"NL91ABNA041716430", ""},                       // one character short
      {"nl91abna0417164300", ""},                      // lower case, check digits do not fit
      {"betaald aan nl81abna0417164300", "nl81abna0417164300"},  // ... these do, case kept
      {"NL91\tABNA0417164300", ""},                    // tabs are not removed
      {"NL91ABNA0417164301", ""},
      {"XY331234567890", ""},                          // valid digits, unknown country
      {"", ""},
      {"geen rekeningnummer", ""},
  };
  for (const auto& c : cases) {
    IBANclass iban;
    iban.sIBAN = "stale";
    EXPECT_EQ(iban.sZoekIBAN(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(iban.sIBAN, c.expected);
  }
}

TEST(IBANclass, SearchFindsOverlappingCandidates) {
  // "NL12" starts a candidate that fails; the real IBAN starts inside it, and the
  // search goes on right after the four characters that matched.
  IBANclass c;
  EXPECT_EQ(c.sZoekIBAN("NL12BE68539007547034"), "BE68539007547034");
  EXPECT_EQ(c.sCountryISO, "BE");
}

TEST(IBANclass, ComposeDutchIban) {
  struct Case {
    const char* country;
    const char* bban;
    const char* bic;
    const char* expected;
  };
  const Case cases[] = {
      {"NL", "417164300", "ABNANL2A", "NL91ABNA0417164300"},
      {"NL", "1234567", "INGBNL2A", "NL20INGB0001234567"},       // padded to ten digits
      {"nl", "1234567", "INGBNL2A", "nl24INGB0001234567"},       // country kept as stored
      {"NL", "123456789012", "RABONL2U", "NL45RABO123456789012"},  // longer: taken whole
      {"BE", "1234567", "INGBNL2A", "unchanged"},
      {"NL", "1234567", "", "unchanged"},
  };
  for (const auto& c : cases) {
    IBANclass iban;
    iban.sCountryISO = c.country;
    iban.sBBAN = c.bban;
    iban.sBIC = c.bic;
    iban.sIBAN = "unchanged";
    iban.calcIBAN();
    EXPECT_EQ(iban.sIBAN, c.expected) << c.country << " " << c.bban << " " << c.bic;
  }
  IBANclass iban;
  iban.sCountryISO = "NL";
  iban.sBBAN = "1234567";
  iban.sBIC = "INGBNL2A";
  iban.calcIBAN();
  EXPECT_TRUE(iban.bIBANvalid());
}

}  // namespace
