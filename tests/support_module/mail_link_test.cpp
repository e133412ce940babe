/*
 * Checks how a mailto link is put together from address, subject and body, and how a report's rows
 * become text for it. The link helper runs the whole of Create, while the escaping and line-end
 * functions are also called directly, which shows whether a failure lies in one of them or in
 * Create.
 */
#include "support/mail_link.h"

#include <gtest/gtest.h>

using tallymar::support::MaitoLink;

namespace {

std::string link(const std::string& email, const std::string& subject, const std::string& body) {
  MaitoLink m;
  m.email = email;
  m.subject = subject;
  m.body = body;
  return m.Create();
}

TEST(MailLink, BuiltFromCleanedAddressAndEscapedSubjectAndBody) {
  struct Case {
    const char* what;
    std::string email, subject, body, expected;
  };
  // Dropping works on bytes and comes with escaping: the three bytes of the euro sign vanish from
  // the last field, and the blank after them becomes %20, giving %205.
  const Case cases[] = {
      {"empty report", "support@orvenic.nl", "Error: Tallymar", "",
       "mailto:support@orvenic.nl?SUBJECT=Error%3A%20Tallymar&BODY="},
      {"an escape in the body is escaped again", "a@b.nl", "s", "%20", "mailto:a@b.nl?SUBJECT=s&BODY=%2520"},
      {"line ends escaped, TAB kept raw", "a@b.nl", "s", "x\r\ny\tz", "mailto:a@b.nl?SUBJECT=s&BODY=x%0D%0Ay\tz"},
      {"characters outside ASCII dropped everywhere", "m\xC3\xA9@b.nl", "caf\xC3\xA9", "\xE2\x82\xAC 5",
       "mailto:m@b.nl?SUBJECT=caf&BODY=%205"},
      {"the address is cleaned but not escaped", "a b?@c.nl", "", "", "mailto:a b?@c.nl?SUBJECT=&BODY="},
      {"control characters other than TAB, CR and LF dropped", "a@b.nl", "x\x01y", "\x1b[1m",
       "mailto:a@b.nl?SUBJECT=xy&BODY=[1m"},
  };
  for (const auto& c : cases) EXPECT_EQ(link(c.email, c.subject, c.body), c.expected) << c.what;
}

// Escaping by itself removes nothing: TAB and 0x7F come back as they went in.
TEST(MailLink, EscapesExactlyItsSixteenCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"%;/?:@=& \r\"#|\\~\n", "%25%3B%2F%3F%3A%40%3D%26%20%0D%22%23%7C%5C%7E%0A"},
      {"aZ09\t+-._!()*,'<>[]{}\x7f", "aZ09\t+-._!()*,'<>[]{}\x7f"},
      {"100% sure", "100%25%20sure"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(MaitoLink::sHTMLproof(text), escaped) << text;
}

TEST(MailLink, ReportTextAndLineEnds) {
  using tallymar::support::ErrorReportText;
  using tallymar::support::WithCrLfLineEnds;
  // Each row is closed by CR LF, the last one too, so no rows give no text at all.
  EXPECT_EQ(ErrorReportText({}), "");
  EXPECT_EQ(ErrorReportText({"a", "", "b"}), "a\r\n\r\nb\r\n");

  // CR LF counts as one line end and is not doubled, but LF CR is two, so "a\n\rb" gets two CR LF
  // pairs.
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb", "a\r\nb"},         {"a\rb", "a\r\nb"},     {"a\r\nb", "a\r\nb"},   {"a\n\rb", "a\r\n\r\nb"},
      {"a\r\n\r\n", "a\r\n\r\n"}, {"\r", "\r\n"},         {"plain", "plain"},     {"", ""},
  };
  for (const auto& [text, converted] : cases) EXPECT_EQ(WithCrLfLineEnds(text), converted);
}

}  // namespace
