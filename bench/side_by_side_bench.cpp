// The import's and the workbook's cost beside what their peers cost on the same
// input, in this folder's generated shape and in the shared measurements' shape
// (../shared/measure, where it is there; see bench_support.h):
// - BM_ImportPeakMemory: peak resident memory of a command-line import of
//   1,000,000 entries (CAMT.053 plain and mixed, MT940, OFX), and in each shape of
//   how banks number their statements: numbers of their own (MT940), one number
//   for every statement, ten accounts' statements alternating under one number,
//   CAMT.053 statements whose balances name no statement. Counter `peak_MiB`.
// - BM_ImportPeakMemoryTenMillion: the same at 10,000,000 entries in the shared
//   measurements' shapes and in those of the numbering, whether the peak stays
//   where it was at 1,000,000. Only with $TALLYMAR_BENCH_TEN_MILLION set: the files
//   take up to 6.5 GB of disk while they are read (removed after), and a run takes
//   minutes.
// - BM_Mt940VsMt940js: CPU of an MT940 import against the mt940js parser under
//   node, at 100,000 and 1,000,000 entries. The parser is not fetched here:
//   $TALLYMAR_BENCH_MT940JS names a folder in which `npm install mt940js` was run.
//   Counter `mt940js_vs_import`: how many times the import's CPU the parser takes.
// - BM_WorkbookVsSqlite3: the workbook of a data set of 1,000,000 entries against
//   the sqlite3 shell reading the same 49 columns of its rows into nothing.
//   Counters `wall_vs_sqlite3` and `cpu_vs_sqlite3`.
// The peers are measured in turn with the program, three rounds each, and the best
// of each taken, so a passing load on the machine weighs on both alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "support/format_calls.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;

namespace {

constexpr int kRounds = 3;

int64_t largeCount() { return std::getenv("TALLYMAR_BENCH_QUICK") ? 100000 : 1000000; }

// A command-line import of `input` into a fresh home whose settings database a
// small conversion made first (as importMeasured, without making the file again).
RunMeasure importOnce(const std::string& format, const fs::path& input) {
  const fs::path home = scratchFolder() / "side-import";
  fs::remove_all(home);
  fs::create_directories(home / "out");
  const fs::path copy = home / "out" / "copy.sqlite";
  RunMeasure m = runMeasured({TALLYMAR_EXE, generatedFile(format, 100).string(), "-e", "DBASE", "-o", copy.string()}, home);
  if (m.exitCode == 0) m = runMeasured({TALLYMAR_EXE, input.string(), "-e", "DBASE", "-o", copy.string()}, home);
  fs::remove_all(home);
  return m;
}

// The lower of two measures of one thing (the first when none was made yet).
void keepBest(RunMeasure& best, const RunMeasure& m, bool first) {
  if (first || m.cpuSeconds < best.cpuSeconds) best.cpuSeconds = m.cpuSeconds;
  if (first || m.seconds < best.seconds) best.seconds = m.seconds;
  if (first || m.instructions < best.instructions) best.instructions = m.instructions;
  best.peakMiB = std::max(best.peakMiB, m.peakMiB);
  if (first || m.exitCode != 0) best.exitCode = m.exitCode;
}

const char* const kImportShapes[] = {"camt053",          "camt053-trailing",   "mt940",
                                     "ofx",              "measure:camt053",    "measure:camt053mix",
                                     "measure:mt940",    "measure:ofx",        "mt940-one-number",
                                     "mt940-ten-accounts", "camt053-unnamed"};
const char* const kMt940Shapes[] = {"mt940", "measure:mt940"};

}  // namespace

// The peak of a command-line import of `entries` entries of the shape `range(0)` names.
static void importPeak(benchmark::State& state, int64_t entries) {
  const std::string shape = kImportShapes[state.range(0)];
  state.SetLabel(shape);
  if (generatedFile(shape, 100).empty()) {
    state.SkipWithError("the shared measurements' generator is not here");
    return;
  }
  RunMeasure m;
  for (auto _ : state) m = importMeasured(shape, entries);
  record(state, m, entries);
}

static void BM_ImportPeakMemory(benchmark::State& state) { importPeak(state, largeCount()); }
BENCHMARK(BM_ImportPeakMemory)->DenseRange(0, 10)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_ImportPeakMemoryTenMillion(benchmark::State& state) {
  if (!std::getenv("TALLYMAR_BENCH_TEN_MILLION")) {
    state.SkipWithError("set TALLYMAR_BENCH_TEN_MILLION to import 10,000,000 entries");
    return;
  }
  importPeak(state, 10000000);
}
BENCHMARK(BM_ImportPeakMemoryTenMillion)
    ->Arg(2)
    ->DenseRange(4, 10)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

