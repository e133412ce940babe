#include <gtest/gtest.h>

#include <string_view>

#include "platform/text_case.h"

// Letters fold, nothing else does: characters that differ from a letter's other
// case by the same bit ("@" and "`", "[" and "{") stay different, on the plain
// ASCII path and on the decoding one alike.
TEST(TextCaseTest, OnlyLettersFold) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"StmtIBAN", "stmtiban", true},  {":61:", ":61:", true},       {"@", "`", false},
      {"[x]", "{X}", false},           {"^~", "~^", false},          {"DBIT", "DBITS", false},
      {"", "", true},                  {"\xC3\x89" "cole@", "\xC3\xA9" "COLE`", false},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true},              {"\xC3\xA9", "\xC3\xA9" "e", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tallymar::textEqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(tallymar::textEqualsIgnoreCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(Utf8CaseTest, UpperCasesEveryEuropeanAlphabet) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9 zo\xC3\xAB & co 42", "CAF\xC3\x89 ZO\xC3\x8B & CO 42"},                       // Latin-1
      {"\xC3\xA7\xC3\xA0\xC3\xB7\xC3\xBF", "\xC3\x87\xC3\x80\xC3\xB7\xC5\xB8"},                  // ÷ stays, ÿ -> Ÿ
      {"\xC5\x82\xC3\xB3" "d\xC5\xBA \xC4\x8D \xC5\x91", "\xC5\x81\xC3\x93" "D\xC5\xB9 \xC4\x8C \xC5\x90"},  // ł ó ź č ő
      {"\xC4\xBA\xC5\x88 \xC4\xB1", "\xC4\xB9\xC5\x87 I"},                                         // odd pairs, dotless i
      {"stra\xC3\x9F" "e", "STRA\xC3\x9F" "E"},                                                          // ß keeps its length
      {"\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\xCF\x82", "\xCE\x9C\xCE\x88\xCE\x93\xCE\x91\xCE\xA3"},  // Greek, final sigma
      {"\xD0\xBF\xD1\x91\xD1\x82\xD1\x80", "\xD0\x9F\xD0\x81\xD0\xA2\xD0\xA0"},                  // Cyrillic
      {"\xE2\x82\xAC a", "\xE2\x82\xAC A"},                                                            // three-byte characters pass
      {"\xC3(a\xA9\xC3", "\xC3(A\xA9\xC3"},                                                            // broken bytes pass
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tallymar::platform::utf8Upper(in), out) << in;
}

TEST(TextCaseTest, CaseInsensitiveTextTests) {
  EXPECT_TRUE(tallymar::textEqualsIgnoreCase("StmtIBAN", "stmtiban"));
  EXPECT_TRUE(
      tallymar::textEqualsIgnoreCase("\xC3\x89"
                                     "cole",
                                     "\xC3\xA9"
                                     "COLE"));
  EXPECT_FALSE(tallymar::textEqualsIgnoreCase("abc", "abd"));
  EXPECT_FALSE(tallymar::textEqualsIgnoreCase("DBIT", "DBITS"));
  EXPECT_FALSE(tallymar::textEqualsIgnoreCase("true", "tru\xC3\xA9"));
  EXPECT_TRUE(tallymar::textEqualsIgnoreCase("\xC3\x89T\xC3\x89S", "\xC3\xA9t\xC3\xA9s"));
  EXPECT_TRUE(tallymar::containsIgnoreCase("Hello World", "WORLD"));
}

// The two foldings of the family agree on ASCII and part only beyond it: the text
// members fold the Latin letters of UTF-8 as well, the ASCII members compare every
// other byte as it is.
TEST(TextCaseTest, TextAndAsciiFoldingsPartOnlyBeyondAscii) {
  constexpr size_t npos = std::string_view::npos;
  struct Find {
    const char* haystack;
    const char* needle;
    size_t from;
    size_t text;   // findIgnoreCase
    size_t ascii;  // findAsciiIgnoreCase
  } finds[] = {
      {"Hello World", "WORLD", 0, 6, 6},
      {"abcABC", "c", 3, 5, 5},
      {"abc", "", 2, 2, 2},
      {"abc", "", 4, npos, npos},
      {"x", "xy", 0, npos, npos},
      {":25:NL91ABNA", ":25:nl", 0, 0, 0},
      {"CAF\xC3\x89!", "\xC3\xA9!", 0, 3, npos},
  };
  for (const Find& f : finds) {
    EXPECT_EQ(tallymar::findIgnoreCase(f.haystack, f.needle, f.from), f.text) << f.haystack << " / " << f.needle;
    EXPECT_EQ(tallymar::platform::findAsciiIgnoreCase(f.haystack, f.needle, f.from), f.ascii)
        << f.haystack << " / " << f.needle;
    if (f.from == 0) {
      EXPECT_EQ(tallymar::platform::containsAsciiIgnoreCase(f.haystack, f.needle), f.ascii != npos);
    }
  }

  struct Equal {
    const char* a;
    const char* b;
    bool text;
    bool ascii;
  } equals[] = {
      {"StmtIBAN", "stmtiban", true, true},
      {"[x]", "{X}", false, false},
      {"Ntry", "Ntr", false, false},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true, false},
  };
  for (const Equal& e : equals) {
    EXPECT_EQ(tallymar::textEqualsIgnoreCase(e.a, e.b), e.text) << e.a << " / " << e.b;
    EXPECT_EQ(tallymar::platform::equalsAsciiIgnoreCase(e.a, e.b), e.ascii) << e.a << " / " << e.b;
  }

  EXPECT_TRUE(tallymar::startsWithIgnoreCase("FR7630006000011234567890189", "fr"));
  EXPECT_FALSE(tallymar::startsWithIgnoreCase("F", "fr"));
  EXPECT_TRUE(tallymar::endsWithIgnoreCase("NL91ABNA0417164300eur", "EUR"));
  EXPECT_FALSE(tallymar::endsWithIgnoreCase("EUR", "NL91EUR"));
  EXPECT_TRUE(tallymar::endsWithIgnoreCase("\xC3\x89T\xC3\x89", "t\xC3\xA9"));

  EXPECT_EQ(tallymar::toLowerAscii("\xC3\x89TOILE Ab"), "\xC3\x89toile ab");
  EXPECT_EQ(tallymar::toLowerText("\xC3\x89TOILE Ab"), "\xC3\xA9toile ab");
  EXPECT_EQ(tallymar::toUpperAscii("\xC3\xA9toile Ab"), "\xC3\xA9TOILE AB");
}
