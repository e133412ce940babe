#include "jobs/job_progress.h"

#include "jobs/format_registry.h"

#include <algorithm>
#include <cmath>

#include "store/modules.h"
#include "store/text_helpers.h"

namespace tallymar::jobs {

namespace {

int share(int64_t part, int64_t whole) {
  if (whole <= 0) return 0;
  double v = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  return static_cast<int>(std::clamp(std::trunc(v), 0.0, 100.0));
}

// A phase with its text and its rows counted so far.
void showRows(TimerTick& tick, const std::string& text, int64_t current, int64_t total) {
  tick.phaseText = text;
  tick.rowCounter = CounterText(current, total);
  tick.rowBar = share(current, total);
}

// The job's last rows are in: the bar full, the done text, and the next tick ends.
void showDone(TimerTick& tick, int64_t total) {
  tick.phaseText = RIVIruFUNCT::Tekst(302);
  tick.rowCounter = CounterText(total, total);
  tick.rowBar = 100;
  tick.redrawRowBar = true;
  tick.newPhase = std::string("FINISH");
}

// However the job ended, the reader's messages it collected follow the window: a
// refused file's reasons belong to this job, and the next job starts without them.
void endJob(TimerTick& tick, int64_t wait, const JobSnapshot& s) {
  tick.newPhase = std::string();
  tick.stopTimer = true;
  tick.waitMilliseconds = wait;
  tick.closeWindow = true;
  tick.showReaderMessages = s.readerMessages;
}

}  // namespace

std::string CounterText(int64_t a, int64_t b) { return std::to_string(a) + " / " + std::to_string(b); }

JobSnapshot CurrentJobState(WorkerState worker) {
  JobSnapshot s;
  s.action = CAMTMT940::sBANKactie.get();
  s.formatCode = CAMTMT940::sBANKtype.get();
  s.phase = CAMTMT940::sBANKstatus.get();
  s.done = CAMTMT940::bBANKklaar;
  s.current = CAMTMT940::iBANKcurrent;
  s.total = CAMTMT940::iBANKtotal;
  s.fileCurrent = CAMTMT940::iBANKfileCurrent;
  s.fileCount = CAMTMT940::iBANKfileCount;
  s.readerMessages = !CAMTMT940::sERROR.get().empty();
  s.worker = worker;
  return s;
}

TimerTick JobTimerTick(const JobSnapshot& s) {
  TimerTick tick;
  const bool workerEnded = s.worker != WorkerState::Running;

  // The tick after the done state: the job ends, the reader's messages follow.
  if (s.phase == "FINISH" && s.worker == WorkerState::Finished) {
    endJob(tick, 1000, s);
    return tick;
  }
  // A failure or cancel ends the job at once; the reader's messages and the error
  // report tell the rest.
  if (s.worker == WorkerState::Stopped) {
    endJob(tick, 0, s);
    return tick;
  }

  const bool import = tallymar::textEqualsIgnoreCase(s.action, "READ");
  const bool exporting = tallymar::textEqualsIgnoreCase(s.action, "WRITE");
  if (!import && !exporting) {
    if (workerEnded) endJob(tick, 0, s);
    return tick;
  }

  bool shown = false;
  if (import) {
    tick.fileCounter = CounterText(s.fileCurrent, s.fileCount);
    tick.fileBar = share(s.fileCurrent, s.fileCount);
    if (s.formatCode == kNotAFormat) {
      // The last entry was not a statement file; between files the worker goes on.
      if (workerEnded) endJob(tick, 2000, s);
      return tick;
    }
    const Format* format = StandardFormats().find(s.formatCode);
    const Reading reading = format ? format->reading : Reading::None;
    const bool xmlLike = reading == Reading::Xml;
    const bool lineLike = reading == Reading::Lines;
    if (xmlLike || lineLike) {
      shown = true;
      if (s.done) {
        showDone(tick, s.total);
      } else if (s.phase == "START") {
        showRows(tick, RIVIruFUNCT::Tekst(300), 0, 0);
      } else if (s.phase == "TRAN") {
        showRows(tick, xmlLike ? RIVIruFUNCT::Tekst(301) : RIVIruFUNCT::Tekst(303), s.current, s.total);
      }
    }
  } else if (const Format* format = StandardFormats().find(s.formatCode); format && format->write) {
    shown = true;
    if (s.done) {
      showDone(tick, s.total);
    } else if (s.phase == "HEAD") {
      showRows(tick, RIVIruFUNCT::Tekst(304), 0, 0);
    } else if (s.phase == "SQL") {
      showRows(tick, RIVIruFUNCT::Tekst(305), 0, 0);
    } else if (s.phase == "TRAN") {
      showRows(tick, RIVIruFUNCT::Tekst(306), s.current, s.total);
    }
  }

  // A worker that ended without a done state (nothing to read, no writer for the
  // code) must still close the window.
  if (workerEnded && !(shown && s.done)) {
    tick.newPhase.reset();
    endJob(tick, 0, s);
  }
  return tick;
}

}  // namespace tallymar::jobs
