// What the job window costs an import: the same 100,000-entry CAMT.053 import run
// by the bare worker (as the command line runs its reader, without a window) and
// under the job window, whose timer polls the job state on the offscreen platform.
// Both are timed from the start of the worker to its end. A small import (about
// 6 KB) is also timed as the user waits for it: from opening the window to its
// closing, which should take well under half a second; and so is the statement
// workbook export of that small data set, which holds its query phase until the
// window has shown it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench_support.h"
#include "generator.h"
#include "gui/status_bank.h"
#include "gui/window_factory.h"
#include "jobs/job_runner.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/error_module.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;

namespace {

constexpr int64_t kEntries = 100000;

// Made again whenever it is missing: a benchmark removes its folder when it ends,
// and a repetition starts from nothing.
fs::path statementFile() {
  const fs::path f = scratchFolder() / "job-window" / "statement.xml";
  if (!fs::exists(f)) {
    fs::create_directories(f.parent_path());
    GeneratorOptions options;
    options.entries = kEntries;
    generateCamt053(f, options);
  }
  return f;
}

// The smallest generated statement of at least 6 KB.
fs::path smallStatementFile() {
  const fs::path f = scratchFolder() / "job-window" / "small.xml";
  if (!fs::exists(f)) {
    fs::create_directories(f.parent_path());
    GeneratorOptions options;
    for (options.entries = 1; options.entries < 1000; ++options.entries) {
      generateCamt053(f, options);
      if (fs::file_size(f) >= 6000) break;
    }
  }
  return f;
}

void prepareImport(const fs::path& statement = statementFile()) {
  static std::unique_ptr<QApplication> app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "job_window_bench";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
  }();
  const fs::path home = scratchFolder() / "job-window" / "home";
  fs::create_directories(home);
  ::setenv("TALLYMAR_HOME", home.c_str(), 1);
  RIVIruFUNCT::InitialiseModules();
  RIVIruFUNCT::sProgname = "Tallymar";
  RIVIruFUNCT::sProgvers = "1.6";
  RIVIruFUNCT::OpenSettingsDatabase();
  CAMTMT940::sBANKactie = std::string("READ");
  CAMTMT940::fBankFiles = std::vector<fs::path>{statement};
  ErrorModule::ResetERROR();
}

// Seconds from opening the job window until it has closed at the job's end.
double openToClosed(tallymar::gui::StatusBANK& job) {
  QEventLoop loop;
  QObject::connect(&job, &QDialog::finished, &loop, &QEventLoop::quit);
  const auto start = std::chrono::steady_clock::now();
  job.open();
  loop.exec();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

static void BM_ImportBareWorker(benchmark::State& state) {
  for (auto _ : state) {
    prepareImport();
    tallymar::jobs::JobWorker worker;
    const auto start = std::chrono::steady_clock::now();
    worker.start(tallymar::jobs::ProgramStateOrder());
    worker.wait();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(kEntries), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImportBareWorker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_ImportUnderJobWindow(benchmark::State& state) {
  for (auto _ : state) {
    prepareImport();
    tallymar::gui::ProgramWindows windows;
    tallymar::gui::StatusBANK job(windows);
    QEventLoop loop;
    QTimer watch;
    // The worker's end, seen by polling as the window itself sees it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (job.workerState() != tallymar::jobs::WorkerState::Running) loop.quit();
    });
    const auto start = std::chrono::steady_clock::now();
    job.open();
    watch.start(10);
    loop.exec();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    job.hide();
  }
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(kEntries), benchmark::Counter::kIsIterationInvariantRate);
  std::error_code ec;
  fs::remove_all(scratchFolder() / "job-window", ec);  // some hundred megabytes of input and data set
}
BENCHMARK(BM_ImportUnderJobWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_SmallImportWindowOpenToClosed(benchmark::State& state) {
  for (auto _ : state) {
    prepareImport(smallStatementFile());
    tallymar::gui::ProgramWindows windows;
    tallymar::gui::StatusBANK job(windows);
    state.SetIterationTime(openToClosed(job));
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(smallStatementFile()));
}
BENCHMARK(BM_SmallImportWindowOpenToClosed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_SmallWorkbookExportWindowOpenToClosed(benchmark::State& state) {
  prepareImport(smallStatementFile());
  {
    tallymar::jobs::JobWorker worker;  // the data set to export
    worker.start(tallymar::jobs::ProgramStateOrder());
    worker.wait();
  }
  const fs::path out = scratchFolder() / "job-window" / "small.xlsx";
  for (auto _ : state) {
    tallymar::gui::PrepareInteractiveJob(nullptr, "WRITE", {out}, "95");
    tallymar::gui::ProgramWindows windows;
    tallymar::gui::StatusBANK job(windows);
    state.SetIterationTime(openToClosed(job));
    if (job.workerState() != tallymar::jobs::WorkerState::Finished || !fs::exists(out)) {
      state.SkipWithError("the export failed");
      return;
    }
  }
}
BENCHMARK(BM_SmallWorkbookExportWindowOpenToClosed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
