// Statement workbook and statement page exports of the data set a generated
// MT940 file in daily statements gives, each in a forked child: wall time, CPU
// time and peak memory at each entry count. As on the command line, no job window
// shows the workbook's query phase, so the workbook does not pause to show it.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "support/format_calls.h"

using namespace tallymar::bench;

static void BM_WorkbookExport(benchmark::State& state) {
  RunMeasure m;
  for (auto _ : state)
    m = exportMeasured(state.range(0), scratchFolder() / "export.xlsx", [] { FormatCalls().WriteExcel(); });
  record(state, m, state.range(0));
}
static void BM_HtmlPageExport(benchmark::State& state) {
  RunMeasure m;
  for (auto _ : state)
    m = exportMeasured(state.range(0), scratchFolder() / "export.html", [] { FormatCalls().WriteHTML(); });
  record(state, m, state.range(0));
}
BENCHMARK(BM_WorkbookExport)->Apply(entryCounts);
BENCHMARK(BM_HtmlPageExport)->Apply(entryCounts);
