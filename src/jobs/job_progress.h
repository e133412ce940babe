#pragma once
// What the job window's one-second timer shows and does, worked out from the job's
// context alone, so the window stays a thin shell and the rules are tested headless.
#include <cstdint>
#include <optional>
#include <string>

#include "store/job/job_context.h"

namespace tallymar::jobs {

enum class WorkerState {
  Running,   // the worker still has files to read or output to write
  Finished,  // the worker ended normally
  Stopped,   // the worker ended on a failure or a cancel
};

struct JobSnapshot {
  std::string action;  // RunAction: "READ" or "WRITE"
  std::string formatCode;
  std::string phase;  // StatusPhase
  bool done = false;  // the current file or export has ended
  int64_t current = 0;
  int64_t total = 0;
  int64_t fileCurrent = 0;
  int64_t fileCount = 0;
  int64_t bytesRead = 0;        // of the input file being read
  int64_t bytesTotal = 0;       // its size
  bool readerMessages = false;  // the job has reader messages
  WorkerState worker = WorkerState::Running;
};

// One tick's effect. Display fields left empty keep their value. Counters never
// show a total of 0 or a total below the count: without a true total they show
// the count alone. Before a phase has anything to count (a file handed to its
// reader, an export's headers, its query and the sort before its first row), the
// row counter is blank and a bar with nothing to measure yet runs to and fro.
struct TimerTick {
  std::optional<std::string> phaseText;   // LBstatinfo
  std::optional<std::string> rowCounter;  // LBvantot
  std::optional<int> rowBar;              // PB, 0 to 100
  bool rowBarBusy = false;                // PB runs to and fro (rowBar is then empty)
  bool redrawRowBar = false;
  std::optional<std::string> fileCounter;  // LBfileStatus
  std::optional<int> fileBar;              // PBfile, 0 to 100
  bool fileBarBusy = false;                // PBfile runs to and fro (fileBar is then empty)

  std::optional<std::string> newPhase;  // "FINISH", or "" when the job ends
  bool stopTimer = false;
  bool closeWindow = false;         // at once: the worker has ended
  bool showReaderMessages = false;  // show the job's reader messages
};

// The state of the job of `action` ("READ" or "WRITE") that runs in `job`, as the
// timer reads it.
JobSnapshot JobState(const std::string& action, const tallymar::JobContext& job, WorkerState worker);

// One tick of the timer. The job ends only once the worker has: a done flag or an
// unrecognised file between two files of an import does not close the window. The
// tick that sees the worker ended shows the final state and closes the window.
TimerTick JobTimerTick(const JobSnapshot& state);

// "a / b" as the counters show it.
std::string CounterText(int64_t a, int64_t b);
// The row counter: "count / total" where the total is known and not passed, else
// the count alone.
std::string RowCounterText(int64_t count, int64_t total);

}  // namespace tallymar::jobs
