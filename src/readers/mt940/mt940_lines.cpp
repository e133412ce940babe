#include "readers/mt940/mt940_lines.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/encoding.h"
#include "readers/mt940/mt940_text.h"

namespace tallymar::mt940 {

namespace {
constexpr size_t kChunk = 1 << 16;
}

namespace {
bool isAscii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void convertLine(std::string_view bytes, std::string& out) {
  if (isAscii(bytes)) out.assign(bytes.data(), bytes.size());
  else if (platform::isValidUtf8(bytes)) out = platform::foldToAscii(bytes);
  else out = platform::foldToAscii(platform::windows1252ToUtf8(bytes));
}
}  // namespace

std::string lineToAscii(std::string_view bytes) {
  std::string out;
  convertLine(bytes, out);
  return out;
}

bool isBlankLine(std::string_view line) { return trimmed(line).empty(); }

LineReader::LineReader(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) throw tallymar::Failure("is een map, geen bestand");
  file_ = std::fopen(file.c_str(), "rb");
  if (!file_) throw tallymar::Failure(std::string("kan niet worden geopend (") + std::strerror(errno) + ")");
  // A file shorter than a chunk gets a buffer of its own size, one byte more so the
  // first read already sees the end: zero-filling a full chunk costs more than
  // reading a short file.
  size_t size = kChunk;
  struct stat st;
  if (::fstat(::fileno(file_), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<unsigned long long>(st.st_size) < kChunk)
    size = static_cast<size_t>(st.st_size) + 1;
  buffer_.resize(size);
}

LineReader::~LineReader() {
  if (file_) std::fclose(file_);
}

bool LineReader::fill() {
  if (eof_) return false;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  pos_ = 0;
  if (end_ < buffer_.size()) {
    if (std::ferror(file_)) throw tallymar::Failure(std::string("kan niet worden gelezen (") + std::strerror(errno) + ")");
    eof_ = true;
  }
  if (atStart_ && end_ > 0) {
    // A byte-order mark is no part of the first line.
    atStart_ = false;
    if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  }
  return end_ > pos_;
}

// The bytes of the next physical line, without its line end; false at the end.
bool LineReader::rawLine(std::string& bytes) {
  bytes.clear();
  bool any = false;
  for (;;) {
    if (pos_ >= end_ && !fill()) return any;
    if (skipLf_) {
      skipLf_ = false;
      if (buffer_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    any = true;
    const char* start = buffer_.data() + pos_;
    const char* stop = buffer_.data() + end_;
    const char* p = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(stop - start)));
    if (!p) p = stop;
    if (const void* cr = std::memchr(start, '\r', static_cast<size_t>(p - start))) p = static_cast<const char*>(cr);
    bytes.append(start, p);
    if (p == stop) {
      pos_ = end_;
      continue;
    }
    pos_ = static_cast<size_t>(p - buffer_.data()) + 1;
    if (*p == '\r') skipLf_ = true;
    return true;
  }
}

bool LineReader::next(std::string& line) {
  while (rawLine(raw_)) {
    if (isBlankLine(raw_)) continue;  // decoding never turns a blank into a letter
    convertLine(raw_, line);
    if (isBlankLine(line)) continue;  // a no-break space folds to a blank
    return true;
  }
  return false;
}

int64_t countLines(const std::filesystem::path& file) {
  LineReader reader(file);
  std::string line;
  int64_t count = 0;
  while (reader.next(line)) ++count;
  return count;
}

LineWindow::LineWindow(const std::filesystem::path& file) : reader_(file) {
  hasCurrent_ = reader_.next(current_);
  if (hasCurrent_) hasNext_ = reader_.next(next_);
}

void LineWindow::advance() {
  ++index_;
  if (!hasNext_) {
    hasCurrent_ = false;
    current_.clear();
    return;
  }
  current_.swap(next_);
  hasNext_ = reader_.next(next_);
}

}  // namespace tallymar::mt940
