// Import of a generated OFX 1.0.2 file in daily statements through the command
// line: wall time, CPU time and peak memory at each entry count.
#include <benchmark/benchmark.h>

#include "bench_support.h"

using namespace tallymar::bench;

static void BM_OfxImport(benchmark::State& state) {
  RunMeasure m;
  for (auto _ : state) m = importMeasured("ofx", state.range(0));
  record(state, m, state.range(0));
}
BENCHMARK(BM_OfxImport)->Apply(entryCounts);
