#pragma once
// Counting and cutting UTF-8 text by characters instead of bytes. A character is
// a byte that does not continue a sequence together with the bytes that continue
// it, so text that is not valid UTF-8 is still cut between bytes, never inside one.
#include <cstddef>
#include <string_view>

namespace tallymar::platform {

inline bool continuesUtf8(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The number of characters of the text.
inline size_t utf8Count(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if (!continuesUtf8(c)) ++n;
  return n;
}

// The byte offset `count` characters on from byte offset `from` (or the end).
inline size_t utf8Advance(std::string_view s, size_t from, size_t count) {
  size_t i = from;
  while (i < s.size() && count > 0) {
    ++i;
    while (i < s.size() && continuesUtf8(s[i])) ++i;
    --count;
  }
  return i;
}

// The first `count` characters.
inline std::string_view utf8Prefix(std::string_view s, size_t count) { return s.substr(0, utf8Advance(s, 0, count)); }

// The last `count` characters.
inline std::string_view utf8Suffix(std::string_view s, size_t count) {
  size_t pos = s.size();
  for (size_t n = 0; n < count && pos > 0; ++n) {
    --pos;
    while (pos > 0 && continuesUtf8(s[pos])) --pos;
  }
  return s.substr(pos);
}

}  // namespace tallymar::platform
