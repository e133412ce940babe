// Dutch tax-authority payment references and assessment numbers: check digits,
// decoding, the search in free text and the missing-digit listing.
#include "analyses/belastingdienst_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each input is the fifteen digits after the check digit, and the result is that digit followed by
// the input. Remainder r modulo 11 gives 11 - r, except that 0 gives 0 and both 1 and 10 give 1.
// The first row sums to 228 with the standard weights: 228 % 11 = 8, so the check digit is 3. The
// row ending in 000 sums to 216, remainder 7, and gets 4.
TEST(BelastingdienstCHECKS, PaymentReferenceCheckDigit) {
  struct Case {
    const char* input;
    // The full sixteen digits, or the literal ERR for input that is not exactly fifteen digits.
    const char* expected;
  };
  const Case cases[] = {
      {"123456786301030", "3123456786301030"},
      {"000000000000000", "0000000000000000"},  // remainder 0 gives 0
      {"123456786301002", "0123456786301002"},
      {"123456786301008", "1123456786301008"},  // remainder 1 gives 1 ...
      {"123456786301007", "1123456786301007"},  // ... and so does remainder 10
      {"123456786301003", "9123456786301003"},  // remainder 2 gives 9
      {"123456786301000", "4123456786301000"},
      {"12345678630103", "ERR"},
      {"1234567863010300", "ERR"},
      {"", "ERR"},
      {"12345678630103X", "ERR"},
      {"1234567863 1030", "ERR"},
      {"-12345678630103", "ERR"},  // a number, but not digits
      {"1234567863010.3", "ERR"},
      {"1234567863010e3", "ERR"},
  };
  BelastingdienstCHECKS checks;
  for (const auto& c : cases) EXPECT_EQ(checks.CalculateBetaalkenmerk(c.input), c.expected) << c.input;
}

// Validation reads the reference from the property rather than from an argument, and wants sixteen
// bare digits with a matching first one.
TEST(BelastingdienstCHECKS, PaymentReferenceValidation) {
  struct Case {
    const char* reference;
    bool expected;
  };
  // The second row of the table breaks a good reference in three ways: a wrong check digit, a
  // changed last digit and two swapped digits. Raising the last digit by 1 adds 2 to the weighted
  // sum, 228 becoming 230, so the check digit would have to be 1 and the leading 3 no longer fits.
  const Case cases[] = {
      {"3123456786301030", true},      {"0000000000000000", true},     {"1123456786301007", true},
      {"4123456786301030", false},     {"3123456786301031", false},     {"3213456786301030", false},
      {"3123 4567 8630 1030", false},  // spaces are not removed by the check
      {"3123.4567.8630.1030", false},  {"312345678630103", false},      {"31234567863010300", false},
      {"312345678630103X", false},     {"", false},
  };
  for (const auto& c : cases) {
    BelastingdienstCHECKS checks;
    checks.sBELDbetaalkenmerk = c.reference;
    EXPECT_EQ(checks.bCHECKbetaalkenmerkGELDIG(), c.expected) << c.reference;
    // The check must not tidy the property as a side effect; removing blanks and dots is left to
    // the decoder.
    EXPECT_EQ(checks.sBELDbetaalkenmerk, c.reference);
  }
}

// The eight digits weigh 9 down to 2, and the sum modulo 11 is the ninth digit. For 12345678 that
// is 9 + 16 + 21 + 24 + 25 + 24 + 21 + 16 = 156, and 156 % 11 = 2. A remainder of 10 cannot be
// written as one digit and is reported as -1.
TEST(BelastingdienstCHECKS, FiscalNumberCheckDigit) {
  BelastingdienstCHECKS checks;
  EXPECT_EQ(checks.CalculateControlDigit("12345678"), 2);
  EXPECT_EQ(checks.CalculateControlDigit("00000000"), 0);
  EXPECT_EQ(checks.CalculateControlDigit("00000005"), -1);  // remainder 10: no digit fits
  EXPECT_EQ(checks.CalculateControlDigit("11111111"), 0);   // 44 is a multiple of 11
  // Short input counts from the right: a lone 1 has weight 2, just as in 00000001.
  EXPECT_EQ(checks.CalculateControlDigit("1"), 2);
}

