// The scope dialog and the account list over the 1,000,000-entry data set, on the
// offscreen platform: from the command to the window shown with its account list.
// The scope dialog takes its accounts from the main window's refresh of the data
// set's summary (measured with it); the account list reads the distinct accounts
// of every statement row.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QTableWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/shell.h"
#include "bench_support.h"
#include "gui/desktop.h"
#include "gui/scope/account_list.h"
#include "gui/scope/window_filter.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;

namespace {

constexpr int64_t kEntries = 1000000;

// The imported data set as the program finds it at start-up; false without one.
bool prepare() {
  // Kept to the end of the process: destroyed among the statics at exit, the
  // application outlives parts of Qt it needs and crashes the run's end.
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "scope_dialog_bench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
  static const fs::path home = importedHome(kEntries);
  if (home.empty()) return false;
  ::setenv("TALLYMAR_HOME", home.c_str(), 1);
  RIVIruFUNCT::InitialiseModules();
  RIVIruFUNCT::sProgname = "Tallymar";
  RIVIruFUNCT::sProgvers = "1.6";
  RIVIruFUNCT::OpenSettingsDatabase();
  RIVIruFUNCT::LoadTexts("NL");
  return fs::exists(RIVIruFUNCT::DataSetFile());
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

static void BM_ScopeDialogShownWithAccounts(benchmark::State& state) {
  if (!prepare()) {
    state.SkipWithError("no data set");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tallymar::app::RefreshDataSetStatus();
    tallymar::gui::WindowFilter dialog(nullptr);
    dialog.show();
    QApplication::processEvents();
    state.SetIterationTime(since(start));
    if (dialog.LBiban->rowCount() == 0) state.SkipWithError("no accounts listed");
  }
}
BENCHMARK(BM_ScopeDialogShownWithAccounts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_AccountListShown(benchmark::State& state) {
  if (!prepare()) {
    state.SkipWithError("no data set");
    return;
  }
  tallymar::gui::Desktop desktop;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tallymar::gui::WindowSHOWbankacc window(nullptr, desktop);
    window.show();
    QApplication::processEvents();
    state.SetIterationTime(since(start));
    if (window.LBbankrekening->count() == 0) state.SkipWithError("no accounts listed");
  }
}
BENCHMARK(BM_AccountListShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
