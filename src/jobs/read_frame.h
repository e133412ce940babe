#pragma once
// The one frame every statement file is read in, for the job window's runs, the
// command line, the facade, the tests and the fuzz targets alike: open the data
// set, begin the file's transaction, hand the format's reading a statement sink,
// commit (or roll back what a failed or cancelled file left), count what the file
// added, tell the user what the reader asked, report a failure once and tell the
// job window the end once. A format only reads (store/format_entry.h, `read`).
#include <filesystem>
#include <string>

#include "platform/outcome.h"
#include "store/format_entry.h"
#include "store/job_context.h"

namespace tallymar::jobs {

// Reads `job.input` as `format` into `job.dataSet`. The counts go into the job's
// read state when it hands one (its owner publishes them), else into one of the
// frame's own, published when the file was read whole.
tallymar::Outcome ReadFile(const Format& format, const tallymar::Job& job);

// The failure of an import whose writes the data set's disk refused (`cause`:
// ENOSPC, EDQUOT or EFBIG, see db::TakeRefusedWrite): the disk or the file-size
// limit named, and the data set, not the input, as what could not be stored.
tallymar::Outcome DataSetRefused(int cause, const std::filesystem::path& dataSet);

}  // namespace tallymar::jobs
