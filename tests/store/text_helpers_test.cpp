/*
 * Checks text, amount, folder-listing and picture helpers against fixed expected results, mostly
 * as literal input and output pairs. Several tests walk a local table of cases and put the input
 * or a case name in the failure message. The amount tests follow one path: text is parsed to an
 * optional amount, the amount is checked against a number of decimals, and what fits becomes
 * stored text or a signed count of minor units. Bytes above 0x7F are written as hex escapes, and a
 * literal is split where the next letter would otherwise be read as another hex digit. The tests
 * share no state, so they can run in any order.
 */
#include "support/test_support.h"

#include <algorithm>

#include "platform/utf8_text.h"
#include "store/currency_units.h"
#include "store/facade.h"
#include "store/text_helpers.h"
#include "store/xml_text.h"

using namespace tallymar::test;

namespace {

// The replacement works per byte, not per character: the two bytes of e-acute become two spaces,
// so the byte length stays the same. The cleaning function drops those bytes instead, which
// shortens the text.
TEST(TextHelpersTest, NonAsciiReplaceAndCleanUtf8) {
  EXPECT_EQ(RIVIruFUNCT::NonASCIIReplace(""), "");
  EXPECT_EQ(RIVIruFUNCT::NonASCIIReplace("caf\xC3\xA9"), "caf  ");
  EXPECT_EQ(RIVIruFUNCT::NonASCIIReplace("a\tb\nc\x7F"), "a\tb\nc\x7F");

  EXPECT_EQ(RIVIruFUNCT::sCleanUFT8("caf\xC3\xA9"), "caf");
  EXPECT_EQ(RIVIruFUNCT::sCleanUFT8("\r\n\t"), "\r\n\t");
  std::string controls;
  // Builds all 32 control bytes, NUL included, by appending them one at a time, since a plain C
  // string would end at the NUL. The survivors come out in byte order: 0x09, 0x0A, 0x0D.
  for (int c = 0; c < 32; ++c) controls += static_cast<char>(c);
  EXPECT_EQ(RIVIruFUNCT::sCleanUFT8(controls + "\x7F"), "\t\n\r\x7F");
}

TEST(TextHelpersTest, MakeValidUtf8) {
  struct Case {
    // Input and output are std::string because one expected result has a NUL inside it; that row
    // gives its length, 3, explicitly.
    std::string in;
    // Decides what happens to the two-byte form C0 80: false drops both bytes, giving "az", and
    // true turns them into one NUL byte, giving "a", NUL, "z".
    bool zero;
    // With an encoding named, the byte E9 is converted to its UTF-8 form C3 A9. With an empty
    // name, bytes that are not valid UTF-8 are dropped.
    const char* encoding;
    std::string out;
  } cases[] = {
      {"", false, "", ""},
      {"gr\xC3\xBC\xC3\x9F", false, "", "gr\xC3\xBC\xC3\x9F"},  // valid UTF-8 unchanged
      {"\xE9", false, "ISO-8859-1", "\xC3\xA9"},                // marked single-byte text converted
      {"A\xFF"
       "B",
       false, "", "AB"},
      {"x\xE2\x82", false, "", "x"},  // incomplete final sequence removed
      {std::string("a\xC0\x80z", 4), false, "", "az"},
      {std::string("a\xC0\x80z", 4), true, "", std::string("a\0z", 3)},
      {"\xFF\xFE\x80", false, "", ""},
      {"\xE2\x28\xA1"
       "ok",
       false, "", "(ok"},  // broken sequence dropped byte by byte
  };
  for (const auto& c : cases) EXPECT_EQ(tallymar::MakeValidUTF8(c.in, c.zero, c.encoding), c.out);
}

// Dropping goes byte by byte, so a bad lead byte does not take its neighbours along: in E2 28 A1
// the middle byte is "(" and stays. The row with a NUL passes its length, 9, or the string would
// stop after "a".
TEST(TextHelpersTest, XmlAllowedDropsWhatXmlRefusesAndInvalidBytes) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text\t\r\n\x7F", "plain text\t\r\n\x7F"},
      {std::string("a\x00"
                   "b\x08\t\n\r\x1f"
                   "c",
                   9),
       "ab\t\n\rc"},                                                       // C0 controls but TAB, LF, CR
      {"\xef\xbf\xbe|\xef\xbf\xbf|\xef\xbf\xbd", "||\xef\xbf\xbd"},        // U+FFFE, U+FFFF gone; U+FFFD stays
      {"\xed\xa0\x80|\xc0\xaf|\xf4\x90\x80\x80|\xc3\xa9", "|||\xc3\xa9"},  // surrogate, overlong, > U+10FFFF
      {"x\xE2\x82", "x"},                                                  // incomplete final sequence
      {"\xE2\x28\xA1"
       "ok\x01\xF0\x9F\x98\x80",
       "(ok\xF0\x9F\x98\x80"},  // broken sequence dropped byte by byte
  };
  for (const auto& c : cases) EXPECT_EQ(tallymar::xmlAllowed(c.in), c.out) << c.in;
}

