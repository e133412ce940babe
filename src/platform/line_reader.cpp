#include "platform/line_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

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
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    base_ += static_cast<int64_t>(pos_);
    end_ -= pos_;
    pos_ = 0;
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
  if (!file_ || failed_) return false;
  if (atStart_) {
    atStart_ = false;
    while (end_ - pos_ < 3 && !eof_ && !failed_) fill();
    if (failed_) return false;
    if (std::string_view(buffer_.data() + pos_, end_ - pos_).starts_with("\xEF\xBB\xBF")) pos_ += 3;
  }
  size_t scanned = 0;  // bytes after pos_ known to hold no terminator and no NUL
  for (;;) {
    const char* b = buffer_.data();
    const size_t from = pos_ + scanned;
    size_t i = from;
    if (cutBeforeLessThan_) {
      while (i < end_ && b[i] != '\n' && b[i] != '\r' && (b[i] != '<' || i == pos_)) ++i;
    } else {
      // The first LF, then the first CR before it: both searches run at memchr's
      // speed instead of a test per byte.
      const void* lf = std::memchr(b + i, '\n', end_ - i);
      const size_t stop = lf ? static_cast<size_t>(static_cast<const char*>(lf) - b) : end_;
      const void* cr = std::memchr(b + i, '\r', stop - i);
      i = cr ? static_cast<size_t>(static_cast<const char*>(cr) - b) : stop;
    }
    // A NUL byte is binary content: no text format holds one, and a file that is
    // text only at its start is refused where the text ends, not read to its end.
    if (const void* nul = std::memchr(b + from, '\0', i - from)) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(nul) - b);
      refuse(kBinaryContent, lineBeingRead(), base_ + static_cast<int64_t>(at));
      return false;
    }
    if (i - pos_ > maxLine_) {
      refuse("regel te lang / line too long", lineBeingRead(), base_ + static_cast<int64_t>(pos_ + maxLine_));
      return false;
    }
    if (cutBeforeLessThan_ && i < end_ && b[i] == '<') {
      line = std::string_view(b + pos_, i - pos_);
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
