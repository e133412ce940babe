// Import of a generated ING-style MT940 file in daily statements (structured ":86:"
// over continuation lines) through the command line: wall time, CPU time and peak
// memory at each entry count.
#include <benchmark/benchmark.h>

#include "bench_support.h"

using namespace tallymar::bench;

static void BM_Mt940Import(benchmark::State& state) {
  RunMeasure m;
  for (auto _ : state) m = importMeasured("mt940", state.range(0));
  record(state, m, state.range(0));
}
BENCHMARK(BM_Mt940Import)->Apply(entryCounts);
