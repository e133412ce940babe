#pragma once
// Letter case in texts: the one comparison that ignores it, for keys, flags,
// column names, tags and statement lines alike. ASCII letters fold to their
// lower case, and so do the Latin letters of UTF-8 text (Latin-1 and Latin
// Extended-A); every other character must match exactly.
#include <string>
#include <string_view>

namespace tallymar {

namespace platform {
// The lower-case form of a code point (the folding described above).
char32_t foldLetterCase(char32_t c);
// The code points of UTF-8 text with their letter case folded.
std::u32string foldedCodePoints(std::string_view s);
// The comparison for texts that are not plain ASCII.
bool foldedTextsEqual(std::string_view a, std::string_view b);
// The text with every letter of the Latin (ASCII, Latin-1, Latin Extended-A), Greek
// and Cyrillic alphabets in upper case; other characters, and bytes that are not
// valid UTF-8, are kept as they are. One character always stays one character
// ("ß" stays "ß"). SQLite's own upper() changes only the 26 ASCII letters, so
// "Café" and "CAFÉ" would stay two names in a grouping by upper-cased name.
std::string utf8Upper(std::string_view text);
inline unsigned char foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
// Whether `haystack` holds the bytes of `needle`, ASCII letters in either case
// (the needle is ASCII): how a format is recognised from a file's first bytes,
// which need not be text, so nothing is decoded.
bool containsAsciiIgnoreCase(std::string_view haystack, std::string_view needle);
}  // namespace platform

// Text equality ignoring the case of letters. Plain ASCII, by far the most common,
// is compared here without decoding anything.
inline bool textEqualsIgnoreCase(std::string_view a, std::string_view b) {
  const bool sameSize = a.size() == b.size();
  if (sameSize) {
    for (size_t i = 0; i < a.size(); ++i) {
      auto x = static_cast<unsigned char>(a[i]);
      auto y = static_cast<unsigned char>(b[i]);
      if ((x | y) & 0x80) return platform::foldedTextsEqual(a, b);
      if (x != y && platform::foldAscii(x) != platform::foldAscii(y)) return false;
    }
    return true;
  }
  // ASCII folds to ASCII of the same length: texts of different lengths made of
  // it alone differ.
  for (unsigned char c : a)
    if (c & 0x80) return platform::foldedTextsEqual(a, b);
  for (unsigned char c : b)
    if (c & 0x80) return platform::foldedTextsEqual(a, b);
  return false;
}

// Lower-case copy (ASCII and Latin letters of UTF-8 text, folded as above).
std::string toLowerText(std::string_view s);
// Upper-case copy of the 26 ASCII letters only; every other byte is kept.
std::string toUpperAscii(std::string_view s);
// Substring search ignoring case; npos when absent.
size_t findIgnoreCase(std::string_view haystack, std::string_view needle, size_t from = 0);
bool containsIgnoreCase(std::string_view haystack, std::string_view needle);
bool startsWithIgnoreCase(std::string_view s, std::string_view prefix);

}  // namespace tallymar