// One text under each of the writers' escaping rules: the entities, line breaks
// and characters each keeps, and the character limit counting an entity as one.
TEST(TextHelpersTest, XmlEscapeRules) {
  using tallymar::XmlChars;
  using tallymar::XmlEscape;
  // Holds one sample of each kind the rules treat differently: the five markup characters, line
  // breaks, a tab, two control characters, DEL, a valid two-byte character, U+FFFE and the invalid
  // byte FF. The closing "z" shows that output goes on after dropped bytes.
  const std::string text = std::string("a&<>\"'\n\r\t\x01\x1A\x7F\xC3\xA9\xEF\xBF\xBE\xFFz");
  struct Case {
    const char* name;
    // Each row sets both flags alike: on, quotes become entities and line breaks become numeric
    // references; off, both pass unchanged. The three character sets differ in what they drop:
    // XmlOnly removes controls, U+FFFE and the invalid byte, NoControls removes just 01 and 1A
    // here, and Any removes nothing. The limit of 12 is reached exactly at "z", because the four
    // dropped items are not counted: nine characters up to the tab, then DEL, e-acute and "z".
    XmlEscape rules;
    std::string out;
  } cases[] = {
      {"statement XML", {true, true, XmlChars::XmlOnly}, "a&amp;&lt;&gt;&quot;&apos;&#xA;&#xD;\t\x7F\xC3\xA9z"},
      {"payment XML", {false, false, XmlChars::XmlOnly}, "a&amp;&lt;&gt;\"'\n\r\t\x7F\xC3\xA9z"},
      {"page",
       {true, true, XmlChars::NoControls},
       "a&amp;&lt;&gt;&quot;&apos;&#xA;&#xD;\t\x7F\xC3\xA9\xEF\xBF\xBE\xFFz"},
      {"OFX", {false, false, XmlChars::Any}, "a&amp;&lt;&gt;\"'\n\r\t\x01\x1A\x7F\xC3\xA9\xEF\xBF\xBE\xFFz"},
      {"first five", {true, true, XmlChars::XmlOnly, 5}, "a&amp;&lt;&gt;&quot;"},
      {"a dropped character does not count",
       {true, true, XmlChars::XmlOnly, 12},
       "a&amp;&lt;&gt;&quot;&apos;&#xA;&#xD;\t\x7F\xC3\xA9z"},
  };
  for (const auto& c : cases) {
    // Starts with a bracket so that the check fails if the function clears or overwrites its
    // target instead of appending to it.
    std::string out = "[";
    tallymar::appendXmlEscaped(out, text, c.rules);
    EXPECT_EQ(out, "[" + c.out) << c.name;
  }
}

