#include "store/job/progress_watch.h"

#include <atomic>
#include <cstdint>
#include <thread>


namespace tallymar {

namespace {
std::atomic<bool> g_watched{false};
std::atomic<bool> g_held{false};
// The phase a job holds and the last the display has shown, by the job state's
// phase text and a count of the holds, so that a phase announced again is held again.
std::atomic<uint64_t> g_holds{0};
std::atomic<uint64_t> g_shown{0};
}  // namespace

void WatchJobProgress(bool watching) { g_watched = watching; }

void JobProgressShown() { g_shown = g_holds.load(); }

bool JobPhaseHeld() { return g_held && g_shown.load() < g_holds.load(); }

void AwaitPhaseShown(const JobContext& job, std::chrono::milliseconds longest) {
  if (!g_watched) return;
  const uint64_t hold = ++g_holds;
  const auto end = std::chrono::steady_clock::now() + longest;
  g_held = true;
  while (g_watched && g_shown.load() < hold && !job.cancelled() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  g_held = false;
}

}  // namespace tallymar
