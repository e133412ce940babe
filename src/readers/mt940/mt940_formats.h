#pragma once
// The reading side of the SWIFT MT940 and MT942 statement files, for the format registry.
#include "store/format_entry.h"

namespace tallymar::readers {
// Code 20: end-of-day statements.
Format Mt940Format();
// Code 21: interim transaction reports.
Format Mt942Format();
// Reads `input`, a file of MT940 statements and MT942 reports in any order, into
// the sink; each message is read as the kind it is, whichever of the two formats
// found the file.
Status ReadMt940(const std::filesystem::path& input, StatementSink& sink, const Job& job);
}  // namespace tallymar::readers
