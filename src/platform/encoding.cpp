/*
 * Converts, checks and repairs text encodings. Named encodings go through iconv and Windows-1252
 * through a table, while validation, folding and repair rest on decodeUtf8. That decoder reports
 * bad input by returning U+FFFD and moving one byte; a real U+FFFD in the text takes three bytes,
 * so callers tell the two apart by the distance moved. MakeValidUTF8 drops what it cannot read,
 * whereas toUtf8 reinterprets the whole text.
 */
#include "platform/encoding.h"

#include <iconv.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/text_case.h"

namespace tallymar::platform {

// Gives nothing when iconv does not know the encoding pair or the input is invalid or cut off,
// never a partial result.
std::optional<std::string> convertEncoding(std::string_view text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.resize(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  bool ok = true;
  while (inLeft > 0) {
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        // iconv has already moved past the input it converted, so the loop goes on from there. The
        // output position is saved as an offset because resize may move the buffer and leave
        // outPtr dangling.
        size_t used = static_cast<size_t>(outPtr - out.data());
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
        continue;
      }
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(static_cast<size_t>(outPtr - out.data()));
  return out;
}

// Needs pos inside s. Each lead byte gives its low bits and each following byte six more: E2 82 AC
// gives 0x2, 0x02 and 0x2C, together U+20AC. Lead bytes C0, C1 and F5 upward are refused at once,
// as they could only begin overlong forms or values past U+10FFFF. On failure pos moves one byte,
// so the next call can pick up a character that starts right after.
char32_t decodeUtf8(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) { ++pos; return b0; }
  int len = 0;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; }
  else { ++pos; return 0xFFFD; }
  if (pos + len > s.size()) { ++pos; return 0xFFFD; }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) { ++pos; return 0xFFFD; }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are invalid.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}

bool isAscii(std::string_view bytes) {
  // Eight bytes at a time.
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    // memcpy because the bytes need not be aligned for a uint64_t; byte order does not matter, as
    // the mask is the same in each byte.
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & kHighBits) return false;
  }
  for (; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) & 0x80) return false;
  return true;
}

bool isValidUtf8(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) { ++pos; continue; }
    size_t before = pos;
    char32_t cp = decodeUtf8(s, pos);
    // Both conditions are needed: the bytes EF BF BD also decode to U+FFFD, but move pos by three
    // and are valid.
    if (cp == 0xFFFD && pos == before + 1) return false;
  }
  return true;
}

// Expects a code point up to U+10FFFF that is no surrogate. U+00E9 takes the two-byte form: C3,
// then A9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points of Windows-1252 bytes 0x80..0x9F (0 where the byte is undefined).
static const char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (b < 0xA0) {
      char32_t cp = kCp1252High[b - 0x80];
      // An undefined byte keeps its own value as code point, 0x81 becoming U+0081, so no byte is
      // lost.
      appendUtf8(out, cp ? cp : b);
    } else {
      appendUtf8(out, b);
    }
  }
  return out;
}

// The choice is made for the whole text: a single invalid byte makes everything count as
// Windows-1252, and a valid two-byte character beside it then becomes two characters.
std::string toUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return windows1252ToUtf8(bytes);
}