// What a decoder should leave in the properties; nothing for "not written".
struct Decoded {
  // The table rows fill this struct by position, so the order of the fields matters. This one is
  // not looked at by expectDecoded; each test compares it itself with the property its decoder
  // reads.
  std::string reference;
  std::string kind;
  std::string kindName;
  std::string bsn;
  std::string taxNumber;
  // A reference holds only the last digit of the year, so two decades are offered: 3 gives "2023
  // (2013)". Without a year digit the bare stems "202 (201)" remain.
  std::string year;
  std::string periodType;
  std::string period;
  std::string periodName;
  // For payment references this is the flag the decoder must produce. For assessment numbers it is
  // the preset value that must survive.
  bool error;
  std::string assessment;
  std::string sequence;
};

// Properties start with markers, so a property the decoder should leave alone shows it.
BelastingdienstCHECKS withMarkers() {
  BelastingdienstCHECKS checks;
  checks.sBELDsoortBEL = "?kind";
  checks.sBELDsoortBELnaam = "?name";
  checks.sBELDperiodeNaam = "?period";
  checks.sBELDaanslagnummer = "?assessment";
  checks.sBELDvolgnr = "?sequence";
  return checks;
}

// Compares every decoded property except the reference. The label ends up in the failure message,
// so a failing row of a table can be recognised by its input.
void expectDecoded(const BelastingdienstCHECKS& checks, const Decoded& d, const std::string& label) {
  EXPECT_EQ(checks.sBELDsoortBEL, d.kind) << label;
  EXPECT_EQ(checks.sBELDsoortBELnaam, d.kindName) << label;
  EXPECT_EQ(checks.sBELDbsn, d.bsn) << label;
  EXPECT_EQ(checks.sBELDbelNR, d.taxNumber) << label;
  EXPECT_EQ(checks.sBELDbelJaar, d.year) << label;
  EXPECT_EQ(checks.sBELDperiodeType, d.periodType) << label;
  EXPECT_EQ(checks.sBELDperiode, d.period) << label;
  EXPECT_EQ(checks.sBELDperiodeNaam, d.periodName) << label;
  EXPECT_EQ(checks.bBELDerror, d.error) << label;
  EXPECT_EQ(checks.sBELDaanslagnummer, d.assessment) << label;
  EXPECT_EQ(checks.sBELDvolgnr, d.sequence) << label;
}

