#pragma once
// The statement workbook and the statement page, for the format registry: written, never read.
#include "store/format_entry.h"

namespace tallymar::writers {
// Code 95: the XLSX workbook.
Format WorkbookFormat();
// Code 96: the XHTML page, opened once written.
Format PageFormat();
// Write the rows to the output: the workbook to its own files at the job's output
// (no output file is handed in), the page to `output`.
Status WriteWorkbook(const Job& job, db::Connection& rows, platform::AtomicFile* output);
Status WritePage(const Job& job, db::Connection& rows, platform::AtomicFile* output);
}  // namespace tallymar::writers
