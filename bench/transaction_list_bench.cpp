// Analyse -> transaction details as the user opens it, up to its first page shown,
// over the analyses' data set at 30,000, 300,000 and 2,000,000 entries
// (analyses_data_set.h): the time to the first page and the peak resident memory
// until then, each run in a forked child that starts the windows as the program
// does, beside the memory of the grid window alone over an empty list (the window's
// own); then the list scrolled page by page to its last row, and the peak after it.
//
// BM_TransactionListFirstPage/N/0: the list read from the data set as it is shown.
// BM_TransactionListFirstPage/N/1: the list read whole into memory first, as the
// grid took it before (the analysis DSanalyse(1) handed over as a Dataset).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "analyses/pelterix.h"
#include "analyses_data_set.h"
#include "bench_support.h"
#include "gui/desktop.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/hand_over.h"
#include "gui/task/analyse_commands.h"
#include "gui/window_factory.h"
#include "store/program/modules.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The data set of the given size, written on first use; fappDATA points at it.
void useDataSet(int64_t rows) {
  static std::map<int64_t, fs::path> folders;
  auto it = folders.find(rows);
  if (it == folders.end()) {
    const fs::path folder = tallymar::bench::scratchFolder() / ("transactions-" + std::to_string(rows));
    tallymar::bench::writeDataSet(folder, rows);
    it = folders.emplace(rows, folder).first;
  }
  RIVIruFUNCT::fappDATA = it->second;
  RIVIruFUNCT::sMainFilter = std::string();
}

// The program's windows, but the result grid is shown without waiting for the user:
// opened, its first page painted, then closed.
// The peak resident memory of this process so far, in MiB.
double peakMiBSoFar() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) != 0) continue;
    return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The program's windows, but the result grid is shown without waiting for the user:
// opened, its first page painted, then scrolled page by page to its last row, which
// is painted too, then closed.
class FirstPageWindows : public tallymar::gui::ProgramWindows {
 public:
  Clock::time_point shownAt, lastShownAt;
  int64_t rowsShown = 0, rowsAtTheEnd = 0;
  double firstPagePeakMiB = 0;
  void ShowResultGrid(QWidget* parent) override {
    tallymar::gui::Desktop desktop;
    tallymar::gui::KVXWindowDetails window(*this, desktop, parent);
    window.show();
    QApplication::processEvents();
    window.LBdetails->viewport()->repaint();
    shownAt = Clock::now();
    rowsShown = window.model() ? window.model()->rowCount() : 0;
    firstPagePeakMiB = peakMiBSoFar();
    QScrollBar* bar = window.LBdetails->verticalScrollBar();
    for (int64_t before = -1; window.model() && window.model()->rowCount() != before;) {
      before = window.model()->rowCount();
      QApplication::processEvents();  // the scroll range follows the rows loaded
      bar->setValue(bar->maximum());
    }
    window.LBdetails->viewport()->repaint();
    lastShownAt = Clock::now();
    rowsAtTheEnd = window.model() ? window.model()->rowCount() : 0;
    window.close();
  }
};

// In the child: the windows as the program starts them, then the command (or, for
// the window's own memory, a grid over an empty list). Writes the seconds to the
// first page and the rows shown into `figures`.
bool openInChild(int way, const fs::path& figures) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "transaction_list_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  FirstPageWindows windows;
  const Clock::time_point start = Clock::now();
  if (way == 0) {
    if (!tallymar::gui::OpenTransactionList(windows, nullptr, 52, {})) return false;
  } else if (way == 1) {
    RIVIruFUNCT::Dshare = std::make_shared<Dataset>(Pelterix::DSanalyse(Pelterix::kTransactionDetails));
    RIVIruFUNCT::sInstruct = "1";
    RIVIruFUNCT::sWindowName = "Transaction details";
    windows.ShowResultGrid(nullptr);
  } else {
    auto empty = std::make_shared<Dataset>();
    for (const char* head : {"StmtIBAN", "BookgDt", "ValDt", "Amount", "StmtCcy", "Ustrd", "RmtInfRef", "PartyNm",
                             "PartyIBAN", "AddtlNtryInf"})
      empty->AddHead(head, kText);
    RIVIruFUNCT::Dshare = empty;
    RIVIruFUNCT::sInstruct = "1";
    RIVIruFUNCT::sWindowName = "Transaction details";
    windows.ShowResultGrid(nullptr);
  }
  std::ofstream out(figures);
  out << std::chrono::duration<double>(windows.shownAt - start).count() << " " << windows.rowsShown << " "
      << windows.firstPagePeakMiB << " " << std::chrono::duration<double>(windows.lastShownAt - windows.shownAt).count()
      << " " << windows.rowsAtTheEnd << "\n";
  return static_cast<bool>(out);
}

struct Opened {
  tallymar::bench::RunMeasure run;  // its peak: after scrolling to the last row
  double firstPageSeconds = 0;
  int64_t rowsShown = 0;
  double firstPagePeakMiB = 0;
  double scrollSeconds = 0;
  int64_t rowsAtTheEnd = 0;
};

Opened openMeasured(int way) {
  const fs::path figures = tallymar::bench::scratchFolder() / "first-page.txt";
  Opened o;
  o.run = tallymar::bench::forkMeasured([&] { return openInChild(way, figures); });
  std::ifstream in(figures);
  in >> o.firstPageSeconds >> o.rowsShown >> o.firstPagePeakMiB >> o.scrollSeconds >> o.rowsAtTheEnd;
  std::error_code ec;
  fs::remove(figures, ec);
  return o;
}

static void BM_TransactionListFirstPage(benchmark::State& state) {
  const int64_t entries = state.range(0);
  const int way = static_cast<int>(state.range(1));
  useDataSet(entries);
  const Opened own = openMeasured(2);
  Opened opened;
  for (auto _ : state) {
    opened = openMeasured(way);
    if (opened.run.exitCode != 0) {
      state.SkipWithError("the list did not open");
      return;
    }
    state.SetIterationTime(opened.firstPageSeconds);
  }
  state.counters["first_page_s"] = opened.firstPageSeconds;
  state.counters["peak_MiB"] = opened.firstPagePeakMiB;
  state.counters["window_own_MiB"] = own.firstPagePeakMiB;
  state.counters["above_window_MiB"] = opened.firstPagePeakMiB - own.firstPagePeakMiB;
  state.counters["rows_shown"] = static_cast<double>(opened.rowsShown);
  // Scrolled page by page down to the last row.
  state.counters["scrolled_peak_MiB"] = opened.run.peakMiB;
  state.counters["scroll_s"] = opened.scrollSeconds;
  state.counters["rows_at_the_end"] = static_cast<double>(opened.rowsAtTheEnd);
}
BENCHMARK(BM_TransactionListFirstPage)
    ->Args({30000, 0})
    ->Args({300000, 0})
    ->Args({2000000, 0})
    ->Args({30000, 1})
    ->Args({300000, 1})
    ->Args({2000000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
