#include "platform/text_case.h"

#include <string>

#include "platform/encoding.h"

namespace tallymar::platform {

char32_t foldLetterCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x100 && c <= 0x137) return c | 1;
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return c | 1;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
  return c;
}

std::u32string foldedCodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) out.push_back(foldLetterCase(decodeUtf8(s, pos)));
  return out;
}

bool foldedTextsEqual(std::string_view a, std::string_view b) { return foldedCodePoints(a) == foldedCodePoints(b); }

namespace {

// The upper-case code point of `c`, or `c` itself.
char32_t upperOf(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;  // à..þ, not ÷
  if (c == 0xFF) return 0x178;                     // ÿ
  if (c <= 0x17F) {
    if (c == 0x131) return U'I';  // dotless ı
    if (c == 0x17F) return U'S';  // long s
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178) return c;
    // Pairs start on an even code point, except from Ĺ (0x139) to ň (0x148) and
    // from Ź (0x179) to ž (0x17E), where they start on an odd one.
    const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool lower = oddPairs ? (c % 2 == 0) : (c % 2 == 1);
    return lower ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? 0x3A3 : c - 0x20;  // Greek, final sigma
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;  // Cyrillic а..я
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;  // ѐ..џ
  return c;
}

}  // namespace

std::string utf8Upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      out += static_cast<char>(b0 >= 'a' && b0 <= 'z' ? b0 - 0x20 : b0);
      ++i;
      continue;
    }
    // Every letter changed here is written in two bytes (U+0080..U+07FF); longer
    // sequences and broken ones pass through byte for byte.
    if ((b0 & 0xE0) == 0xC0 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      const char32_t c = (char32_t(b0 & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
      if (c >= 0x80) {
        appendUtf8(out, upperOf(c));
        i += 2;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}
}  // namespace tallymar::platform

namespace tallymar {

using platform::appendUtf8;
using platform::decodeUtf8;
using platform::foldLetterCase;

std::string toLowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
      out += static_cast<char>(foldLetterCase(b));
      ++pos;
      continue;
    }
    size_t start = pos;
    char32_t cp = decodeUtf8(s, pos);
    if (cp == 0xFFFD && pos == start + 1) {
      out += s[start];  // keep bytes that are not UTF-8 as they are
      continue;
    }
    appendUtf8(out, foldLetterCase(cp));
  }
  return out;
}

std::string toLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(platform::foldAscii(static_cast<unsigned char>(c)));
  return out;
}

std::string toUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

size_t findIgnoreCase(std::string_view haystack, std::string_view needle, size_t from) {
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  std::string h = toLowerText(haystack);
  std::string n = toLowerText(needle);
  // Lower-casing keeps byte lengths for the letters it folds, so positions match.
  if (h.size() != haystack.size()) {
    return haystack.find(needle, from);
  }
  return h.find(n, from);
}

bool containsIgnoreCase(std::string_view haystack, std::string_view needle) {
  return findIgnoreCase(haystack, needle) != std::string_view::npos;
}

}  // namespace tallymar
