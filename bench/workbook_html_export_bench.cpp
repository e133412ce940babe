// Statement workbook and statement page exports of 100,000 transactions: wall time
// and the peak resident memory of the export. Each run is made in a forked child,
// so its peak is not mixed with the building of the data set.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/schema.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kRows = 100000;
constexpr int kAccounts = 3;
constexpr int kRowsPerStatement = 250;

// data.sqlite with kRows transactions over kAccounts accounts in statements of
// kRowsPerStatement rows, each statement with an opening balance dated at its
// first booking day, as a bank's statement file gives it.
// Removes the data set and the exports when the benchmark program ends (the forked
// children leave through _Exit and do not run it).
struct ScratchCleanup {
  fs::path folder;
  ~ScratchCleanup() {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
} g_cleanup;

fs::path buildDataSet() {
  static const fs::path folder = [] {
    fs::path dir = tallymar::bench::scratchFolder() / "workbook_html";
    g_cleanup.folder = dir;
    fs::create_directories(dir);
    RIVIruFUNCT::InitialiseModules();
    RIVIruFUNCT::fappDATA = dir;
    fs::remove(RIVIruFUNCT::DataSetFile());
    CAMTMT940class facade;
    facade.fDatabase = RIVIruFUNCT::DataSetFile();
    facade.CreateDatabase();

    tallymar::db::Connection db;
    db.open(RIVIruFUNCT::DataSetFile(), false);
    db.begin();
    std::vector<std::string> cols(tallymar::schema::kTransactionColumns.begin(),
                                  tallymar::schema::kTransactionColumns.end());
    tallymar::db::RowInserter tx(db, "Transactions", cols);
    tallymar::db::RowInserter bal(db, "Balansen", {"StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId",
                                                   "StmtElctrncSeqNb"});
    const int64_t perAccount = kRows / kAccounts + 1;
    int64_t written = 0;
    for (int a = 0; a < kAccounts && written < kRows; ++a) {
      const std::string iban = "NL" + std::to_string(10 + a) + "INGB000" + std::to_string(1234567 + a);
      for (int64_t i = 0; i < perAccount && written < kRows; ++i, ++written) {
        const int64_t statement = i / kRowsPerStatement + 1;
        const int64_t day = i / 10;  // ten entries a day
        char date[16];
        std::snprintf(date, sizeof date, "%04lld-%02lld-%02lld", static_cast<long long>(2020 + day / 336),
                      static_cast<long long>(day / 28 % 12 + 1), static_cast<long long>(day % 28 + 1));
        const std::string seq = std::to_string(statement);
        if (i % kRowsPerStatement == 0) {
          bal.set("StmtIBAN", iban);
          bal.set("Tp", "OPBD");
          bal.set("Amt", "1520.35");
          bal.set("Ccy", "EUR");
          bal.set("CdtDbtInd", "CRDT");
          bal.set("Dt", date);
          bal.set("StmtId", "STMT-" + seq);
          bal.set("StmtElctrncSeqNb", seq);
          bal.insert();
        }
        const bool debit = i % 3 != 0;
        tx.set("MsgId", "MSG-2024-" + std::to_string(a));
        tx.set("CreDtTm", "2024-06-30T23:59:59");
        tx.set("Nm", "ING Bank N.V.");
        tx.set("StmtId", "STMT-" + seq);
        tx.set("StmtElctrncSeqNb", seq);
        tx.set("StmtCreDtTm", "2024-06-30T23:59:59");
        tx.set("StmtIBAN", iban);
        tx.set("StmtCcy", "EUR");
        tx.set("StmtBIC", "INGBNL2A");
        tx.set("NtryRef", "NTRY" + std::to_string(written));
        tx.set("Amt", std::to_string(10 + written % 9000) + "." + std::to_string(10 + written % 90));
        tx.set("CdtDbtInd", debit ? "DBIT" : "CRDT");
        tx.set("BookgDt", date);
        tx.set("ValDt", date);
        tx.set("DomnCd", "PMNT");
        tx.set("FmlyCd", debit ? "ICDT" : "RCDT");
        tx.set("SubFmlyCd", "ESCT");
        tx.set("AddtlNtryInf", "SEPA Overboeking");
        tx.set("RefsEndToEndId", "E2E-" + std::to_string(written));
        tx.set("PartyNm", "Jansen Installatietechniek B.V.");
        tx.set("PartyIBAN", "NL91ABNA0417164300");
        tx.set("PartyBIC", "ABNANL2A");
        tx.set("Ustrd", "Factuur 2024" + std::to_string(written % 1000) + " betaling termijn 3 omschrijving");
        tx.set("Details", "false");
        tx.set("FileName", "statement-" + std::to_string(a) + ".xml");
        tx.insert();
      }
    }
    db.commit();
    return dir;
  }();
  return folder;
}

struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;  // user + system time: what the wall time would be on an idle machine, less waits
  double peakMiB = 0;
  bool ok = false;
};

// Runs one export in a forked child and measures it.
template <class F>
Measure measureInChild(F&& exportOnce) {
  Measure m;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    exportOnce();
    std::_Exit(ErrorModule::bIsError || !CAMTMT940::bBANKklaar ? 1 : 0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  m.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

void runExport(benchmark::State& state, const char* file, void (CAMTMT940class::*writer)()) {
  const fs::path folder = buildDataSet();
  const fs::path target = folder / file;
  double peak = 0, cpu = 0;
  for (auto _ : state) {
    Measure m = measureInChild([&] {
      CAMTMT940::fBankFiles = std::vector<fs::path>{target};
      CAMTMT940::bBANKklaar = false;
      (CAMTMT940class().*writer)();
    });
    if (!m.ok) {
      state.SkipWithError("the export failed");
      return;
    }
    state.SetIterationTime(m.seconds);
    peak = std::max(peak, m.peakMiB);
    cpu += m.cpuSeconds;
  }
  state.counters["peak_MiB"] = peak;
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The workbook includes the fixed 1000 ms pause with which it shows its query phase.
void BM_WorkbookExport(benchmark::State& state) { runExport(state, "export.xlsx", &CAMTMT940class::WriteExcel); }
void BM_HtmlPageExport(benchmark::State& state) { runExport(state, "export.html", &CAMTMT940class::WriteHTML); }

}  // namespace

BENCHMARK(BM_WorkbookExport)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlPageExport)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