// Counting from 1, position 1 is the check digit, 2 to 9 the fiscal digits, 10 the kind, 11 the
// year, 12 and 13 the number after the letter, and 14 and 15 the period code. So 3 12345678 6 3 01
// 03 0 becomes 123456782L01, year digit 3, month 03. Corporate tax differs: its fiscal digits are
// positions 2 to 7, its year is position 8 and its period code sits in positions 12 and 13.
TEST(BelastingdienstCHECKS, DecodePaymentReference) {
  // The expected quarters all fit (code - 18) / 3 with the fraction dropped: 23 gives 1, 31 gives
  // 4, 20 gives 0, and 2X, read as 2, gives -5. Codes 50 and 90 match no period type, so the
  // period name keeps its marker. In the row with kind X the tax number contains "?kind", because
  // it is built from the kind property even when the decoder left that alone.
  const std::vector<std::pair<std::string, Decoded>> cases = {
      {"3123456786301030",
       {"3123456786301030", "L", "Loonbelasting", "123456782", "123456782L01", "2023 (2013)", "M", "03", "Maand",
        false, "?assessment", "?sequence"}},
      {"3123 4567 8630 1030",
       {"3123456786301030", "L", "Loonbelasting", "123456782", "123456782L01", "2023 (2013)", "M", "03", "Maand",
        false, "?assessment", "?sequence"}},
      {"3123.4567.8630.1030",
       {"3123456786301030", "L", "Loonbelasting", "123456782", "123456782L01", "2023 (2013)", "M", "03", "Maand",
        false, "?assessment", "?sequence"}},
      // Quarter 1 from period code 23; wage tax levied afterwards.
      {"6123456780371234",
       {"6123456780371234", "A", "Loonbelasting naheffing", "123456782", "123456782A71", "2023 (2013)", "K", "01",
        "Kwartaal", false, "?assessment", "?sequence"}},
      {"3123456785320002",
       {"3123456785320002", "F", "Omzetbelasting naheffing", "123456782", "123456782F20", "2023 (2013)", "M", "00",
        "Maand", false, "?assessment", "?sequence"}},
      {"3123456781321400",
       {"3123456781321400", "B", "Omzetbelasting", "123456782", "123456782B21", "2023 (2013)", "Y", "01", "Jaar",
        false, "?assessment", "?sequence"}},
      {"3123456786301710",
       {"3123456786301710", "L", "Loonbelasting", "123456782", "123456782L01", "2023 (2013)", "W", "01", "Week",
        false, "?assessment", "?sequence"}},
      // Kinds without year and period.
      {"6123456782021000",
       {"6123456782021000", "M", "Motorrijtuigenbelasting", "123456782", "123456782M21", "202 (201)", "", "00",
        "?period", false, "?assessment", "?sequence"}},
      {"5123456784330400",
       {"5123456784330400", "E", "????????Dividendbelasting", "123456782", "123456782E30", "202 (201)", "", "00",
        "?period", false, "?assessment", "?sequence"}},
      // Income tax: the last digit is the sequence; 1 to 5 provisional, else final.
      {"3123456787330001",
       {"3123456787330001", "H", "Inkomstenbelasting", "123456782", "123456782H1", "2023 (2013)", "", "00",
        "voorlopige", false, "123456782H3001", "1"}},
      {"4123456787330006",
       {"4123456787330006", "H", "Inkomstenbelasting", "123456782", "123456782H6", "2023 (2013)", "", "00",
        "definitieve", false, "123456782H3006", "6"}},
      {"0000000007000000",
       {"0000000007000000", "H", "Inkomstenbelasting", "000000000", "000000000H0", "2020 (2010)", "", "00",
        "definitieve", false, "000000000H0000", "0"}},
      // Corporate tax: six fiscal digits, masked, never a check digit.
      {"1123456788031231",
       {"1123456788031231", "V", "Vennootschapsbelasting", "**123456*", "**123456*V1", "2027 (2017)", "K", "04",
        "Kwartaal", false, "**123456*V703123", "?sequence"}},
      {"0123456789003021",
       {"0123456789003021", "V", "Vennootschapsbelasting", "**123456*", "**123456*V1", "2027 (2017)", "M", "03",
        "Maand", false, "**123456*V700302", "?sequence"}},
      // Fiscal digits that no check digit completes.
      {"9000000056301030",
       {"9000000056301030", "L", "Loonbelasting", "00000005", "00000005L01", "2023 (2013)", "M", "03", "Maand", true,
        "?assessment", "?sequence"}},
      // Period codes at the edges of the rule.
      {"31234567863012X0",
       {"31234567863012X0", "L", "Loonbelasting", "123456782", "123456782L01", "2023 (2013)", "K", "-05",
        "Kwartaal", false, "?assessment", "?sequence"}},
      {"3123456786301200",
       {"3123456786301200", "L", "Loonbelasting", "123456782", "123456782L01", "2023 (2013)", "K", "00",
        "Kwartaal", false, "?assessment", "?sequence"}},
      {"3123456786301500",
       {"3123456786301500", "L", "Loonbelasting", "123456782", "123456782L01", "2023 (2013)", "", "00", "?period",
        false, "?assessment", "?sequence"}},
      {"3123456786301900",
       {"3123456786301900", "L", "Loonbelasting", "123456782", "123456782L01", "2023 (2013)", "", "00", "?period",
        false, "?assessment", "?sequence"}},
      // A kind that is no digit leaves letter and name alone and reads no year or period.
      {"312345678X301030",
       {"312345678X301030", "?kind", "?name", "123456782", "123456782?kind01", "202 (201)", "", "00", "?period",
        false, "?assessment", "?sequence"}},
      // Short references decode from the positions they have.
      {"31234567863",
       {"31234567863", "L", "Loonbelasting", "123456782", "123456782L", "2023 (2013)", "", "00", "?period", false,
        "?assessment", "?sequence"}},
      {"", {"", "?kind", "?name", "0", "0?kind", "202 (201)", "", "00", "?period", false, "?assessment", "?sequence"}},
  };
  for (const auto& [input, expected] : cases) {
    // A fresh object for each row, so that nothing decoded earlier can stand in for a property the
    // decoder failed to write.
    BelastingdienstCHECKS checks = withMarkers();
    checks.bBELDerror = !expected.error;  // the decoder must set the flag either way
    checks.sBELDbetaalkenmerk = input;
    checks.BELASTINGvanBetaalkenmerk();
    // The decoder writes the reference back without blanks and dots, which is why the spaced and
    // dotted rows expect the bare digits.
    EXPECT_EQ(checks.sBELDbetaalkenmerk, expected.reference) << input;
    expectDecoded(checks, expected, input);
    // A second decode of the same object gives the same properties.
    checks.BELASTINGvanBetaalkenmerk();
    // This holds only if decoding replaces the properties instead of appending to them, and if the
    // cleaned reference decodes just like the original text.
    expectDecoded(checks, expected, input + " (again)");
  }
}

