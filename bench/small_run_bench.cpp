// Small command-line conversions, where what a run costs besides its rows shows:
// a generated MT940 file of 100 entries converted to each output type in a data
// folder used before, and the same conversion as the first run in a fresh data
// folder, which makes the settings database first. Wall time, CPU time, peak
// memory, and instructions when counted (see bench_support.h).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;

namespace {

constexpr int64_t kEntries = 100;

// The output goes beside the data folder's own files: no output may be among them.
std::vector<std::string> conversion(const std::string& type, const fs::path& home) {
  const std::string extension = type == "EXCEL" ? ".xlsx" : ".out";
  fs::create_directories(home / "out");
  return {TALLYMAR_EXE, generatedFile("mt940", kEntries).string(), "-e", type, "-o",
          (home / "out" / ("converted" + extension)).string()};
}

// A data folder a first conversion has prepared, as a user's is.
fs::path usedHome() {
  static const fs::path home = [] {
    const fs::path h = scratchFolder() / "small-run-home";
    fs::create_directories(h);
    runMeasured(conversion("DBASE", h), h);
    return h;
  }();
  return home;
}

const char* const kTypes[] = {"CAMT53", "MT940", "OFX", "EXCEL", "DBASE"};

}  // namespace

// One small conversion into each output type (the argument indexes kTypes).
static void BM_SmallConversion(benchmark::State& state) {
  const std::string type = kTypes[state.range(0)];
  state.SetLabel(type);
  RunMeasure m;
  for (auto _ : state) m = runMeasured(conversion(type, usedHome()), usedHome());
  record(state, m, kEntries);
}
BENCHMARK(BM_SmallConversion)
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The first run in a data folder that does not exist yet, against a later run
// (argument 0: first run, 1: later run).
static void BM_FirstRunInAFreshFolder(benchmark::State& state) {
  const bool fresh = state.range(0) == 0;
  state.SetLabel(fresh ? "fresh folder" : "folder used before");
  RunMeasure m;
  for (auto _ : state) {
    const fs::path home = fresh ? scratchFolder() / "fresh-home" : usedHome();
    if (fresh) fs::remove_all(home);
    m = runMeasured(conversion("CAMT53", home), home);
  }
  record(state, m, kEntries);
}
BENCHMARK(BM_FirstRunInAFreshFolder)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
