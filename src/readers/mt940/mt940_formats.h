#pragma once
// The reading side of the SWIFT MT940 and MT942 statement files, for the format registry.
#include "store/format_entry.h"

namespace tallymar::readers {
// Code 20: end-of-day statements.
Format Mt940Format();
// Code 21: interim transaction reports.
Format Mt942Format();
// Reads the job's input, an MT940 or an MT942 file, into its data set.
Outcome ReadMt940(const Job& job, bool isMT942);
}  // namespace tallymar::readers
