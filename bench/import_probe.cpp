// Several files imported as one import, as the window imports the files dropped on
// it, in a process of its own so that its peak memory is its own:
//
//   tallymar_import_probe REPORT FILE...             the window's import (the job runner)
//   tallymar_import_probe REPORT --decision FILE...  the import's steps, the decision
//                                                    at its end timed alone
//
// REPORT gets "status N" (0: the import was done), "notes N" (the job's messages),
// and with --decision "decision_s", "decision_cpu_s" (the seconds the ledger's
// decision of every account took once every file was read, wall and this thread's
// CPU) and "removed N" (the rows it left out). The job's messages follow, one a line.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "jobs/data_set_swap.h"
#include "jobs/format_detection.h"
#include "jobs/format_registry.h"
#include "jobs/import_checks.h"
#include "jobs/import_run.h"
#include "jobs/job_runner.h"
#include "store/job/facade.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"

namespace fs = std::filesystem;

namespace {

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What ImportFiles does, the decision at the end timed on its own: the files read
// under the import's checks into a fresh data set, then the checks finished.
bool importTimingTheDecision(const std::vector<fs::path>& files, std::FILE* report) {
  using namespace tallymar::jobs;
  tallymar::JobContext job;
  tallymar::RunningJob running(job);
  tallymar::Job work = tallymar::ProgramStateJob();
  work.context = &job;
  CAMTMT940class facade(work);
  RecoverInterruptedRun();
  const FormatRegistry& table = StandardFormats();
  ResetImportCounters(job.run());
  if (!CreateFreshDataSet(facade).done()) return false;
  ImportChecks checks(job);
  for (const fs::path& file : files) {
    const Recognised recognised = RecogniseFile(table, file);
    if (!recognised.format) return false;
    if (checks.sameAsEarlierFile(file)) continue;
    if (!ReadCheckedFile(table, facade, file, CodeOf(recognised.format), recognised.kind, checks).done()) return false;
  }
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = threadCpuSeconds();
  int64_t removed = 0;
  for (const auto& [place, rows] : checks.finish(facade.fDatabase)) removed += rows;
  const double cpu = threadCpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!checks.failure().empty()) return false;
  KeepFreshDataSet();
  std::fprintf(report, "status 0\nnotes %zu\ndecision_s %.6f\ndecision_cpu_s %.6f\nremoved %lld\n", job.noteCount(),
               wall, cpu, static_cast<long long>(removed));
  job.writeMessages(report);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::FILE* report = std::fopen(argv[1], "w");
  if (!report) return 2;
  bool decision = false;
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--decision")
      decision = true;
    else
      files.emplace_back(argv[i]);
  }
  if (!tallymar::app::RunHeadlessStartup().ok) return 1;
  if (decision) {
    const bool done = importTimingTheDecision(files, report);
    std::fclose(report);
    return done ? 0 : 1;
  }
  CAMTMT940::sBANKactie = std::string("READ");
  CAMTMT940::fBankFiles = files;
  tallymar::jobs::JobRunner runner;
  const tallymar::Status status = runner.Run(tallymar::jobs::ProgramStateOrder());
  const tallymar::JobContext& job = tallymar::CurrentJob();
  std::fprintf(report, "status %d\nnotes %zu\n", status == tallymar::Status::Done ? 0 : 1, job.noteCount());
  job.writeMessages(report);
  std::fclose(report);
  return status == tallymar::Status::Done ? 0 : 1;
}
