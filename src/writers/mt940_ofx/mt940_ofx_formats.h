#pragma once
// The writing side of the MT940 and OFX statement files, for the format registry.
#include "store/format_entry.h"

namespace tallymar::writers {
// Code 20: MT940 in the chosen bank layout.
Format Mt940Format();
// Code 11: OFX 1.0.2.
Format OfxFormat();
// Write the rows to the output.
Status WriteMt940(const Job& job, db::Connection& rows, platform::AtomicFile* output);
Status WriteOfx(const Job& job, db::Connection& rows, platform::AtomicFile* output);
}  // namespace tallymar::writers
