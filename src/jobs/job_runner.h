#pragma once
// The worker of a conversion job, free of any window: an import of the files of its
// order into a fresh data set, or an export of the data set into the order's one
// output. The job window runs it on its worker thread and watches the job's own
// context (store/job_context.h), whose cancel token is the worker's own, cleared
// when it starts a job.
//
// Every reader and writer answers with a tallymar::Outcome; this runner alone
// decides from it what the job does next, and reports every failure the reader or
// writer did not report itself.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jobs/format_registry.h"
#include "jobs/import_checks.h"
#include "jobs/job_progress.h"
#include "jobs/read_frame.h"
#include "store/job_context.h"

class CAMTMT940class;

namespace tallymar::jobs {

// One job as its starter hands it over: the action, an import's files, and the job
// (an export's output and format, the data set, the options and the context the
// job tells its progress and messages in).
struct JobOrder {
  std::string action;                        // "READ" or "WRITE"
  std::vector<std::filesystem::path> files;  // the files an import reads
  tallymar::Job job;
};

// The order the program state describes: the action, files and format code the
// main window handed over, and tallymar::ProgramStateJob(). The job window reads it
// once, when it starts its job.
JobOrder ProgramStateOrder();

// Hands one detected file to the reader for its code and says how that ended. What
// the reader raised, and a reader this build lacks ("format not supported yet"),
// is a failure. The reader works in a read state of this file's own (the read
// frame's), which adds to the run's counters and account list only when the file
// was read whole: a failed or cancelled file leaves nothing behind, its transaction
// rolled back and the run's counters and account list as before it. `beforeCommit`:
// what the caller does in the file's transaction once it was read whole (ReadFile).
tallymar::Outcome ReadOneFile(const FormatRegistry& table, CAMTMT940class& facade, const std::filesystem::path& file,
                              const std::string& code, const BeforeCommit& beforeCommit = {});

// Starts the totals of an import run afresh: no files, no accounts read, no
// entries or detail rows counted or stored yet.
void ResetImportCounters(tallymar::RunTotals& run);

// Replaces the data set (RIVIruFUNCT::DataSetFile(), also put in facade.fDatabase)
// by a new empty one; the previous one is kept aside until the import ends
// (KeepFreshDataSet or RestorePreviousDataSet). When that fails,
// the engine's message is added to the error report with the error flag set, the
// previous data set is back in place, and the result is false.
bool CreateFreshDataSet(CAMTMT940class& facade);
// The import completed: the previous data set kept aside is removed.
void KeepFreshDataSet();
// The import failed or was cancelled: the previous data set is put back as it was
// (or, when there was none, the new one removed).
void RestorePreviousDataSet();
// Puts back a previous data set that an interrupted run (killed before it ended)
// left aside (or, when there was none, removes the one that run began), and removes
// the temporary files of such runs from the data folder.
// Called at the start of every run and job, under the data folder's lock.
void RecoverInterruptedRun();

// True when the data set holds at least one row of Transactions or Balansen: a run
// that stored neither read nothing, and keeps the data set it replaced.
bool DataSetHoldsAnything();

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
tallymar::Outcome ReadCheckedFile(const FormatRegistry& table, CAMTMT940class& facade,
                                  const std::filesystem::path& file, const std::string& code, ImportChecks& checks);

// Where an import stopped short of its end (None when it ran through).
enum class ImportStop { None, Cancelled, DataSet, Read, Checks, NothingRead, Disk };
// Who decides on the fresh data set once the import ran through: the import keeps it
// (KeepFreshDataSet), or leaves the previous one aside for its caller to keep or
// restore (a conversion restores it when its export fails). On every other end the
// previous data set is back in place.
enum class FreshDataSet { KeepWhenDone, LeaveToCaller };
struct ImportEnd {
  tallymar::Status status = tallymar::Status::Done;
  ImportStop stop = ImportStop::None;
  // The code of the last file handled (for the summary and a failure's report).
  std::string code;
  // Why the checks at the end failed (stop Checks), for the caller to report.
  std::string checksFailure;
  // The system error number (ENOSPC, EDQUOT, EFBIG) when the data set's disk refused
  // what the import wrote, whichever step it stopped at (stop Disk: the summary and
  // the file records, which hold no file's rows): the disk, not an input, failed.
  int refusedWrite = 0;
  // The previous data set lies aside (only with LeaveToCaller when the import ran
  // through): the caller must keep or restore it.
  bool previousAside = false;
};
// The import of `files` (sorted by name, case aside) into a fresh data set: the run's
// totals (those of the facade's job) reset, each file detected and read under the
// import's checks and recorded, the checks finished, the summary written, and a
// data set that holds nothing refused. `started` is called once the data set has
// been prepared. Errors are reported in the error report, without the blank row
// that ends a block, except a failure of the checks, which only the caller reports
// (it knows the name to give).
ImportEnd ImportFiles(const FormatRegistry& table, CAMTMT940class& facade, std::vector<std::filesystem::path> files,
                      const tallymar::JobContext& job, FreshDataSet fresh,
                      const std::function<void()>& started = {});

// Exports the data set to `target` (the order's output) in the format of the
// export code `code`: a target the program may not write, or a format not written,
// is refused and reported; otherwise RunWrite with the job the facade describes.
tallymar::Outcome WriteOneOutput(const FormatRegistry& table, CAMTMT940class& facade, const std::string& code,
                                 const std::filesystem::path& target);

// The frame of every export: opens the job's data set and, for a format that writes
// one file, the file that appears at the job's output only once complete; runs the
// format's writer; reports a failure (one block, with the entry the export reached
// and what to do); removes what a failed or cancelled export left at the target or
// beside it (the workbook's parts); and tells the job window the end once.
tallymar::Outcome RunWrite(const Format& format, const tallymar::Job& work);

// Why `target` may never be an export's output, its links followed: it is not a
// regular file (a device, FIFO, socket or folder, which a new file would replace),
// or it is the data set or the settings database. Nothing when it may be written.
std::optional<std::string> ForbiddenOutput(const std::filesystem::path& target);

// Adds the failure block of `outcome` to the error report unless the reader or
// writer reported it itself; sets the error flag for every failure.
void ReportOutcome(const std::string& action, const std::string& code, const std::string& name,
                   const tallymar::Outcome& outcome);

// A block of rows in the error report for a failure of `action` ("READ", "WRITE")
// on the file `name`, and the error flag set.
void ReportFailure(const std::string& action, const std::string& code, const std::string& name,
                   const std::string& message);


class JobRunner {
 public:
  explicit JobRunner(const FormatRegistry& table = StandardFormats());

