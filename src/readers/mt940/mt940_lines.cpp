#include "readers/mt940/mt940_lines.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/encoding.h"
#include "readers/mt940/mt940_text.h"

namespace tallymar::mt940 {

namespace {
constexpr size_t kChunk = 1 << 16;
}

namespace {
using platform::isAscii;

// One line of the file in ASCII. Each line is decoded as UTF-8 when it is valid
// UTF-8 and as Windows-1252 otherwise (so a file mixing both still reads); every
// character outside ASCII then becomes one ASCII character, its unaccented letter
// where there is one, so positions in fixed-layout lines stay right.
void convertLine(std::string_view bytes, std::string& out) {
  if (isAscii(bytes)) out.assign(bytes.data(), bytes.size());
  else if (platform::isValidUtf8(bytes)) out = platform::foldToAscii(bytes);
  else out = platform::foldToAscii(platform::windows1252ToUtf8(bytes));
}
}  // namespace

bool isBlankLine(std::string_view line) { return trimmed(line).empty(); }

LineReader::LineReader(const std::filesystem::path& file) : lines_(kChunk) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) throw tallymar::Failure("is een map, geen bestand");
  if (!lines_.open(file)) throw tallymar::Failure("kan niet worden geopend (" + lines_.error() + ")");
}

void LineReader::failed() const { throw tallymar::Failure("kan niet worden gelezen (" + lines_.error() + ")"); }

bool LineReader::nextFrom(std::string_view raw, std::string_view& line, std::string& converted,
                          std::string_view& kept) {
  do {
    if (isBlankLine(raw)) continue;  // decoding never turns a blank into a letter
    if (lines_.ascii()) {  // taken as it is, and it is not blank
      line = raw;
      return true;
    }
    convertLine(raw, converted);
    if (isBlankLine(converted)) continue;  // a no-break space folds to a blank
    line = converted;
    return true;
  } while (rawLine(raw, kept));
  return false;
}

bool LineReader::skip() {
  std::string_view line;
  return skip(line);
}

bool LineReader::skipFrom(std::string_view raw, std::string_view& line) {
  do {
    if (isBlankLine(raw)) continue;
    if (lines_.ascii()) {  // taken as it is, and it is not blank
      line = raw;
      return true;
    }
    convertLine(raw, scratch_);
    if (isBlankLine(scratch_)) continue;
    line = scratch_;
    return true;
  } while (rawLine(raw));
  return false;
}

int64_t countLines(const std::filesystem::path& file) {
  LineReader reader(file);
  int64_t count = 0;
  while (reader.skip()) ++count;
  return count;
}

bool endsWithLineBreak(const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in || std::fseek(in.get(), 0, SEEK_END) != 0) return false;
  long end = std::ftell(in.get());
  // Back from the end over the blanks that follow the last line.
  char buffer[4096];
  while (end > 0) {
    const long from = std::max(0L, end - static_cast<long>(sizeof buffer));
    if (std::fseek(in.get(), from, SEEK_SET) != 0) return false;
    const size_t n = static_cast<size_t>(end - from);
    if (std::fread(buffer, 1, n, in.get()) != n) return false;
    for (size_t i = n; i > 0; --i) {
      const char c = buffer[i - 1];
      if (c == '\n' || c == '\r') return true;
      if (c != ' ' && c != '\t') return false;
    }
    end = from;
  }
  return false;
}

LineWindow::LineWindow(const std::filesystem::path& file) : reader_(file) {
  std::string_view none;
  hasCurrent_ = reader_.next(current_, converted_[0], none);
  if (hasCurrent_) hasNext_ = reader_.next(next_, converted_[1], current_);
}

}  // namespace tallymar::mt940
