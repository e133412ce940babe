#pragma once
// What a reader or writer needs from the job it runs in: whether the user asked
// to stop, where to tell its phase and progress, and the texts in force. The job
// window polls the CAMTMT940 job state; the context is the one thing that writes
// it, so a reader or writer never touches those variables itself, and a test or
// a second kind of job can give it a cancel token of its own.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/outcome.h"
#include "store/row_scope.h"

namespace tallymar {

struct ReadState;

class JobContext {
 public:
  // A context whose cancel token is `cancel` (the job window's CAMTMT940::bCancel
  // when none is given).
  JobContext();
  explicit JobContext(const std::atomic<bool>& cancel) : cancel_(&cancel) {}

  bool cancelled() const { return cancel_->load(std::memory_order_relaxed); }
  // Throws tallymar::Cancelled once the job is cancelled.
  void throwIfCancelled() const {
    if (cancelled()) throw tallymar::Cancelled{};
  }
  // The token itself, for checks deep inside a library (the database engine's
  // progress handler); it outlives the job.
  const std::atomic<bool>& cancelToken() const { return *cancel_; }

  // The phase the job window shows ("START", "HEAD", "SQL", "TRAN", "FINISH").
  void phase(const std::string& name) const;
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
  // The reader or writer has ended (done, failed or cancelled).
  void finished() const;
  // The UI text `number` of the language in force.
  std::string text(int64_t number) const;

 private:
  const std::atomic<bool>* cancel_;
};

// The context of the job the job window runs.
JobContext& CurrentJob();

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
  // The reader's connection, counters and accounts read (store/read_state.h), owned
  // by whoever started the file; none: the reader keeps one of its own.
  ReadState* read = nullptr;
};

// The job the program state describes: the first file of the job list as the
// output, the data set of the data folder, the format code, bank variant, date
// kind, scope and workbook part size in force, the job window's context. The job
// window's runs, the command line and the facade made without a job take their
// job from here; an input is the caller's to set.
Job ProgramStateJob();

}  // namespace tallymar
