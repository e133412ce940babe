// An MT940 file of one statement whose one entry is followed by endless ":86:"
// continuation lines (a crafted or broken file), converted through the command
// line: the entry's text is refused where it passes its limit, naming the line, so
// the peak memory stays that of the limit whatever the file's size, and the time
// grows only with the counting pass over the lines. Reported: wall time and peak
// memory per size; the exit code must be 1 (refused).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"

using namespace tallymar::bench;

namespace {

// The statement's head and its one entry, then lines of 64 characters up to
// `bytes` bytes; made on first use.
std::filesystem::path endlessFile(int64_t bytes) {
  const std::filesystem::path file = scratchFolder() / ("endless-86-" + std::to_string(bytes) + ".sta");
  if (std::filesystem::exists(file)) return file;
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) return {};
  std::fputs(":20:STMT\n:25:NL91ABNA0417164300\n:28C:1/1\n:60F:C240101EUR100,00\n:61:2401020102D10,00NTRF\n"
             ":86:START\n",
             out);
  std::string block;
  for (int i = 0; i < 1024; ++i) block += std::string(63, 'x') + "\n";
  for (int64_t written = 0; written < bytes; written += static_cast<int64_t>(block.size()))
    if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) break;
  return std::fclose(out) == 0 ? file : std::filesystem::path{};
}

}  // namespace

static void BM_EndlessMt940TextIsRefusedInBoundedMemory(benchmark::State& state) {
  const std::filesystem::path input = endlessFile(state.range(0));
  if (input.empty()) {
    state.SkipWithError("the input could not be written");
    return;
  }
  const std::filesystem::path home = scratchFolder() / "endless-home";
  std::filesystem::create_directories(home);
  RunMeasure m;
  for (auto _ : state)
    m = runMeasured({TALLYMAR_EXE, input.string(), "-e", "DBASE", "-o", (scratchFolder() / "endless.sqlite").string()},
                    home);
  if (m.exitCode != 1) {
    state.SkipWithError("the endless text was not refused");
    return;
  }
  m.exitCode = 0;  // the refusal is the expected end
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(input)) / (1 << 20);
  record(state, m, state.range(0));
}
BENCHMARK(BM_EndlessMt940TextIsRefusedInBoundedMemory)
    ->Arg(int64_t(64) << 20)
    ->Arg(int64_t(2) << 30)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
