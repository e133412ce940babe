/*
 * Builds the two export entries as plain values, each pairing a writer function with its code,
 * labels and file extension; nothing is written until a caller invokes `write`.
 */
#include "writers/workbook_html/workbook_html_formats.h"

namespace tallymar::writers {

Format WorkbookFormat() {
  // WriteWorkbook ignores its output pointer and opens its own files, one or several.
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

Format PageFormat() {
  // WritePage dereferences its output pointer, so the caller must pass a file; writesParts keeps
  // its default.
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

}  // namespace tallymar::writers
