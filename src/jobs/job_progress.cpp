#include "jobs/job_progress.h"

#include <algorithm>
#include <cmath>

#include "jobs/format_registry.h"
#include "platform/text_case.h"
#include "store/program/modules.h"

namespace tallymar::jobs {

namespace {

int percent(double fraction) { return static_cast<int>(std::clamp(std::trunc(100.0 * fraction), 0.0, 100.0)); }

bool totalHolds(int64_t current, int64_t total) { return total > 0 && current <= total; }

// How much of the current file or export is done, 0 to 1: the bytes the reader has
// taken in where it tells them (a file need not announce its rows), else the rows
// against a total that holds, else nothing yet.
double doneFraction(const JobSnapshot& s) {
  if (s.done) return 1.0;
  if (s.bytesTotal > 0 && s.bytesRead > 0)
    return std::min(1.0, static_cast<double>(s.bytesRead) / static_cast<double>(s.bytesTotal));
  if (s.phase == "TRAN" && totalHolds(s.current, s.total))
    return static_cast<double>(s.current) / static_cast<double>(s.total);
  return 0.0;
}

// The file counter and file bar: the file being read out of the files, the bar
// moving on within each file as it is read.
void showFiles(TimerTick& tick, const JobSnapshot& s, bool withinFile) {
  if (s.fileCount <= 0) return;
  const int64_t file = std::clamp<int64_t>(s.fileCurrent, 1, s.fileCount);
  tick.fileCounter = CounterText(file, s.fileCount);
  const double within = withinFile ? doneFraction(s) : 1.0;
  tick.fileBar = percent((static_cast<double>(file - 1) + within) / static_cast<double>(s.fileCount));
}

// A phase with its text and its rows counted so far.
void showRows(TimerTick& tick, const std::string& text, const JobSnapshot& s) {
  tick.phaseText = text;
  tick.rowCounter = RowCounterText(s.current, s.total);
  tick.rowBar = percent(doneFraction(s));
}

// A phase that has nothing to count yet: its text says what is being done, the
// counter is blank and the row bar runs to and fro, and so does the file bar where
// it has nothing to show either.
void showBusy(TimerTick& tick, const std::string& text) {
  tick.phaseText = text;
  tick.rowCounter = std::string();
  tick.rowBarBusy = true;
  if (tick.fileBar == 0) {
    tick.fileBar.reset();
    tick.fileBarBusy = true;
  }
}

// The job's last rows are in: the bar full, the done text, and the phase FINISH.
void showDone(TimerTick& tick, const JobSnapshot& s) {
  const int64_t rows = totalHolds(s.current, s.total) ? s.total : s.current;
  tick.phaseText = RIVIruFUNCT::Tekst(302);
  tick.rowCounter = RowCounterText(rows, rows);
  tick.rowBar = 100;
  tick.redrawRowBar = true;
  tick.newPhase = std::string("FINISH");
}

// However the job ended, the reader's messages it collected follow the window: a
// refused file's reasons belong to this job, and the next job starts without them.
void endJob(TimerTick& tick, const JobSnapshot& s) {
  tick.newPhase = std::string();
  tick.stopTimer = true;
  tick.closeWindow = true;
  tick.showReaderMessages = s.readerMessages;
}

}  // namespace

std::string CounterText(int64_t a, int64_t b) { return std::to_string(a) + " / " + std::to_string(b); }

std::string RowCounterText(int64_t count, int64_t total) {
  return totalHolds(count, total) ? CounterText(count, total) : std::to_string(count);
}

JobSnapshot JobState(const std::string& action, const tallymar::JobContext& job, WorkerState worker) {
  JobSnapshot s;
  s.action = action;
  s.formatCode = job.format();
  s.phase = job.phase();
  s.done = job.isFinished();
  s.current = job.current();
  s.total = job.announced();
  s.fileCurrent = job.fileNumber();
  s.fileCount = job.fileCount();
  s.bytesRead = job.bytesTaken();
  s.bytesTotal = job.fileBytes();
  s.readerMessages = job.hasMessages();
  s.worker = worker;
  return s;
}

TimerTick JobTimerTick(const JobSnapshot& s) {
  TimerTick tick;
  // A failure or cancel ends the job at once; the reader's messages and the error
  // report tell the rest.
  if (s.worker == WorkerState::Stopped) {
    endJob(tick, s);
    return tick;
  }
  const bool workerEnded = s.worker == WorkerState::Finished;
  const bool import = tallymar::textEqualsIgnoreCase(s.action, "READ");
  const bool exporting = tallymar::textEqualsIgnoreCase(s.action, "WRITE");

  if (import && s.formatCode == kNotAFormat) {
    // The last entry was not a statement file; between files the worker goes on.
    showFiles(tick, s, false);
    if (workerEnded) endJob(tick, s);
    return tick;
  }
  if (import) {
    const Format* format = StandardFormats().find(s.formatCode);
    const Reading reading = format ? format->reading : Reading::None;
    const bool xmlLike = reading == Reading::Xml;
    if (xmlLike || reading == Reading::Lines) {
      showFiles(tick, s, true);
      if (s.done) {
        showDone(tick, s);
      } else if (s.phase == "START") {
        showBusy(tick, RIVIruFUNCT::Tekst(300));
      } else if (s.phase == "TRAN") {
        showRows(tick, xmlLike ? RIVIruFUNCT::Tekst(301) : RIVIruFUNCT::Tekst(303), s);
      }
    } else {
      showFiles(tick, s, false);
    }
  } else if (const Format* format = StandardFormats().find(s.formatCode); exporting && format && format->write) {
    // The one output file of an export, its bar moving with the rows written. Until
    // the first row is written the export reads and sorts the data set: a large one
    // takes a while, which the window says rather than "0" over empty bars.
    showFiles(tick, s, true);
    if (s.done) {
      showDone(tick, s);
    } else if (s.phase == "HEAD") {
      showBusy(tick, RIVIruFUNCT::Tekst(304));
    } else if (s.phase == "SQL" || (s.phase == "TRAN" && s.current == 0)) {
      showBusy(tick, RIVIruFUNCT::Tekst(305));
    } else if (s.phase == "TRAN") {
      showRows(tick, RIVIruFUNCT::Tekst(306), s);
    } else {
      // Before the writer has begun: the window's "getting ready" stays.
      showBusy(tick, RIVIruFUNCT::Tekst(300));
    }
  }

  // The worker has ended: what it left is shown, then the window closes at once,
  // and the reader's messages follow it.
  if (workerEnded) endJob(tick, s);
  return tick;
}

}  // namespace tallymar::jobs
