#pragma once
// The worker of the task window WindowSTATUSgeneral without its widgets: runs one
// task on a thread of its own, publishes phase, count and total for the window's
// timer, takes a cancel request without waiting for the worker, and always ends in
// phase 3 with a status. A task's result is handed over only when it finished:
// a failed or cancelled task hands over nothing, so the caller never shows an
// older result under a new title.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/outcome.h"
#include "store/values/dataset.h"

namespace tallymar::grid {

// Phases of a task, as the window shows them.
enum TaskPhase : int64_t {
  kPhaseIdle = 0,
  kPhaseStarted = 1,
  kPhaseRows = 2,  // count valid; total valid unless still unknown (below 0)
  kPhaseDone = 3,  // the task has ended, in whatever way
};

enum class TaskStatus { Running, Done, Failed, Cancelled };

// What a task sees of its runner.
class TaskContext {
 public:
  // Phase 2 with the expected rows and a zero count, in one step the timer sees whole.
  void beginRows(int64_t total);
  // Phase 2 while rows are read whose number is not known yet: the count climbs
  // from 0 and the total stays unknown until beginRows.
  void beginCounting();
  // Of work whose total is unknown, the share done so far (0 to 1).
  void setShare(double share);
  void setCount(int64_t count) { count_.store(count, std::memory_order_relaxed); }
  void addCount(int64_t n = 1) { count_.fetch_add(n, std::memory_order_relaxed); }
  bool cancelRequested() const { return cancel_.load(std::memory_order_relaxed); }
  // Throws tallymar::Cancelled when a cancel was requested: called at every pass of a loop.
  void checkCancel() const {
    if (cancelRequested()) throw tallymar::Cancelled{};
  }
  // The live counter, for work that counts its own rows (an export).
  std::atomic<int64_t>& counter() { return count_; }
  // The cancel request itself, for work that hands it on (a database statement that
  // stops in the middle of its step).
  const std::atomic<bool>& cancelFlag() const { return cancel_; }
  // Something the user is to be told once the task has finished (what an export
  // could not write as given), in the order noted.
  void note(std::string text);

 private:
  friend class TaskRunner;
  std::atomic<int64_t> phase_{kPhaseIdle};
  std::atomic<int64_t> count_{0};
  std::atomic<int64_t> total_{0};
  std::atomic<int64_t> permille_{-1};  // setShare's share; -1 when none was given
  std::atomic<bool> cancel_{false};
  mutable std::mutex progressMutex_;  // phase, total and count of beginRows seen together
  mutable std::mutex notesMutex_;
  std::vector<std::string> notes_;
};

// A task: does its work with the context and returns its result (nothing for an
// export). It throws to fail, tallymar::Cancelled to stop.
using Task = std::function<std::shared_ptr<Dataset>(TaskContext&)>;

// What the window's 500 ms timer does at one tick.
struct TimerView {
  bool close = false;   // phase 3: stop the timer and close the window
  bool update = false;  // phase 2: show the label and the bar
  std::string label;    // "1250 / 40000", or "1250" while the total is unknown
  int percent = 0;      // 0..100; 0 while the total is 0 and no share is known
};

class TaskRunner {
 public:
  TaskRunner() = default;
  // Asks a running task to stop and waits for it: a window never outlives its worker.
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Phase 1, then the task on the worker thread. One task per runner.
  void start(Task task);
  // A cancel request: returns at once; the task stops at its next check.
  void requestCancel() { ctx_.cancel_.store(true); }
  // Waits for the worker to end.
  void wait();

  int64_t phase() const { return ctx_.phase_.load(); }
  int64_t count() const { return ctx_.count_.load(); }
  int64_t total() const { return ctx_.total_.load(); }
  TimerView tick() const;

  // Valid once phase() is 3.
  TaskStatus status() const;
  // The failure's message ("" unless Failed).
  std::string message() const;
  // The result of a task that finished; nothing after a failure or a cancel.
  std::shared_ptr<Dataset> result() const;
  // What a task that finished noted, each on a line of its own; "" after a failure
  // or a cancel, whose work is gone.
  std::string notices() const;

 private:
  TaskContext ctx_;
  std::thread worker_;
  mutable std::mutex resultMutex_;
  TaskStatus status_ = TaskStatus::Running;
  std::string message_;
  std::shared_ptr<Dataset> result_;
};

}  // namespace tallymar::grid
