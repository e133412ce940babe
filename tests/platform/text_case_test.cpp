#include <gtest/gtest.h>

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
