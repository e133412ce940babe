#pragma once
// The reading side of the CAMT.052/.053/.054 statement files, for the format registry.
#include "store/format_entry.h"

namespace tallymar::readers {
// Code 10: bank-to-customer statements, reports and notifications.
Format CamtFormat();
}  // namespace tallymar::readers
