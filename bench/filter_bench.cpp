// The smart filter over the data set of a million imported entries: the value
// picker's distinct values of a column, and a saved filter run end to end (the
// definition loaded into the dialog's model, the hand-over, the query as the task
// window runs it, and the first page of the result grid).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/startup.h"
#include "bench_support.h"
#include "filters/filter_dialog_model.h"
#include "filters/value_picker.h"
#include "grid/result_grid.h"
#include "grid/task_runner.h"
#include "platform/number_locale.h"
#include "query/query_builder.h"
#include "store/program/modules.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;
using Clock = std::chrono::steady_clock;

namespace {

bool useImportedDataSet(benchmark::State& state) {
  static int64_t prepared = -1;
  if (prepared == state.range(0)) return true;
  const fs::path home = importedHome(state.range(0));
  if (home.empty()) {
    state.SkipWithError("the import of the generated statement failed");
    return false;
  }
  ::setenv("TALLYMAR_HOME", home.c_str(), 1);
  ::setenv("TALLYMAR_RESOURCES", (fs::path(TALLYMAR_EXE).parent_path() / "resources").c_str(), 1);
  if (!tallymar::app::RunHeadlessStartup().ok) {
    state.SkipWithError("the start-up failed");
    return false;
  }
  prepared = state.range(0);
  return true;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// The value picker's list for the counter-party name and for the booking date.
static void BM_ValuePickerDistinctValues(benchmark::State& state) {
  if (!useImportedDataSet(state)) return;
  size_t names = 0, dates = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    names = tallymar::filters::distinctColumnValues("Transactions", "PartyNm").size();
    dates = tallymar::filters::distinctColumnValues("Transactions", "BookgDt").size();
    state.SetIterationTime(secondsSince(start) / 2);  // per column
  }
  state.counters["names"] = static_cast<double>(names);
  state.counters["dates"] = static_cast<double>(dates);
}
// The manual time is per column; the CPU time covers both columns.
BENCHMARK(BM_ValuePickerDistinctValues)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MeasureProcessCPUTime();

// The value picker's list for one column each, of every kind the table holds: few
// names, some thousands of dates, a quarter of a million amounts (REAL), and a
// text that differs in every row.
static void BM_ValuePickerColumn(benchmark::State& state) {
  static const char* const kColumns[] = {"PartyNm", "BookgDt", "Amt", "Ustrd"};
  const char* column = kColumns[state.range(1)];
  state.SetLabel(column);
  if (!useImportedDataSet(state)) return;
  size_t values = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    values = tallymar::filters::distinctColumnValues("Transactions", column).size();
    state.SetIterationTime(secondsSince(start));
  }
  state.counters["values"] = static_cast<double>(values);
}
BENCHMARK(BM_ValuePickerColumn)
    ->ArgsProduct({{1000000}, {0, 1, 2, 3}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MeasureProcessCPUTime();

static void BM_SavedFilterRun(benchmark::State& state) {
  if (!useImportedDataSet(state)) return;
  const std::string saved =
      R"({"FilterModes":"1","AmtAsSaldo":"true","TableName":"Transactions","filterDRAAIcolField":"",)"
      R"("filterDRAAIrowField":"","filterDRAAIvalueField":"","filterDRAAIbewerkingField":"Som",)"
      R"("FilterOptions":[{"Veld":"CdtDbtInd","Conditie":"gelijk aan","Waarde":"DBIT"},)"
      R"({"Veld":"Amt","Conditie":"groter dan","Waarde":"10"}],)"
      R"("SelectedFields":[{"FieldName":"BookgDt"},{"FieldName":"StmtIBAN"},{"FieldName":"PartyNm"},)"
      R"({"FieldName":"PartyIBAN"},{"FieldName":"Amt"},{"FieldName":"CdtDbtInd"},{"FieldName":"Ustrd"}],)"
      R"("UnselectedFields":{}})";
  const auto locale = tallymar::platform::NumberLocale{};
  int64_t rows = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    tallymar::filters::FilterDialogModel model(RIVIruFUNCT::DataSetFile());
    model.changeTable(0);
    model.apply(tallymar::filters::parseDefinition(saved));
    benchmark::DoNotOptimize(model.fillHandOverForRun());
    tallymar::filters::SetOpenFilterDialogTable(model.state().sTabel);
    tallymar::grid::TaskRunner runner;
    runner.start([](tallymar::grid::TaskContext& ctx) {
      return tallymar::query::Uitvoeren(tallymar::query::fromHandOver(tallymar::filters::OpenFilterDialogTable()), ctx);
    });
    runner.wait();
    if (!runner.result()) {
      state.SkipWithError(runner.message().c_str());
      return;
    }
    tallymar::grid::GridPager pager(runner.result());
    pager.Showdata();
    size_t shownChars = 0;
    for (int64_t r = 0; r < pager.iRowShowCount(); ++r) {
      for (int64_t c = 0; c < pager.data().colcount; ++c) {
        shownChars += tallymar::grid::displayCell(pager.data(), r, c, locale).size();
      }
    }
    benchmark::DoNotOptimize(shownChars);
    state.SetIterationTime(secondsSince(start));
    rows = runner.result()->rowcount;
  }
  state.counters["result_rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SavedFilterRun)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MeasureProcessCPUTime();
