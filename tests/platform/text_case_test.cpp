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
