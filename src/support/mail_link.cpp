/*
 * Turns an error report into text for a mail link or for display. Create cleans each part first
 * and escapes subject and body afterwards, so the separators it adds between the parts stay
 * readable as URL syntax.
 */
#include "support/mail_link.h"

#include <utility>

#include "platform/plain_text.h"
#include "store/values/ascii_text.h"

namespace tallymar::support {

std::string MaitoLink::Create() const {
  return "mailto:" + RIVIruFUNCT::sCleanUFT8(email) + "?SUBJECT=" + sHTMLproof(RIVIruFUNCT::sCleanUFT8(subject)) +
         "&BODY=" + sHTMLproof(RIVIruFUNCT::sCleanUFT8(body));
}

std::string MaitoLink::sHTMLproof(std::string_view text) {
  // The order matters: "%" first, so the escapes the later steps insert stay as they are.
  static const std::pair<const char*, const char*> kEscapes[] = {
      {"%", "%25"}, {";", "%3B"}, {"/", "%2F"}, {"?", "%3F"},  {":", "%3A"},  {"@", "%40"},
      {"=", "%3D"}, {"&", "%26"}, {" ", "%20"}, {"\r", "%0D"}, {"\"", "%22"}, {"#", "%23"},
      {"|", "%7C"}, {"\\", "%5C"}, {"~", "%7E"}, {"\n", "%0A"},
  };
  std::string out(text);
  for (const auto& [from, to] : kEscapes) out = replaceAll(out, from, to);
  return out;
}

std::string ErrorReportText(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\r\n";
  return text;
}

std::string WithCrLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      // Skips the LF of a pair so that it gives one line end; LF followed by CR still gives two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tallymar::support
