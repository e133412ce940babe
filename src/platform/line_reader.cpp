#include "platform/line_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallymar::platform {

static constexpr char kBinaryContent[] = "binaire inhoud (NUL-byte) / binary content (NUL byte)";

// A file shorter than a chunk gets a buffer of its own size, one byte more so the
// first read already sees the end: zero-filling a full chunk costs more than reading
// a short file.
static size_t bufferSizeFor(std::FILE* file, size_t chunkSize) {
  struct stat st;
  if (file && ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<unsigned long long>(st.st_size) < chunkSize)
    return static_cast<size_t>(st.st_size) + 1;
  return chunkSize;
}

// The first byte in [p, end) that ends a line or a piece of one: LF, CR, NUL
// (which refuses the file), and with `lessThan` also "<". Statement lines are
// short, so one pass that looks for all of them at once costs less than a search
// for each; sixteen bytes are looked at a time where the machine has the
// instructions for it. `high` is set when a byte before the one found is above
// 127, which the same pass sees at no cost: a reader of ASCII lines need not look
// at them again.
static bool endsPiece(char c, bool lessThan) { return c == '\n' || c == '\r' || c == '\0' || (lessThan && c == '<'); }

[[gnu::always_inline]] static inline const char* findLineStop(const char* p, const char* end, bool lessThan,
                                                             bool& high) {
#if defined(__SSE2__)
  // LF, CR and NUL are among the bytes up to CR (0x0D), which one comparison
  // finds; a tab or another control byte among them is passed over.
  const __m128i upToCR = _mm_set1_epi8('\r'), lt = _mm_set1_epi8(lessThan ? '<' : '\r');
  __m128i seen = _mm_setzero_si128();  // the bytes passed, OR-ed: their high bits
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, upToCR), bytes);
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(bytes, lt))));
    while (mask != 0 && !endsPiece(p[__builtin_ctz(mask)], lessThan)) mask &= mask - 1;
    if (mask != 0) {
      const int at = __builtin_ctz(mask);
      if (_mm_movemask_epi8(seen) != 0 || (static_cast<unsigned>(_mm_movemask_epi8(bytes)) & ((1U << at) - 1)) != 0)
        high = true;
      return p + at;
    }
    seen = _mm_or_si128(seen, bytes);
  }
  if (_mm_movemask_epi8(seen) != 0) high = true;
#endif
  for (; p < end; ++p) {
    if (endsPiece(*p, lessThan)) return p;
    if (static_cast<unsigned char>(*p) & 0x80) high = true;
  }
  return end;
}

LineReader::~LineReader() {
  if (file_) std::fclose(file_);
}

bool LineReader::open(const std::filesystem::path& file) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(file.c_str(), "rb");
  if (!file_) {
    error_ = std::strerror(errno);
    failed_ = true;
    return false;
  }
  return rewind();
}

bool LineReader::rewind() {
  if (!file_) return false;
  std::rewind(file_);
  buffer_.resize(bufferSizeFor(file_, chunkSize_));
  base_ = 0;
  pos_ = end_ = 0;
  eof_ = false;
  atStart_ = true;
  failed_ = false;
  error_.clear();
  lineNumber_ = 0;
  atLineStart_ = true;
  return true;
}

