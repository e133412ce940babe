#pragma once
// What a reader or writer needs from the job it runs in, and what the job's
// display reads back: whether the user asked to stop, the phase and progress, the
// input file's bytes, the done flag and the reader messages, and the texts in force;
// and what the job keeps to itself: its run's totals and the last write its disk
// refused. Each job holds a context of its own (the job window's worker, the command
// line); the display reads it from its own thread while the job writes it, so every
// value the display reads is an atomic or kept under the context's lock. A test or a
// second kind of job can give it a cancel token of its own.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/outcome.h"
#include "store/database/db.h"
#include "store/dataset/row_scope.h"
#include "store/dataset/run_totals.h"
#include "store/job/note_list.h"

namespace tallymar {

struct ReadState;

class JobContext {
 public:
  // A context whose cancel token is `cancel` (CAMTMT940::bCancel when none is
  // given, as for the command line's job; the job window's worker has its own).
  JobContext();
  explicit JobContext(const std::atomic<bool>& cancel) : cancel_(&cancel) {}
  JobContext(const JobContext&) = delete;
  JobContext& operator=(const JobContext&) = delete;

  bool cancelled() const { return cancel_->load(std::memory_order_relaxed); }
  // Throws tallymar::Cancelled once the job is cancelled.
  void throwIfCancelled() const {
    if (cancelled()) throw tallymar::Cancelled{};
  }
  // The token itself, for checks deep inside a library (the database engine's
  // progress handler); it outlives the job.
  const std::atomic<bool>& cancelToken() const { return *cancel_; }

  // Back to the state of a job that has not begun: no phase, no progress, no file,
  // not finished, no messages, nothing counted.
  void reset() const;

  // The phase the job window shows ("START", "HEAD", "SQL", "TRAN", "FINISH"), and
  // the phase told last.
  void phase(const std::string& name) const;
  std::string phase() const;
  // Rows done so far and the rows announced.
  void progress(int64_t current) const;
  void total(int64_t rows) const;
  // One more row done; the rows done so far.
  int64_t advance() const;
  int64_t current() const;
  // The rows announced so far (a file may announce them statement by statement).
  int64_t announced() const;
  // The input file's size, and the bytes of it the reader has taken in so far.
  void fileSize(int64_t bytes) const;
  void bytesRead(int64_t bytes) const;
  int64_t fileBytes() const { return fileBytes_.load(); }
  int64_t bytesTaken() const { return bytesTaken_.load(); }
  // Which of the job's files is in hand (1-based) out of how many, and its format code.
  void file(int64_t number, int64_t count, const std::string& code) const;
  int64_t fileNumber() const { return fileNumber_.load(); }
  int64_t fileCount() const { return fileCount_.load(); }
  std::string format() const;
  // The reader or writer has ended (done, failed or cancelled); a new file or
  // export begins unfinished.
  void finished() const { finished_ = true; }
  void unfinished() const { finished_ = false; }
  bool isFinished() const { return finished_.load(); }

  // The reader messages of the job, one note at a time (a note may hold several
  // lines); the user reads them after the job. Beyond a bound they wait in a
  // scratch file (store/job/note_list.h), so a job of many messages holds few in memory.
  void note(const std::string& text) const;
  // Adds `notes` after the job's, leaving them empty (a file's messages once it was
  // read whole); into a job without notes they move whole, scratch file and all.
  void takeNotes(NoteList&& notes) const;
  // Every note, in order, in one list (what a caller that shows them all keeps).
  std::vector<std::string> notes() const;
  size_t noteCount() const;
  // The notes as one text, each on a line of its own; "" when there are none.
  std::string messages() const;
  // Whether messages() holds any text, without making it.
  bool hasMessages() const;
  // messages() and a line end written to `out` (as printf's "%s\n" writes them),
  // nothing when there are none: the notes may be many, and are not joined first.
  void writeMessages(std::FILE* out) const;
  // Drops the notes after the first `count` (what a file that failed for the disk said).
  void keepNotes(size_t count) const;

  // The UI text `number` of the language in force.
  std::string text(int64_t number) const;

  // What the job's import run has counted so far (files, rows, entries, accounts),
  // which its summary reports. Only the thread that runs the job touches it; no
  // display reads it.
  RunTotals& run() const { return run_; }

  // The writes the disk refused to this job (the data set's and the temporary
  // folder's), recorded by the engine's messages on the threads the job runs on.
  db::WriteRefusals& refusals() const { return *refusals_; }

 private:
  friend JobContext& CurrentJob();
  const std::atomic<bool>* cancel_;
  mutable std::atomic<int64_t> current_{0};
  mutable std::atomic<int64_t> total_{0};
  mutable std::atomic<int64_t> fileBytes_{0};
  mutable std::atomic<int64_t> bytesTaken_{0};
  mutable std::atomic<int64_t> fileNumber_{0};
  mutable std::atomic<int64_t> fileCount_{0};
  mutable std::atomic<bool> finished_{false};
  mutable db::WriteRefusals ownRefusals_;
  db::WriteRefusals* refusals_ = &ownRefusals_;  // the idle context's: the engine's idle record
  mutable RunTotals run_;
  mutable std::mutex mutex_;  // the texts below
  mutable std::string phase_;
  mutable std::string format_;
  mutable NoteList notes_;
};

// The context of the job running on the calling thread (the job window's worker,
// the command line's conversion); outside such a job, one context of its own,
// which the job window never reads.
JobContext& CurrentJob();

// Makes `job` the context of the job running on this thread while it lives.
class RunningJob {
 public:
  explicit RunningJob(JobContext& job);
  ~RunningJob();
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;

 private:
  JobContext* before_;
  db::WriteRefusalsOnThread refusals_;
};

// One reading or writing job as a value: what a reader reads, what a writer
// writes, the data set in between, the format and its options, the context and,
// for a reader, its working state. The job runner and the command line fill it
// from what they were given; a reader or writer takes its paths, options and
// state from here and from nowhere else.
struct Job {
  std::filesystem::path input;    // the file a reader reads
  std::filesystem::path output;   // the file a writer writes
  std::filesystem::path dataSet;  // the data set read into or exported from
  std::string format;             // the format's code
  int64_t bankVariant = 99;       // the bank variant of the CAMT.053 and MT940 exports
  bool byValueDate = false;       // date kind: rows are dated by value date, not booking date
  ExportScope scope;              // the rows an export writes (every row unless narrowed)
  int64_t partSize = 500000;      // most transactions in one workbook file; 0 or less: no parts
  bool deleteSpecial = false;     // a reader turns "&" and bytes above 127 into spaces
  JobContext* context = &CurrentJob();
  // The reader's connection, counters and accounts read (store/job/read_state.h), owned
  // by whoever started the file; none: the read frame keeps one of its own.
  ReadState* read = nullptr;
};

// The job the program state describes: the first file of the job list as the
// output, the data set of the data folder, the format code, bank variant, date
// kind, scope and workbook part size in force, and the context of the job running
// on this thread. Read once by whoever starts a job (the job window's start, the
// command line) and by a facade made without a job; the job runner takes the job
// it is handed. An input is the caller's to set.
Job ProgramStateJob();

}  // namespace tallymar