static void BM_Mt940VsMt940js(benchmark::State& state) {
  const std::string shape = kMt940Shapes[state.range(0)];
  const int64_t entries = state.range(1);
  state.SetLabel(shape);
  const char* js = std::getenv("TALLYMAR_BENCH_MT940JS");
  if (!js || !fs::exists(fs::path(js) / "node_modules" / "mt940js")) {
    state.SkipWithError("no mt940js: set TALLYMAR_BENCH_MT940JS to a folder where `npm install mt940js` ran");
    return;
  }
  ::setenv("NODE_PATH", (fs::path(js) / "node_modules").c_str(), 1);
  const fs::path input = generatedFile(shape, entries);
  if (input.empty()) {
    state.SkipWithError("the shared measurements' generator is not here");
    return;
  }
  RunMeasure import, parser;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      keepBest(import, importOnce(shape, input), round == 0);
      keepBest(parser, runMeasured({"node", TALLYMAR_BENCH_SOURCE "/mt940js_parse.js", input.string()}, scratchFolder()),
               round == 0);
    }
  }
  fs::remove(input);
  if (import.exitCode != 0 || parser.exitCode != 0) {
    state.SkipWithError("a run failed");
    return;
  }
  state.SetIterationTime(import.seconds);
  state.counters["cpu_s"] = import.cpuSeconds;
  state.counters["mt940js_cpu_s"] = parser.cpuSeconds;
  state.counters["mt940js_vs_import"] = parser.cpuSeconds / import.cpuSeconds;
  if (import.instructions > 0 && parser.instructions > 0) {
    state.counters["instructions"] = import.instructions;
    state.counters["mt940js_instructions"] = parser.instructions;
  }
}
BENCHMARK(BM_Mt940VsMt940js)
    ->Args({0, 100000})
    ->Args({0, 1000000})
    ->Args({1, 100000})
    ->Args({1, 1000000})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

static void BM_WorkbookVsSqlite3(benchmark::State& state) {
  const std::string shape = kMt940Shapes[state.range(0)];
  const int64_t entries = largeCount();
  state.SetLabel(shape);
  const fs::path home = importedHome(shape, entries);
  if (home.empty()) {
    state.SkipWithError("no data set: the generator or the import failed");
    return;
  }
  // The workbook's 48 columns and the one its amounts' signs come from.
  const std::string readOut =
      "SELECT MsgId, CreDtTm, Nm, StmtId, StmtElctrncSeqNb, StmtCreDtTm, StmtIBAN, StmtCcy, StmtBIC, Ustrd, Amt, "
      "AmtDtlsAmt, CdtDbtInd, Details, BookgDt, ValDt, NtryRef, DomnCd, FmlyCd, SubFmlyCd, AddtlNtryInf, PrtryCd, "
      "PrtryIssr, RefsMsgId, RefsAcctSvcrRef, RefsEndToEndId, RefsMndtId, PartyType, PartyNm, PartyIBAN, PartyBIC, "
      "PartyCtry, PartyAdress, PartyUltmtNm, PmtInfId, PrtryTp, PrvtId, InitgPtyNm, InstdAmt, SrcCcy, TrgtCcy, "
      "UnitCcy, XchgRate, PrtryAmtTp, BtchPmtInfId, BtchNbOfTxs, BtchTtlAmt, FileName, BtchCdtDbtInd "
      "FROM Transactions ORDER BY rowid";
  const fs::path out = scratchFolder() / "side-workbook";
  RunMeasure workbook, sqlite;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      fs::remove_all(out);
      fs::create_directories(out);
      keepBest(workbook, exportMeasuredIn(home, out / "export.xlsx", [] { FormatCalls().WriteExcel(); }), round == 0);
      keepBest(sqlite,
               runMeasured({"sqlite3", "-cmd", ".output /dev/null", (home / "data.sqlite").string(), readOut}, home),
               round == 0);
    }
  }
  fs::remove_all(out);
  if (workbook.exitCode != 0 || sqlite.exitCode != 0) {
    state.SkipWithError("a run failed");
    return;
  }
  state.SetIterationTime(workbook.seconds);
  state.counters["cpu_s"] = workbook.cpuSeconds;
  state.counters["peak_MiB"] = workbook.peakMiB;
  state.counters["sqlite3_s"] = sqlite.seconds;
  state.counters["sqlite3_cpu_s"] = sqlite.cpuSeconds;
  state.counters["wall_vs_sqlite3"] = workbook.seconds / sqlite.seconds;
  state.counters["cpu_vs_sqlite3"] = workbook.cpuSeconds / sqlite.cpuSeconds;
  if (workbook.instructions > 0 && sqlite.instructions > 0) {
    state.counters["instructions"] = workbook.instructions;
    state.counters["sqlite3_instructions"] = sqlite.instructions;
    state.counters["instructions_vs_sqlite3"] = workbook.instructions / sqlite.instructions;
  }
}
BENCHMARK(BM_WorkbookVsSqlite3)->DenseRange(0, 1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
