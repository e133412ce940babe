// Every analysis over a generated data set of a million transaction rows, and the
// duplicate search at 100k and 1M rows to show that it grows linearly.
//
// The data set is written once per size with the store's row inserter: four
// accounts, imported one after another, with a statement per account and day over
// two years; a few thousand counter-parties (some foreign, some with a wrong check
// digit, some without IBAN); amounts spread over five decades; batch entries with
// detail rows; repeated payments of the same amount to the same counter-party.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <fstream>

#include "analyses/pelterix.h"
#include "analyses_data_set.h"
#include "bench_support.h"
#include "charts/chart_series.h"
#include "currency/currency_conversion.h"
#include "currency/ecb_rates.h"
#include "grid/grid_export.h"
#include "grid/result_grid.h"
#include "grid/task_runner.h"
#include "gui/desktop.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/hand_over.h"
#include "gui/window_factory.h"
#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "query/query_builder.h"
#include "store/database/db.h"
#include "store/database/schema.h"
#include "store/dataset/generiek.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/values/dates.h"

namespace {

namespace fs = std::filesystem;
using tallymar::bench::writeDataSet;

// The data set of the given size, written on first use; fappDATA points at it.
void useDataSet(int64_t rows) {
  // The data sets are removed when the program ends.
  static struct Folders : std::map<int64_t, fs::path> {
    ~Folders() {
      std::error_code ec;
      for (const auto& [size, folder] : *this) fs::remove_all(folder, ec);
    }
  } folders;
  auto it = folders.find(rows);
  if (it == folders.end()) {
    const fs::path folder = tallymar::bench::scratchFolder() / ("analyses-" + std::to_string(rows));
    writeDataSet(folder, rows);
    it = folders.emplace(rows, folder).first;
  }
  RIVIruFUNCT::fappDATA = it->second;
  RIVIruFUNCT::sMainFilter = std::string();
}

const auto kLocale = Pelterix::DisplayLocale::C();

template <class F>
void runAnalysis(benchmark::State& state, F&& analysis) {
  useDataSet(state.range(0));
  int64_t rows = 0;
  for (auto _ : state) {
    rows = analysis();
  }
  state.counters["result_rows"] = static_cast<double>(rows);
}

#define ANALYSIS_BENCHMARK(name, expression)                  \
  static void name(benchmark::State& state) {                 \
    runAnalysis(state, [] { return (expression).rowcount; }); \
  }                                                           \
  BENCHMARK(name)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime()

ANALYSIS_BENCHMARK(BM_TransactionDetails, Pelterix::DSanalyse(Pelterix::kTransactionDetails));
ANALYSIS_BENCHMARK(BM_TotalsPerPartyIBAN, Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN));
ANALYSIS_BENCHMARK(BM_IBANsWithSeveralNames, Pelterix::DSanalyse(Pelterix::kIBANsWithSeveralNames));
ANALYSIS_BENCHMARK(BM_NamesWithTheirIBANs, Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs));
ANALYSIS_BENCHMARK(BM_InvalidIBANs, Pelterix::DSongeldigeIBAN());
ANALYSIS_BENCHMARK(BM_DataSetInformation, (*Pelterix::ShowInfo(kLocale).Dshare));
ANALYSIS_BENCHMARK(BM_BalanceOverview, Pelterix::DSSaldoOverzicht());
ANALYSIS_BENCHMARK(BM_Benford, Pelterix::DSbenfordLaw(false, false, kLocale));
ANALYSIS_BENCHMARK(BM_AmountsOfFirstDigit, (*Pelterix::ShowGetalfreqentie(1, false).Dshare));
ANALYSIS_BENCHMARK(BM_DuplicateCredits, Pelterix::DSdubbeleTransacties("CRDT", 14, kLocale));
ANALYSIS_BENCHMARK(BM_Weekdays, Pelterix::DSdayoftheweek());
ANALYSIS_BENCHMARK(BM_WeekdayDrillDown, (*Pelterix::Showweekdaytransactions("1", "BookgDt").Dshare));
ANALYSIS_BENCHMARK(BM_MonthPivot, Pelterix::DStransactiesPerPeriode());
ANALYSIS_BENCHMARK(BM_AmountDrillDown, (*Pelterix::ShowAMNT("100.00").Dshare));

