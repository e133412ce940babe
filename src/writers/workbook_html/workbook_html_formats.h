#pragma once
// The statement workbook and the statement page, written, never read: this folder's
// table for the format registry.
#include <vector>

#include "store/job/format_entry.h"

namespace tallymar::writers {

// Write the rows to the output: the workbook to its own files at the job's output
// (no output file is handed in), the page to `output`.
Status WriteWorkbook(const Job& job, db::Connection& rows, platform::AtomicFile* output);
Status WritePage(const Job& job, db::Connection& rows, platform::AtomicFile* output);

// Code 95: the XLSX workbook.
inline Format WorkbookFormat() {
  return {.code = "95",
          .write = WriteWorkbook,
          .writesParts = true,
          .outputType = "EXCEL",
          .exportRadio = "RBexportExcel",
          .exportCaption = "Excel",
          .dialogLabel = "XLSX/Excel",
          .nameEnding = "XLSX",
          .extension = "xlsx",
          .dialogOrder = 1};
}

// Code 96: the XHTML page, opened once written.
inline Format PageFormat() {
  return {.code = "96",
          .write = WritePage,
          .exportRadio = "RBexportHTML",
          .exportCaption = "HTML view",
          .dialogLabel = "HTM/Webpage",
          .nameEnding = "HTM",
          .extension = "htm",
          .dialogOrder = 2,
          .showAfterWrite = true};
}

// This folder's formats.
inline std::vector<Format> WorkbookHtmlFormats() { return {WorkbookFormat(), PageFormat()}; }

}  // namespace tallymar::writers