TEST(TextHelpersTest, Utf8CountAndCut) {
  const std::string_view s =
      "a\xC3\xA9\xE2\x82\xAC"
      "b";  // a, e-acute, euro sign, b
  EXPECT_EQ(tallymar::platform::utf8Count(s), 4u);
  // Counting looks at bytes that start a character, so the two continuation bytes add nothing and
  // the result is 1, for "x".
  EXPECT_EQ(tallymar::platform::utf8Count("\x80\x80x"), 1u);  // stray continuation bytes join nothing
  EXPECT_EQ(tallymar::platform::utf8Prefix(s, 2), "a\xC3\xA9");
  // A limit above the number of characters returns the whole text.
  EXPECT_EQ(tallymar::platform::utf8Prefix(s, 9), s);
  EXPECT_EQ(tallymar::platform::utf8Suffix(s, 2),
            "\xE2\x82\xAC"
            "b");
  EXPECT_EQ(tallymar::platform::utf8Suffix(s, 0), "");
  // Takes and returns byte offsets but counts characters: from byte 1, one character on skips the
  // two bytes of e-acute and lands on byte 3.
  EXPECT_EQ(tallymar::platform::utf8Advance(s, 1, 1), 3u);
}

// The test is on form alone, which is why "NOTPROVIDED", eleven capitals, passes. Lengths 7 and 10
// fail, as do lower case, a "1" in the seventh place and an "O" in the eighth.
TEST(TextHelpersTest, BicForm) {
  struct Case {
    const char* text;
    bool bic;
  };
  for (const Case& c :
       {Case{"INGBNL2A", true}, Case{"NOTPROVIDED", true}, Case{"RABONL2UXXX", true}, Case{"INGBNL2", false},
        Case{"ingbnl2a", false}, Case{"INGBNL1A", false}, Case{"INGBNLAO", false}, Case{"INGBNL2AXX", false}})
    EXPECT_EQ(tallymar::looksLikeBic(c.text), c.bic) << c.text;
}

TEST(TextHelpersTest, EscapeRepeatAndTabs) {
  EXPECT_EQ(CAMTMT940class::escapeXMLdata("a<b & 'c'"), "a&lt;b &amp; &apos;c&apos;");
  EXPECT_EQ(CAMTMT940class::escapeXMLdata("\r\n\"x\">"), "&#xD;&#xA;&quot;x&quot;&gt;");
  EXPECT_EQ(CAMTMT940class::escapeXMLdata("a\x1A"
                                          "b\t"),
            "ab\t");
  // An ampersand that already begins an entity is escaped again, so text must be passed in raw and
  // escaped once.
  EXPECT_EQ(CAMTMT940class::escapeXMLdata("&amp;"), "&amp;amp;");

  EXPECT_EQ(CAMTMT940class::Repeat("ab", 3), "ababab");
  EXPECT_EQ(CAMTMT940class::Repeat("ab", 5), "ababababab");
  EXPECT_EQ(CAMTMT940class::Repeat("ab", 0), "");
  // A negative count gives an empty string, the same as zero.
  EXPECT_EQ(CAMTMT940class::Repeat("ab", -1), "");
  EXPECT_EQ(CAMTMT940class::Repeat("ab", 1), "ab");
  EXPECT_EQ(CAMTMT940class::Repeat("", 9), "");
  EXPECT_EQ(CAMTMT940class::sTabs(0), "");
  EXPECT_EQ(CAMTMT940class::sTabs(3), "\t\t\t");
}

