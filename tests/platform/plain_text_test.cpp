#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plain_text.h"

namespace {

TEST(PlainTextTest, SplitKeepsEmptyPartsAndZeroPadWidens) {
  EXPECT_EQ(tallymar::split("a|b||c", "|"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(tallymar::zeroPad(41, 5), "00041");
  EXPECT_EQ(tallymar::zeroPad(123456, 5), "123456");
}

// Marks are filled in one pass: a value that holds another mark's letters, or its
// own, stays as it is; every place of a mark is filled.
TEST(PlainTextTest, FillMarksInOnePass) {
  EXPECT_EQ(tallymar::fillMarks("XXX, row YYY: XXX", {{"XXX", "YYY.xlsx"}, {"YYY", "2"}}), "YYY.xlsx, row 2: YYY.xlsx");
  EXPECT_EQ(tallymar::fillMarks("UUU left out", {{"UUU", "UUUU"}}), "UUUU left out");
  EXPECT_EQ(tallymar::fillMarks("no marks", {{"XXX", "x"}}), "no marks");
}

TEST(PlainTextTest, RepeatAndTabs) {
  EXPECT_EQ(tallymar::repeatText("ab", 3), "ababab");
  EXPECT_EQ(tallymar::repeatText("ab", 5), "ababababab");
  EXPECT_EQ(tallymar::repeatText("ab", 0), "");
  EXPECT_EQ(tallymar::repeatText("ab", -1), "");
  EXPECT_EQ(tallymar::repeatText("ab", 1), "ab");
  EXPECT_EQ(tallymar::repeatText("", 9), "");
  EXPECT_EQ(tallymar::sTabs(0), "");
  EXPECT_EQ(tallymar::sTabs(3), "\t\t\t");
}

}  // namespace
