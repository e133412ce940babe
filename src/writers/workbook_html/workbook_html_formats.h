#pragma once
// The statement workbook and the statement page, for the format registry: written, never read.
#include "store/format_entry.h"

namespace tallymar::writers {
// Code 95: the XLSX workbook.
Format WorkbookFormat();
// Code 96: the XHTML page, opened once written.
Format PageFormat();
// Write the job's data set to its output.
Outcome WriteWorkbook(const Job& job);
Outcome WritePage(const Job& job);
}  // namespace tallymar::writers
