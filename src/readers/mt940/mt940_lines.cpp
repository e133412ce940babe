#include "readers/mt940/mt940_lines.h"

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

// The bytes of the next physical line, without its line end; false at the end.
bool LineReader::rawLine(std::string_view& bytes) {
  if (lines_.next(bytes)) return true;
  if (lines_.failed()) throw tallymar::Failure("kan niet worden gelezen (" + lines_.error() + ")");
  return false;
}

bool LineReader::next(std::string& line) {
  std::string_view raw;
  while (rawLine(raw)) {
    if (isBlankLine(raw)) continue;  // decoding never turns a blank into a letter
    convertLine(raw, line);
    if (isBlankLine(line)) continue;  // a no-break space folds to a blank
    return true;
  }
  return false;
}

bool LineReader::skip() {
  std::string_view raw;
  while (rawLine(raw)) {
    if (isBlankLine(raw)) continue;
    if (isAscii(raw)) return true;  // taken as it is, and it is not blank
    convertLine(raw, scratch_);
    if (isBlankLine(scratch_)) continue;
    return true;
  }
  return false;
}

int64_t countLines(const std::filesystem::path& file) {
  LineReader reader(file);
  int64_t count = 0;
  while (reader.skip()) ++count;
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
