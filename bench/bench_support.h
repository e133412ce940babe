#pragma once
// Measuring whole program runs and forked children: wall time, CPU time and peak
// resident memory; the entry counts every import and export benchmark runs at.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tallymar::bench {

struct RunMeasure {
  int exitCode = -1;
  bool stopped = false;  // still running at the time limit, and killed
  double seconds = 0;
  double cpuSeconds = 0;  // user + system time of the child
  double peakMiB = 0;     // the child's maximum resident set size
  double instructions = 0;  // counted by callgrind (see instructionFolder), else 0
};

// Instruction counts, which unlike times repeat exactly from run to run: with
// $TALLYMAR_BENCH_CALLGRIND naming a folder, a program that runMeasured runs runs
// under valgrind's callgrind, which leaves its count there. A forked child is
// counted when the benchmark program itself runs under callgrind with
// --callgrind-out-file=<that folder>/callgrind.out.%p. Empty when not set.
std::filesystem::path instructionFolder();

// Seconds after which a measured run is stopped: $TALLYMAR_BENCH_LIMIT, else 300.
double runLimitSeconds();

// Runs a program (no shell) with TALLYMAR_HOME set to `home`, and measures it.
// With $TALLYMAR_BENCH_WRAP (words split at spaces: "heaptrack -o /tmp/ht/run", say)
// and no instruction count asked for, the program runs under that command: a
// profiler of where the run's memory goes (its peak then is the profiler's too).
RunMeasure runMeasured(const std::vector<std::string>& argv, const std::filesystem::path& home);

// Runs `work` in a forked child (exit code 0 when it returns true) and measures it.
RunMeasure forkMeasured(const std::function<bool()>& work);

// A scratch folder under the system temporary folder, created on first use.
std::filesystem::path scratchFolder();

// Entry counts 10,000, 100,000 and 1,000,000; the last is left out when
// $TALLYMAR_BENCH_QUICK is set (scripts/bench --quick), for a run of minutes.
void entryCounts(benchmark::internal::Benchmark* b);

// A generated statement file of `entries` entries in the scratch folder, made on
// first use, of a shape generateShape names (generator.h: "camt053",
// "camt053-trailing" with every entry's AddtlNtryInf after its details, "mt940",
// "ofx", and the shapes of how statements are numbered). A format "measure:NAME" is the file of that
// name ("camt053", "camt053mix", "mt940", "ofx") of the shared measurements'
// generator (gen_statements.py in ../shared/measure, or $TALLYMAR_MEASURE_DIR):
// the shape side-by-side figures are given in. Empty when that generator is not
// there or fails.
std::filesystem::path generatedFile(const std::string& format, int64_t entries);

// A home folder whose data set holds the generated MT940 file of `entries` entries
// (daily statements with opening balances), imported through the command line;
// empty when the import failed.
std::filesystem::path importedHome(int64_t entries);

// Puts a measured run on the benchmark: its wall time as the iteration time, CPU
// time, peak memory and (when counted) instructions as counters; a failed or
// stopped run skips with an error.
bool record(benchmark::State& state, const RunMeasure& m, int64_t entries);

}  // namespace tallymar::bench

namespace tallymar::bench {

// Imports the generated file of `entries` entries through the command line (a copy
// of the data set as output, so no export format's work is counted) into a fresh
// home whose settings database a small conversion made first, as a user's exists.
// `program`: the command line to run, the program's own by default (the
// measurement of the import's checks runs its build without them, TALLYMAR_UNCHECKED_EXE).
RunMeasure importMeasured(const std::string& format, int64_t entries, const std::string& program = TALLYMAR_EXE);

// An import per entry against another program over the same file, start-up taken
// out: the generated file of `shape` at 20,000 entries less the one at 100, each
// read by `other` (given the file) and imported. In instructions when counted, else
// in CPU seconds. `error` says why when a file or a run failed (the figures are 0).
struct PerEntry {
  double import = 0;
  double other = 0;
  std::string error;
};
PerEntry perEntryAgainst(const std::string& shape,
                         const std::function<RunMeasure(const std::filesystem::path& input)>& other);

}  // namespace tallymar::bench

namespace tallymar::bench {

// Runs `write` (one export of the data set to `target`) in a forked child started
// as the command line starts, over the data set of importedHome(entries), and
// measures it. The run fails when the export reports an error.
RunMeasure exportMeasured(int64_t entries, const std::filesystem::path& target, const std::function<void()>& write);
// The same over the data set of `home` (a home made as importedHome makes one).
RunMeasure exportMeasuredIn(const std::filesystem::path& home, const std::filesystem::path& target,
                            const std::function<void()>& write);

// A home whose data set holds the generated file `format` of `entries` entries,
// imported through the command line; empty when the file or the import failed.
std::filesystem::path importedHome(const std::string& format, int64_t entries);

}  // namespace tallymar::bench
