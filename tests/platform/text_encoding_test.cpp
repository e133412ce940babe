/*
 * Checks the UTF-8 helpers on short byte strings: input is repaired or converted to valid UTF-8,
 * and text is counted and cut by whole characters, not bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"
#include "platform/utf8_text.h"

namespace {

TEST(TextEncodingTest, MakeValidUtf8) {
  struct Case {
    std::string in;
    // When true, the byte pair C0 80 becomes a real zero byte instead of being dropped. Such
    // expected strings need an explicit length, as a plain literal would end at the zero.
    bool zero;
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

TEST(TextEncodingTest, Utf8CountAndCut) {
  const std::string_view s =
      "a\xC3\xA9\xE2\x82\xAC"
      "b";  // a, e-acute, euro sign, b
  EXPECT_EQ(tallymar::platform::utf8Count(s), 4u);
  EXPECT_EQ(tallymar::platform::utf8Count("\x80\x80x"), 1u);  // stray continuation bytes join nothing
  EXPECT_EQ(tallymar::platform::utf8Prefix(s, 2), "a\xC3\xA9");
  EXPECT_EQ(tallymar::platform::utf8Prefix(s, 9), s);
  EXPECT_EQ(tallymar::platform::utf8Suffix(s, 2),
            "\xE2\x82\xAC"
            "b");
  EXPECT_EQ(tallymar::platform::utf8Suffix(s, 0), "");
  // Offsets are bytes, steps are characters: one step from byte 1 passes the two-byte e-acute and
  // lands on byte 3, where the euro sign starts.
  EXPECT_EQ(tallymar::platform::utf8Advance(s, 1, 1), 3u);
}

}  // namespace
