// Peak memory of every path that reads the stored statements back, in each shape
// the import handles, the data set imported once per shape and size:
// - BM_ReadBackPeakMemory: 30,000 and 1,000,000 entries. Counters `<path>_MiB`, the
//   peak resident memory of each path run on its own, as the program runs it (a
//   forked child started as the command line starts): the MT940, CAMT.053 and OFX
//   exports, the workbook and the page, the daily balance chart, a conversion at a
//   typed rate and the renumbering into day statements (these two last, as they
//   change the data set).
// - BM_ReadBackPeakMemoryTenMillion: the same at 10,000,000 entries, only with
//   $TALLYMAR_BENCH_TEN_MILLION set (a data set of 4 to 6 GB, and an hour a shape).
// Shapes of generator.h: numbers of their own (mt940), one number for every
// statement (mt940-one-number), two or ten accounts' statements alternating under
// one number, CAMT.053 statements whose balances name no statement, and the plain
// CAMT.053 and OFX files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/startup.h"
#include "bench_support.h"
#include "charts/chart_series.h"
#include "currency/currency_conversion.h"
#include "currency/ecb_rates.h"
#include "store/dataset/day_statements.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_calls.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;

namespace {

const char* const kShapes[] = {"mt940",         "mt940-one-number", "mt940-two-accounts", "mt940-ten-accounts",
                               "camt053-unnamed", "camt053",          "ofx"};

// One path that reads the statements back: the run succeeds when it returns true.
struct Path {
  const char* name;
  std::function<bool(const fs::path& out)> run;
};

// An export through its format's writer into `out`.
bool exported(const fs::path& out, const std::function<void()>& write) {
  CAMTMT940::fBankFiles = std::vector<fs::path>{out};
  tallymar::CurrentJob().unfinished();
  write();
  // The workbook of a large data set is several files beside `out`.
  std::error_code ec;
  for (const fs::directory_entry& written : fs::directory_iterator(out.parent_path(), ec))
    fs::remove(written.path(), ec);
  return tallymar::CurrentJob().isFinished() && !ErrorModule::bIsError;
}

const Path kPaths[] = {
    {"mt940", [](const fs::path& out) { return exported(out / "export.sta", [] { FormatCalls().WriteMT940(1); }); }},
    {"camt053",
     [](const fs::path& out) { return exported(out / "export.xml", [] { FormatCalls().WriteCAMT053(1); }); }},
    {"ofx", [](const fs::path& out) { return exported(out / "export.ofx", [] { FormatCalls().WriteOFX(); }); }},
    {"workbook", [](const fs::path& out) { return exported(out / "export.xlsx", [] { FormatCalls().WriteExcel(); }); }},
    {"page", [](const fs::path& out) { return exported(out / "export.html", [] { FormatCalls().WriteHTML(); }); }},
    {"chart", [](const fs::path&) { return !tallymar::charts::DailyBalanceSeries().points.empty(); }},
    {"conversion",
     [](const fs::path&) {
       ECBfunctions ecb;
       const auto outcome =
           tallymar::currency::ConvertStoredAmounts({"EUR", "USD", false, 1.1}, ecb, "2030-01-01");
       return outcome.result == tallymar::currency::ConversionResult::Converted;
     }},
    {"day_statements", [](const fs::path&) { return CAMTMT940::mUPDATE_StmtElctrncSeqNb().days > 0; }},
};

// Runs `path` over the data set of `home` in a forked child started as the command
// line starts, and measures it.
RunMeasure pathMeasured(const fs::path& home, const Path& path) {
  const fs::path out = scratchFolder() / "read-back-out";
  fs::create_directories(out);
  return forkMeasured([&] {
    ::setenv("TALLYMAR_HOME", home.c_str(), 1);
    ::setenv("TALLYMAR_RESOURCES", (fs::path(TALLYMAR_EXE).parent_path() / "resources").c_str(), 1);
    if (!tallymar::app::RunHeadlessStartup().ok) return false;
    return path.run(out);
  });
}

void readBack(benchmark::State& state, int64_t entries) {
  const std::string shape = kShapes[state.range(0)];
  state.SetLabel(shape + " " + std::to_string(entries));
  for (auto _ : state) {
    const fs::path home = importedHome(shape, entries);
    if (home.empty()) {
      state.SkipWithError("the file could not be made or imported");
      return;
    }
    double seconds = 0;
    for (const Path& path : kPaths) {
      const RunMeasure m = pathMeasured(home, path);
      if (m.exitCode != 0 || m.stopped) {
        state.SkipWithError((std::string(path.name) + " failed").c_str());
        return;
      }
      seconds += m.seconds;
      state.counters[std::string(path.name) + "_MiB"] = m.peakMiB;
    }
    state.SetIterationTime(seconds);
    std::error_code ec;
    fs::remove_all(home, ec);
  }
}

}  // namespace

static void BM_ReadBackPeakMemory(benchmark::State& state) { readBack(state, state.range(1)); }
BENCHMARK(BM_ReadBackPeakMemory)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {30000, 1000000}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

static void BM_ReadBackPeakMemoryTenMillion(benchmark::State& state) {
  if (!std::getenv("TALLYMAR_BENCH_TEN_MILLION")) {
    state.SkipWithError("set TALLYMAR_BENCH_TEN_MILLION to read back 10,000,000 entries");
    return;
  }
  readBack(state, 10000000);
}
BENCHMARK(BM_ReadBackPeakMemoryTenMillion)
    ->DenseRange(0, 6)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
