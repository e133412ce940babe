#pragma once
// The one frame every statement file is read in, for the job window's runs, the
// command line, the facade, the tests and the fuzz targets alike: open the data
// set, begin the file's transaction, hand the format's reading a statement sink,
// let the caller check what the file stored, commit (or roll back what a failed or
// cancelled file left), count what the file added, tell the user what the reader
// asked, report a failure once and tell the job window the end once. A format only
// reads (store/format_entry.h, `read`).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/outcome.h"
#include "store/format_entry.h"
#include "store/job_context.h"

namespace tallymar {
class StatementTally;
namespace db {
class Connection;
}
}  // namespace tallymar

namespace tallymar::jobs {

// What a caller does with a file read whole, inside the file's one transaction and
// on its connection, before the commit: the import's checks, which leave out what
// was read before. What it changes is stored with the file's rows or not at all:
// a failed or cancelled Outcome, or what it raises, fails the file and rolls the
// whole transaction back. `tally`: the file's statements as its rows were stored
// (the caller may take them: StatementTally::takeStatements);
// `notes`: what it names, told after the reader's own messages once the file is
// committed.
using BeforeCommit = std::function<tallymar::Outcome(
    tallymar::db::Connection& db, tallymar::StatementTally& tally, std::vector<std::string>& notes)>;

// Reads `job.input` as `format` into `job.dataSet`, then hands what it stored to
// `beforeCommit` when given. The counts go into the job's read state when it hands
// one (its owner publishes them), else into one of the frame's own, published when
// the file was read whole.
tallymar::Outcome ReadFile(const Format& format, const tallymar::Job& job, const BeforeCommit& beforeCommit = {});

// The failure of an import whose writes the data set's disk refused (`cause`:
// ENOSPC, EDQUOT or EFBIG, see db::TakeRefusedWrite): the disk or the file-size
// limit named, and the data set, not the input, as what could not be stored.
tallymar::Outcome DataSetRefused(int cause, const std::filesystem::path& dataSet);

}  // namespace tallymar::jobs
