// Import of a generated CAMT.053 (one TxDtls per entry) through the command line
// with a copy of the data set as output: wall time and the child's peak memory,
// for two file sizes so that memory can be seen not to grow with the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "generator.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;

static void BM_CamtImportCommandLine(benchmark::State& state) {
  const int64_t entries = state.range(0);
  const fs::path dir = scratchFolder() / ("camt053-" + std::to_string(entries));
  const fs::path input = dir / "statement.xml", home = dir / "home", output = dir / "copy.sqlite";
  fs::create_directories(home);
  if (!fs::exists(input)) {
    GeneratorOptions options;
    options.entries = entries;
    generateCamt053(input, options);
  }
  const std::vector<std::string> argv = {TALLYMAR_EXE, input.string(), "-e", "DBASE", "-o", output.string()};
  // The first run makes the settings database; the measured runs find it, as a user's would.
  if (runMeasured(argv, home).exitCode != 0) {
    state.SkipWithError("the conversion failed");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    RunMeasure m = runMeasured(argv, home);
    if (m.exitCode != 0) {
      state.SkipWithError("the conversion failed");
      break;
    }
    state.SetIterationTime(m.seconds);
    peak = std::max(peak, m.peakMiB);
  }
  state.counters["peak_MiB"] = peak;
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(input)) / (1024.0 * 1024.0);
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate);
  std::error_code ec;
  fs::remove_all(dir, ec);  // a hundred megabytes of generated input
}
BENCHMARK(BM_CamtImportCommandLine)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
