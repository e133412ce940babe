// Export of a data set of 100,000 rows (6 accounts, statements of 500 rows with
// their opening balances) as MT940 and as OFX: wall time per export and the peak
// memory of a process that does nothing but the export.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include "bench_support.h"
#include "store/dates.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/schema.h"
#include "store/text_helpers.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kRows = 100000;
constexpr int kAccounts = 6;
constexpr int kRowsPerStatement = 500;

const char* kAccountIbans[] = {"NL91ABNA0417164300", "NL20INGB0001234567", "NL39RABO0300065264",
                               "NL02ABNA0123456789", "NL69INGB0123456789", "NL44RABO0123456789"};
const char* kNames[] = {"Jansen Installatietechniek BV", "De Vries Bakkerij", "Stichting Oranje Fonds",
                        "Bakker & Zn. Transport", "Gemeente Utrecht", "Albert Heijn 1234 Utrecht",
                        "Belastingdienst", "Visser Administratie", "Eneco Energie Levering",
                        "Kruidvat 7788 Amersfoort", "Mulder Loodgieters", "Société Générale Paris"};
const char* kCounterIbans[] = {"NL12RABO0123456789", "NL86INGB0002445588", "DE89370400440532013000",
                               "BE68539007547034", "NL56ABNA0987654321", "FR1420041010050500013M02606"};
const char* kTexts[] = {"Factuur 2024-0042",
                        "Huur bedrijfspand januari / februari, termijn 3 van 12",
                        "Betaling via iDEAL, bestelling 7788123, klantnummer 55123, dank u wel voor uw aankoop",
                        "SEPA incasso algemeen doorlopend Incassant ID NL98ZZZ999999990000 Kenmerk machtiging "
                        "MNDT-2023-0815 Omschrijving energielevering periode 2024-01",
                        "Salaris"};

void fillDataSet();

// Runs `f` in a child process; returns the child's peak resident memory in MiB.
double inChild(const std::function<void()>& f) {
  pid_t pid = ::fork();
  if (pid == 0) {
    f();
    ::_exit(0);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Builds data.sqlite and main.sqlite (statement numbering "A") once, in a scratch
// home. The building runs in a child process, so that what it allocates does not
// count in the memory of the exports measured later.
void buildDataSet() {
  static bool built = false;
  if (built) return;
  built = true;
  static const fs::path home = tallymar::bench::scratchFolder() / "mt940_ofx_export";
  fs::remove_all(home);
  fs::create_directories(home);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::remove(home.parent_path(), ec);  // only when nothing else is left in it
  });
  ::setenv("TALLYMAR_HOME", home.c_str(), 1);
  RIVIruFUNCT::InitialiseModules();
  RIVIruFUNCT::sProgname = "Tallymar";
  RIVIruFUNCT::sProgvers = "1.6";
  RIVIruFUNCT::bUSEvalDT = true;
  inChild(fillDataSet);
  // Paths and key of main.sqlite for the exports; the file exists now.
  RIVIruFUNCT::OpenSettingsDatabase();
}