// The duplicate search at two sizes: the time per row should stay about the same.
static void BM_DuplicateDebits(benchmark::State& state) {
  runAnalysis(state, [] { return Pelterix::DSdubbeleTransacties("DBIT", 14, kLocale).rowcount; });
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DuplicateDebits)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the result grid over the transaction list of the million-row data set ----

// The transaction list, read once per size.
const Dataset& transactionList(int64_t rows) {
  static std::map<int64_t, Dataset> lists;
  auto it = lists.find(rows);
  if (it == lists.end()) {
    useDataSet(rows);
    it = lists.emplace(rows, Pelterix::DSanalyse(Pelterix::kTransactionDetails)).first;
  }
  return it->second;
}

template <class F>
void runOnList(benchmark::State& state, F&& derive) {
  const Dataset& list = transactionList(state.range(0));
  int64_t rows = 0;
  for (auto _ : state) rows = derive(list);
  state.counters["result_rows"] = static_cast<double>(rows);
}

static void BM_GridSums(benchmark::State& state) {
  runOnList(state, [](const Dataset& d) { return tallymar::grid::sumCols(d).data->rowcount; });
}
BENCHMARK(BM_GridSums)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GridSearch(benchmark::State& state) {
  runOnList(state, [](const Dataset& d) { return tallymar::grid::SearchINdataSet(d, "klant 17").data->rowcount; });
}
BENCHMARK(BM_GridSearch)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GridQuickFilter(benchmark::State& state) {
  runOnList(state, [](const Dataset& d) {
    return tallymar::grid::QuickFilterdataSet(d, "relatie 18 bv", d.SearchCol("PartyNm")).data->rowcount;
  });
}
BENCHMARK(BM_GridQuickFilter)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GridCopyAll(benchmark::State& state) {
  const tallymar::platform::NumberLocale dutch{",", "."};
  runOnList(state, [&](const Dataset& d) {
    return static_cast<int64_t>(tallymar::grid::copyGridText(d, dutch)->size());
  });
}
BENCHMARK(BM_GridCopyAll)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pivot of the sums per counter-party and direction, run as the task window runs it.
static void BM_PivotQuery(benchmark::State& state) {
  useDataSet(state.range(0));
  tallymar::query::FilterDescription f;
  f.table = "Transactions";
  f.pivot = true;
  f.rowField = "PartyNm";
  f.colField = "CdtDbtInd";
  f.valueField = "Amt";
  f.aggregate = "Som";
  int64_t rows = 0;
  for (auto _ : state) {
    tallymar::grid::TaskRunner runner;
    runner.start([&](tallymar::grid::TaskContext& ctx) { return tallymar::query::Uitvoeren(f, ctx); });
    runner.wait();
    if (!runner.result()) {
      state.SkipWithError(runner.message().c_str());
      return;
    }
    rows = runner.result()->rowcount;
  }
  state.counters["result_rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PivotQuery)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The first 100,000 rows of the transaction list exported to one workbook.
static void BM_GridExport100k(benchmark::State& state) {
  const Dataset& list = transactionList(1000000);
  Dataset part;
  for (int64_t c = 1; c <= list.colcount; ++c) part.AddHead(list.GetHead(c), list.GetType(c));
  part.sData.assign(list.sData.begin(), list.sData.begin() + state.range(0) * list.colcount);
  part.FinishBulk();
  const fs::path target = tallymar::bench::scratchFolder() / "grid-export.xlsx";
  std::atomic<int64_t> count{0};
  for (auto _ : state) {
    const auto outcome = tallymar::grid::XLSXcreate(part, target, 500000, count);
    if (!outcome.done()) {
      state.SkipWithError(outcome.message.c_str());
      return;
    }
  }
  std::error_code ec;
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(target, ec)) / (1024.0 * 1024.0);
  fs::remove(target, ec);
}
BENCHMARK(BM_GridExport100k)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the result grid window over the same list, on the offscreen platform ----

// Resident memory of the process in MiB.
double residentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    const size_t digits = line.find_first_of("0123456789");
    double kib = 0;
    if (digits != std::string::npos) std::from_chars(line.data() + digits, line.data() + line.size(), kib);
    return kib / 1024.0;
  }
  return 0;
}

