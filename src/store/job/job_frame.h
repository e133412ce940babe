#pragma once
// The one entry frame of every job: an import of a file, an export, an analysis or
// a task of the window. It wires the job's cancel token into the data set, runs the
// body, turns whatever the body raised into an Outcome, undoes what a failed or
// cancelled body left, and tells the job window the job has ended. A reader,
// writer or task writes only its body and, where its report says more than one
// line, how a fault is reported.
#include <functional>
#include <string>
#include <vector>

#include "platform/outcome.h"

namespace tallymar {

namespace db {
class Connection;
}
class JobContext;

// What went wrong inside a job: a tallymar::Failure's fields, or what another
// exception said. The kind tells apart only the failures a report shows otherwise.
struct Fault {
  enum class Kind {
    Failure,      // the file, its content, the target or the data written to it
    Refusal,      // a refusal worded for the user (Failure::Refusal): its text says what to do
    Database,     // the data set refused a statement (db::Error)
    OutOfMemory,  // std::bad_alloc
    Other,        // any other exception (message "unknown failure" when it has none)
  };
  Kind kind = Kind::Other;
  std::string message;  // the exception's own text
  int number = 0;       // the system or database error number; 0 when there is none
  bool io = false;      // the output file failed, not the data written to it
  Place place;          // where in the input, when known
  std::vector<std::string> details;  // the rows that show the fault, when the failure carried them
  std::string hint;                  // what the user can do, when the failure said
  int textNumber = 0;                // the UI text a refusal is worded as, 0 for none
  bool temporaryFolder = false;      // the temporary folder refused a write: no row of the job failed
};

struct JobFrame {
  // Told finished() when the job ends; nullptr for a job the job window does not follow.
  const JobContext* job = nullptr;
  // A data set whose statements stop when the job's cancel token is set.
  db::Connection* data = nullptr;
  // Undoes the body's work after a failure or a cancel (rolls back its transaction).
  std::function<void()> abandon;
  // Reports a fault and gives the job's Outcome; without it the Outcome is
  // Failed(message, place).
  std::function<Outcome(const Fault&)> fail;
  // Whether a job that ends cancelled is told finished() (some jobs leave that to
  // the job runner, which sees the cancel itself).
  bool finishOnCancel = true;
  // Whether a failure is told finished() by the frame (false: `fail` does it).
  bool finishOnFailure = true;
};

// Runs `body` inside `frame`. A body that returns an Outcome nobody filled fails.
Outcome RunJob(const JobFrame& frame, const std::function<Outcome()>& body);

// The fault of the exception being handled; call only inside a catch block.
Fault CurrentFault();

}  // namespace tallymar
