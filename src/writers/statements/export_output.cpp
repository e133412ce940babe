/*
 * Gathers export text in memory and passes it on in large pieces. appendLine() makes one output
 * line of a text for both ExportFile and Spool, and Spool::moveTo() hands what it held to an
 * ExportFile. ExportFile has no destructor that writes, so finish() must follow the last line or
 * the end of the buffer is lost.
 */
#include "writers/statements/export_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/utf8_text.h"
#include "store/database/db.h"
#include "store/program/modules.h"
#include "store/values/dates.h"

namespace tallymar::writers {

using tallymar::db::Connection;

// ---- text ----

size_t charCount(std::string_view s) { return platform::utf8Count(s); }

size_t advanceChars(std::string_view s, size_t from, size_t count) {
  // Dates, amounts and most names are ASCII: a byte per character, unless a stray
  // continuation byte follows, which belongs to the character before it.
  const size_t end = from + std::min(count, s.size() - std::min(from, s.size()));
  size_t i = from;
  while (i < end && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  if (i == end && (i >= s.size() || !platform::continuesUtf8(s[i]))) return i;
  // Steps back one byte, since the scan may have stopped at a stray continuation byte belonging to
  // the ASCII character just passed. For "ab€" with count 3 from 0, the scan stops at 2, restarts
  // at 1 with 2 characters left, and the result is 5.
  const size_t restart = i > from ? i - 1 : from;
  return platform::utf8Advance(s, restart, count - (restart - from));
}

std::string firstChars(std::string_view s, size_t count) { return std::string(platform::utf8Prefix(s, count)); }

std::string slashToStar(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '/') c = '*';
  return out;
}

// ---- output ----

void appendLine(std::string& buffer, std::string_view text) {
  // Only text added from here on is scanned, so the CR LFs of earlier lines stay.
  const size_t start = buffer.size();
  buffer.append(text);
  // Most lines hold no line break; two fast scans tell.
  char* const begin = buffer.data() + start;
  char* const end = buffer.data() + buffer.size();
  const auto length = static_cast<size_t>(end - begin);
  if (std::memchr(begin, '\n', length) || std::memchr(begin, '\r', length))
    for (char* p = begin; p != end; ++p)
      if (*p == '\r' || *p == '\n') *p = ' ';
  buffer.append("\r\n", 2);
}

// A flush comes after an append, so the buffer can pass kFlushAt by a line; the extra 4096 bytes
// leave room for that.
ExportFile::ExportFile(tallymar::platform::AtomicFile& file) : file_(file) { buffer_.reserve(kFlushAt + 4096); }

void ExportFile::flush() {
  if (!buffer_.empty() && !file_.write(buffer_)) fail();
  buffer_.clear();
}

void ExportFile::fail() { throw tallymar::Failure(file_.errorNumber(), file_.error(), true); }

Spool::~Spool() {
  if (file_) std::fclose(file_);
}

void Spool::spill() {
  if (!file_ && !(file_ = std::tmpfile()))
    throw tallymar::Failure(errno, std::string(std::strerror(errno)) + ": temporary file", true);
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
    throw tallymar::Failure(errno, std::string(std::strerror(errno)) + ": temporary file", true);
  buffer_.clear();
}

void Spool::moveTo(ExportFile& out) {
  if (file_) {
    // Puts the rest behind what the file already holds, so that reading from the start gives
    // everything in order.
    spill();
    std::rewind(file_);
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) out.raw(std::string_view(chunk, n));
    const bool failed = std::ferror(file_) != 0;
    std::fclose(file_);
    // Cleared before the throw below, so that the destructor does not close the file again.
    file_ = nullptr;
    if (failed) throw tallymar::Failure(EIO, "cannot read back the temporary file", true);
  }
  out.raw(buffer_);
  buffer_.clear();
}

}  // namespace tallymar::writers
