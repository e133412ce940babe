#pragma once
// Text operations of the MT940 reader. Every line has been converted to ASCII
// before the reader looks at it, so letter case is folded for A-Z only; equality,
// search and replacement all ignore letter case, while digits, punctuation and
// spaces must match exactly. Positions taken past the end of a text yield the
// characters that exist, never a failure.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/text_case.h"

namespace tallymar::mt940 {

// Lines are ASCII: the ASCII members of the case family search them.
using platform::containsAsciiIgnoreCase;
using platform::findAsciiIgnoreCase;

// Removes the first occurrence of `what` (nothing happens for an empty `what`).
inline void removeFirst(std::string& s, std::string_view what) {
  if (what.empty()) return;
  size_t at = findAsciiIgnoreCase(s, what);
  if (at != std::string::npos) s.erase(at, what.size());
}

// Removes every occurrence of one character.
inline void removeAll(std::string& s, char c) {
  s.erase(std::remove(s.begin(), s.end(), c), s.end());
}

inline bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

inline std::string_view trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlankChar(s[b])) ++b;
  while (e > b && isBlankChar(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Characters from 1-based position `pos`, at most `count` of them.
inline std::string_view mid(std::string_view s, size_t pos, size_t count = std::string_view::npos) {
  if (pos < 1 || pos > s.size()) return {};
  return s.substr(pos - 1, count);
}

inline std::string_view left(std::string_view s, size_t count) { return s.substr(0, count); }
inline std::string_view right(std::string_view s, size_t count) {
  return count >= s.size() ? s : s.substr(s.size() - count);
}

// A line of the statement file begins with a four-character tag such as ":61:"
// or ":62F" (the closing colon of the three-character tags is not compared).
// The tag of a line is its first four bytes as one number, letters in capitals:
// every line is asked for several tags, so its tag is made once and each tag
// compared as a whole. A line shorter than four bytes has none (0). Lines are
// ASCII by then, so only the 26 letters fold.
constexpr uint32_t tagOf(std::string_view line) {
  if (line.size() < 4) return 0;
  uint32_t tag = 0;
  if (std::is_constant_evaluated() || std::endian::native != std::endian::little)
    for (size_t i = 0; i < 4; ++i) tag |= uint32_t{static_cast<unsigned char>(line[i])} << (8 * i);
  else
    std::memcpy(&tag, line.data(), 4);
  // The four bytes at once: a byte from 'a' to 'z' loses its 0x20 bit.
  constexpr uint32_t kOnes = 0x01010101U, kHigh = 0x80808080U;
  const uint32_t low7 = tag & ~kHigh;
  const uint32_t fromA = low7 + (0x80 - 'a') * kOnes, pastZ = low7 + (0x80 - 'z' - 1) * kOnes;
  const uint32_t lower = fromA & ~pastZ & ~tag & kHigh;
  return tag - (lower >> 2);
}
// The number of a tag written in the code (":61:", ":62F").
consteval uint32_t fieldTag(const char (&tag)[5]) { return tagOf(std::string_view(tag, 4)); }

inline bool hasTag(std::string_view line, std::string_view tag) {
  if (line.size() < 4 || tag.size() != 4) return line.size() >= 4 && textEqualsIgnoreCase(line.substr(0, 4), tag);
  return tagOf(line) == tagOf(tag);
}

// Cuts a text at every `separator`: empty pieces are kept, a separator at the end
// gives an empty last piece, and a text without one is a single piece.
inline void splitInto(std::string_view s, char separator, std::vector<std::string_view>& out) {
  out.clear();
  size_t start = 0;
  for (;;) {
    size_t at = s.find(separator, start);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(start));
      return;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace tallymar::mt940
