#pragma once
// The reading side of the OFX, CODA and JSON statement files, for the format registry.
#include <filesystem>

#include "store/format_entry.h"

namespace tallymar {
class StatementSink;
}

namespace tallymar::readers {
// Code 11: OFX 1.x (SGML) statements.
Format OfxFormat();
// Code 30: Belgian CODA statements.
Format CodaFormat();
// Code 40: the JSON statement layout.
Format JsonFormat();
// Read `input` into `sink`, inside the read frame (jobs/read_frame.h).
Status ReadOfx(const std::filesystem::path& input, StatementSink& sink, const Job& job);
Status ReadCoda(const std::filesystem::path& input, StatementSink& sink, const Job& job);
Status ReadJson(const std::filesystem::path& input, StatementSink& sink, const Job& job);
}  // namespace tallymar::readers
