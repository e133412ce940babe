// CAMT.053 export of the data set a generated MT940 file in daily statements
// gives, in a forked child: wall time, CPU time and peak memory at each entry count.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "store/program/modules.h"
#include "support/format_calls.h"

using namespace tallymar::bench;

static void BM_CamtExport(benchmark::State& state) {
  const int64_t entries = state.range(0);
  RunMeasure m;
  for (auto _ : state)
    m = exportMeasured(entries, scratchFolder() / "export.xml", [] {
      CAMTMT940::sBANKtype = std::string("10");
      FormatCalls().WriteCAMT053(1);
    });
  record(state, m, entries);
}
BENCHMARK(BM_CamtExport)->Apply(entryCounts);
