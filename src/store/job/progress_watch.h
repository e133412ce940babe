#pragma once
// A phase held until the display that watches the job has shown it. The job window
// reads the job state on a timer; a job that announces a phase only for the user
// to see it (the workbook's query phase) waits for that read, and where no display
// watches (the command line, a bare worker) it does not wait at all.
#include <chrono>

#include "store/job/job_context.h"

namespace tallymar {

// Holds the phase `job` last announced until a watching display has shown it, for
// at most `longest`, and not past a cancel of the job. Returns at once when no
// display watches.
void AwaitPhaseShown(const JobContext& job, std::chrono::milliseconds longest);

// The display says that it watches, or no longer does.
void WatchJobProgress(bool watching);
// The display is about to read and show the job state: a phase announced before
// this counts as shown.
void JobProgressShown();
// True while a job holds a phase that the display has not shown yet: the display
// then shows it at once rather than at its next regular look.
bool JobPhaseHeld();

}  // namespace tallymar
