/*
 * Runs one task on a worker thread and lets another thread follow it by polling. The task reports
 * through the context's atomics, which tick() turns into a label and a percentage. At the end the
 * worker stores status, message and result under resultMutex_ and only then publishes phase 3, so
 * a reader that has seen that phase finds them complete.
 */
#include "grid/task_runner.h"

#include <algorithm>

#include "platform/plain_text.h"
#include "store/job/job_frame.h"

namespace tallymar::grid {

void TaskContext::beginRows(int64_t total) {
  std::lock_guard lock(progressMutex_);
  total_.store(total);
  count_.store(0);
  phase_.store(kPhaseRows);
}

// Clears the share as well, so that tick() shows no percentage left from earlier work.
void TaskContext::beginCounting() {
  std::lock_guard lock(progressMutex_);
  total_.store(-1);
  count_.store(0);
  permille_.store(-1);
  phase_.store(kPhaseRows);
}

void TaskContext::setShare(double share) {
  // Held in thousandths: 0.375 is stored as 375, which tick() shows as 37 percent.
  permille_.store(static_cast<int64_t>(std::clamp(share, 0.0, 1.0) * 1000.0), std::memory_order_relaxed);
}

void TaskContext::note(std::string text) {
  std::lock_guard lock(notesMutex_);
  notes_.push_back(std::move(text));
}

TaskRunner::~TaskRunner() {
  // Destroying a std::thread that is still joinable ends the program, and the worker uses this
  // object's members until it returns.
  if (worker_.joinable()) {
    requestCancel();
    worker_.join();
  }
}

void TaskRunner::start(Task task) {
  if (worker_.joinable()) throw std::logic_error("TaskRunner runs one task");
  // Set before the thread exists; set afterwards, it could overwrite a phase the task has already
  // reached.
  ctx_.phase_.store(kPhaseStarted);
  worker_ = std::thread([this, task = std::move(task)] {
    std::shared_ptr<Dataset> result;
    const tallymar::Outcome outcome = tallymar::RunJob({}, [&] {
      result = task(ctx_);
      return tallymar::Outcome::Done();
    });
    const TaskStatus status = outcome.done()        ? TaskStatus::Done
                              : outcome.cancelled() ? TaskStatus::Cancelled
                                                    : TaskStatus::Failed;
    std::string message = outcome.failed() ? outcome.message : std::string();
    {
      std::lock_guard lock(resultMutex_);
      status_ = status;
      message_ = std::move(message);
      if (status == TaskStatus::Done) result_ = std::move(result);
    }
    // Last: the window closes on phase 3 and then reads the status.
    ctx_.phase_.store(kPhaseDone);
  });
}

void TaskRunner::wait() {
  if (worker_.joinable()) worker_.join();
}

TimerView TaskRunner::tick() const {
  TimerView view;
  int64_t phase, count, total, permille;
  {
    // The lock beginRows() takes, so a new total is never paired with the previous count.
    std::lock_guard lock(ctx_.progressMutex_);
    phase = ctx_.phase_.load();
    count = ctx_.count_.load();
    total = ctx_.total_.load();
    permille = ctx_.permille_.load();
  }
  if (phase == kPhaseDone) {
    view.close = true;
  } else if (phase == kPhaseRows) {
    view.update = true;
    if (total < 0) {
      // Rows still being read: their number is not known, what is read so far is.
      view.label = std::to_string(count);
      if (permille >= 0) view.percent = static_cast<int>(permille / 10);
      return view;
    }
    view.label = std::to_string(count) + " / " + std::to_string(total);
    // A total of 0 skips the division and leaves 0 percent; 1250 of 40000 gives 3.125, shown as 3.
    if (total > 0) {
      const double pct = static_cast<double>(count) / static_cast<double>(total) * 100.0;
      view.percent = static_cast<int>(std::clamp(pct, 0.0, 100.0));
    }
  }
  return view;
}

TaskStatus TaskRunner::status() const {
  std::lock_guard lock(resultMutex_);
  return status_;
}

std::string TaskRunner::message() const {
  std::lock_guard lock(resultMutex_);
  return message_;
}

std::shared_ptr<Dataset> TaskRunner::result() const {
  std::lock_guard lock(resultMutex_);
  return result_;
}

std::string TaskRunner::notices() const {
  // status() releases its lock before notesMutex_ is taken, so the two are never held together
  // here.
  if (status() != TaskStatus::Done) return "";
  std::lock_guard lock(ctx_.notesMutex_);
  return join(ctx_.notes_, "\n");
}

}  // namespace tallymar::grid
