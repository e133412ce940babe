// Analyse -> Smartfilter as the user runs it once the dialog's run button is pressed:
// Transactions, every field an output field, StmtCcy equal to EUR (every entry of the
// analyses' data set, analyses_data_set.h, at 30,000, 300,000 and 2,000,000 entries).
// Each run is a forked child that starts the windows as the program does, runs the
// query in the task window (as the dialog has it run), and opens the result grid:
// the time to its first page and the peak resident memory until then, beside the
// memory of the grid window alone over an empty result of the same heads (the
// window's own); then the grid scrolled page by page to its last row and closed, the
// peak after it and the resident memory once it has closed, and once the allocator
// has handed back what it kept of the freed memory (malloc_trim, here alone).
//
// BM_SmartFilterResult/N/0: the selection read from the data set as it is shown.
// BM_SmartFilterResult/N/1: the selection read whole into memory first, as the task
// window handed it over before (Uitvoeren's Dataset). At 2,000,000 entries this
// takes some 4.5 GB; it runs only with TALLYMAR_BENCH_SMART_FILTER_WHOLE set.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <malloc.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "analyses_data_set.h"
#include "bench_support.h"
#include "filters/filter_definition.h"
#include "filters/filter_dialog_model.h"
#include "gui/desktop.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/hand_over.h"
#include "gui/task/task_window.h"
#include "gui/window_factory.h"
#include "query/query_builder.h"
#include "store/database/schema.h"
#include "store/program/modules.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The data set of the given size, written on first use; fappDATA points at it.
void useDataSet(int64_t rows) {
  static std::map<int64_t, fs::path> folders;
  auto it = folders.find(rows);
  if (it == folders.end()) {
    const fs::path folder = tallymar::bench::scratchFolder() / ("smart-filter-" + std::to_string(rows));
    tallymar::bench::writeDataSet(folder, rows);
    it = folders.emplace(rows, folder).first;
  }
  RIVIruFUNCT::fappDATA = it->second;
  RIVIruFUNCT::sMainFilter = std::string();
}

// The peak, or the present, resident memory of this process, in MiB.
double statusMiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) != 0) continue;
    return std::stod(line.substr(std::string(key).size())) / 1024.0;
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
    firstPagePeakMiB = statusMiB("VmHWM:");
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

// The dialog's hand-over of the run: every field of the transactions, StmtCcy equal to EUR.
void handOverTheRun() {
  CAMTMT940::filterDRAAIaan = false;
  CAMTMT940::filterveldenAAN.assign(tallymar::schema::kTransactionColumns.begin(),
                                    tallymar::schema::kTransactionColumns.end());
  CAMTMT940::filterVELD = {"StmtCcy"};
  CAMTMT940::filterOPERATOR = {"gelijk aan"};
  CAMTMT940::filterWAARDE = {"EUR"};
  tallymar::filters::SetOpenFilterDialogTable("Transactions");
  RIVIruFUNCT::iTaskprogressBar = tallymar::gui::kTaskFilterQuery;
  RIVIruFUNCT::sWindowName = "Filter op tabel: Transactions [StmtCcy|gelijk aan|{EUR}] ";
}