void fillDataSet() {
  RIVIruFUNCT::OpenSettingsDatabase();
  RIVIruFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "A");
  RIVIruFUNCT::SetALGEMEEN("AFSCHRNR", "1");
  CAMTMT940class facade;
  facade.fDatabase = RIVIruFUNCT::DataSetFile();
  facade.CreateDatabase();
  tallymar::db::Connection db;
  db.open(facade.fDatabase, false);
  db.begin();
  std::vector<std::string> columns(tallymar::schema::kTransactionColumns.begin(),
                                   tallymar::schema::kTransactionColumns.end());
  tallymar::db::RowInserter rows(db, "Transactions", columns);
  tallymar::db::RowInserter balances(db, "Balansen", {"StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId",
                                                     "StmtElctrncSeqNb"});
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<int64_t> cents(100, 250000);
  std::uniform_int_distribution<int> pick(0, 1000);
  const int64_t perAccount = kRows / kAccounts + 1;
  int64_t written = 0;
  for (int a = 0; a < kAccounts; ++a) {
    tallymar::CivilDate day{2024, 1, 2};
    for (int64_t i = 0; i < perAccount && written < kRows; ++i, ++written) {
      const int64_t statement = i / kRowsPerStatement + 1;
      if (i % kRowsPerStatement == 0) {
        if (i > 0) day = tallymar::addDays(day, 1);
        balances.set("StmtIBAN", kAccountIbans[a]);
        balances.set("Tp", "PRCD");
        balances.set("Amt", tallymar::formatFixed(static_cast<double>(cents(rng)) / 100, 2));
        balances.set("Ccy", "EUR");
        balances.set("CdtDbtInd", "CRDT");
        balances.set("Dt", tallymar::formatIsoDate(tallymar::addDays(day, -1)));
        balances.set("StmtId", std::to_string(statement));
        balances.set("StmtElctrncSeqNb", std::to_string(statement));
        balances.insert();
      }
      const std::string date = tallymar::formatIsoDate(day);
      const bool detail = pick(rng) < 100;
      const std::string amount = tallymar::formatFixed(static_cast<double>(cents(rng)) / 100, 2);
      rows.set("MsgId", "MSG" + std::to_string(statement));
      rows.set("StmtId", std::to_string(statement));
      rows.set("StmtElctrncSeqNb", std::to_string(statement));
      rows.set("StmtIBAN", kAccountIbans[a]);
      rows.set("StmtCcy", "EUR");
      rows.set("NTRYcount", std::to_string(written + 1));
      rows.set("Amt", amount);
      rows.set("CdtDbtInd", pick(rng) < 450 ? "CRDT" : "DBIT");
      rows.set("BookgDt", date);
      rows.set("ValDt", pick(rng) < 900 ? date : tallymar::formatIsoDate(tallymar::addDays(day, 1)));
      rows.set("Details", detail ? "true" : "false");
      if (detail) rows.set("AmtDtlsAmt", amount);
      rows.set("PartyNm", kNames[pick(rng) % 12]);
      rows.set("PartyIBAN", kCounterIbans[pick(rng) % 6]);
      rows.set("PartyBIC", "RABONL2U");
      rows.set("Ustrd", kTexts[pick(rng) % 5]);
      if (pick(rng) < 300) rows.set("AddtlNtryInf", "Overboeking");
      rows.set("FileName", "generated.xml");
      rows.insert();
    }
  }
  db.commit();
}

void exportOnce(bool ofx, int64_t layout) {
  ErrorModule::bIsError = false;
  ofx ? CAMTMT940class().WriteOFX() : CAMTMT940class().WriteMT940(layout);
  if (ErrorModule::bIsError) std::abort();
}


void runExport(benchmark::State& state, bool ofx) {
  buildDataSet();
  const int64_t layout = state.range(0);
  const fs::path out = RIVIruFUNCT::fappDATA / (ofx ? "export.ofx" : "export.sta");
  CAMTMT940::fBankFiles = std::vector<fs::path>{out};
  // Peak resident memory of a process that runs one export, and of one that exports
  // nothing (the benchmark itself), both forked before this process exports anything.
  const double peak = inChild([&] { exportOnce(ofx, layout); });
  const double idle = inChild([] {});
  for (auto _ : state) exportOnce(ofx, layout);
  state.counters["rows"] = static_cast<double>(CAMTMT940::iBANKcurrent.load());
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(out)) / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = peak;
  state.counters["idle_MiB"] = idle;
}

void BM_WriteMT940(benchmark::State& state) { runExport(state, false); }
void BM_WriteOFX(benchmark::State& state) { runExport(state, true); }

}  // namespace

// Layout 1 (ING) does the most per statement (summary query, six closing lines);
// layout 3 (Rabobank) pads every amount.
BENCHMARK(BM_WriteMT940)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteOFX)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