std::string utf8ToWindows1252(std::string_view utf8) {
  // Text that is not valid UTF-8 is handed back unchanged.
  if (!isValidUtf8(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = decodeUtf8(utf8, pos);
    // In these ranges the byte equals the code point; the rest is looked up by position in the
    // table.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    // U+20AC stands at index 0 and becomes byte 0x80; a code point not in the table, U+0081
    // included, becomes '?'.
    char mapped = '?';
    for (int i = 0; i < 32; ++i) {
      if (kCp1252High[i] == cp && cp != 0) { mapped = static_cast<char>(0x80 + i); break; }
    }
    out += mapped;
  }
  return out;
}

// Gives one character for each code point, so U+00DF becomes a single 's' and U+00C6 a single 'A';
// what has no counterpart here becomes '?'.
char asciiFold(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  // Latin-1 supplement letters.
  static const char kLatin1[] =
      // C0..CF
      "AAAAAAACEEEEIIII"
      // D0..DF
      "DNOOOOO?OUUUUYTs"
      // E0..EF
      "aaaaaaaceeeeiiii"
      // F0..FF
      "dnooooo?ouuuuyty";
  if (cp >= 0xC0 && cp <= 0xFF) return kLatin1[cp - 0xC0];
  if (cp >= 0x100 && cp <= 0x17F) {
    // Latin Extended-A: pairs of upper/lower case, base letters in order.
    static const char kExtA[] =
        "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
    // Letters are found by position alone, so one missing or extra would shift all after it; the
    // length must match the 128 code points U+0100 to U+017F.
    static_assert(sizeof(kExtA) - 1 == 128);
    size_t i = cp - 0x100;
    if (i < sizeof(kExtA) - 1) return kExtA[i];
    return '?';
  }
  switch (cp) {
    case 0x2018: case 0x2019: case 0x201A: case 0x2032: return '\'';
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return '"';
    case 0x2013: case 0x2014: case 0x2212: return '-';
    case 0x00A0: case 0x2007: case 0x202F: return ' ';
    case 0x0192: return 'f';
    case 0x0218: return 'S'; case 0x0219: return 's';
    case 0x021A: return 'T'; case 0x021B: return 't';
    default: return '?';
  }
}

std::string foldToAscii(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) { out += static_cast<char>(b); ++pos; continue; }
    // A byte that cannot be decoded arrives as U+FFFD and so becomes '?'.
    out += asciiFold(decodeUtf8(utf8, pos));
  }
  return out;
}

}  // namespace tallymar::platform

namespace tallymar {

using platform::decodeUtf8;

// Strict validity of one announced sequence.
static bool validSequence(std::string_view seq) {
  // The sequence must decode to one character that fills it exactly; five- and six-byte forms
  // therefore fail.
  size_t pos = 0;
  char32_t cp = decodeUtf8(seq, pos);
  return !(cp == 0xFFFD && pos == 1) && pos == seq.size();
}

// A named source encoding other than UTF-8 is tried first; if that conversion fails, the text is
// treated as UTF-8 like any other. Valid text is returned as it is, and otherwise the unreadable
// bytes are dropped: 61 E2 82 62 becomes "ab".
std::string MakeValidUTF8(std::string_view text, bool zeroTranslate, const char* sourceEncoding) {
  if (text.empty()) return {};
  std::string enc = sourceEncoding ? toUpperAscii(sourceEncoding) : "";
  if (!enc.empty() && enc != "UTF-8" && enc != "UTF8") {
    if (auto converted = platform::convertEncoding(text, enc.c_str(), "UTF-8")) return *converted;
  }
  if (platform::isValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    size_t len = 0;
    if (b >= 192 && b <= 223)
      len = 2;
    else if (b >= 224 && b <= 239)
      len = 3;
    else if (b >= 240 && b <= 247)
      len = 4;
    else if (b >= 248 && b <= 251)
      len = 5;
    else if (b >= 252 && b <= 253)
      len = 6;
    if (len == 0 || i + len > text.size()) {
      ++i;  // cannot start a sequence, or runs past the end: drop the lead byte
      continue;
    }
    // C0 80 is an overlong form of the zero character, which decodeUtf8 refuses, so it has to be
    // caught before validSequence.
    if (zeroTranslate && len == 2 && b == 192 && static_cast<unsigned char>(text[i + 1]) == 128) {
      out += '\0';
      i += 2;
      continue;
    }
    std::string_view seq = text.substr(i, len);
    if (validSequence(seq)) {
      out.append(seq);
      i += len;
    } else {
      // Only the lead byte goes, not the announced length, so a good character inside that stretch
      // is kept; stray continuation bytes are dropped in the following rounds.
      ++i;
    }
  }
  return out;
}

}  // namespace tallymar