// The decoder strips only blanks and dots. A tab stays in the reference and takes up a position of
// its own.
TEST(BelastingdienstCHECKS, SeparatorsOtherThanBlanksShiftThePositions) {
  BelastingdienstCHECKS checks = withMarkers();
  checks.sBELDbetaalkenmerk = "3123\t4567\t8630\t1030";
  checks.BELASTINGvanBetaalkenmerk();
  EXPECT_EQ(checks.sBELDbetaalkenmerk, "3123\t4567\t8630\t1030");
  EXPECT_EQ(checks.sBELDsoortBEL, "?kind");  // position 10 is a tab
  // Position 11 does hold a digit here, the 8, but the year is not read once the kind is no digit.
  EXPECT_EQ(checks.sBELDbelJaar, "202 (201)");
}

// After the nine digits and the letter come two digits of number, then the year digit and the
// period code, so the year stands behind the number and not before it as in a payment reference:
// 123456782 L 01 3 03 0. The letter is upper-cased in the decoded properties but kept as typed in
// the assessment number. The nine digits are taken as given: 123456789 is accepted although
// 12345678 calls for a 2.
TEST(BelastingdienstCHECKS, DecodeAssessmentNumber) {
  // The first field of each row is the assessment number after cleaning, not a payment reference.
  // The empty assessment field is only a filler that the loop replaces.
  const std::vector<std::pair<std::string, Decoded>> cases = {
      {"123456782L013030",
       {"123456782L013030", "L", "Loonbelasting", "123456782", "123456782L01", "2023 (2013)", "M", "03", "Maand",
        true, "", "?sequence"}},
      {"123.456.782 L01 3030",
       {"123456782L013030", "L", "Loonbelasting", "123456782", "123456782L01", "2023 (2013)", "M", "03", "Maand",
        true, "", "?sequence"}},
      {"123456789h01",
       {"123456789h01", "H", "Inkomstenbelasting / premie volksverzekering", "123456789", "123456789H01",
        "202 (201)", "", "00", "?period", true, "", "?sequence"}},
      {"123456782X01",
       {"123456782X01", "X", "?name", "123456782", "123456782X01", "202 (201)", "", "00", "?period", true, "",
        "?sequence"}},
      {"123456782b025710",
       {"123456782b025710", "B", "Omzetbelasting", "123456782", "123456782B02", "2025 (2015)", "W", "01", "Week",
        true, "", "?sequence"}},
      {"123456782K019400",
       {"123456782K019400", "K", "Vermogensbelasting", "123456782", "123456782K01", "2029 (2019)", "Y", "01", "Jaar",
        true, "", "?sequence"}},
      {"123456782E01",
       {"123456782E01", "E", "????????Dividendbelasting", "123456782", "123456782E01", "202 (201)", "", "00",
        "?period", true, "", "?sequence"}},
      {"1234", {"1234", "", "?name", "1234", "1234", "202 (201)", "", "00", "?period", true, "", "?sequence"}},
  };
  for (const auto& [input, expected] : cases) {
    BelastingdienstCHECKS checks = withMarkers();
    checks.bBELDerror = true;
    checks.sBELDbetaalkenmerk = "?reference";
    // Only one of the two search flags is raised, so that the checks below notice a decoder that
    // sets or clears either of them.
    checks.bFoundAanslagnummer = true;
    checks.sBELDaanslagnummer = input;
    checks.BELASTINGvanAanslagnummer();
    EXPECT_EQ(checks.sBELDaanslagnummer, expected.reference) << input;
    Decoded untouched = expected;
    // The assessment number is both the input and a compared property, so its cleaned form has to
    // be put in place before expectDecoded runs.
    untouched.assessment = expected.reference;
    expectDecoded(checks, untouched, input);
    // Neither the error flag, the payment reference nor the search flags are touched.
    EXPECT_TRUE(checks.bBELDerror);
    EXPECT_EQ(checks.sBELDbetaalkenmerk, "?reference");
    EXPECT_TRUE(checks.bFoundAanslagnummer);
    EXPECT_FALSE(checks.bFoundBetaalkenmerk);
  }
}

