// From process start to the main window shown (Qt's offscreen platform), with the
// settings database already made, as on every start after the first. The probe is
// the program's own desktop start that ends once its window is shown.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;

static void BM_StartToMainWindowShown(benchmark::State& state) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("TALLYMAR_RESOURCES", TALLYMAR_RESOURCES_DIR, 1);
  // The start's update check goes to a closed local port: no traffic leaves the
  // machine and the refused connection ends the check at once.
  ::setenv("TALLYMAR_UPDATE_HOST", "127.0.0.1:9", 1);
  const fs::path home = scratchFolder() / "gui-start", stamp = scratchFolder() / "gui-start.shown";
  fs::create_directories(home);
  const std::vector<std::string> argv = {TALLYMAR_STARTUP_PROBE, stamp.string()};
  if (runMeasured(argv, home).exitCode != 0) {
    state.SkipWithError("the probe did not start");
    return;
  }
  double whole = 0;
  for (auto _ : state) {
    fs::remove(stamp);
    const auto started = std::chrono::steady_clock::now();
    RunMeasure m = runMeasured(argv, home);
    long long shownNs = 0;
    std::ifstream(stamp) >> shownNs;
    if (m.exitCode != 0 || shownNs == 0) {
      state.SkipWithError("the probe failed");
      break;
    }
    const long long startNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
    state.SetIterationTime(static_cast<double>(shownNs - startNs) / 1e9);
    whole += m.seconds;
  }
  state.counters["run_to_exit_ms"] =
      benchmark::Counter(whole * 1000.0 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StartToMainWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
