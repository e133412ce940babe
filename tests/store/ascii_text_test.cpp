/*
 * Compares two filters on text bytes: NonASCIIReplace puts a space for each byte above 0x7F, so
 * two for "é", while sCleanUFT8 drops such bytes and most control characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/values/ascii_text.h"

namespace {

TEST(AsciiTextTest, NonAsciiReplaceAndCleanUtf8) {
  EXPECT_EQ(RIVIruFUNCT::NonASCIIReplace(""), "");
  EXPECT_EQ(RIVIruFUNCT::NonASCIIReplace("caf\xC3\xA9"), "caf  ");
  EXPECT_EQ(RIVIruFUNCT::NonASCIIReplace("a\tb\nc\x7F"), "a\tb\nc\x7F");

  EXPECT_EQ(RIVIruFUNCT::sCleanUFT8("caf\xC3\xA9"), "caf");
  EXPECT_EQ(RIVIruFUNCT::sCleanUFT8("\r\n\t"), "\r\n\t");
  std::string controls;
  for (int c = 0; c < 32; ++c) controls += static_cast<char>(c);
  // Of the first 32 codes, tab, line feed and carriage return stay.
  EXPECT_EQ(RIVIruFUNCT::sCleanUFT8(controls + "\x7F"), "\t\n\r\x7F");
}

}  // namespace