// A payment reference wins over an assessment number wherever each stands in the text. Dots are
// dropped before matching, while blanks, tabs and line breaks between groups stay in the value
// found. For an assessment number, seven or eight digits are padded with zeros to nine, six are
// too few, and the tail after the two-digit number counts only when it has four more digits.
TEST(BelastingdienstCHECKS, SearchInFreeText) {
  enum Found { None, Payment, Assessment };
  struct Case {
    const char* text;
    Found found;
    // The text the search should store, or an empty string when it finds nothing; in that case the
    // loop compares with the markers instead.
    const char* value;
  };
  const Case cases[] = {
      {"Betaalkenmerk 3123456786301030 graag vermelden", Payment, "3123456786301030"},
      {"1234.5678.9012.3456", Payment, "1234567890123456"},
      {"kenmerk 1234 5678 9012 3456.", Payment, "1234 5678 9012 3456"},
      {"1234\t5678\n9012 3456", Payment, "1234\t5678\n9012 3456"},
      {"12345678901234567", Payment, "1234567890123456"},
      {"factuur 2023.01.15.12345678", Payment, "2023011512345678"},  // dots join digits
      {"aanslag 123456789H01 kenmerk 3123456786301030", Payment, "3123456786301030"},
      {"1234 5678 9012 3456 en 123456789H01", Payment, "1234 5678 9012 3456"},
      {"x1234 5678 9012 3456", None, ""},  // a letter right before the groups
      {"1234 5678 9012 3456x", None, ""},
      {"1234  5678 9012 3456", None, ""},  // two blanks between groups
      {"aanslag 123456789H01", Assessment, "123456789H01"},
      {"12345678H01", Assessment, "012345678H01"},
      {"1234567H01", Assessment, "001234567H01"},
      {"123456789H0123", Assessment, "123456789H01"},  // four digits are not six
      {"123456789H013030", Assessment, "123456789H013030"},
      {"123.456.789.H.01", Assessment, "123456789H01"},
      {"1234567890H01", Assessment, "234567890H01"},  // the leftmost nine digits before the letter
      {"123456789h01", Assessment, "123456789h01"},
      {"123456789 H 01", None, ""},
      {"123456H01", None, ""},
      {"123456789H1", None, ""},
      {"", None, ""},
      {"Huur januari 2023", None, ""},
  };
  for (const auto& c : cases) {
    BelastingdienstCHECKS checks;
    checks.sBELDbetaalkenmerk = "?reference";
    checks.sBELDaanslagnummer = "?assessment";
    // Both flags start raised, so the search has to clear them itself when it finds nothing or
    // finds the other type.
    checks.bFoundAanslagnummer = true;
    checks.bFoundBetaalkenmerk = true;
    checks.ZoekBelastingNummerInSTRING(c.text);
    EXPECT_EQ(checks.bFoundBetaalkenmerk, c.found == Payment) << c.text;
    EXPECT_EQ(checks.bFoundAanslagnummer, c.found == Assessment) << c.text;
    // Only the property of the type that was found may change; the other one has to keep its
    // marker.
    EXPECT_EQ(checks.sBELDbetaalkenmerk, c.found == Payment ? c.value : "?reference") << c.text;
    EXPECT_EQ(checks.sBELDaanslagnummer, c.found == Assessment ? c.value : "?assessment") << c.text;
  }
}

