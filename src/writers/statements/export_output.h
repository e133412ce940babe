#pragma once
// The output of an export: the file that appears at its target only once complete,
// output held back until the line before it is known, and text helpers counting
// characters.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "platform/outcome.h"

namespace tallymar::writers {

// Text helpers counting characters of UTF-8 text, not bytes.
size_t charCount(std::string_view s);
// Byte offset after `count` characters from byte offset `from` (or the end).
size_t advanceChars(std::string_view s, size_t from, size_t count);
std::string firstChars(std::string_view s, size_t count);
// Every "/" replaced by "*".
std::string slashToStar(std::string_view s);

// Appends one output line and its CR LF. A line break inside the text (stored
// names, remittance texts, account ids) becomes a space: stored data must not end
// a line and start a record of its own.
void appendLine(std::string& buffer, std::string_view text);

// The export file, written through a buffer into the output file the export was
// handed. Lines end in CR LF. Throws tallymar::Failure (I/O) on any failure.
class ExportFile {
 public:
  explicit ExportFile(tallymar::platform::AtomicFile& file);
  void line(std::string_view text) {
    appendLine(buffer_, text);
    if (buffer_.size() >= kFlushAt) flush();
  }
  void raw(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushAt) flush();
  }
  // Writes what is buffered.
  void finish() { flush(); }

 private:
  static constexpr size_t kFlushAt = 1 << 16;
  void flush();
  [[noreturn]] void fail();
  tallymar::platform::AtomicFile& file_;
  std::string buffer_;
};

// Output held back until a line that must precede it is known: in memory up to a
// limit, beyond it in an anonymous temporary file. Throws tallymar::Failure (I/O).
class Spool {
 public:
  Spool() = default;
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  void line(std::string_view text) {
    appendLine(buffer_, text);
    if (buffer_.size() >= kMemoryLimit) spill();
  }
  void raw(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kMemoryLimit) spill();
  }
  // Appends everything held to `out` and starts empty again.
  void moveTo(ExportFile& out);

 private:
  static constexpr size_t kMemoryLimit = 4 << 20;
  void spill();
  std::string buffer_;
  std::FILE* file_ = nullptr;
};

}  // namespace tallymar::writers
