// CAMT.053 export of a data set of 100,000 rows: four accounts, statements of 250
// rows with opening and closing balances, realistic parties, references and texts.
// Each export runs in a child process, so that its peak memory is measured alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "bench_support.h"
#include "store/dates.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/schema.h"
#include "store/text_helpers.h"
#include "support/error_module.h"

namespace {

namespace fs = std::filesystem;
using tallymar::CivilDate;

constexpr int64_t kRows = 100000;
constexpr int kAccounts = 4;
constexpr int kRowsPerStatement = 250;

const char* kAccountIbans[] = {"NL91ABNA0417164300", "NL20INGB0001234567", "NL39RABO0300065264",
                               "BE68539007547034"};
const char* kNames[] = {"Jansen Installatietechniek BV", "De Vries Bakkerij", "Stichting Oranje Fonds",
                        "Bakker & Zn. Transport", "Gemeente Utrecht", "Albert Heijn 1234 Utrecht",
                        "Belastingdienst", "Visser Administratie", "Eneco Energie Levering",
                        "Kruidvat 7788 Amersfoort", "Mulder Loodgieters", "Société Générale Paris"};
const char* kCounterIbans[] = {"NL12RABO0123456789", "NL86INGB0002445588", "DE89370400440532013000",
                               "BE68539007547034", "NL56ABNA0987654321", "FR1420041010050500013M02606"};
const char* kCounterBics[] = {"RABONL2U", "INGBNL2A", "COBADEFFXXX", "", "ABNANL2A", "BNPAFRPP"};

// Named once in the benchmark process: the scratch folder carries the process id.
fs::path dataFolder() {
  static const fs::path folder = tallymar::bench::scratchFolder() / "camt_export";
  return folder;
}

void buildDataSet() {
  fs::create_directories(dataFolder());
  fs::path file = dataFolder() / "data.sqlite";
  std::error_code ec;
  fs::remove(file, ec);
  CAMTMT940class facade;
  facade.fDatabase = file;
  facade.CreateDatabase();

  tallymar::db::Connection db;
  db.open(file, false);
  db.begin();
  std::vector<std::string> columns(tallymar::schema::kTransactionColumns.begin(),
                                   tallymar::schema::kTransactionColumns.end());
  tallymar::db::RowInserter rows(db, "Transactions", columns);
  tallymar::db::RowInserter balances(db, "Balansen", {"StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId",
                                                      "StmtElctrncSeqNb", "FileName"});
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<int64_t> cents(100, 250000);
  std::uniform_int_distribution<int> pick(0, 11);

  int64_t written = 0;
  const int64_t perAccount = kRows / kAccounts;
  for (int a = 0; a < kAccounts; ++a) {
    CivilDate day{2024, 1, 2};
    int64_t balance = 1000000;
    for (int64_t i = 0; i < perAccount; ++i, ++written) {
      int statement = static_cast<int>(i / kRowsPerStatement) + 1;
      std::string seq = std::to_string(statement);
      std::string date = tallymar::formatIsoDate(day);
      bool first = i % kRowsPerStatement == 0;
      bool last = i % kRowsPerStatement == kRowsPerStatement - 1 || i == perAccount - 1;
      if (first) {
        balances.set("StmtIBAN", kAccountIbans[a]);
        balances.set("Tp", "PRCD");
        balances.set("Amt", tallymar::formatFixed(static_cast<double>(balance) / 100, 2));
        balances.set("Ccy", "EUR");
        balances.set("CdtDbtInd", balance < 0 ? "DBIT" : "CRDT");
        balances.set("Dt", date);
        balances.set("StmtId", seq);
        balances.set("StmtElctrncSeqNb", seq);
        balances.set("FileName", "bench.xml");
        balances.insert();
      }
      int n = pick(rng);
      int64_t amount = cents(rng);
      bool credit = (written % 3) == 0;
      balance += credit ? amount : -amount;
      std::string reference = std::to_string(1000000 + written);
      rows.set("MsgId", "BENCH-2024-0001");
      rows.set("CreDtTm", "2024-12-31T10:00:00+01:00");
      rows.set("StmtId", std::string(kAccountIbans[a]) + "-" + seq);
      rows.set("StmtElctrncSeqNb", seq);
      rows.set("StmtCreDtTm", date + "T06:00:00+01:00");
      rows.set("StmtIBAN", kAccountIbans[a]);
      rows.set("StmtCcy", "EUR");
      rows.set("StmtBIC", "INGBNL2A");
      rows.set("NTRYcount", std::to_string(written + 1));
      rows.set("NtryRef", "NTRY" + reference);
      rows.set("Amt", tallymar::formatFixed(static_cast<double>(amount) / 100, 2));
      rows.set("CdtDbtInd", credit ? "CRDT" : "DBIT");
      rows.set("BookgDt", date);
      rows.set("ValDt", (written % 5) ? date : tallymar::formatIsoDate(tallymar::addDays(day, 1)));
      rows.set("DomnCd", "PMNT");
      rows.set("FmlyCd", credit ? "RCDT" : "ICDT");
      rows.set("SubFmlyCd", "ESCT");
      rows.set("RefsAcctSvcrRef", "SVC" + reference);
      rows.set("RefsEndToEndId", "E2E-" + reference);
      if (written % 7 == 0) rows.set("RefsMndtId", "MANDATE-" + std::to_string(n));
      rows.set("PartyType", credit ? "Dbtr" : "Cdtr");
      rows.set("PartyNm", kNames[n]);
      rows.set("PartyIBAN", kCounterIbans[n % 6]);
      rows.set("PartyBIC", kCounterBics[n % 6]);
      rows.set("Ustrd", "Factuur " + std::to_string(20240000 + written) + " betaling termijn " +
                            std::to_string(n + 1) + " omschrijving & kenmerk " + reference);
      if (written % 4 == 0) rows.set("AddtlNtryInf", "SEPA Overboeking " + std::string(kNames[n]));
      rows.set("Details", "false");
      rows.set("FileName", "bench.xml");
      rows.insert();
      if (last) {
        balances.set("StmtIBAN", kAccountIbans[a]);
        balances.set("Tp", "CLBD");
        balances.set("Amt", tallymar::formatFixed(static_cast<double>(balance < 0 ? -balance : balance) / 100, 2));
        balances.set("Ccy", "EUR");
        balances.set("CdtDbtInd", balance < 0 ? "DBIT" : "CRDT");
        balances.set("Dt", date);
        balances.set("StmtId", seq);
        balances.set("StmtElctrncSeqNb", seq);
        balances.set("FileName", "bench.xml");
        balances.insert();
        day = tallymar::addDays(day, 1);
      }
    }
  }
  db.commit();
}

// Runs one export in a child process and measures it from the parent.
struct Measure {
  double seconds = 0;
  double peakMiB = 0;
  bool ok = false;
};

Measure exportInChild(int64_t variant) {
  { std::FILE* f = std::fopen("/proc/self/status", "r"); char line[256]; while (std::fgets(line, sizeof line, f)) if (!std::strncmp(line, "VmRSS", 5)) std::fprintf(stderr, "parent %s", line); std::fclose(f); }
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    RIVIruFUNCT::InitialiseModules();
    RIVIruFUNCT::fappDATA = dataFolder();
    CAMTMT940::fBankFiles = std::vector<fs::path>{dataFolder() / "export.xml"};
    CAMTMT940::sBANKtype = std::string("10");
    CAMTMT940class facade;
    facade.WriteCAMT053(variant);
    bool ok = CAMTMT940::bBANKklaar && !ErrorModule::bIsError && CAMTMT940::iBANKcurrent == kRows;
    if (!ok)
      for (const std::string& row : ErrorModule::Rows()) std::fprintf(stderr, "%s\n", row.c_str());
    _exit(ok ? 0 : 1);
  }
  Measure m;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

void BM_CamtExport(benchmark::State& state) {
  static bool built = [] {
    fs::create_directories(dataFolder());
    // Built in a child too, so that the benchmark process stays small and the
    // export children start from its modest footprint.
    pid_t pid = fork();
    if (pid == 0) {
      buildDataSet();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  if (!built) {
    state.SkipWithError("could not build the data set");
    return;
  }
  const int64_t variant = state.range(0);
  double peak = 0;
  for (auto _ : state) {
    Measure m = exportInChild(variant);
    if (!m.ok) {
      state.SkipWithError("export failed");
      return;
    }
    state.SetIterationTime(m.seconds);
    peak = std::max(peak, m.peakMiB);
  }
  std::error_code ec;
  state.counters["peak_MiB"] = peak;
  state.counters["file_MiB"] =
      static_cast<double>(fs::file_size(dataFolder() / "export.xml", ec)) / (1024.0 * 1024.0);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_CamtExport)->Arg(1)->Arg(99)->Arg(3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
