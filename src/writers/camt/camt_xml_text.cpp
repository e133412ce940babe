#include "writers/camt/camt_xml_text.h"

#include "platform/encoding.h"
#include "store/dates.h"
#include "store/text_helpers.h"

namespace tallymar::camt {

namespace {

bool allowedInXml(char32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isUpper(c) || isDigit(c) || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string xmlAllowed(std::string_view text) {
  // Plain printable ASCII is by far the common case: hand it back untouched.
  bool plain = true;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D)) {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(text);

  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t cp = platform::decodeUtf8(text, pos);
    bool invalidByte = cp == 0xFFFD && pos == start + 1;
    if (invalidByte || !allowedInXml(cp)) continue;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

std::string xmlText(std::string_view text) { return escapeXMLdata(xmlAllowed(text)); }

std::string_view leftChars(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < text.size(); ++n) platform::decodeUtf8(text, pos);
  return text.substr(0, pos);
}

std::string_view rightChars(std::string_view text, size_t count) {
  size_t total = 0;
  for (size_t pos = 0; pos < text.size(); ++total) platform::decodeUtf8(text, pos);
  if (total <= count) return text;
  size_t pos = 0;
  for (size_t n = 0; n < total - count; ++n) platform::decodeUtf8(text, pos);
  return text.substr(pos);
}

std::string xmlTextMax(std::string_view text, size_t maxChars) {
  std::string allowed = xmlAllowed(text);
  return escapeXMLdata(leftChars(allowed, maxChars));
}

std::string withoutFirstTag86(std::string text) {
  size_t at = text.find(":86:");
  if (at != std::string::npos) text.erase(at, 4);
  return text;
}

bool looksLikeIban(std::string_view t) {
  if (t.size() < 5 || t.size() > 34) return false;
  if (!isUpper(t[0]) || !isUpper(t[1]) || !isDigit(t[2]) || !isDigit(t[3])) return false;
  for (size_t i = 4; i < t.size(); ++i)
    if (!isAlnum(t[i])) return false;
  return true;
}

bool looksLikeBic(std::string_view t) {
  if (t.size() != 8 && t.size() != 11) return false;
  for (size_t i = 0; i < 6; ++i)
    if (!isUpper(t[i])) return false;
  if (!(isUpper(t[6]) || (t[6] >= '2' && t[6] <= '9'))) return false;
  if (!((isUpper(t[7]) && t[7] != 'O') || isDigit(t[7]))) return false;
  for (size_t i = 8; i < t.size(); ++i)
    if (!(isUpper(t[i]) || isDigit(t[i]))) return false;
  return true;
}

std::string_view datePart(std::string_view text) {
  if (text.size() > 10 && (text[10] == 'T' || text[10] == ' ') && parseIsoDate(text.substr(0, 10)))
    return text.substr(0, 10);
  return text;
}

}  // namespace tallymar::camt