// The outcome depends on where the separators stand. With both kinds present, the last one becomes
// the decimal point and the other is removed. A single point followed by two digits is kept, as in
// "0.50", but followed by one digit it is removed, so "12.5" gives "125". The result need not be a
// number: "1,234,567" comes back with two points.
TEST(TextHelpersTest, NormalizeDecimalString) {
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

TEST(TextHelpersTest, JaroWinklerKnownValues) {
  EXPECT_EQ(RIVIruFUNCT::JaroWinkler("Jansen", "JANSEN"), 1.0);
  EXPECT_EQ(RIVIruFUNCT::JaroWinkler("", ""), 1.0);
  EXPECT_EQ(RIVIruFUNCT::JaroWinkler("", "a"), 0.0);
  // Characters match only within a window around the same position. For two-letter texts that
  // window is zero, so swapped letters do not match at all.
  EXPECT_EQ(RIVIruFUNCT::JaroWinkler("ab", "ba"), 0.0);
  EXPECT_EQ(RIVIruFUNCT::JaroWinkler("a", "b"), 0.0);
  // Shows the prefix bonus: the Jaro score is 0.76667, and the shared "DI" adds 2 * 0.1 * (1 -
  // 0.76667) = 0.04667, which makes 0.81333.
  EXPECT_NEAR(RIVIruFUNCT::JaroWinkler("DIXON", "DICKSONX"), 0.81333, 1e-4);
  // The bonus also applies to low scores. Two matches in ten give (0.2 + 0.2 + 1) / 3 = 0.46667,
  // and the shared "AB" lifts that to 0.57333; a minimum score for the bonus would break this.
  EXPECT_NEAR(RIVIruFUNCT::JaroWinkler("ABCDEFGHIJ", "ABXXXXXXXX"), 0.57333, 1e-4);
  EXPECT_NEAR(RIVIruFUNCT::JaroWinkler("MARTHA", "MARHTA"), 0.96111, 1e-4);
  // Case is folded for accented letters too, not just for ASCII.
  EXPECT_NEAR(RIVIruFUNCT::JaroWinkler("Soci\xC3\xA9t\xC3\xA9", "SOCI\xC3\x89T\xC3\x89"), 1.0, 1e-12);
}

TEST(TextHelpersTest, LocaleFreeNumbers) {
  EXPECT_EQ(tallymar::formatFixed(1234.5, 2), "1234.50");
  EXPECT_EQ(tallymar::formatFixed(0.004, 2), "0.00");
  // A negative value that rounds to zero loses its sign, so "-0.00" does not appear.
  EXPECT_EQ(tallymar::formatFixed(-0.004, 2), "0.00");
  EXPECT_EQ(tallymar::formatFixed(-12.345678, 2), "-12.35");
  EXPECT_EQ(tallymar::parseDouble(" 12.50 "), 12.5);
  EXPECT_EQ(tallymar::parseDouble("-3"), -3.0);
  // A comma makes the whole text invalid; the part before it is not returned as 12.
  EXPECT_FALSE(tallymar::parseDouble("12,50").has_value());
  EXPECT_FALSE(tallymar::parseDouble("").has_value());
  EXPECT_EQ(tallymar::leadingInteger("7.9"), 7);
  EXPECT_EQ(tallymar::leadingInteger("  42abc"), 42);
  // Zero also stands for "no digits found", so a caller cannot tell this from a real 0.
  EXPECT_EQ(tallymar::leadingInteger("abc"), 0);
  EXPECT_EQ(tallymar::zeroPad(41, 5), "00041");
  // The width is a minimum: a longer number is kept whole, not cut.
  EXPECT_EQ(tallymar::zeroPad(123456, 5), "123456");
}

// Amounts are taken as written or refused; the stored form has two decimals.
TEST(TextHelpersTest, DecimalAmountsAsWrittenOrRefused) {
  struct Case {
    const char* text;
    // The characters accepted as decimal mark. Listing two allows either one, not both together,
    // so "1.234,56" is refused even with ".,".
    const char* separators;
    // The text without its sign, which is kept separately in the next field. Halves round up on
    // the decimal digits: "0.995" gives "1.00", where the nearest binary double lies just below
    // 0.995 and would round to 0.99.
    const char* stored;  // nullptr: refused
    bool negative;
  };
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
    // Asserts instead of expecting, because the lines below read the amount. A refused row ends at
    // the next line.
    ASSERT_EQ(amount.has_value(), c.stored != nullptr);
    if (!amount) continue;
    EXPECT_EQ(tallymar::twoDecimals(*amount), c.stored);
    EXPECT_EQ(amount->negative, c.negative);
  }
}

