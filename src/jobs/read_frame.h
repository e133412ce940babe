#pragma once
// The one frame every statement file is read in, for the job window's runs, the
// command line, the facade, the tests and the fuzz targets alike: open the data
// set, begin the file's transaction, hand the format's reading a statement sink,
// let the caller check what the file stored, commit (or roll back what a failed or
// cancelled file left), count what the file added, tell the user what the reader
// asked, report a failure once and tell the job window the end once. A format only
// reads (store/job/format_entry.h, `read`).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/outcome.h"
#include "store/job/format_entry.h"
#include "store/job/job_context.h"

namespace tallymar {
class StatementTally;
namespace db {
class Connection;
}
}  // namespace tallymar

namespace tallymar::jobs {

// What a caller checks of a file's statements, inside the file's one transaction
// and on its connection: `beforeRead` before the reader starts (the import's
// checks take each statement from `tally` as it is finished, while the file is
// read), `beforeCommit` once the file was read whole and the tally finished. What
// they change is stored with the file's rows or not at all: a failed or cancelled
// Outcome, or what either raises, fails the file and rolls the whole transaction
// back. `notes`: what they name, told after the reader's own messages once the
// file is committed.
struct FileChecks {
  std::function<void(tallymar::db::Connection& db, tallymar::StatementTally& tally, std::vector<std::string>& notes)>
      beforeRead;
  std::function<tallymar::Outcome(tallymar::db::Connection& db)> beforeCommit;
};

// Reads `job.input` as `format` into `job.dataSet`, under `checks` when given. The counts go into the job's read state when it hands
// one (its owner publishes them), else into one of the frame's own, published when
// the file was read whole.
tallymar::Outcome ReadFile(const Format& format, const tallymar::Job& job, const FileChecks& checks = {});

// The failure of an import whose writes the data set's disk refused (`cause`:
// ENOSPC, EDQUOT or EFBIG, see db::TakeRefusedWrite): the disk or the file-size
// limit named, and the data set, not the input, as what could not be stored.
tallymar::Outcome DataSetRefused(int cause, const std::filesystem::path& dataSet);

}  // namespace tallymar::jobs
