#include "bench_support.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>

extern char** environ;

namespace tallymar::bench {

RunMeasure runMeasured(const std::vector<std::string>& argv, const std::filesystem::path& home) {
  RunMeasure m;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("TALLYMAR_HOME=", 0) != 0) env.push_back(*e);
  env.push_back("TALLYMAR_HOME=" + home.string());
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, cargs[0], nullptr, nullptr, cargs.data(), envp.data()) != 0) return m;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return m;
}

std::filesystem::path scratchFolder() {
  static std::filesystem::path p = [] {
    auto dir = std::filesystem::temp_directory_path() / ("tallymar-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
  }();
  return p;
}

}  // namespace tallymar::bench
