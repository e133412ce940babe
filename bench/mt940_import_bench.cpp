// Import of a generated ING-style MT940 file (structured ":86:" lines over two
// lines per entry) through CAMTMT940class::ReadMT940: rows per second in this
// process, and wall time and peak memory of the same import in a fresh child
// process (this program started again with --mt940-child).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "bench_support.h"
#include "generator.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/text_helpers.h"

namespace fs = std::filesystem;

namespace {

fs::path g_self;

fs::path generated(int64_t entries) {
  fs::path file = tallymar::bench::scratchFolder() / ("mt940-" + std::to_string(entries) + ".sta");
  if (!fs::exists(file)) {
    tallymar::bench::GeneratorOptions options;
    options.entries = entries;
    tallymar::bench::generateMt940(file, options);
  }
  return file;
}

// A fresh data set and job state, then the import. Returns the number of rows, or
// -1 when the reader reported a message.
int64_t importOnce(const fs::path& file, const fs::path& database, bool prepareOnly = false) {
  fs::remove(database);
  RIVIruFUNCT::InitialiseModules();
  CAMTMT940class job;
  job.fDatabase = database;
  job.CreateDatabase();
  job.fFile = file;
  if (prepareOnly) return 0;
  job.ReadMT940(false);
  if (!CAMTMT940::sERROR.get().empty()) return -1;
  return CAMTMT940::iDETAILcount;
}

struct ChildFigures {
  double seconds = 0;
  double peakMiB = 0;
  int exitCode = -1;
};

ChildFigures measureInChild(int64_t entries) {
  static std::map<int64_t, ChildFigures> done;
  if (auto it = done.find(entries); it != done.end()) return it->second;
  const fs::path home = tallymar::bench::scratchFolder() / ("child-" + std::to_string(entries));
  fs::create_directories(home);
  auto m = tallymar::bench::runMeasured(
      {g_self.string(), "--mt940-child", generated(entries).string(), (home / "data.sqlite").string(),
       std::to_string(entries)},
      home);
  return done[entries] = ChildFigures{m.seconds, m.peakMiB, m.exitCode};
}

void BM_Mt940Import(benchmark::State& state) {
  const int64_t entries = state.range(0);
  const fs::path file = generated(entries);
  const fs::path database = tallymar::bench::scratchFolder() / "mt940-bench.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    importOnce(file, database, /*prepareOnly=*/true);
    CAMTMT940class job;
    job.fDatabase = database;
    job.fFile = file;
    state.ResumeTiming();
    job.ReadMT940(false);
    state.PauseTiming();
    if (!CAMTMT940::sERROR.get().empty() || CAMTMT940::iDETAILcount != entries) {
      state.SkipWithError("the import did not store every entry");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * entries);
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
  const ChildFigures child = measureInChild(entries);
  if (child.exitCode != 0) state.SkipWithError("the import in the child process failed");
  state.counters["child_wall_s"] = child.seconds;
  state.counters["child_peak_MiB"] = child.peakMiB;
}
BENCHMARK(BM_Mt940Import)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--mt940-child") == 0) {
    const int64_t rows = importOnce(argv[2], argv[3]);
    return rows == tallymar::parseInteger(argv[4]).value_or(-2) ? 0 : 1;
  }
  g_self = fs::read_symlink("/proc/self/exe");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
