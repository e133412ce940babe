#pragma once
// The reading side of the OFX, CODA and JSON statement files, for the format registry.
#include "store/format_entry.h"

namespace tallymar::readers {
// Code 11: OFX 1.x (SGML) statements.
Format OfxFormat();
// Code 30: Belgian CODA statements.
Format CodaFormat();
// Code 40: the JSON statement layout.
Format JsonFormat();
// Read the job's input into its data set.
Outcome ReadOfx(const Job& job);
Outcome ReadCoda(const Job& job);
Outcome ReadJson(const Job& job);
}  // namespace tallymar::readers
