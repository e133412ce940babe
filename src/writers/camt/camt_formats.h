#pragma once
// The writing side of the CAMT.053 statement file, for the format registry.
#include "store/format_entry.h"

namespace tallymar::writers {
// Code 10: the bank-to-customer statement in the chosen bank variant.
Format CamtFormat();
// Writes the job's data set to its output in its bank variant.
Outcome WriteCamt053(const Job& job);
}  // namespace tallymar::writers
