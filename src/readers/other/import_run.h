#pragma once
// The frame every statement reader of this folder runs in: the read state of its
// job (its own connection, the run's counters and accounts read), one transaction
// for the file, and one way out on failure.
//
// A file is taken whole or not at all. When anything goes wrong (the database
// cannot be reached, the file cannot be read, its content cannot be read as the
// format, the database refuses a row, the commit fails) the transaction is rolled
// back, the connection closed, the failure added to the error report with the
// file's name, and the error flag and the done flag set; the run's counters and
// account list never took what the file added. A cancelled job is rolled back the
// same way without an error report.
#include <functional>
#include <string>

#include "platform/outcome.h"
#include "store/db.h"
#include "store/job_context.h"
#include "store/read_state.h"

class CAMTMT940class;

namespace tallymar::readers {

class ImportRun {
 public:
  // The error report names the format by the code of the facade's job.
  explicit ImportRun(const CAMTMT940class& job);

  // The input file's name without its folder, as stored in FileName.
  const std::string& fileName() const { return fileName_; }
  // The reader's connection while the body runs.
  tallymar::db::Connection& db() { return state_->db; }
  // The reader's working state: counters and accounts read.
  tallymar::ReadState& state() { return *state_; }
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
  tallymar::Outcome connectAndRun(const std::function<tallymar::Status()>& body);
  tallymar::Outcome fail(const std::string& reason);

  const CAMTMT940class& job_;
  std::string formatCode_;
  std::string fileName_;
  tallymar::FileReadState state_;
};

}  // namespace tallymar::readers
