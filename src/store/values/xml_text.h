#pragma once
// Text that XML 1.0 accepts as character data, and the one escaping of text for
// the XML (and HTML) files the writers make.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/encoding.h"

namespace tallymar {

// Steps past the character at `pos` of `text`; true when it is one XML 1.0 allows.
// False for a byte that is not part of valid UTF-8 (passed one byte at a time),
// for the control characters other than TAB, LF and CR, and for U+FFFE and U+FFFF.
inline bool nextXmlChar(std::string_view text, size_t& pos) {
  auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b >= 0x20 || b == 0x09 || b == 0x0A || b == 0x0D;
  }
  size_t start = pos;
  char32_t cp = platform::decodeUtf8(text, pos);
  if (cp == 0xFFFD && pos == start + 1) return false;
  return cp != 0xFFFE && cp != 0xFFFF;
}

// Valid UTF-8 holding only characters XML 1.0 allows: what nextXmlChar() refuses
// is dropped, everything else stays byte for byte.
std::string xmlAllowed(std::string_view text);

// Which characters an escaped text keeps.
enum class XmlChars {
  Any,         // every byte as it is
  NoControls,  // the control characters other than TAB, LF and CR left out
  XmlOnly,     // only what nextXmlChar() allows
};

// How a text is escaped. "&", "<" and ">" always become entities.
struct XmlEscape {
  bool quotes = true;      // '"' and "'" as &quot; and &apos;
  bool lineBreaks = true;  // LF and CR as &#xA; and &#xD; (else kept as they are)
  XmlChars chars = XmlChars::XmlOnly;
  size_t maxChars = std::string_view::npos;  // characters of `text` written at most
};

// Appends `text` escaped by `rules` to `out`. A character left out does not count
// toward maxChars; an escaped one counts as one.
void appendXmlEscaped(std::string& out, std::string_view text, const XmlEscape& rules = {});

// XML entities for & " < > ' LF CR; character 26 removed.
std::string escapeXMLdata(std::string_view text);

// The entities of an OFX (SGML) text: "&", "<" and ">" only; every other byte as it is.
std::string escapeOFXdata(std::string_view text);

}  // namespace tallymar
