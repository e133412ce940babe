#pragma once
// The reading side of the CAMT.052/.053/.054 statement files, for the format registry.
#include <filesystem>

#include "store/format_entry.h"

namespace tallymar::readers {
// Code 10: bank-to-customer statements, reports and notifications.
Format CamtFormat();
// Reads `input` into `sink`, inside the read frame.
Status ReadCamt(const std::filesystem::path& input, StatementSink& sink, const Job& job);
}  // namespace tallymar::readers
