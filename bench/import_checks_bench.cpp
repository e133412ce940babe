// What the import's checks (same statements, reports a statement covers, statements
// that do not add up) cost beside the reading itself, in instructions: run it under
// TALLYMAR_BENCH_CALLGRIND (see README.md); without it CPU seconds stand in, which
// vary with the machine's load.
//
// - BM_CamtPerEntryVsXmllint: a CAMT.053 import per entry against
//   `xmllint --stream --noout` over the same file, start-up taken out (a 20,000-entry
//   file less a 100-entry one), for the plain shape and the mixed one (every entry's
//   AddtlNtryInf after its details, every fifth entry with two details), each in
//   this folder's generated shape (a line break after every tag) and in the shared
//   measurements' (../shared/measure, where it is there; entries on a line each).
//   Counter `per_entry_vs_xmllint`.
// - BM_ImportChecksShare: an import of 100,000 entries with the checks against the
//   same import with them left out: the command line built for this measurement only
//   (tallymar_unchecked, which calls ImportChecks::LeaveOutForMeasurement; the
//   program a user runs has no way to leave them out). Counter `with_vs_without`.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_support.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;

namespace {

// Instructions when counted, else CPU seconds.
double cost(const RunMeasure& m) { return m.instructions > 0 ? m.instructions : m.cpuSeconds; }

const char* const kShapes[] = {"camt053", "camt053-trailing", "mt940", "ofx", "measure:camt053", "measure:camt053mix"};

}  // namespace

static void BM_CamtPerEntryVsXmllint(benchmark::State& state) {
  const std::string shape = kShapes[state.range(0)];
  PerEntry measured;
  for (auto _ : state) {
    measured = perEntryAgainst(shape, [](const fs::path& input) {
      return runMeasured({"/usr/bin/xmllint", "--stream", "--noout", input.string()}, scratchFolder());
    });
    if (!measured.error.empty()) {
      state.SkipWithError(measured.error.c_str());
      return;
    }
  }
  const double import = measured.import, xmllint = measured.other;
  state.SetLabel(shape);
  state.counters["import_per_entry"] = import;
  state.counters["xmllint_per_entry"] = xmllint;
  state.counters["per_entry_vs_xmllint"] = xmllint > 0 ? import / xmllint : 0;
}
BENCHMARK(BM_CamtPerEntryVsXmllint)->Arg(0)->Arg(1)->Arg(4)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_ImportChecksShare(benchmark::State& state) {
  const std::string shape = kShapes[state.range(0)];
  const int64_t entries = state.range(1);
  RunMeasure with, without;
  for (auto _ : state) {
    with = importMeasured(shape, entries);
    without = importMeasured(shape, entries, TALLYMAR_UNCHECKED_EXE);
  }
  if (with.exitCode != 0 || without.exitCode != 0) {
    state.SkipWithError("a run failed");
    return;
  }
  state.SetLabel(shape);
  state.counters["with"] = cost(with);
  state.counters["without"] = cost(without);
  state.counters["with_vs_without"] = cost(without) > 0 ? cost(with) / cost(without) : 0;
}
BENCHMARK(BM_ImportChecksShare)
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Args({2, 100000})
    ->Args({3, 100000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
