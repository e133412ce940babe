// A job holds a phase for a display that watches the job state, and only for one.
#include "store/job/progress_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

class PhaseHoldTest : public ::testing::Test {
 protected:
  void TearDown() override { tallymar::WatchJobProgress(false); }

  // Starts the wait for the phase just announced on a thread of its own.
  std::future<void> startWait(std::chrono::milliseconds longest) {
    job_.phase("SQL");
    return std::async(std::launch::async, [this, longest] { tallymar::AwaitPhaseShown(job_, longest); });
  }
  // True when the wait has ended within `within`. One still running is then ended
  // by a cancel, so a fault fails the test rather than hanging it.
  bool endsWithin(std::future<void>& wait, std::chrono::milliseconds within) {
    if (wait.wait_for(within) == std::future_status::ready) return true;
    cancel_ = true;
    wait.wait();
    return false;
  }

  std::atomic<bool> cancel_{false};
  tallymar::JobContext job_{cancel_};
};

TEST_F(PhaseHoldTest, WithoutAWatchingDisplayNothingWaits) {
  auto wait = startWait(1h);
  EXPECT_TRUE(endsWithin(wait, 10s));
}

TEST_F(PhaseHoldTest, AWatchingDisplayHoldsThePhaseUntilItHasShownIt) {
  tallymar::WatchJobProgress(true);
  auto wait = startWait(1h);
  EXPECT_FALSE(wait.wait_for(100ms) == std::future_status::ready);
  tallymar::JobProgressShown();
  EXPECT_TRUE(endsWithin(wait, 10s));

  // A phase shown before is held again when it is announced again.
  auto again = startWait(1h);
  EXPECT_FALSE(again.wait_for(100ms) == std::future_status::ready);
  EXPECT_TRUE(tallymar::JobPhaseHeld());
  tallymar::JobProgressShown();
  EXPECT_TRUE(endsWithin(again, 10s));
  EXPECT_FALSE(tallymar::JobPhaseHeld());
}

TEST_F(PhaseHoldTest, TheHoldEndsAtItsLimitAndAtACancel) {
  tallymar::WatchJobProgress(true);
  auto limited = startWait(20ms);
  EXPECT_TRUE(endsWithin(limited, 10s));

  auto cancelled = startWait(30s);
  cancel_ = true;
  EXPECT_TRUE(cancelled.wait_for(10s) == std::future_status::ready);
  cancel_ = false;

  // A display that stopped watching releases a job still waiting for it.
  auto released = startWait(1h);
  for (int i = 0; i < 2000 && !tallymar::JobPhaseHeld(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(tallymar::JobPhaseHeld());
  tallymar::WatchJobProgress(false);
  EXPECT_TRUE(endsWithin(released, 10s));
}

}  // namespace
