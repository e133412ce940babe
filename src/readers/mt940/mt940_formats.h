#pragma once
// The reading side of the SWIFT MT940 and MT942 statement files, for the format registry.
#include "store/format_entry.h"

namespace tallymar::readers {
// Code 20: end-of-day statements.
Format Mt940Format();
// Code 21: interim transaction reports.
Format Mt942Format();
// Reads the job's input, a file of MT940 statements and MT942 reports in any
// order, into its data set; each message is read as the kind it is, whichever
// of the two formats found the file.
Outcome ReadMt940(const Job& job, bool isMT942);
}  // namespace tallymar::readers
