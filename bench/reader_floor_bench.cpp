// An MT940 and an OFX import per entry against the least any reader must spend, in
// instructions: run it under TALLYMAR_BENCH_CALLGRIND (see README.md); without it
// CPU seconds stand in, which vary with the machine's load.
//
// The file is the shared measurements' generator's (../shared/measure, or
// $TALLYMAR_MEASURE_DIR), start-up taken out: a 20,000-entry file less a 100-entry
// one. The floor is the plain C program beside that generator (floor/floor_<format>.c,
// built here with gcc) that reads the same file with the least work and stores the
// same rows with the same columns through one prepared INSERT into the same SQLCipher
// library. Counters `import_per_entry`, `floor_per_entry` and `per_entry_vs_floor`.
// Skipped where the shared measurements or gcc are not there.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;

namespace {

fs::path measureFolder() {
  const char* dir = std::getenv("TALLYMAR_MEASURE_DIR");
  return dir && *dir ? fs::path(dir) : fs::path(TALLYMAR_MEASURE_DIR);
}

// The floor program for `format` ("mt940", "ofx"), built once; empty when it cannot be.
fs::path floorProgram(const std::string& format) {
  const fs::path source = measureFolder() / "floor" / ("floor_" + format + ".c");
  const fs::path program = scratchFolder() / ("floor_" + format);
  if (fs::exists(program)) return program;
  if (!fs::exists(source)) return {};
  const std::string build = "gcc -O2 -o '" + program.string() + "' '" + source.string() +
                            "' -I/usr/include/sqlcipher -lsqlcipher";
  return std::system(build.c_str()) == 0 ? program : fs::path();
}

const char* const kFormats[] = {"mt940", "ofx"};

}  // namespace

static void BM_ImportPerEntryVsFloor(benchmark::State& state) {
  const std::string format = kFormats[state.range(0)];
  PerEntry measured;
  for (auto _ : state) {
    const fs::path program = floorProgram(format);
    if (program.empty()) {
      state.SkipWithError("the shared measurements' floor program is not here (or gcc is not)");
      return;
    }
    measured = perEntryAgainst("measure:" + format, [&](const fs::path& input) {
      const fs::path db = scratchFolder() / ("floor-" + format + ".db");
      std::error_code ec;
      fs::remove(db, ec);
      const RunMeasure m = runMeasured({program.string(), input.string(), db.string(), "full"}, scratchFolder());
      fs::remove(db, ec);
      return m;
    });
    if (!measured.error.empty()) {
      state.SkipWithError(measured.error.c_str());
      return;
    }
  }
  const double import = measured.import, floor = measured.other;
  state.SetLabel(format);
  state.counters["import_per_entry"] = import;
  state.counters["floor_per_entry"] = floor;
  state.counters["per_entry_vs_floor"] = floor > 0 ? import / floor : 0;
}
BENCHMARK(BM_ImportPerEntryVsFloor)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
