#pragma once
// Reads a text file line by line through a fixed-size buffer, so memory stays
// bounded whatever the size of the file: a line longer than the reader's limit,
// and a NUL byte anywhere (binary content where text belongs), stop the reading
// with failed() set and error() naming the line and the byte.
// For tag-structured text it can also end a line before every "<", so that a
// body written on one line is handed out tag by tag.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace tallymar::platform {

class LineReader {
 public:
  // The longest line taken: no statement format comes near it, and it bounds what
  // a file without line ends can make the reader hold.
  static constexpr size_t kDefaultMaxLine = size_t(1) << 20;

  // `chunkSize`: bytes read at a time (tests use tiny ones to reach every
  // boundary case); `maxLine`: the longest line, in bytes, that is handed out.
  explicit LineReader(size_t chunkSize = 256 * 1024, size_t maxLine = kDefaultMaxLine)
      : chunkSize_(chunkSize ? chunkSize : 1), maxLine_(maxLine ? maxLine : 1) {}
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens the file; false with error() set when it cannot be opened.
  bool open(const std::filesystem::path& file);
  // Back to the first line.
  bool rewind();
  // From now on a line also ends before every "<" that is not its first byte.
  void cutBeforeLessThan(bool cut) { cutBeforeLessThan_ = cut; }

  // The number of lines from the current place to the end of the file, counted
  // on the raw bytes (a cut before "<" makes no extra line); the reader is back
  // at the first line afterwards. -1 on a read error and on a NUL byte.
  int64_t countLines();

  // The next line without its terminator (LF, CR LF or a lone CR). A UTF-8
  // byte-order mark in front of the first line is left out. The view stays
  // valid until the next call. False at the end of the file and on a read
  // error (failed() tells which).
  bool next(std::string_view& line);
  // The same, and `kept`, a view of bytes this reader handed out before (or of
  // any other text), stays valid: where reading more of the file moves the bytes
  // it views, `kept` is moved with them. A reader that looks at two lines at a
  // time need not copy either of them.
  bool next(std::string_view& line, std::string_view& kept);

  // Whether the line (or piece) next() handed out last holds ASCII bytes only.
  bool ascii() const { return ascii_; }

  // For a pass that only counts lines (not cut before "<"): passes over the lines
  // next() would hand out next for as long as each is plain - it begins with a
  // printable ASCII character that is no blank, and not with `prefix` - and returns
  // how many it passed over. It stops at the first line that is not plain, and
  // wherever next() has more to do than cut a line (the end of the bytes read, a
  // NUL, a line over the limit): next() then goes on from there. The lines are
  // counted as next() counts them (lineNumber()), and nothing of them is looked at
  // again.
  int64_t passPlainLines(std::string_view prefix) {
    int64_t none = 0;
    return passPlainLines(prefix, {}, none);
  }
  // The same, and of the lines passed over, those that begin with `tallied` are
  // added to `talliedLines` (a first pass that counts a file's entries by their
  // lines as it counts its lines).
  int64_t passPlainLines(std::string_view prefix, std::string_view tallied, int64_t& talliedLines);

  // The bytes of the file taken so far: up to the end of the last line handed out.
  int64_t consumed() const { return base_ + static_cast<int64_t>(pos_); }

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  // The line of the file, counted from 1 by its line ends, that the piece
  // next() last handed out stands on (the pieces of a line cut before "<"
  // share its number); 0 before the first piece.
  int64_t lineNumber() const { return lineNumber_; }

 private:
  // next() for every line: the start of the file, a line that runs past the
  // bytes read so far, and the refusals.
  bool nextThroughout(std::string_view& line);
  // Reads more bytes behind the unread ones; false when nothing more came.
  bool fill();
  // Stops the reading: failed() and error() = `what` at line `line`, file offset `byte`.
  void refuse(const char* what, int64_t line, int64_t byte);
  // The number of the line next() is reading: a line cut before "<" goes on.
  int64_t lineBeingRead() const { return lineNumber_ + (atLineStart_ ? 1 : 0); }

  size_t chunkSize_;
  size_t maxLine_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
  int64_t base_ = 0;  // the file offset of buffer_[0]
  size_t pos_ = 0;    // first unread byte
  size_t end_ = 0;  // one past the last byte read
  bool eof_ = false;
  bool atStart_ = true;
  bool cutBeforeLessThan_ = false;
  bool failed_ = false;
  std::string error_;
  int64_t lineNumber_ = 0;
  bool atLineStart_ = true;  // the next piece begins a line of the file
  bool ascii_ = true;        // the last line handed out holds ASCII bytes only
  static constexpr size_t kKeepNothing = ~size_t{0};
  size_t keep_ = kKeepNothing;  // the buffer offset from which fill() keeps the bytes
};

}  // namespace tallymar::platform