bool LineReader::fill() {
  // The unread bytes move to the front, and with them the bytes kept for the caller.
  const size_t from = std::min(pos_, keep_);
  if (from > 0) {
    std::memmove(buffer_.data(), buffer_.data() + from, end_ - from);
    base_ += static_cast<int64_t>(from);
    end_ -= from;
    pos_ -= from;
    if (keep_ != kKeepNothing) keep_ -= from;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  size_t want = buffer_.size() - end_;
  size_t got = std::fread(buffer_.data() + end_, 1, want, file_);
  end_ += got;
  if (got < want) {
    if (std::ferror(file_)) {
      error_ = std::strerror(errno ? errno : EIO);
      failed_ = true;
    } else {
      eof_ = true;
    }
  }
  return got > 0;
}

void LineReader::refuse(const char* what, int64_t line, int64_t byte) {
  error_ = std::string(what) + " op regel / at line " + std::to_string(line) + ", byte " + std::to_string(byte);
  failed_ = true;
}

bool LineReader::next(std::string_view& line) {
  // Nearly every line ends inside the buffer, within the longest line, without a
  // NUL, and not in a CR that is the buffer's last byte (which may be half of a
  // CR LF): such a line is handed out here at once. Any other goes the whole way.
  if (!atStart_ && file_ && !failed_) {
    const char* const b = buffer_.data();
    const char* const end = b + end_;
    const char* const from = b + pos_;
    // A "<" that begins a piece does not cut it.
    const char* const scan = cutBeforeLessThan_ && from != end && *from == '<' ? from + 1 : from;
    bool high = false;
    const char* const stop = findLineStop(scan, end, cutBeforeLessThan_, high);
    if (stop + 1 < end && *stop != '\0' && static_cast<size_t>(stop - from) <= maxLine_) {
      line = std::string_view(from, static_cast<size_t>(stop - from));
      ascii_ = !high;
      if (atLineStart_) ++lineNumber_;
      const bool piece = *stop == '<';
      atLineStart_ = !piece;
      pos_ = static_cast<size_t>(stop - b) + (piece ? 0 : *stop == '\r' && stop[1] == '\n' ? 2 : 1);
      return true;
    }
  }
  return nextThroughout(line);
}

bool LineReader::next(std::string_view& line, std::string_view& kept) {
  const char* const b = buffer_.data();
  const std::less<const char*> before;
  if (before(kept.data(), b) || before(b + end_, kept.data())) return next(line);  // not of the buffer
  keep_ = static_cast<size_t>(kept.data() - b);
  const bool got = next(line);
  kept = std::string_view(buffer_.data() + keep_, kept.size());
  keep_ = kKeepNothing;
  return got;
}

bool LineReader::nextThroughout(std::string_view& line) {
  if (!file_ || failed_) return false;
  if (atStart_) {
    atStart_ = false;
    while (end_ - pos_ < 3 && !eof_ && !failed_) fill();
    if (failed_) return false;
    if (std::string_view(buffer_.data() + pos_, end_ - pos_).starts_with("\xEF\xBB\xBF")) pos_ += 3;
  }
  bool high = false;  // whether a byte of the line scanned so far is above 127
  size_t scanned = 0;  // bytes after pos_ known to hold no terminator and no NUL
  for (;;) {
    const char* b = buffer_.data();
    const char* stop = findLineStop(b + pos_ + scanned, b + end_, cutBeforeLessThan_, high);
    // A "<" that begins the piece does not cut it.
    if (stop == b + pos_ && stop != b + end_ && *stop == '<') stop = findLineStop(stop + 1, b + end_, true, high);
    const size_t i = static_cast<size_t>(stop - b);
    // A NUL byte is binary content: no text format holds one, and a file that is
    // text only at its start is refused where the text ends, not read to its end.
    if (i < end_ && b[i] == '\0') {
      refuse(kBinaryContent, lineBeingRead(), base_ + static_cast<int64_t>(i));
      return false;
    }
    if (i - pos_ > maxLine_) {
      refuse("regel te lang / line too long", lineBeingRead(), base_ + static_cast<int64_t>(pos_ + maxLine_));
      return false;
    }
    if (cutBeforeLessThan_ && i < end_ && b[i] == '<') {
      line = std::string_view(b + pos_, i - pos_);
      ascii_ = !high;
      pos_ = i;
      if (atLineStart_) ++lineNumber_;
      atLineStart_ = false;
      return true;
    }
    // A CR at the very end of the buffer may be the first half of CR LF.
    bool needMore = i == end_ || (b[i] == '\r' && i + 1 == end_);
    if (needMore && !eof_) {
      scanned = i - pos_;
      fill();
      if (failed_) return false;
      continue;
    }
    if (i == end_ && pos_ == end_) return false;
    line = std::string_view(b + pos_, i - pos_);
    ascii_ = !high;
    size_t after = i;
    if (i < end_) {
      ++after;
      if (b[i] == '\r' && after < end_ && b[after] == '\n') ++after;
    }
    pos_ = after;
    if (atLineStart_) ++lineNumber_;
    atLineStart_ = true;
    return true;
  }
}

int64_t LineReader::passPlainLines(std::string_view prefix, std::string_view tallied, int64_t& talliedLines) {
  if (atStart_ || !file_ || failed_ || cutBeforeLessThan_) return 0;
  const char* const b = buffer_.data();
  auto begins = [b](size_t start, size_t end, std::string_view with) {
    if (end - start < with.size()) return false;
    for (size_t i = 0; i < with.size(); ++i)
      if (b[start + i] != with[i]) return false;
    return true;
  };
  auto plain = [&](size_t start, size_t end) {
    const auto first = static_cast<unsigned char>(b[start]);
    if (end == start || first <= ' ' || first >= 0x7F) return false;
    if (!begins(start, end, prefix)) {
      if (!tallied.empty() && begins(start, end, tallied)) ++talliedLines;
      return true;
    }
    return false;
  };
  int64_t passed = 0;
  size_t start = pos_;  // of the line being passed over
#if defined(__SSE2__)
  // Sixteen bytes at a time, their line ends found once for every line they hold:
  // LF, CR and NUL are among the bytes up to CR, which one comparison finds (a tab
  // or another control byte among them is passed over).
  const __m128i upToCR = _mm_set1_epi8('\r');
  for (size_t block = start; end_ - block >= 16; block += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + block));
    auto stops = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, upToCR), bytes)));
    if (start > block) stops &= start - block < 16 ? ~uint32_t{0} << (start - block) : 0;
    while (stops != 0) {
      const size_t at = block + static_cast<size_t>(std::countr_zero(stops));
      stops &= stops - 1;
      if (b[at] != '\n' && b[at] != '\r' && b[at] != '\0') continue;
      if (b[at] == '\0' || at + 1 >= end_ || at - start > maxLine_ || !plain(start, at)) {
        pos_ = start;
        return passed;
      }
      start = at + (b[at] == '\r' && b[at + 1] == '\n' ? 2 : 1);
      if (start - block < 16) stops &= ~uint32_t{0} << (start - block);
      else stops = 0;
      ++passed;
      ++lineNumber_;
    }
  }
