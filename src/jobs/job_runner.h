#pragma once
// The worker of a conversion job, free of any window: an import of the files of its
// order into a fresh data set, or an export of the data set into the order's one
// output. The job window runs it on its worker thread and watches the job's own
// context (store/job/job_context.h), whose cancel token is the worker's own, cleared
// when it starts a job.
//
// Every reader and writer answers with a tallymar::Outcome; the import and the
// write frame decide from it what the job does next, and report every failure the
// reader or writer did not report itself.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "jobs/format_registry.h"
#include "jobs/job_progress.h"
#include "store/job/job_context.h"

namespace tallymar::jobs {

// The UI text that ends the report of an import of several files that failed: none
// of them was imported, not even those read without fault before it failed.
inline constexpr int kNoFileImportedText = 484;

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

// Runs one job to its end: the import (jobs/import_run.h) or the export
// (jobs/write_frame.h) of its order, under the data folder's lock.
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
