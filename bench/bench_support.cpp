/*
 * Runs imports, exports and generators in child processes and measures each one's wall time, CPU
 * time and peak memory, with instruction counts where callgrind output is collected. Programs are
 * spawned through spawnMeasured and in-process work is forked through forkMeasured; both end in
 * waitMeasured, which fills a RunMeasure that record turns into benchmark counters. Input files,
 * imported homes and export targets are made on demand by generatedFile and importedHome, mostly
 * below one scratch folder per process. An empty path stands for "could not be made" and is passed
 * up, so callers test for it before running anything. Environment variables choose the time limit,
 * the callgrind folder and a wrapping profiler.
 */
#include "bench_support.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "generator.h"

extern char** environ;

namespace tallymar::bench {
namespace fs = std::filesystem;

namespace {

double secondsOf(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Waits for the child, killing it at the time limit.
RunMeasure waitMeasured(pid_t pid, std::chrono::steady_clock::time_point start) {
  // The child is polled without blocking so that the limit can be checked between polls. The 5 ms
  // sleep therefore bounds the precision: a run can be reported about that much longer than it
  // took.
  RunMeasure m;
  const double limit = runLimitSeconds();
  int status = 0;
  struct rusage usage {};
  while (true) {
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limit) {
      ::kill(pid, SIGKILL);
      // This wait blocks: it reaps the killed child and still collects its resource usage.
      wait4(pid, &status, 0, &usage);
      m.stopped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child ended by a signal has no exit status; 128 makes it count as failed wherever exitCode
  // is compared with 0.
  m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  // Linux gives ru_maxrss in KiB, hence one division to reach MiB.
  m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  m.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
  return m;
}

// The total of a callgrind output file ("summary:" or "totals:" line); 0 when
// there is none. The file is removed.
double countedInstructions(const fs::path& file) {
  std::ifstream in(file);
  double total = 0;
  // The last matching line wins, so the two kinds of line are not added together. A file that
  // could not be opened ends the loop at once and leaves 0.
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) total = std::atof(line.c_str() + line.find(':') + 1);
  }
  in.close();
  std::error_code ec;
  fs::remove(file, ec);
  return total;
}

RunMeasure spawnMeasured(std::vector<std::string> args, const fs::path& home, bool counted) {
  fs::path countFile;
  if (counted && !instructionFolder().empty()) {
    // The process id is the benchmark's own, so successive runs share this name;
    // countedInstructions removes the file after each run.
    countFile = instructionFolder() / ("callgrind.run." + std::to_string(::getpid()));
    args.insert(args.begin(), {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + countFile.string()});
  } else if (const char* wrap = std::getenv("TALLYMAR_BENCH_WRAP"); counted && wrap && *wrap) {
    // A profiler the measured run runs under (heaptrack, valgrind --tool=massif):
    // where its memory goes, in the very run measured.
    std::vector<std::string> words;
    // The wrapper is split at white space only, so quotes in the variable do not keep words
    // together.
    std::istringstream in(wrap);
    for (std::string word; in >> word;) words.push_back(word);
    args.insert(args.begin(), words.begin(), words.end());
  }
  // An inherited TALLYMAR_HOME is dropped before the run's own is added, so the child finds just
  // one value.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("TALLYMAR_HOME=", 0) != 0) env.push_back(*e);
  env.push_back("TALLYMAR_HOME=" + home.string());
  std::vector<char*> envp;
  // The pointers refer into the strings of env, and below into those of args: neither vector may
  // change again before posix_spawnp has returned.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, cargs[0], nullptr, nullptr, cargs.data(), envp.data()) != 0) return RunMeasure{};
  RunMeasure m = waitMeasured(pid, start);
  if (!countFile.empty()) m.instructions = countedInstructions(countFile);
  return m;
}

}  // namespace

// An unset or empty variable gives an empty path, which switches instruction counting off.
fs::path instructionFolder() {
  const char* v = std::getenv("TALLYMAR_BENCH_CALLGRIND");
  return (v && *v) ? fs::path(v) : fs::path();
}

double runLimitSeconds() {
  const char* v = std::getenv("TALLYMAR_BENCH_LIMIT");
  // atof yields 0 for text that is not a number, so such a value, like zero or a negative one,
  // falls back to 300 seconds.
  const double limit = v ? std::atof(v) : 0;
  return limit > 0 ? limit : 300;
}

RunMeasure runMeasured(const std::vector<std::string>& argv, const fs::path& home) {
  return spawnMeasured(argv, home, /*counted=*/true);
}

RunMeasure forkMeasured(const std::function<bool()>& work) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  // The child leaves through _Exit, so it runs no destructors of static objects and flushes no
  // stream buffers inherited from the parent.
  if (pid == 0) std::_Exit(work() ? 0 : 1);
  if (pid < 0) return RunMeasure{};
  RunMeasure m = waitMeasured(pid, start);
  if (!instructionFolder().empty())
    m.instructions = countedInstructions(instructionFolder() / ("callgrind.out." + std::to_string(pid)));
  return m;
}