// What the Dataset's cells and heads take in memory.
double datasetMiB(const Dataset& d) {
  size_t bytes = d.sData.capacity() * sizeof(std::string);
  for (const std::string& cell : d.sData) {
    if (cell.capacity() > 15) bytes += cell.capacity() + 1;  // beyond the short-string buffer
  }
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void ensureApplication() {
  static std::unique_ptr<QApplication> app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "analyses_bench";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
  }();
}

// The transaction list as the grid receives it.
std::shared_ptr<Dataset> sharedList() {
  static std::shared_ptr<Dataset> list = std::make_shared<Dataset>(transactionList(1000000));
  return list;
}

// Opens the grid over the list and waits for its first page to be painted.
std::unique_ptr<tallymar::gui::KVXWindowDetails> openGridWindow(tallymar::gui::WindowFactory& windows,
                                                                tallymar::gui::Desktop& desktop) {
  RIVIruFUNCT::Dshare = sharedList();
  RIVIruFUNCT::sWindowName = "Transacties";
  RIVIruFUNCT::sInstruct = "1";
  auto w = std::make_unique<tallymar::gui::KVXWindowDetails>(windows, desktop);
  w->show();
  QApplication::processEvents();
  w->LBdetails->viewport()->repaint();
  return w;
}

// From the list to the grid's first page shown, and the memory the window adds to
// the list it shows (the window keeps no copy of the cells).
static void BM_GridWindowFirstPage(benchmark::State& state) {
  ensureApplication();
  const auto list = sharedList();
  tallymar::gui::ProgramWindows windows;
  tallymar::gui::Desktop desktop;
  double added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double before = residentMiB();
    state.ResumeTiming();
    auto w = openGridWindow(windows, desktop);
    state.PauseTiming();
    added = std::max(added, residentMiB() - before);
    w.reset();
    state.ResumeTiming();
  }
  const double own = datasetMiB(*list);
  state.counters["dataset_MiB"] = own;
  state.counters["window_added_MiB"] = added;
  state.counters["memory_ratio"] = (own + added) / own;
  state.counters["rows"] = static_cast<double>(list->rowcount);
}
BENCHMARK(BM_GridWindowFirstPage)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sums, a search and a quick filter started from the grid, each until its own
// grid has opened over the derived result.
template <class F>
void runFromGrid(benchmark::State& state, F&& action) {
  ensureApplication();
  tallymar::gui::ProgramWindows windows;
  tallymar::gui::Desktop desktop;
  auto w = openGridWindow(windows, desktop);
  // The derived grid is modal and its opener waits for it: it is closed as soon as
  // it shows, which ends the action.
  QTimer closer;
  closer.setInterval(1);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top != w.get() && top->isVisible() && qobject_cast<tallymar::gui::KVXWindowDetails*>(top)) top->close();
    }
  });
  int64_t rows = 0;
  for (auto _ : state) {
    closer.start();
    action(*w);
    closer.stop();
    rows = RIVIruFUNCT::Dshare ? RIVIruFUNCT::Dshare->rowcount : 0;
    state.PauseTiming();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["result_rows"] = static_cast<double>(rows);
}

