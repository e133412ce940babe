// Import of a generated OFX file of 100,000 transactions through the job facade,
// in this process (rows per second) and once more in a child process of its own
// (wall time from start to exit, and its peak resident memory).
//
// The program runs the child itself: "ofx_import_bench --import FILE" imports
// FILE into the data set of $TALLYMAR_HOME and exits.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench_support.h"
#include "generator.h"
#include "store/facade.h"
#include "store/modules.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kEntries = 100000;

const fs::path& ofxFile() {
  static const fs::path file = [] {
    fs::path p = tallymar::bench::scratchFolder() / "import.ofx";
    tallymar::bench::GeneratorOptions options;
    options.entries = kEntries;
    tallymar::bench::generateOfx(p, options);
    return p;
  }();
  return file;
}

// A fresh data set in `home`, the run's counters at zero, as the job starts a run.
CAMTMT940class freshJob(const fs::path& home, const fs::path& input) {
  RIVIruFUNCT::InitialiseModules();
  RIVIruFUNCT::fappDATA = home;
  fs::remove(home / "data.sqlite");
  CAMTMT940class job;
  job.fDatabase = home / "data.sqlite";
  job.fFile = input;
  job.CreateDatabase();
  CAMTMT940::iNTRYcount = 0;
  CAMTMT940::iDETAILcount = 0;
  CAMTMT940::sIBANread.clear();
  CAMTMT940::bBANKklaar = false;
  return job;
}

fs::path selfPath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? fs::path(std::string(buf, static_cast<size_t>(n))) : fs::path();
}

void BM_OfxImport(benchmark::State& state) {
  const fs::path& input = ofxFile();
  fs::path home = tallymar::bench::scratchFolder() / "home";
  fs::create_directories(home);
  for (auto _ : state) {
    state.PauseTiming();
    CAMTMT940class job = freshJob(home, input);
    state.ResumeTiming();
    job.ReadOFX10();
    if (CAMTMT940::iDETAILcount != kEntries) state.SkipWithError("not every transaction was stored");
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(input)) / (1024.0 * 1024.0);

  auto child = tallymar::bench::runMeasured({selfPath().string(), "--import", input.string()}, home);
  if (child.exitCode != 0) state.SkipWithError("child import failed");
  state.counters["child_wall_s"] = child.seconds;
  state.counters["child_peak_MiB"] = child.peakMiB;
}
BENCHMARK(BM_OfxImport)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--import") == 0) {
    const char* home = std::getenv("TALLYMAR_HOME");
    if (!home) return 2;
    CAMTMT940class job = freshJob(home, argv[2]);
    job.ReadOFX10();
    return CAMTMT940::iDETAILcount == kEntries ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(tallymar::bench::scratchFolder(), ec);  // the 17 MiB file and its data set
  return 0;
}