  // Called once the progress display has something to show: in an import when the
  // data set has been prepared, in an export before the writer starts.
  void setProgressStarted(std::function<void()> callback) { progressStarted_ = std::move(callback); }

  // Runs the job of `order` ("READ" or "WRITE") to its end on the calling thread,
  // which takes the order's context as its running job, holding the data folder's
  // lock. The job starts with no reader messages; a job finds the
  // folder as an interrupted run left it mended first. Any other action does
  // nothing. An import that stores no row and no balance fails and keeps the
  // previous data set; entries that are not regular files are reported and skipped.
  // Done when every entry was handled (unrecognised files reported) or the writer
  // wrote its file; Failed when a reader or writer failed (the error report says
  // how, and the job stopped there); Cancelled when the import's data set or the
  // export's partial output was removed again.
  tallymar::Status Run(const JobOrder& order);

 private:
  tallymar::Status Import(const JobOrder& order);
  tallymar::Status Export(const JobOrder& order);
  void startProgress();

  FormatRegistry table_;
  std::function<void()> progressStarted_;
};

// The job window's worker thread: runs one job beside the window, which polls the
// job's context and state() and offers cancel(). The worker owns that context: the
// job's phase, progress, file counter, done flag and reader messages, safe to read
// from the window's thread while the job writes them. No call but join() waits for
// the job, so a window calling them never freezes.
class JobWorker {
 public:
  explicit JobWorker(const FormatRegistry& table = StandardFormats()) : runner_(table) {}
  ~JobWorker() {
    cancel();
    join();
  }
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  // Clears its cancel token and its context and starts the job of `order` in that
  // context. `progressStarted` is called on the worker thread. False (and nothing
  // started) while the previous job is still running.
  bool start(JobOrder order, std::function<void()> progressStarted = {});
  // The job's state as it runs: what the window shows.
  const tallymar::JobContext& context() const { return context_; }
  // The action of the job started last.
  const std::string& action() const { return order_.action; }
  // Running until the job has ended; then Finished, or Stopped when it failed or
  // was cancelled.
  WorkerState state() const { return state_; }
  // True once the job has ended, cleaning up included (and before any start).
  bool ended() const { return ended_; }
  // How the job ended (once ended()).
  tallymar::Status result() const { return result_; }
  // Asks the job to stop and returns at once; the job cleans up and ends soon after.
  void cancel();
  // Waits for the job to end (for shutdown and tests).
  void join();
  void wait() { join(); }

 private:
  JobRunner runner_;
  std::atomic<bool> cancel_{false};
  tallymar::JobContext context_{cancel_};
  JobOrder order_;
  std::thread thread_;
  std::atomic<WorkerState> state_{WorkerState::Finished};
  std::atomic<tallymar::Status> result_{tallymar::Status::Done};
  std::atomic<bool> ended_{true};
};

}  // namespace tallymar::jobs