static void BM_GridWindowSums(benchmark::State& state) {
  runFromGrid(state, [](tallymar::gui::KVXWindowDetails& w) { w.sumCols(); });
}
BENCHMARK(BM_GridWindowSums)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GridWindowSearch(benchmark::State& state) {
  runFromGrid(state, [](tallymar::gui::KVXWindowDetails& w) { w.SearchINdataSet("klant 17"); });
}
BENCHMARK(BM_GridWindowSearch)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GridWindowQuickFilter(benchmark::State& state) {
  runFromGrid(state, [](tallymar::gui::KVXWindowDetails& w) {
    w.QuickFilterdataSet("relatie 18 bv", w.DataSetAdd->SearchCol("PartyNm"));
  });
}
BENCHMARK(BM_GridWindowQuickFilter)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two chart series over the same data set (each should stay within a second).
static void BM_MonthlyIncomeExpenditureChart(benchmark::State& state) {
  runAnalysis(state, [] {
    const auto years = tallymar::charts::ChartYears();
    const auto sums = tallymar::charts::MonthlyIncomeExpenditure(years.empty() ? "" : years.back());
    return static_cast<int64_t>(years.size() + (sums ? 12 : 0));
  });
}
BENCHMARK(BM_MonthlyIncomeExpenditureChart)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

static void BM_DailyBalanceChart(benchmark::State& state) {
  runAnalysis(state, [] {
    // The chart's period is the scope's.
    RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, true, "2022-01-01", "2023-12-31");
    const size_t points = tallymar::charts::DailyBalanceSeries().points.size();
    RIVIruFUNCT::sMainFilter = std::string();
    return static_cast<int64_t>(points);
  });
}
BENCHMARK(BM_DailyBalanceChart)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// ECB rates for every weekday of the data set's period, answered without a network.
class GeneratedRates : public ECBfunctions {
 protected:
  tallymar::platform::HttpReply fetch(const std::string&) override {
    std::string body =
        "<message:GenericData xmlns:message=\"m\" xmlns:generic=\"g\"><message:DataSet><generic:Series>";
    for (int64_t day = -30; day < 760; ++day) {
      const tallymar::CivilDate date = tallymar::addDays({2022, 1, 1}, day);
      if (tallymar::weekdaySundayFirst(date) == 1 || tallymar::weekdaySundayFirst(date) == 7) continue;
      body += "<generic:Obs><generic:ObsDimension value=\"" + tallymar::formatIsoDate(date) +
              "\"/><generic:ObsValue value=\"" + tallymar::formatFixed(1.05 + 0.0001 * static_cast<double>(day % 97), 4) +
              "\"/></generic:Obs>";
    }
    body += "</generic:Series></message:DataSet></message:GenericData>";
    ++requests;
    return {true, 200, body, ""};
  }

 public:
  int64_t requests = 0;
};

// Converting every row of the data set from euros to dollars at the ECB rate of
// its booking date, on a fresh copy of the data set each time.
static void BM_ConvertCurrency(benchmark::State& state) {
  useDataSet(state.range(0));
  const fs::path original = RIVIruFUNCT::fappDATA;
  const fs::path copy = tallymar::bench::scratchFolder() / "conversion";
  int64_t rows = 0, requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::create_directories(copy);
    fs::copy_file(original / "data.sqlite", copy / "data.sqlite", fs::copy_options::overwrite_existing);
    RIVIruFUNCT::fappDATA = copy;
    GeneratedRates ecb;
    state.ResumeTiming();
    const auto outcome = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-01-09");
    if (outcome.result != tallymar::currency::ConversionResult::Converted) {
      state.SkipWithError(outcome.message.c_str());
      break;
    }
    rows = outcome.rows;
    requests = ecb.requests;
  }
  RIVIruFUNCT::fappDATA = original;
  std::error_code ec;
  fs::remove_all(copy, ec);
  state.counters["rows_converted"] = static_cast<double>(rows);
  state.counters["rate_requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_ConvertCurrency)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
