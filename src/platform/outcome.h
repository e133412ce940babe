#pragma once
// How a reader or writer ended, for the job runner and the command line to act on:
// done, failed (with the message and, when known, the place in the file) or
// cancelled. Inside a reader or writer, a failure travels as tallymar::Failure and
// a cancel as tallymar::Cancelled; the reader's or writer's entry point turns them
// into an Outcome, so nothing above it has to know which exceptions a format uses.
// An Outcome nobody filled is a failure: a job that forgot to say how it ended
// never reads as done.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tallymar {

// Where in the input a failure was found; a field that is not known stays at its
// "unknown" value (-1 or empty).
struct Place {
  int64_t line = -1;
  int64_t column = -1;
  int64_t byte = -1;
  std::string element;

  bool known() const { return line >= 0 || byte >= 0 || !element.empty(); }
};

enum class Status { Done, Failed, Cancelled };

struct Outcome {
  Status status = Status::Failed;
  std::string message;
  Place place;
  // What the error report shows of a failure beside its message and place, where
  // the reader or writer knows it: the system's or the format's error number (0:
  // none), the entry an export had reached (-1: not an export), the rows that show
  // the fault (the bytes around an XML error), and what the user can do about it.
  int number = 0;
  int64_t row = -1;
  std::vector<std::string> details;
  std::string hint;
  // The number of the UI text the message is, where a refusal is worded as one (0:
  // none): a caller that tells the end in another language takes that text's words.
  int textNumber = 0;

  bool done() const { return status == Status::Done; }
  bool failed() const { return status == Status::Failed; }
  bool cancelled() const { return status == Status::Cancelled; }

  static Outcome Done() { return Of(Status::Done); }
  static Outcome Cancelled() { return Of(Status::Cancelled); }
  static Outcome Failed(std::string message, Place place = {}) {
    Outcome failed = Of(Status::Failed);
    failed.message = std::move(message);
    failed.place = std::move(place);
    return failed;
  }

 private:
  static Outcome Of(Status status) {
    Outcome outcome;
    outcome.status = status;
    return outcome;
  }
};

// The one failure of the core, whatever layer raises it: the file could not be read
// or written, its content is not what the format allows, the data set refused a
// statement (db::Error), a query or workbook could not be made (query::QueryError,
// xlsx::Error). It carries its text (what()), where it was found and what the user
// can do; a layer's own subclass adds only what its callers must tell apart.
// `number` is the system's or the engine's error number when there is one (0
// otherwise); `io` tells a failure of the output file apart from one in the data it
// was written from.
class Failure : public std::runtime_error {
 public:
  // A refusal worded for the user (a UI text): its text says what happened and
  // what to do, so a report adds no explanation of its own to it. `textNumber`:
  // the number of that UI text, where a caller may word the end in another language.
  static Failure Refusal(const std::string& text, int textNumber = 0) {
    Failure refusal(text);
    refusal.refusal_ = true;
    refusal.textNumber_ = textNumber;
    return refusal;
  }

  explicit Failure(const std::string& message, Place place = {})
      : std::runtime_error(message), place_(std::move(place)) {}
  Failure(int number, const std::string& message, bool io)
      : std::runtime_error(message), number_(number), io_(io) {}
  // A failure whose report shows more than its message: its number, the rows that
  // show the fault and what the user can do (a failed Outcome a reader built).
  explicit Failure(const Outcome& failed)
      : std::runtime_error(failed.message),
        number_(failed.number),
        place_(failed.place),
        details_(failed.details),
        hint_(failed.hint) {}

  int number() const { return number_; }
  bool io() const { return io_; }
  const Place& place() const { return place_; }
  const std::vector<std::string>& details() const { return details_; }
  const std::string& hint() const { return hint_; }
  bool refusal() const { return refusal_; }
  int textNumber() const { return textNumber_; }

 private:
  int number_ = 0;
  bool io_ = false;
  bool refusal_ = false;
  int textNumber_ = 0;
  Place place_;
  std::vector<std::string> details_;
  std::string hint_;
};

// The user cancelled the job: thrown from inside a loop, caught at the entry point
// of the reader or writer, which leaves nothing of its work behind.
struct Cancelled {};

}  // namespace tallymar
