/*
 * Checks by exact output bytes how text is made fit for XML and OFX. Dropping characters is tested
 * first without escaping, then together with it under several rule sets, and last through the
 * ready-made XML and OFX escapers, which treat quotes, line breaks and control characters
 * differently.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/values/xml_text.h"

namespace {

TEST(XmlTextTest, XmlAllowedDropsWhatXmlRefusesAndInvalidBytes) {
  // The second input holds a zero byte, so its length, 9, is given; without it the string would
  // end after "a". Its literals are split because a hex escape would swallow the letter after it.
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

TEST(XmlTextTest, XmlEscapeRules) {
  using tallymar::XmlChars;
  using tallymar::XmlEscape;
  const std::string text = std::string("a&<>\"'\n\r\t\x01\x1A\x7F\xC3\xA9\xEF\xBF\xBE\xFFz");
  struct Case {
    const char* name;
    // The optional fourth value limits the input characters taken, not the output's length: 5
    // gives "a" and four entities. With 12, the four dropped ones are not counted and é counts
    // once, so "z" is the twelfth.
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
    // The bracket shows that what stood in the string before is kept.
    std::string out = "[";
    tallymar::appendXmlEscaped(out, text, c.rules);
    EXPECT_EQ(out, "[" + c.out) << c.name;
  }
}

TEST(XmlTextTest, EscapeXmlData) {
  EXPECT_EQ(tallymar::escapeXMLdata("a<b & 'c'"), "a&lt;b &amp; &apos;c&apos;");
  EXPECT_EQ(tallymar::escapeXMLdata("\r\n\"x\">"), "&#xD;&#xA;&quot;x&quot;&gt;");
  EXPECT_EQ(tallymar::escapeXMLdata("a\x1A"
                                          "b\t"),
            "ab\t");
  // An entity already in the text is not recognised: its "&" is escaped like any other.
  EXPECT_EQ(tallymar::escapeXMLdata("&amp;"), "&amp;amp;");
}

TEST(XmlTextTest, EscapeOfxDataEscapesOnlyTheMarkup) {
  // "&" first, so an entity already in the text is escaped whole; quotes, line
  // breaks and control characters stay as they are.
  EXPECT_EQ(tallymar::escapeOFXdata("a&lt;<b>"), "a&amp;lt;&lt;b&gt;");
  EXPECT_EQ(tallymar::escapeOFXdata("'q\"\r\n\x1A"), "'q\"\r\n\x1A");
}

}  // namespace
