/*
 * Filters and escapes text in a single pass from front to back, copying what is kept into a new
 * string. Validity of characters is decided by nextXmlChar, which moves the position on even when
 * it refuses one, so the loops here always advance. The two escape functions for whole texts are
 * fixed sets of rules over appendXmlEscaped.
 */
#include "store/values/xml_text.h"

namespace tallymar {

std::string xmlAllowed(std::string_view text) {
  // Most text holds nothing to drop: find the first character to drop, if any,
  // before building a new text.
  size_t pos = 0;
  size_t kept = 0;
  while (pos < text.size()) {
    if (!nextXmlChar(text, pos)) break;
    kept = pos;
  }
  // For "ab", byte 1, "c" the search stops with kept 2 and pos 3: "ab" is copied at once and the
  // loop below resumes at "c", past the refused byte.
  if (kept == text.size()) return std::string(text);

  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, kept));
  while (pos < text.size()) {
    size_t start = pos;
    if (nextXmlChar(text, pos)) out.append(text.substr(start, pos - start));
  }
  return out;
}

void appendXmlEscaped(std::string& out, std::string_view text, const XmlEscape& rules) {
  size_t count = 0;
  size_t pos = 0;
  while (pos < text.size() && count < rules.maxChars) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      ++pos;
      switch (b) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += rules.quotes ? "&quot;" : "\""; break;
        case '\'': out += rules.quotes ? "&apos;" : "'"; break;
        case '\n': out += rules.lineBreaks ? "&#xA;" : "\n"; break;
        case '\r': out += rules.lineBreaks ? "&#xD;" : "\r"; break;
        default:
          // This continue goes to the while loop and so skips the count. LF and CR have cases of
          // their own, which leaves TAB as the one exception here.
          if (b < 0x20 && b != '\t' && rules.chars != XmlChars::Any) continue;
          out += static_cast<char>(b);
      }
      ++count;
      continue;
    }
    // Bytes from 0x80 up are copied unchecked here; a lead byte and its continuation bytes count
    // as one character.
    if (rules.chars != XmlChars::XmlOnly) {
      out += static_cast<char>(b);
      ++pos;
      // Continuation bytes belong to the character begun before them.
      while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) out += text[pos++];
      ++count;
      continue;
    }
    const size_t start = pos;
    if (!nextXmlChar(text, pos)) continue;
    out.append(text.substr(start, pos - start));
    ++count;
  }
}

std::string escapeXMLdata(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // The end-of-file mark (Ctrl-Z) is left out; every other byte is kept.
  size_t from = 0;
  while (true) {
    const size_t mark = text.find('\x1A', from);
    appendXmlEscaped(out, text.substr(from, mark == std::string_view::npos ? mark : mark - from),
                     {/*quotes=*/true, /*lineBreaks=*/true, XmlChars::Any});
    if (mark == std::string_view::npos) break;
    // A mark at the very end leaves from equal to the size, for which substr gives an empty piece.
    from = mark + 1;
  }
  return out;
}

std::string escapeOFXdata(std::string_view text) {
  // Without these three characters the rules below would change nothing, so a plain copy gives the
  // same result.
  if (text.find_first_of("&<>") == std::string_view::npos) return std::string(text);
  std::string out;
  appendXmlEscaped(out, text, {/*quotes=*/false, /*lineBreaks=*/false, XmlChars::Any});
  return out;
}

}  // namespace tallymar
