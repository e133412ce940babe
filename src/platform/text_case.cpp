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

}  // namespace tallymar::platform