// Only an amount whose digits past the second decimal are all 0 is kept as written.
TEST(TextHelpersTest, AmountsThatFitTwoDecimals) {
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

// Each amount is kept to its currency's minor unit: what fits is stored and written
// with exactly that many decimals, what has a digit beyond it is refused, and sums
// in minor units read back as the same text.
TEST(TextHelpersTest, AmountsKeptToTheMinorUnitOfTheirCurrency) {
  struct Case {
    const char* currency;
    const char* text;
    const char* stored;  // nullptr: refused
    // The amount as a signed whole number of the currency's smallest unit: "1.5" with three
    // decimals is 1500, and "-0.001" is -1. Refused rows hold 0, which is not compared.
    int64_t minorUnits;
  };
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
    // The lookup ignores case and surrounding spaces, as "kwd" and " BHD " show, and falls back to
    // two decimals for an empty or unknown code.
    const int decimals = tallymar::CurrencyDecimals(c.currency);
    const auto amount = tallymar::parseDecimalAmount(c.text, ".");
    ASSERT_TRUE(amount);
    // Returns null when the amount is acceptable, otherwise the reason. Negatives are allowed
    // here, so a refusal can come only from the decimals and must agree with the fit check below.
    const char* problem = tallymar::AmountProblem(amount, /*negativeAllowed=*/true, decimals);
    EXPECT_EQ(problem == nullptr, c.stored != nullptr) << (problem ? problem : "");
    EXPECT_EQ(tallymar::fitsDecimals(*amount, decimals), c.stored != nullptr);
    if (!c.stored) continue;
    EXPECT_EQ(tallymar::roundedDecimals(*amount, decimals), c.stored);
    EXPECT_EQ(tallymar::signedMinorUnits(*amount, decimals), c.minorUnits);
    // The stored text has no sign, so the minus is put back before comparing with the text made
    // from minor units.
    EXPECT_EQ(tallymar::minorUnitsText(c.minorUnits, decimals), (c.minorUnits < 0 ? "-" : "") + std::string(c.stored));
  }
}

// Rounding to a unit carries into the whole part, and a refusal names the unit.
TEST(TextHelpersTest, RoundingAndRefusalFollowTheUnit) {
  const auto amount = tallymar::parseDecimalAmount("999.9995", ".");
  ASSERT_TRUE(amount);
  EXPECT_EQ(tallymar::roundedDecimals(*amount, 3), "1000.000");
  // Rounds from the original digits: the third decimal, 9, pushes 999.99 up to 1000.00. With four
  // decimals nothing is cut and the text stays as it was.
  EXPECT_EQ(tallymar::roundedDecimals(*amount, 2), "1000.00");
  EXPECT_EQ(tallymar::roundedDecimals(*amount, 0), "1000");
  EXPECT_EQ(tallymar::roundedDecimals(*amount, 4), "999.9995");
  // Small counts are padded with zeros up to the unit: 5 with three decimals needs "0.005". With
  // no decimals, the point is left out as well.
  EXPECT_EQ(tallymar::minorUnitsText(-5, 3), "-0.005");
  EXPECT_EQ(tallymar::minorUnitsText(0, 0), "0");
  EXPECT_STREQ(tallymar::AmountProblem(amount, false, 3), "meer dan drie decimalen / more than three decimals");
  EXPECT_STREQ(tallymar::AmountProblem(amount, false, 0), "meer dan nul decimalen / more than zero decimals");
  // Without a third argument the limit is two decimals.
  EXPECT_STREQ(tallymar::AmountProblem(amount, false), "meer dan twee decimalen / more than two decimals");
}

TEST(TextHelpersTest, CaseInsensitiveTextTests) {
  EXPECT_TRUE(tallymar::textEqualsIgnoreCase("StmtIBAN", "stmtiban"));
  EXPECT_TRUE(
      tallymar::textEqualsIgnoreCase("\xC3\x89"
                                     "cole",
                                     "\xC3\xA9"
                                     "COLE"));
  EXPECT_FALSE(tallymar::textEqualsIgnoreCase("abc", "abd"));
  EXPECT_FALSE(tallymar::textEqualsIgnoreCase("DBIT", "DBITS"));
  // Only case is ignored, not accents: "e" and e-acute remain different letters.
  EXPECT_FALSE(tallymar::textEqualsIgnoreCase("true", "tru\xC3\xA9"));
  EXPECT_TRUE(tallymar::textEqualsIgnoreCase("\xC3\x89T\xC3\x89S", "\xC3\xA9t\xC3\xA9s"));
  EXPECT_TRUE(tallymar::containsIgnoreCase("Hello World", "WORLD"));
  // Two separators in a row yield an empty field, so the positions of later fields are kept.
  EXPECT_EQ(tallymar::split("a|b||c", "|"), (std::vector<std::string>{"a", "b", "", "c"}));
}