namespace {
// Removes the scratch folder when the benchmark program ends (forked children leave
// through _Exit and do not run it).
struct ScratchCleanup {
  fs::path folder;
  // The process that made the folder; a forked copy of this object has another process id and
  // leaves the folder alone.
  pid_t owner = 0;
  ~ScratchCleanup() {
    std::error_code ec;
    if (!folder.empty() && owner == ::getpid()) fs::remove_all(folder, ec);
  }
} g_cleanup;
}  // namespace

fs::path scratchFolder() {
  static fs::path p = [] {
    auto dir = fs::temp_directory_path() / ("tallymar-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    g_cleanup.folder = dir;
    g_cleanup.owner = ::getpid();
    return dir;
  }();
  return p;
}

void entryCounts(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000);
  if (!std::getenv("TALLYMAR_BENCH_QUICK")) b->Arg(1000000);
  // Manual time means the reported time is what record sets from the child's measurement, not the
  // time spent in the benchmark loop.
  b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

// The file is reused while it exists. "measure:camt053" with 10000 entries becomes
// measure-camt053-10000.xml, made by the Python script; without the prefix, generateShape writes
// camt053-10000.xml.
fs::path generatedFile(const std::string& format, int64_t entries) {
  const std::string kMeasure = "measure:";
  const bool measured = format.rfind(kMeasure, 0) == 0;
  const std::string name = measured ? format.substr(kMeasure.size()) : format;
  const bool camt = name.rfind("camt053", 0) == 0;
  const fs::path file = scratchFolder() / ((measured ? "measure-" : "") + name + "-" + std::to_string(entries) +
                                           (camt                       ? ".xml"
                                            : name.rfind("mt940", 0) == 0 ? ".sta"
                                                                          : ".ofx"));
  if (measured && !fs::exists(file)) {
    const char* dir = std::getenv("TALLYMAR_MEASURE_DIR");
    const fs::path script = fs::path(dir && *dir ? dir : TALLYMAR_MEASURE_DIR) / "gen_statements.py";
    if (!fs::exists(script)) return {};
    const RunMeasure made =
        spawnMeasured({"python3", script.string(), name, std::to_string(entries), file.string()}, scratchFolder(),
                      /*counted=*/false);
    if (made.exitCode != 0) return {};
  } else if (!fs::exists(file) && !generateShape(file, format, entries)) {
    return {};
  }
  return file;
}

fs::path importedHome(int64_t entries) { return importedHome("mt940", entries); }

fs::path importedHome(const std::string& format, int64_t entries) {
  static std::map<std::pair<std::string, int64_t>, fs::path> homes;
  // Failures are remembered too, as an empty path, so a failed import is not tried again for the
  // same format and count.
  if (auto it = homes.find({format, entries}); it != homes.end()) return it->second;
  const fs::path input = generatedFile(format, entries);
  if (input.empty()) return homes[{format, entries}] = fs::path();
  std::string folder = "home-" + format + "-" + std::to_string(entries);
  for (char& c : folder)
    if (c == ':') c = '-';
  fs::path home = scratchFolder() / folder;
  // The copy goes beside the data folder's own files: no output may be among them.
  fs::create_directories(home / "out");
  const RunMeasure m = spawnMeasured(
      {TALLYMAR_EXE, input.string(), "-e", "DBASE", "-o", (home / "out" / "copy.sqlite").string()}, home,
      /*counted=*/false);
  std::error_code ec;
  fs::remove_all(home / "out", ec);
  fs::remove(input, ec);
  if (m.exitCode != 0) home.clear();
  return homes[{format, entries}] = home;
}

bool record(benchmark::State& state, const RunMeasure& m, int64_t entries) {
  // Tested before the exit code, because a killed run also has a non-zero one and would lose its
  // more exact message.
  if (m.stopped) {
    state.SkipWithError(("stopped at the time limit of " + std::to_string(runLimitSeconds()) + " s").c_str());
    return false;
  }
  if (m.exitCode != 0) {
    state.SkipWithError("the run failed");
    return false;
  }
  state.SetIterationTime(m.seconds);
  state.counters["cpu_s"] = m.cpuSeconds;
  state.counters["peak_MiB"] = m.peakMiB;
  state.counters["entries/s"] = static_cast<double>(entries) / m.seconds;
  if (m.instructions > 0) state.counters["instructions"] = m.instructions;
  return true;
}

}  // namespace tallymar::bench

