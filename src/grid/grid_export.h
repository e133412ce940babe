#pragma once
// Export of a grid's Dataset to an XLSX workbook (ODSwrite.XLSXcreate): one sheet
// "Mutaties", a bold header row, cells written by column type, and from
// `splitRows` data rows on numbered part files of that many rows instead of the
// chosen file. Every file is complete or absent, and part files take their places
// together, replacing the part files of an earlier export: a failure or a cancel
// leaves none of them, and is reported, never taken for success.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "grid/row_source.h"
#include "grid/task_runner.h"
#include "platform/outcome.h"
#include "store/values/grid_dataset.h"

namespace tallymar::grid {

// How the export ended (the failure's message when it failed), with the files it
// wrote, in order, and what the user is told of them (each text cut to what a cell
// holds: the file, the row, the column and how much was left out).
struct ExportOutcome : tallymar::Outcome {
  std::vector<std::filesystem::path> files;
  std::vector<std::string> notices;
};

// `rowCount` counts the data rows written (iRowCount), also across part files;
// `cancelled` is asked at every row.
ExportOutcome XLSXcreate(const Dataset& data, const std::filesystem::path& target, int64_t splitRows,
                         std::atomic<int64_t>& rowCount, const std::function<bool()>& cancelled = {});
// The same of any rows: a list read from the data set is read a block at a time.
ExportOutcome XLSXcreate(const RowSource& rows, const std::filesystem::path& target, int64_t splitRows,
                         std::atomic<int64_t>& rowCount, const std::function<bool()>& cancelled = {});

// The export as a task of the task window: the total is the Dataset's row count,
// the count the rows written; a failed export fails the task with its message and
// a cancel ends it as cancelled, so neither is ever shown as success; a finished
// export's notices are the task's.
Task exportTask(std::shared_ptr<const Dataset> data, std::filesystem::path target, int64_t splitRows);
Task exportTask(std::shared_ptr<const RowSource> rows, std::filesystem::path target, int64_t splitRows);

}  // namespace tallymar::grid
