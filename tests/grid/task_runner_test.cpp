/*
 * Runs a TaskRunner with small lambdas as its task and checks what the polling side sees of it:
 * phase, tick view, status, result and message. Gates hold the task at a chosen point, so a tick
 * reads counts already written. Where a test reads the outcome through the runner, it calls wait()
 * first.
 */
#include "grid/task_runner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace tallymar::grid {
namespace {

// A gate the test opens to let a task go on.
class Gate {
 public:
  void open() {
    // The flag changes under the mutex, so a waiter cannot find it false and then miss the notify.
    // A gate stays open once opened.
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void waitOpen() {
    std::unique_lock lock(m_);
    // The predicate lets a wait that comes after open() return at once, and sends a spurious
    // wakeup back to waiting.
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

std::shared_ptr<Dataset> oneRow() {
  auto d = std::make_shared<Dataset>();
  d->AddHead("A", kText);
  d->AppendCell("x");
  d->FinishBulk();
  return d;
}

TEST(TaskRunner, FinishedTaskHandsOverItsResultAndEndsInPhase3) {
  Gate atRows, goOn;
  TaskRunner runner;
  EXPECT_EQ(runner.phase(), kPhaseIdle);
  EXPECT_FALSE(runner.tick().update);
  runner.start([&](TaskContext& ctx) {
    ctx.beginRows(40000);
    ctx.addCount(1250);
    atRows.open();
    goOn.waitOpen();
    return oneRow();
  });
  atRows.waitOpen();
  TimerView view = runner.tick();
  EXPECT_TRUE(view.update);
  EXPECT_FALSE(view.close);
  EXPECT_EQ(view.label, "1250 / 40000");
  // 1250 of 40000 is 3.125 percent, given as the whole number 3.
  EXPECT_EQ(view.percent, 3);
  goOn.open();
  runner.wait();
  EXPECT_EQ(runner.phase(), kPhaseDone);
  EXPECT_TRUE(runner.tick().close);
  EXPECT_EQ(runner.status(), TaskStatus::Done);
  ASSERT_TRUE(runner.result());
  EXPECT_EQ(runner.result()->rowcount, 1);
}

TEST(TaskRunner, CancelIsARequestTheTaskSeesAtItsNextCheck) {
  Gate started;
  TaskRunner runner;
  // The return type is spelled out because the body has no return statement: the loop ends only
  // when checkCancel() throws.
  runner.start([&](TaskContext& ctx) -> std::shared_ptr<Dataset> {
    ctx.beginRows(1000000);
    started.open();
    for (;;) {
      ctx.checkCancel();
      ctx.addCount();
      std::this_thread::yield();
    }
  });
  started.waitOpen();
  runner.requestCancel();  // returns at once: the worker may still run
  runner.wait();
  // A cancelled task ends in the same phase as a finished one; only the status tells them apart.
  EXPECT_EQ(runner.phase(), kPhaseDone);
  EXPECT_EQ(runner.status(), TaskStatus::Cancelled);
  EXPECT_FALSE(runner.result());  // nothing handed over, so no older result is shown
}

TEST(TaskRunner, CancelAfterTheTaskFinishedKeepsItsResult) {
  TaskRunner runner;
  runner.start([](TaskContext&) { return oneRow(); });
  runner.wait();
  // The outcome is already settled here, so a late request may not turn Done into Cancelled or
  // drop the result.
  runner.requestCancel();
  EXPECT_EQ(runner.status(), TaskStatus::Done);
  EXPECT_TRUE(runner.result());
}

TEST(TaskRunner, ThrowingTaskFailsWithItsMessageAndNoResult) {
  TaskRunner runner;
  runner.start([](TaskContext& ctx) -> std::shared_ptr<Dataset> {
    ctx.beginRows(5);
    throw std::runtime_error("no such table: Balansen");
  });
  runner.wait();
  EXPECT_EQ(runner.phase(), kPhaseDone);
  EXPECT_EQ(runner.status(), TaskStatus::Failed);
  EXPECT_EQ(runner.message(), "no such table: Balansen");
  EXPECT_FALSE(runner.result());
}

TEST(TaskRunner, RowsOfAnUnknownTotalShowTheirCountAndTheShareGiven) {
  // The task holds still at each point the test looks at, so the ticks see it
  // running however slowly the machine schedules either side.
  Gate counted, giveShare, shareGiven, finish;
  TaskRunner runner;
  runner.start([&](TaskContext& ctx) {
    ctx.beginCounting();
    ctx.addCount(1250);
    counted.open();
    giveShare.waitOpen();
    ctx.setShare(0.375);
    shareGiven.open();
    finish.waitOpen();
    return oneRow();
  });
  counted.waitOpen();
  TimerView view = runner.tick();
  EXPECT_TRUE(view.update);
  EXPECT_EQ(view.label, "1250");
  EXPECT_EQ(view.percent, 0);
  giveShare.open();
  shareGiven.waitOpen();
  view = runner.tick();
  EXPECT_EQ(view.label, "1250");
  // 0.375 is 37.5 percent, cut to 37; rounding would give 38.
  EXPECT_EQ(view.percent, 37);
  finish.open();
  runner.wait();
}

TEST(TaskRunner, TotalZeroShowsZeroPercent) {
  Gate atRows, goOn;
  TaskRunner runner;
  runner.start([&](TaskContext& ctx) {
    // A total of zero must not be divided by.
    ctx.beginRows(0);
    atRows.open();
    goOn.waitOpen();
    return std::make_shared<Dataset>();
  });
  atRows.waitOpen();
  const TimerView view = runner.tick();
  EXPECT_EQ(view.label, "0 / 0");
  EXPECT_EQ(view.percent, 0);
  // Opened before the runner goes out of scope, since waitOpen() does not look at a cancel and
  // would hold the task for good.
  goOn.open();
}

TEST(TaskRunner, DestroyingTheRunnerStopsARunningTask) {
  Gate started;
  // Declared outside the block so that it outlives the runner and can be read after the destructor
  // has returned.
  std::atomic<bool> sawCancel{false};
  {
    TaskRunner runner;
    runner.start([&](TaskContext& ctx) -> std::shared_ptr<Dataset> {
      started.open();
      while (!ctx.cancelRequested()) std::this_thread::yield();
      sawCancel = true;
      throw tallymar::Cancelled{};
    });
    started.waitOpen();
  }
  EXPECT_TRUE(sawCancel);
}

}  // namespace
}  // namespace tallymar::grid
