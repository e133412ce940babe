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
  // Whether the wait has begun to hold its phase: waits for the hold to show, or
  // for the wait to end without one, by what the waiting thread does rather than
  // by the clock. A hold that never shows (a fault) fails the test after 10 s, the
  // wait then ended by a cancel, rather than hanging it.
  bool holdBegins(std::future<void>& wait) {
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!tallymar::JobPhaseHeld() && wait.wait_for(0s) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > giveUp) {
        cancel_ = true;
        wait.wait();
        return false;
      }
      std::this_thread::yield();
    }
    return tallymar::JobPhaseHeld();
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
  ASSERT_TRUE(holdBegins(wait));
  EXPECT_FALSE(wait.wait_for(0s) == std::future_status::ready);
  tallymar::JobProgressShown();
  EXPECT_TRUE(endsWithin(wait, 10s));

  // A phase shown before is held again when it is announced again.
  auto again = startWait(1h);
  ASSERT_TRUE(holdBegins(again));
  EXPECT_FALSE(again.wait_for(0s) == std::future_status::ready);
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
  EXPECT_TRUE(holdBegins(released));
  tallymar::WatchJobProgress(false);
  EXPECT_TRUE(endsWithin(released, 10s));
}

}  // namespace