// In the child: the windows as the program starts them, the run and its grid (or,
// for the window's own memory, a grid over an empty result of the same heads).
// Writes the figures into `figures`.
bool runInChild(int way, const fs::path& figures) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "smart_filter_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  FirstPageWindows windows;
  tallymar::gui::Desktop desktop;
  handOverTheRun();
  const Clock::time_point start = Clock::now();
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>();
  if (way == 0) {
    // As the dialog's run button has it run, and the command then opens the grid.
    if (tallymar::gui::RunTaskWindowFor(nullptr, desktop, windows) != tallymar::grid::TaskStatus::Done) return false;
  } else if (way == 1) {
    std::shared_ptr<Dataset> whole;
    const auto status = tallymar::gui::RunTaskInWindow(
        nullptr, desktop, windows, tallymar::gui::kTaskFilterQuery,
        [filter = tallymar::query::fromHandOver("Transactions")](tallymar::grid::TaskContext& context) {
          return tallymar::query::Uitvoeren(filter, context);
        },
        &whole);
    if (status != tallymar::grid::TaskStatus::Done) return false;
    RIVIruFUNCT::Dshare = whole;
    RIVIruFUNCT::DshareRows.reset();
  } else {
    auto empty = std::make_shared<Dataset>();
    for (const auto& column : tallymar::schema::kTransactionColumns)
      empty->AddHead(std::string(column), column == "Amt" || column == "AmtDtlsAmt" ? kAmount : kCode);
    empty->AppendCell("");
    empty->FinishBulk();
    RIVIruFUNCT::Dshare = empty;
  }
  if (!tallymar::filters::opensResultGrid(RIVIruFUNCT::Dshare.get())) return false;
  RIVIruFUNCT::sInstruct = "1";
  windows.ShowResultGrid(nullptr);
  const double afterCloseMiB = statusMiB("VmRSS:");
  // What of that the allocator only keeps for reuse, freed but not handed back.
  malloc_trim(0);
  const double trimmedMiB = statusMiB("VmRSS:");
  std::ofstream out(figures);
  out << std::chrono::duration<double>(windows.shownAt - start).count() << " " << windows.rowsShown << " "
      << windows.firstPagePeakMiB << " " << std::chrono::duration<double>(windows.lastShownAt - windows.shownAt).count()
      << " " << windows.rowsAtTheEnd << " " << afterCloseMiB << " " << trimmedMiB << "\n";
  return static_cast<bool>(out);
}

struct Ran {
  tallymar::bench::RunMeasure run;  // its peak: after scrolling to the last row
  double firstPageSeconds = 0;
  int64_t rowsShown = 0;
  double firstPagePeakMiB = 0;
  double scrollSeconds = 0;
  int64_t rowsAtTheEnd = 0;
  double afterCloseMiB = 0;
  double trimmedMiB = 0;
};

Ran runMeasured(int way) {
  const fs::path figures = tallymar::bench::scratchFolder() / "smart-filter.txt";
  Ran r;
  r.run = tallymar::bench::forkMeasured([&] { return runInChild(way, figures); });
  std::ifstream in(figures);
  in >> r.firstPageSeconds >> r.rowsShown >> r.firstPagePeakMiB >> r.scrollSeconds >> r.rowsAtTheEnd >>
      r.afterCloseMiB >> r.trimmedMiB;
  std::error_code ec;
  fs::remove(figures, ec);
  return r;
}

static void BM_SmartFilterResult(benchmark::State& state) {
  const int64_t entries = state.range(0);
  const int way = static_cast<int>(state.range(1));
  if (way == 1 && entries > 300000 && !std::getenv("TALLYMAR_BENCH_SMART_FILTER_WHOLE")) {
    state.SkipWithError("the whole result at this size runs with TALLYMAR_BENCH_SMART_FILTER_WHOLE set");
    return;
  }
  useDataSet(entries);
  const Ran own = runMeasured(2);
  Ran ran;
  for (auto _ : state) {
    ran = runMeasured(way);
    if (ran.run.exitCode != 0) {
      state.SkipWithError("the result did not open");
      return;
    }
    state.SetIterationTime(ran.firstPageSeconds);
  }
  state.counters["first_page_s"] = ran.firstPageSeconds;
  state.counters["peak_MiB"] = ran.firstPagePeakMiB;
  state.counters["window_own_MiB"] = own.firstPagePeakMiB;
  state.counters["above_window_MiB"] = ran.firstPagePeakMiB - own.firstPagePeakMiB;
  state.counters["rows_shown"] = static_cast<double>(ran.rowsShown);
  // Scrolled page by page down to the last row, then closed.
  state.counters["scrolled_peak_MiB"] = ran.run.peakMiB;
  state.counters["scroll_s"] = ran.scrollSeconds;
  state.counters["rows_at_the_end"] = static_cast<double>(ran.rowsAtTheEnd);
  state.counters["closed_MiB"] = ran.afterCloseMiB;
  state.counters["closed_above_window_MiB"] = ran.afterCloseMiB - own.afterCloseMiB;
  state.counters["trimmed_above_window_MiB"] = ran.trimmedMiB - own.trimmedMiB;
}
BENCHMARK(BM_SmartFilterResult)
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
