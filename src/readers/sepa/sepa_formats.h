#pragma once
// The reading side of the SEPA initiation files, for the format registry: their payments and
// collections are read as statement rows of no account.
#include "store/format_entry.h"

namespace tallymar::readers {
// Code 50: credit transfer initiations (pain.001).
Format Pain001Format();
// Code 51: direct debit initiations (pain.008).
Format Pain008Format();
}  // namespace tallymar::readers
