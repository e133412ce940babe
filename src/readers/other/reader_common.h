#pragma once
// Small pieces shared by the line-based statement readers (OFX, CODA) and the
// JSON reader: opening the input with a clear failure, decoding text, and the
// reader row conventions.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/line_reader.h"
#include "platform/outcome.h"
#include "store/job/job_context.h"

namespace tallymar {
class StatementSink;
}

namespace tallymar::readers {

using platform::LineReader;

// Opens the input file (the read frame has seen that it is one), or throws
// tallymar::Failure saying why it cannot be read.
void openInput(LineReader& lines, const std::filesystem::path& file);
// The next line; false at the end. Throws tallymar::Failure on a read error.
bool nextLine(LineReader& lines, std::string_view& line);
// The number of lines of the file; the reader is back at the first line after.
int64_t countLines(LineReader& lines);

// Opens the input file and counts its lines for the progress display (phase
// "START"); the phase is "TRAN" once it returns.
void openCounted(LineReader& lines, const std::filesystem::path& file, const tallymar::JobContext& job);
// Hands every remaining line, as UTF-8, to `take`; Cancelled as soon as the job is
// cancelled.
tallymar::Status feedLines(LineReader& lines, const std::function<void(std::string_view)>& take,
                           const tallymar::JobContext& job);

// Raises the data set's refusal of a row handed over before, once the sink has
// met one: the reading stops there, as it would have at that row. (The read
// frame writes the rows still waiting when a reader throws, so a refusal of an
// earlier row is the failure reported.)
void stopOnRefusal(tallymar::StatementSink& sink);

// The text as UTF-8: the bytes themselves when they are valid UTF-8, else the
// bytes read as Windows-1252 (which covers Latin-1), converted into `scratch`.
std::string_view asUtf8(std::string_view bytes, std::string& scratch);

}  // namespace tallymar::readers
