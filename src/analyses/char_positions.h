#pragma once
// Character positions in UTF-8 text: the reference checks count positions in
// characters, not bytes, so a letter such as "é" takes one place. A byte that is no
// valid UTF-8 counts as one character.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/encoding.h"

namespace tallymar::analyses {

// Byte offset after `count` characters from byte offset `pos`; npos when the text
// ends first.
inline size_t advanceChars(std::string_view s, size_t pos, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (pos >= s.size()) return std::string_view::npos;
    platform::decodeUtf8(s, pos);
  }
  return pos;
}

// Up to `count` characters from character position `from` (counted from 1); what
// lies beyond the end reads as nothing.
inline std::string midChars(std::string_view s, size_t from, size_t count) {
  size_t start = advanceChars(s, 0, from > 0 ? from - 1 : 0);
  if (start == std::string_view::npos) return {};
  size_t end = start;
  for (size_t i = 0; i < count && end < s.size(); ++i) platform::decodeUtf8(s, end);
  return std::string(s.substr(start, end - start));
}

inline size_t charCount(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) platform::decodeUtf8(s, pos);
  return n;
}

}  // namespace tallymar::analyses
