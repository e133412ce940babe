#pragma once
// The line list of a statement file, read lazily: the non-blank lines in file
// order, each converted to ASCII and otherwise as read (not trimmed, no line end).
// The reader only ever looks at the current line and the one after it, so two
// lines are held at a time and memory does not grow with the file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/line_reader.h"
#include "platform/outcome.h"
#include "readers/mt940/mt940_text.h"

namespace tallymar::mt940 {

// A look at the line after the last line of the list.
class NoNextLine : public std::runtime_error {
 public:
  NoNextLine() : std::runtime_error("no line after the last line") {}
};

// True when nothing but white space is left after trimming.
bool isBlankLine(std::string_view line);

// Streams the non-blank lines of a file. Line ends are LF, CR LF or a lone CR; a
// UTF-8 byte-order mark at the start of the file is dropped.
class LineReader {
 public:
  explicit LineReader(const std::filesystem::path& file);  // throws tallymar::Failure

  // The next non-blank line: a view of the line as read when it is plain ASCII,
  // else of its conversion in `converted`; valid until `converted` changes and the
  // line after the next is read. `kept` (the line before) stays valid, moved with
  // the bytes it views. False at the end of the file. Throws tallymar::Failure.
  bool next(std::string_view& line, std::string& converted, std::string_view& kept) {
    // Nearly every line is ASCII and begins with a letter, a digit or ":": taken
    // as it is, without a call.
    std::string_view raw;
    if (!rawLine(raw, kept)) return false;
    if (!plain(raw)) return nextFrom(raw, line, converted, kept);
    line = raw;
    return true;
  }
  // Passes over the lines ahead that begin with a printable character other than
  // a blank and not with `prefix`, as far as the bytes read go, and returns how
  // many: none of them is blank, so a count of the lines need not look at them.
  // Those that begin with `tallied` are added to `talliedLines`.
  int64_t passPlain(std::string_view prefix, std::string_view tallied, int64_t& talliedLines) {
    return lines_.passPlainLines(prefix, tallied, talliedLines);
  }
  // Passes over the next non-blank line as next() would take it, without handing
  // it out (a count of the lines decodes none of the plain ASCII ones).
  bool skip();
  // The same, handing out a view of the line (as read when it is ASCII, else
  // converted), valid until the next call.
  bool skip(std::string_view& line) {
    std::string_view raw;
    if (!rawLine(raw)) return false;
    if (!plain(raw)) return skipFrom(raw, line);
    line = raw;
    return true;
  }

 private:
  // The bytes of the next physical line, without its line end; false at the end.
  bool rawLine(std::string_view& bytes) {
    if (lines_.next(bytes)) return true;
    if (lines_.failed()) failed();
    return false;
  }
  bool rawLine(std::string_view& bytes, std::string_view& kept) {
    if (lines_.next(bytes, kept)) return true;
    if (lines_.failed()) failed();
    return false;
  }
  [[noreturn]] void failed() const;
  // An ASCII line that does not begin with a blank: not blank, and as read.
  bool plain(std::string_view raw) const { return lines_.ascii() && !raw.empty() && !isBlankChar(raw[0]); }
  // next() and skip() from the physical line `raw` on.
  bool nextFrom(std::string_view raw, std::string_view& line, std::string& converted, std::string_view& kept);
  bool skipFrom(std::string_view raw, std::string_view& line);

  platform::LineReader lines_;
  std::string scratch_;
};

// The number of non-blank lines of a file (a first pass over it). Throws tallymar::Failure.
int64_t countLines(const std::filesystem::path& file);

// Whether the file's last non-blank line ends with a line break (LF or CR): a file
// cut inside that line does not. False for a file that cannot be read.
bool endsWithLineBreak(const std::filesystem::path& file);

// The current line and the next one over a LineReader, with the line index. Each
// is a view of the line as read (or as converted), valid until the window moves.
class LineWindow {
 public:
  explicit LineWindow(const std::filesystem::path& file);

  bool atEnd() const { return !hasCurrent_; }
  int64_t index() const { return index_; }
  std::string_view current() const { return current_; }
  bool hasNext() const { return hasNext_; }
  // The line after the current one; throws NoNextLine at the last line.
  std::string_view next() const {
    if (!hasNext_) throw NoNextLine();
    return next_;
  }
  // Moves onto the next line (past the end after the last one).
  void advance() {
    ++index_;
    if (!hasNext_) {
      hasCurrent_ = false;
      current_ = {};
      return;
    }
    current_ = next_;
    nextConverted_ ^= 1;
    hasNext_ = reader_.next(next_, converted_[nextConverted_], current_);
  }

 private:
  LineReader reader_;
  std::string_view current_, next_;
  // The lines that had to be converted: the next one goes into the string the
  // current one does not view.
  std::string converted_[2];
  int nextConverted_ = 1;
  bool hasCurrent_ = false, hasNext_ = false;
  int64_t index_ = 0;
};

}  // namespace tallymar::mt940
