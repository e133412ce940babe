// A text statement file that is a real MT940 file followed by zeros up to a large
// size (a file cut from a disk image, or a damaged download), converted through the
// command line: the run is refused at the first zero byte, so its peak memory and
// time stay those of the small real part whatever the padding's size. Reported:
// wall time and peak memory per padded size; the exit code must be 1 (refused).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "bench_support.h"

using namespace tallymar::bench;

namespace {

// The generated MT940 file of 1,000 entries, padded with zeros to `bytes` bytes;
// the zeros are written as a hole where the file system allows, so a large size
// costs no disk space.
std::filesystem::path paddedFile(int64_t bytes) {
  const std::filesystem::path real = generatedFile("mt940", 1000);
  const std::filesystem::path padded = scratchFolder() / ("padded-" + std::to_string(bytes) + ".sta");
  if (!std::filesystem::exists(padded)) {
    std::filesystem::copy_file(real, padded);
    const int fd = ::open(padded.c_str(), O_WRONLY);
    if (fd < 0 || ::ftruncate(fd, bytes) != 0) std::filesystem::remove(padded);
    if (fd >= 0) ::close(fd);
  }
  return padded;
}

}  // namespace

static void BM_PaddedMt940IsRefusedInBoundedMemory(benchmark::State& state) {
  const std::filesystem::path input = paddedFile(state.range(0));
  const std::filesystem::path home = scratchFolder() / "padded-home";
  std::filesystem::create_directories(home);
  RunMeasure m;
  for (auto _ : state)
    m = runMeasured({TALLYMAR_EXE, input.string(), "-e", "DBASE", "-o", (scratchFolder() / "padded.sqlite").string()},
                    home);
  if (m.exitCode != 1) {
    state.SkipWithError("the padded file was not refused");
    return;
  }
  m.exitCode = 0;  // the refusal is the expected end
  record(state, m, state.range(0));
}
BENCHMARK(BM_PaddedMt940IsRefusedInBoundedMemory)
    ->Arg(int64_t(64) << 20)
    ->Arg(int64_t(512) << 20)
    ->Arg(int64_t(2) << 30)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