// Shows the order a caller needs: search, decode, then validate. The search stores the reference
// as it was written, and decoding turns it into the bare digits that validation asks for.
TEST(BelastingdienstCHECKS, SearchThenDecode) {
  BelastingdienstCHECKS checks;
  checks.ZoekBelastingNummerInSTRING("Omschrijving: betalingskenmerk 3123 4567 8630 1030 Belastingdienst");
  // Stops the test here on failure, since all later steps work on the reference that was found.
  ASSERT_TRUE(checks.bFoundBetaalkenmerk);
  EXPECT_FALSE(checks.bCHECKbetaalkenmerkGELDIG());  // still holds its blanks
  checks.BELASTINGvanBetaalkenmerk();
  EXPECT_TRUE(checks.bCHECKbetaalkenmerkGELDIG());
  EXPECT_EQ(checks.sBELDbelNR, "123456782L01");

  // A later search without a match keeps what the earlier one found.
  checks.ZoekBelastingNummerInSTRING("niets");
  EXPECT_FALSE(checks.bFoundBetaalkenmerk);
  EXPECT_FALSE(checks.bFoundAanslagnummer);
  EXPECT_EQ(checks.sBELDbetaalkenmerk, "3123456786301030");
}

// Runs CalculateMissingDigits with $TALLYMAR_DEBUG set or unset and returns stderr.
std::string missingDigitsOutput(bool debug) {
  const char* old = std::getenv("TALLYMAR_DEBUG");
  // The value is copied because a later setenv or unsetenv may invalidate the pointer from getenv.
  // The optional keeps an unset variable apart from one set to an empty string, so each can be
  // restored exactly.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  if (debug) {
    setenv("TALLYMAR_DEBUG", "1", 1);
  } else {
    unsetenv("TALLYMAR_DEBUG");
  }
  // Capturing starts before the object is built, so anything its constructor prints would be
  // included as well.
  testing::internal::CaptureStderr();
  BelastingdienstCHECKS checks;
  checks.CalculateMissingDigits();
  // Ends the capture and gives stderr back. The environment is restored after this, so that other
  // tests in the same process see the value they started with.
  std::string out = testing::internal::GetCapturedStderr();
  if (saved) {
    setenv("TALLYMAR_DEBUG", saved->c_str(), 1);
  } else {
    unsetenv("TALLYMAR_DEBUG");
  }
  return out;
}

TEST(BelastingdienstCHECKS, MissingDigitsGoToTheDebugOutputOnly) {
  // Without the variable even a single line on stderr fails the test.
  EXPECT_EQ(missingDigitsOutput(false), "");

  std::istringstream lines(missingDigitsOutput(true));
  std::vector<std::string> numbers;
  for (std::string line; std::getline(lines, line);) {
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. It also catches any other debug line mixed into the list.
    ASSERT_EQ(line.rfind("Valid BSN: ", 0), 0u) << line;
    // The prefix is 11 characters long, which leaves just the number.
    numbers.push_back(line.substr(11));
  }
  // Middle digits 345678: 91 of the 100 first-digit pairs have a last digit that fits.
  ASSERT_EQ(numbers.size(), 91u);
  for (size_t n = 0; n < numbers.size(); ++n) {
    const std::string& bsn = numbers[n];
    // Must stop the test on failure, because the sum below reads characters 0 to 8 without further
    // checks.
    ASSERT_EQ(bsn.size(), 9u);
    EXPECT_EQ(bsn.substr(2, 6), "345678");
    int sum = 0;
    for (int p = 0; p < 8; ++p) sum += (9 - p) * (bsn[p] - '0');
    // Recomputes the rule here instead of calling CalculateControlDigit, so a mistake there cannot
    // hide itself. For 123456782 the sum is 156, and 156 - 2 = 154 = 14 * 11.
    EXPECT_EQ((sum - (bsn[8] - '0')) % 11, 0) << bsn;
    if (n > 0) {
      // All numbers have nine digits, so comparing them as text orders them by value.
      EXPECT_LT(numbers[n - 1], bsn);
      // Together with the rising order this means that no pair of first digits is listed twice.
      EXPECT_NE(numbers[n - 1].substr(0, 2), bsn.substr(0, 2));
    }
  }
  // A known number as an anchor: first digits 12 with last digit 2.
  EXPECT_NE(std::find(numbers.begin(), numbers.end(), "123456782"), numbers.end());
}

}  // namespace
