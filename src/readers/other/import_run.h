#pragma once
// The frame every statement reader of this folder runs in: its own connection in
// CAMTMT940::DBbf, one transaction for the file, and one way out on failure.
//
// A file is taken whole or not at all. When anything goes wrong (the database
// cannot be reached, the file cannot be read, its content cannot be read as the
// format, the database refuses a row, the commit fails) the transaction is rolled
// back, the connection closed, the run's counters and account list put back to
// where they stood before the file, the failure added to the error report with the
// file's name, and the error flag and the done flag set. A cancelled job is rolled
// back the same way without an error report.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/outcome.h"
#include "store/db.h"
#include "store/job_context.h"

class CAMTMT940class;

namespace tallymar::readers {

class ImportRun {
 public:
  // The error report names the format by the code of the facade's job.
  explicit ImportRun(const CAMTMT940class& job);

  // The input file's name without its folder, as stored in FileName.
  const std::string& fileName() const { return fileName_; }
  // The reader's connection (CAMTMT940::DBbf) while the body runs.
  tallymar::db::Connection& db();
  // The job the file is read for: its cancel token and progress.
  const tallymar::JobContext& job() const;

  // Connects, begins the transaction, runs `body`, and commits; or takes the
  // failure path described above. The body's own objects (prepared statements)
  // are gone before the connection closes. Sets the done flag in every case. A
  // fault of the input's content is thrown by the body as tallymar::Failure, with
  // the text shown to the user after "Fout / error : ". The body answers Done, or
  // Cancelled when it stopped for the job's cancel.
  tallymar::Outcome run(const std::function<tallymar::Status()>& body);

 private:
  tallymar::Outcome fail(const std::string& reason);
  void undo();

  const CAMTMT940class& job_;
  std::string formatCode_;
  std::string fileName_;
  int64_t entryCount_ = 0;
  int64_t detailCount_ = 0;
  size_t accountCount_ = 0;
};

}  // namespace tallymar::readers
