// MT940 (ING layout) and OFX exports of the data set a generated MT940 file in
// daily statements gives, each in a forked child: wall time, CPU time and peak
// memory at each entry count.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "support/format_calls.h"

using namespace tallymar::bench;

static void BM_WriteMT940(benchmark::State& state) {
  RunMeasure m;
  for (auto _ : state)
    m = exportMeasured(state.range(0), scratchFolder() / "export.sta", [] { FormatCalls().WriteMT940(1); });
  record(state, m, state.range(0));
}
static void BM_WriteOFX(benchmark::State& state) {
  RunMeasure m;
  for (auto _ : state)
    m = exportMeasured(state.range(0), scratchFolder() / "export.ofx", [] { FormatCalls().WriteOFX(); });
  record(state, m, state.range(0));
}
BENCHMARK(BM_WriteMT940)->Apply(entryCounts);
BENCHMARK(BM_WriteOFX)->Apply(entryCounts);
