/*
 * Wraps LineReader so that a failed open, count or read raises a Failure carrying the reader's own
 * error text, where LineReader itself only returns a value to test. openCounted prepares a file
 * and sets the progress total; feedLines then pulls the lines through nextLine and asUtf8.
 */
#include "readers/other/reader_common.h"

#include "platform/encoding.h"
#include "platform/files.h"
#include "store/job/statement_sink.h"
#include "store/program/modules.h"

namespace tallymar::readers {

void openInput(LineReader& lines, const std::filesystem::path& file) {
  if (!lines.open(file)) throw tallymar::Failure("Bestand kan niet worden geopend / file cannot be opened: " + lines.error());
}

bool nextLine(LineReader& lines, std::string_view& line) {
  if (lines.next(line)) return true;
  // LineReader::next returns false at the end and on an error alike; without this test a broken
  // read would pass for a shorter, complete file.
  if (lines.failed()) throw tallymar::Failure("Bestand kan niet worden gelezen / file cannot be read: " + lines.error());
  return false;
}

int64_t countLines(LineReader& lines) {
  int64_t count = lines.countLines();
  if (count < 0) throw tallymar::Failure("Bestand kan niet worden gelezen / file cannot be read: " + lines.error());
  return count;
}

void openCounted(LineReader& lines, const std::filesystem::path& file, const tallymar::JobContext& job) {
  openInput(lines, file);
  job.phase("START");
  job.total(countLines(lines) - 1);
  job.phase("TRAN");
}

tallymar::Status feedLines(LineReader& lines, const std::function<void(std::string_view)>& take,
                           const tallymar::JobContext& job) {
  std::string scratch;
  std::string_view line;
  while (nextLine(lines, line)) {
    if (job.cancelled()) return tallymar::Status::Cancelled;
    // The view may point into scratch, which the next converted line overwrites, so take must copy
    // what it keeps.
    take(asUtf8(line, scratch));
  }
  return tallymar::Status::Done;
}

void stopOnRefusal(tallymar::StatementSink& sink) {
  if (sink.failed()) sink.flush();
}

std::string_view asUtf8(std::string_view bytes, std::string& scratch) {
  if (platform::isAscii(bytes) || platform::isValidUtf8(bytes)) return bytes;
  scratch = platform::windows1252ToUtf8(bytes);
  return scratch;
}

}  // namespace tallymar::readers
