#pragma once
// The reading side of the CAMT.052/.053/.054 statement files, for the format registry.
#include "store/format_entry.h"

namespace tallymar::readers {
// Code 10: bank-to-customer statements, reports and notifications.
Format CamtFormat();
// Reads the job's input into its data set.
Outcome ReadCamt(const Job& job);
}  // namespace tallymar::readers
