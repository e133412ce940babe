// Import of a generated CAMT.053 file in daily statements (batches with several
// TxDtls, AddtlNtryInf after the details; and the shape in which every entry has
// its AddtlNtryInf after its details) through the command line: wall time, CPU
// time and peak memory at each entry count, beside the CPU time of
// `xmllint --stream` over the same file, the bound the import is held to. And the
// start-up cost: a conversion of 100 entries.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_support.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;

static void camtImport(benchmark::State& state, const std::string& shape) {
  const int64_t entries = state.range(0);
  // The reference first: importMeasured removes the generated file afterwards.
  const fs::path input = generatedFile(shape, entries);
  const RunMeasure xmllint = runMeasured({"/usr/bin/xmllint", "--stream", "--noout", input.string()}, scratchFolder());
  RunMeasure m;
  for (auto _ : state) m = importMeasured(shape, entries);
  if (!record(state, m, entries)) return;
  if (xmllint.exitCode == 0) {
    state.counters["xmllint_cpu_s"] = xmllint.cpuSeconds;
    state.counters["cpu_vs_xmllint"] = m.cpuSeconds / xmllint.cpuSeconds;
  }
}
static void BM_CamtImport(benchmark::State& state) { camtImport(state, "camt053"); }
BENCHMARK(BM_CamtImport)->Apply(entryCounts);
// Every entry's AddtlNtryInf after its TxDtls, every fifth entry with two details.
static void BM_CamtImportTrailingInfo(benchmark::State& state) { camtImport(state, "camt053-trailing"); }
BENCHMARK(BM_CamtImportTrailingInfo)->Apply(entryCounts);

// A small file converted to CAMT.053: what every run costs before and after its rows.
static void BM_SmallConversion(benchmark::State& state) {
  const fs::path input = generatedFile("camt053", 100);
  const fs::path home = scratchFolder() / "small";
  fs::create_directories(home);
  const std::vector<std::string> argv = {TALLYMAR_EXE, input.string(), "-e", "CAMT53", "-o",
                                         (home / "out.xml").string()};
  runMeasured(argv, home);  // makes the settings database, as a user's exists
  double cpu = 0;
  for (auto _ : state) {
    RunMeasure m = runMeasured(argv, home);
    if (m.exitCode != 0) {
      state.SkipWithError("the conversion failed");
      return;
    }
    state.SetIterationTime(m.seconds);
    cpu += m.cpuSeconds;
  }
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SmallConversion)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
