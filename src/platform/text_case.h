#pragma once
// Letter case in texts: the one family of comparisons that ignore it, for keys,
// flags, column names, tags and statement lines alike. Two foldings, told apart
// by name:
// - text (textEqualsIgnoreCase, startsWithIgnoreCase, endsWithIgnoreCase,
//   findIgnoreCase, containsIgnoreCase, toLowerText): ASCII letters fold to their
//   lower case, and so do the Latin letters of UTF-8 text (Latin-1 and Latin
//   Extended-A); every other character must match exactly.
// - ASCII (equalsAsciiIgnoreCase, findAsciiIgnoreCase, containsAsciiIgnoreCase,
//   toLowerAscii, toUpperAscii): only the 26 ASCII letters fold and every other
//   byte must match, nothing is decoded. For bytes that need not be text (a file's
//   first bytes), text already made ASCII (MT940 lines), and names of our own
//   (XML tags, columns, file endings), where it is the faster of the two.
#include <cstddef>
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
// Equality with ASCII letters in either case.
inline bool equalsAsciiIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the usual spelling
  for (size_t i = 0; i < a.size(); ++i)
    if (foldAscii(static_cast<unsigned char>(a[i])) != foldAscii(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
// Position of the first occurrence of `needle` from `from` on, ASCII letters in
// either case, or npos. An empty needle is found at `from`.
inline size_t findAsciiIgnoreCase(std::string_view haystack, std::string_view needle, size_t from = 0) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  const unsigned char first = foldAscii(static_cast<unsigned char>(needle[0]));
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    if (foldAscii(static_cast<unsigned char>(haystack[i])) != first) continue;
    size_t k = 1;
    while (k < needle.size() &&
           foldAscii(static_cast<unsigned char>(haystack[i + k])) == foldAscii(static_cast<unsigned char>(needle[k])))
      ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}
// Whether `haystack` holds the bytes of `needle`, ASCII letters in either case:
// how a format is recognised from a file's first bytes, which need not be text.
inline bool containsAsciiIgnoreCase(std::string_view haystack, std::string_view needle) {
  return findAsciiIgnoreCase(haystack, needle) != std::string_view::npos;
}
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

inline bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && textEqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}
inline bool endsWithIgnoreCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && textEqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}
// Substring search ignoring case; npos when absent. An empty needle is found at `from`.
size_t findIgnoreCase(std::string_view haystack, std::string_view needle, size_t from = 0);
bool containsIgnoreCase(std::string_view haystack, std::string_view needle);
// Lower-case copy (ASCII and Latin letters of UTF-8 text).
std::string toLowerText(std::string_view s);

// Lower- and upper-case copies of the 26 ASCII letters only; every other byte is kept.
std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);

}  // namespace tallymar
