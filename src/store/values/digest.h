#pragma once
// The one 128-bit digest the import's keys are made of: of a statement's rows, of
// an entry's amount and days, of the parts a reading is found by. Only equality
// counts, and only within one run: the digests live in memory and in the import's
// scratch store, never in a file that outlasts the run.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tallymar {

// 128 bits of a text or of parts, where only equality counts: many statements are
// told apart by such keys, and two different ones are never taken for one.
struct TextDigest {
  uint64_t a = 0, b = 0;
  // The digest of one text (Digester().text(text).done()).
  static TextDigest of(std::string_view text);
  bool operator==(const TextDigest&) const = default;
  struct Hash {
    size_t operator()(const TextDigest& k) const { return static_cast<size_t>(k.a); }
  };
};

// Makes a TextDigest of words fed one after another, without a copy: two lanes of
// different mixing over each word, each mixed again at the end, so that every bit
// of a word reaches every bit of both halves. A maker of keys feeds its parts in
// a fixed order; texts are fed so that no two sequences of texts and numbers feed
// the same words (see text()).
class Digester {
 public:
  [[gnu::always_inline]] Digester& word(uint64_t w) {
    a_ = (a_ ^ w) * 0x100000001B3ULL * 0x9E3779B97F4A7C15ULL;
    a_ ^= a_ >> 29;
    b_ = (b_ + w) * 0xC2B2AE3D27D4EB4FULL;
    b_ = (b_ << 31) | (b_ >> 33);
    return *this;
  }
  Digester& number(uint64_t value) { return word(value); }
  Digester& digest(const TextDigest& d) { return word(d.a).word(d.b); }
  // A text of fewer than eight bytes is one word: its bytes, the first in the low
  // byte, and its size in the top byte (0 for the empty text, 1 to 7 else). A longer
  // one is a word of its size over 4 in the low byte, then its bytes eight at a time
  // (the last eight bytes, overlapping the word before, shifted down to those not
  // fed yet). Mostly a text is short (or empty): those are fed where they are met.
  [[gnu::always_inline]] Digester& text(std::string_view t) {
    const size_t n = t.size();
    if (n < 8) return word((static_cast<uint64_t>(n) << 56) | shortWord(t.data(), n));
    longText(t.data(), n);
    return *this;
  }
  [[gnu::always_inline]] TextDigest done() const {
    return {finish(a_ ^ (b_ >> 17)), finish(b_ + a_ * 0x9E3779B97F4A7C15ULL)};
  }
  bool operator==(const Digester&) const = default;

 private:
  [[gnu::noinline]] void longText(const char* p, size_t n) {
    word(4 | (static_cast<uint64_t>(n) << 8));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      word(w);
    }
    if (i < n) {
      uint64_t w;
      std::memcpy(&w, p + n - 8, 8);
      word(w >> (8 * (8 - (n - i))));
    }
  }
  // The bytes of a text of fewer than eight, the first in the low byte, loaded as
  // two overlapping halves rather than byte by byte (the bytes both halves hold are
  // the same bytes in the same place).
  [[gnu::always_inline]] static uint64_t shortWord(const char* p, size_t n) {
    uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
      if (n >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        return lo | (static_cast<uint64_t>(hi) << (8 * (n - 4)));
      }
    }
    for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return w;
  }
  static uint64_t finish(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 33);
  }
  uint64_t a_ = 0x243F6A8885A308D3ULL, b_ = 0x13198A2E03707344ULL;
};

inline TextDigest TextDigest::of(std::string_view text) { return Digester().text(text).done(); }

}  // namespace tallymar
