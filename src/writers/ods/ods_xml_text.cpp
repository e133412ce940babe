/*
 * Filters text for XML output: a first pass looks for a byte to drop and returns the string
 * untouched when there is none, otherwise a second pass compacts it in place.
 */
#include "writers/ods/ods_xml_text.h"

namespace tallymar::ods {

namespace {
// The lead of U+FFFE and U+FFFF (EF BF BE, EF BF BF).
bool isNonCharacterAt(const std::string& s, size_t i) {
  // An EF with fewer than two bytes after it is no match, so a sequence cut off by the end is
  // kept.
  return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xEF &&
         static_cast<unsigned char>(s[i + 1]) == 0xBF &&
         (static_cast<unsigned char>(s[i + 2]) == 0xBE || static_cast<unsigned char>(s[i + 2]) == 0xBF);
}
bool isForbiddenControl(unsigned char b) { return b < 0x20 && b != '\t' && b != '\n' && b != '\r'; }
}  // namespace

std::string dropNonXmlChars(std::string text) {
  size_t i = 0;
  for (; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (isForbiddenControl(b) || (b == 0xEF && isNonCharacterAt(text, i))) break;
  }
  if (i == text.size()) return text;
  size_t out = i;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (isForbiddenControl(b)) {
      ++i;
    } else if (b == 0xEF && isNonCharacterAt(text, i)) {
      i += 3;
    } else {
      // out never passes i, so this overwrites only bytes already read.
      text[out++] = text[i++];
    }
  }
  text.resize(out);
  return text;
}

}  // namespace tallymar::ods