#endif
  pos_ = start;
  return passed;
}

int64_t LineReader::countLines() {
  if (!file_ || failed_) return -1;
  int64_t lines = 0;
  bool inLine = false;    // bytes seen since the last line end
  bool afterCR = false;   // the last byte was a CR (an LF right after it ends nothing)
  std::string chunk(bufferSizeFor(file_, chunkSize_), '\0');
  int64_t offset = 0;  // file offset of chunk[0]
  for (;;) {
    size_t got = std::fread(chunk.data(), 1, chunk.size(), file_);
    const size_t read = got;
    const void* nul = std::memchr(chunk.data(), '\0', got);
    if (nul) got = static_cast<size_t>(static_cast<const char*>(nul) - chunk.data());
    if (!nul && got > 0 && !std::memchr(chunk.data(), '\r', got)) {
      // Without a CR every LF ends a line, but the first one when it completes a
      // CR LF split over two reads; counted at std::count's speed.
      int64_t ends = std::count(chunk.data(), chunk.data() + got, '\n');
      if (afterCR && chunk[0] == '\n') --ends;
      lines += ends;
      inLine = chunk[got - 1] != '\n';
      afterCR = false;
      offset += static_cast<int64_t>(read);
      if (got < chunk.size()) break;
      continue;
    }
    for (size_t i = 0; i < got; ++i) {
      char c = chunk[i];
      if (c == '\n') {
        if (!afterCR) ++lines;
        inLine = afterCR = false;
      } else if (c == '\r') {
        ++lines;
        inLine = false;
        afterCR = true;
      } else {
        inLine = true;
        afterCR = false;
      }
    }
    if (nul) {
      refuse(kBinaryContent, lines + 1, offset + static_cast<int64_t>(got));
      return -1;
    }
    offset += static_cast<int64_t>(read);
    if (got < chunk.size()) break;
  }
  if (std::ferror(file_)) {
    error_ = std::strerror(errno ? errno : EIO);
    failed_ = true;
    return -1;
  }
  rewind();
  return lines + (inLine ? 1 : 0);
}

}  // namespace tallymar::platform
