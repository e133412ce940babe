#pragma once
// The import of a job's files into a fresh data set: each file detected, read in
// the read frame under the import's checks and recorded, the checks finished, the
// summary written, and the previous data set kept or put back (jobs/data_set_swap.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/data_set_swap.h"
#include "jobs/format_detection.h"
#include "jobs/format_registry.h"
#include "jobs/import_checks.h"
#include "jobs/read_frame.h"
#include "platform/outcome.h"
#include "store/dataset/run_totals.h"
#include "store/job/job_context.h"

class CAMTMT940class;

namespace tallymar::jobs {

// Hands one detected file to the reader for its code and says how that ended. What
// the reader raised, and a reader this build lacks ("format not supported yet"),
// is a failure. The reader works in a read state of this file's own (the read
// frame's), which adds to the run's counters and account list only when the file
// was read whole: a failed or cancelled file leaves nothing behind, its transaction
// rolled back and the run's counters and account list as before it. `checks`: what
// the caller checks of the file's statements in its transaction (ReadFile).
tallymar::Outcome ReadOneFile(const FormatRegistry& table, CAMTMT940class& facade, const std::filesystem::path& file,
                              const std::string& code, const FileChecks& checks = {});

// Starts the totals of an import run afresh: no files, no accounts read, no
// entries or detail rows counted or stored yet.
void ResetImportCounters(tallymar::RunTotals& run);

// Writes the data-set summary of `run` (Generiek) for the format `code` of its
// last file.
void WriteSummary(const FormatRegistry& table, const std::string& code, const tallymar::RunTotals& run);
// The per-file record "FILE" + index (at least three digits) = name|kind|rows the
// run stored since the last record; moves the run's iStoreDetailCount on.
void RecordFile(int64_t index, const std::filesystem::path& file, const std::string& kind, tallymar::RunTotals& run);
// The same record with the number of rows given.
void RecordFileRows(int64_t index, const std::filesystem::path& file, const std::string& kind, int64_t rows);

// ReadOneFile under the import's checks: a statement of the file that was read
// before is left out again and named (ImportChecks), in the file's own transaction,
// so the file is stored checked or not at all; the run's row count (iDETAILcount
// of the facade's job) keeps only what stays. A check that fails fails the file.
// `kind`: what detection took the file's first bytes for (RecogniseFile).
tallymar::Outcome ReadCheckedFile(const FormatRegistry& table, CAMTMT940class& facade,
                                  const std::filesystem::path& file, const std::string& code, MessageKind kind,
                                  ImportChecks& checks);

// Where an import stopped short of its end (None when it ran through). DataFolder:
// the data folder was renamed, moved or removed under it, whichever step that stopped.
enum class ImportStop { None, Cancelled, DataSet, Read, Checks, NothingRead, Disk, DataFolder };
// Who decides on the fresh data set once the import ran through: the import keeps it
// (KeepFreshDataSet), or leaves the previous one aside for its caller to keep or
// restore (a conversion restores it when its export fails). On every other end the
// previous data set is back in place.
enum class FreshDataSet { KeepWhenDone, LeaveToCaller };
// How an import ended: its Outcome, and what a caller needs beyond it to say so and
// to settle the data set: the step it stopped at (a caller words a stop of the
// checks, of the data set or of reading nothing differently, and ends some of the
// blocks the import reported), the last file's code, what the disk refused and
// whether the previous data set still lies aside.
struct ImportEnd {
  // Done, cancelled, or failed with why (the checks' failure, which the caller
  // reports; the other failures are reported already).
  tallymar::Outcome outcome = tallymar::Outcome::Done();
  ImportStop stop = ImportStop::None;
  // The code of the last file handled (for the summary and a failure's report).
  std::string code;
  // The system error number (ENOSPC, EDQUOT, EFBIG) when the data set's disk refused
  // what the import wrote, whichever step it stopped at (stop Disk: the summary and
  // the file records, which hold no file's rows): the disk, not an input, failed.
  int refusedWrite = 0;
  // The same for a write the temporary folder refused, with that folder.
  int refusedTemporaryWrite = 0;
  std::string temporaryFolder;
  // What became of the data folder (stop DataFolder).
  std::optional<DataFolderChange> dataFolder;
  // The previous data set lies aside (only with LeaveToCaller when the import ran
  // through): the caller must keep or restore it.
  bool previousAside = false;
};
// A file to import, with what its first bytes were taken for when its caller has
// recognised it already (the command line, which refuses a file it cannot convert
// before the run begins): the import then reads the file's head no second time.
struct ImportFile {
  ImportFile(std::filesystem::path file, std::optional<Recognised> known = std::nullopt)
      : path(std::move(file)), recognised(known) {}
  std::filesystem::path path;
  std::optional<Recognised> recognised;
};
// The import of `files` (sorted by name, case aside) into a fresh data set: the run's
// totals (those of the facade's job) reset, each file detected and read under the
// import's checks and recorded, the checks finished, the summary written, and a
// data set that holds nothing refused. `started` is called once the data set has
// been prepared. Errors are reported in the error report, without the blank row
// that ends a block, except a failure of the checks, which only the caller reports
// (it knows the name to give); a failure of the checks because the data set's disk
// refused their writes is that refusal (DataSetRefused), as for a file's rows.
ImportEnd ImportFiles(const FormatRegistry& table, CAMTMT940class& facade, std::vector<ImportFile> files,
                      const tallymar::JobContext& job, FreshDataSet fresh,
                      const std::function<void()>& started = {});

}  // namespace tallymar::jobs