class ListAllFilesTest : public StoreTest {};

TEST_F(ListAllFilesTest, WalksDepthFirstByExtensionAndSurvivesLinkCycles) {
  fs::path root = home() / "tree";
  fs::create_directories(root / "sub");
  // Covers the extension rules: "a.XML" matches in spite of its case, while "README" and "e." have
  // no letters to compare and must stay out, although an empty text is a part of any other.
  for (const char* f : {"a.XML", "b.pdf", "README", "sub/c.sta", "sub/d.x", "sub/e."}) writeFile(root / f, "x");
  // Points back to the root from inside it. A walk that followed the link would list the same
  // files again or not end; the count of four below rules that out.
  fs::create_directory_symlink(root, root / "sub" / "loop");

  // The entry put in beforehand must remain first, which shows that the walk appends to the
  // caller's list.
  std::vector<fs::path> files = {"kept-entry"};
  // "d.x" is taken because "x" is a part of "xml".
  RIVIruFUNCT::ListAllFiles(root, files, {"xml", "sta"});
  std::vector<std::string> names;
  for (const auto& p : files) names.push_back(p.filename().string());
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "kept-entry");
  std::vector<std::string> found(names.begin() + 1, names.end());
  // Sorted before comparing, because the order in which a folder yields its entries is not
  // specified.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"a.XML", "c.sta", "d.x"}));
  // The files of "sub" stand together, where the folder itself was listed.
  auto c = std::find(names.begin(), names.end(), "c.sta");
  auto d = std::find(names.begin(), names.end(), "d.x");
  // Either file may come first, so just the distance counts. "a.XML" may stand before or after the
  // pair, but not between them.
  EXPECT_EQ(std::abs(std::distance(c, d)), 1);

  std::vector<fs::path> none;
  // A root that is a file, even one with a matching extension, or that does not exist adds nothing
  // and does not throw.
  RIVIruFUNCT::ListAllFiles(root / "a.XML", none, {"xml"});
  RIVIruFUNCT::ListAllFiles(root / "missing", none, {"xml"});
  EXPECT_TRUE(none.empty());
}

TEST(ScalePictureTest, HalvingAveragesBlocksAndQuarterSamplesSpread) {
  RIVIruFUNCT::Picture p;
  p.width = p.height = 100;
  p.pixels.resize(100 * 100);
  // Each pixel stores its own position, x in red and y in blue, with alpha full, so a scaled pixel
  // reveals which source pixels went into it. Positions up to 99 fit in one colour byte.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) p.pixels[y * 100 + x] = 0xFF000000u | (static_cast<uint32_t>(x) << 16) | y;
  auto half = RIVIruFUNCT::ScalePicture(&p, 50, 50);
  ASSERT_TRUE(half.has_value());
  // Pixel (3, 5) averages x 6..7 and y 10..11: red (6+7+6+7)/4 = 6, blue (10+10+11+11)/4 = 10.
  EXPECT_EQ(half->at(3, 5), 0xFF060000u | 10u);
  auto quarter = RIVIruFUNCT::ScalePicture(&p, 25, 25);
  ASSERT_TRUE(quarter.has_value());
  // Red is (0+1+0+1)/4, cut down to 0. Averaging the full four-by-four block would give 1, so this
  // tells the two methods apart.
  EXPECT_EQ(quarter->at(0, 0), 0xFF000000u | (0u << 16) | 0u);  // (0,0),(1,0),(0,1),(1,1)
  // The samples at 3 and 5 average to 4. The one at 3 lies outside the block 4 to 7 that this
  // pixel covers, whose own average would be 5.
  EXPECT_EQ(quarter->at(1, 1), 0xFF000000u | (4u << 16) | 4u);  // x and y 3 and 5
  // A null picture gives an empty result instead of being read.
  EXPECT_FALSE(RIVIruFUNCT::ScalePicture(nullptr, 10, 10).has_value());
}

}  // namespace
