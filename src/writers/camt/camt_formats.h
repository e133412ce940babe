#pragma once
// The writing side of the CAMT.053 statement file, for the format registry.
#include "store/format_entry.h"

namespace tallymar::writers {
// Code 10: the bank-to-customer statement in the chosen bank variant.
Format CamtFormat();
// Writes the rows to the output in the job's bank variant.
Status WriteCamt053(const Job& job, db::Connection& rows, platform::AtomicFile* output);
}  // namespace tallymar::writers