namespace tallymar::bench {

RunMeasure importMeasured(const std::string& format, int64_t entries, const std::string& program) {
  const fs::path input = generatedFile(format, entries);
  if (input.empty()) return RunMeasure{};
  const fs::path home = scratchFolder() / ("import-" + format + "-" + std::to_string(entries));
  fs::remove_all(home);
  // The copy goes beside the data folder's own files: no output may be among them.
  fs::create_directories(home / "out");
  const fs::path copy = home / "out" / "copy.sqlite";
  // A small import first fills the home, uncounted, so the measured import does not start on an
  // empty folder. If it fails, its own result is returned.
  RunMeasure m = spawnMeasured({program, generatedFile(format, 100).string(), "-e", "DBASE", "-o", copy.string()},
                               home, /*counted=*/false);
  if (m.exitCode == 0) m = runMeasured({program, input.string(), "-e", "DBASE", "-o", copy.string()}, home);
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::remove(input, ec);
  return m;
}

// Subtracting the small run from the large one cancels costs that do not depend on the number of
// entries. With 2.09 s for 20000 entries and 0.10 s for 100, the result is 1.99 / 19900 = 0.0001 s
// per entry.
PerEntry perEntryAgainst(const std::string& shape, const std::function<RunMeasure(const fs::path& input)>& other) {
  constexpr int64_t kLarge = 20000, kSmall = 100;
  // Instructions are preferred and CPU seconds are the fallback, so both programs must be measured
  // the same way for their figures to share a unit.
  auto cost = [](const RunMeasure& m) { return m.instructions > 0 ? m.instructions : m.cpuSeconds; };
  RunMeasure them[2], read[2];
  for (int i = 0; i < 2; ++i) {
    const int64_t entries = i == 0 ? kLarge : kSmall;
    const fs::path input = generatedFile(shape, entries);
    if (input.empty()) return PerEntry{0, 0, "the shared measurements' generator is not here"};
    them[i] = other(input);
    read[i] = importMeasured(shape, entries);  // removes the generated file
    if (them[i].exitCode != 0 || read[i].exitCode != 0) return PerEntry{0, 0, "a run failed"};
  }
  const double entries = static_cast<double>(kLarge - kSmall);
  return PerEntry{(cost(read[0]) - cost(read[1])) / entries, (cost(them[0]) - cost(them[1])) / entries, {}};
}

}  // namespace tallymar::bench

#include "app/startup.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"
#include "support/error_module.h"

namespace tallymar::bench {

RunMeasure exportMeasured(int64_t entries, const fs::path& target, const std::function<void()>& write) {
  return exportMeasuredIn(importedHome(entries), target, write);
}

RunMeasure exportMeasuredIn(const fs::path& home, const fs::path& target, const std::function<void()>& write) {
  if (home.empty()) return RunMeasure{};
  // Startup and job state are changed in the forked child only, so the benchmark process keeps its
  // own. The measurement includes the startup.
  RunMeasure m = forkMeasured([&] {
    ::setenv("TALLYMAR_HOME", home.c_str(), 1);
    ::setenv("TALLYMAR_RESOURCES", (fs::path(TALLYMAR_EXE).parent_path() / "resources").c_str(), 1);
    if (!tallymar::app::RunHeadlessStartup().ok) return false;
    CAMTMT940::fBankFiles = std::vector<fs::path>{target};
    // The job is reset before writing, so success depends on write itself leaving it finished.
    tallymar::CurrentJob().unfinished();
    write();
    return tallymar::CurrentJob().isFinished() && !ErrorModule::bIsError;
  });
  std::error_code ec;
  fs::remove(target, ec);
  return m;
}

}  // namespace tallymar::bench
