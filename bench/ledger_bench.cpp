// What the ledger of each account costs, each import made of one file or of several
// files as the window imports them (tallymar_import_probe, a process of its own). Peak
// memory is given above the program's base: the peak of the same import of a file of
// 100 entries. What the cases are held to: a peak of 64 MiB or less
// (`peak_MiB`, `within_target`), whatever the number of readings.
//
// - BM_OneAccountStatements: one account's MT940 file of 60,000 and of 200,000
//   statements of one entry each, sixteen statements a day (intraday statements, each
//   under the next number, the next opening where the one before closed): nothing
//   overlaps, so nothing may be left out; the account's chain of statements must end
//   where the file's does. Counters `peak_MiB`, `base_MiB`, `above_base_MiB`.
// - BM_OverlappingOfxDownloads: two rolling OFX downloads of 1,000,000 and of
//   5,000,000 entries each (100,000 with $TALLYMAR_BENCH_QUICK), the second
//   repeating the first's last 80% under the same FITIDs and going on into new days,
//   imported together: three accounts, one written in a statement a download oldest
//   first, one newest first, one in a statement a day. The money where each account
//   ends must be the bank's (the chain of its statements unbroken, each booking
//   once), else the benchmark fails. Same counters.
// - BM_RenumberedCopy: 25,000 and 100,000 MT940 statements in one file (five
//   accounts, a morning and an evening statement a day, one account's bank numbering
//   every statement 0, wrapped :86: lines) beside a second file of the same
//   statements under other numbers and references: the copy must be left out whole.
//   Same counters.
// - BM_DecisionPerReading: the same two files at 5,000, 10,000 and 25,000
//   statements, the decision at the end of the import timed alone (after every file
//   is read: what the ledger reads back, judges and removes). Counters `decision_s`,
//   `decision_cpu_s`, `us_per_reading` and `vs_first` (the time a reading against
//   the smallest import's: 1.0 where the decision is linear in the readings). Under
//   TALLYMAR_BENCH_CALLGRIND the decision's own instructions (`instructions`,
//   `per_reading`; `vs_first` then compares those), steady whatever the load.
// - BM_OneDayStatements: one account's statements that all open at one balance on
//   one day (every other one of balances alone, the others a payment and its
//   return), 1,000 / 2,000 / 4,000 / 16,000 of them, in one file (second argument
//   1) and beside the same again in a second file (2: a download taken again). The
//   data set must keep the first file's statements and bookings alone, each once,
//   the chain of balances unbroken. Counters as above, and `readings`,
//   `us_per_reading` (the whole import's time a reading), `decision_s` and
//   `decision_us_per_reading` (the decision at the end timed alone, in a second
//   run): the same a reading whatever the count where the cost is linear; under
//   TALLYMAR_BENCH_CALLGRIND the decision's instructions a reading
//   (`decision_per_reading`).
// - BM_StatementsBesideLong: one account's daily statements (1,000 / 4,000 /
//   16,000 days, two to four entries a day) and 80,000 statements of one entry,
//   sixteen a day, each beside one long statement of the same bookings from the
//   first opening to the last closing in a second file: one window of them all.
//   The long statement must be the one left out, the daily ones kept whole. Same
//   counters.
//
// The largest cases run for minutes: $TALLYMAR_BENCH_LIMIT (seconds) above their
// time, else they are stopped and reported so.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "generator.h"
#include "store/dataset/balance_lookup.h"
#include "store/database/db.h"

namespace fs = std::filesystem;
using namespace tallymar::bench;

namespace {

constexpr double kTargetMiB = 64;

bool quick() { return std::getenv("TALLYMAR_BENCH_QUICK") != nullptr; }

// What the probe wrote: its figures by name, how many messages the job had, and
// the first few of them. Not every message: a program the benchmark starts begins
// with the benchmark's resident memory as its peak, so what the benchmark holds
// counts in the next import measured (100,000 messages, 28 MiB).
struct Report {
  static constexpr size_t kShown = 8;
  std::map<std::string, double> figures;
  std::vector<std::string> messages;
  size_t messageCount = 0;
};

Report readReport(const fs::path& file) {
  Report r;
  std::ifstream in(file);
  bool head = true;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name;
    double value = 0;
    if (head && (line.rfind("status ", 0) == 0 || line.rfind("notes ", 0) == 0 || line.rfind("decision", 0) == 0 ||
                 line.rfind("removed ", 0) == 0) &&
        (words >> name >> value)) {
      r.figures[name] = value;
      continue;
    }
    head = false;
    if (line.empty()) continue;
    if (r.messageCount++ < Report::kShown) r.messages.push_back(line);
  }
  return r;
}

// The probe over `files` in a fresh home: its measure and its report. The home is
// left in place for the caller to read the data set (removed by the next run).
// Counted (TALLYMAR_BENCH_CALLGRIND), the decision's instructions alone.
RunMeasure probe(const std::vector<fs::path>& files, bool decision, Report& report,
                 const fs::path& home = scratchFolder() / "ledger-home") {
  fs::remove_all(home);
  fs::create_directories(home);
  const fs::path reportFile = scratchFolder() / "ledger-report.txt";
  std::vector<std::string> argv;
  if (decision && !instructionFolder().empty())
    argv = {"--collect-atstart=no",
            "--toggle-collect=tallymar::jobs::ImportChecks::finish(std::filesystem::__cxx11::path const&)"};
  argv.insert(argv.end(), {TALLYMAR_IMPORT_PROBE, reportFile.string()});
  if (decision) argv.push_back("--decision");
  for (const fs::path& f : files) argv.push_back(f.string());
  RunMeasure m = runMeasured(argv, home);
  report = readReport(reportFile);
  return m;
}

// The peak of the same import of one small file of the format: the program's base.
double basePeak(const std::string& shape) {
  Report ignored;
  const RunMeasure m = probe({generatedFile(shape, 100)}, false, ignored, scratchFolder() / "ledger-base");
  fs::remove_all(scratchFolder() / "ledger-base");
  return m.exitCode == 0 ? m.peakMiB : 0;
}

// False, the benchmark skipped with why, where the import was stopped at the time
// limit or did not end as done.
bool importDone(benchmark::State& state, const RunMeasure& m, Report& report) {
  if (m.stopped) {
    state.SkipWithError(("stopped at the time limit of " + std::to_string(runLimitSeconds()) +
                         " s ($TALLYMAR_BENCH_LIMIT)")
                            .c_str());
    return false;
  }
  if (m.exitCode != 0 || report.figures["status"] != 0) {
    state.SkipWithError("the import failed");
    return false;
  }
  return true;
}

void peakCounters(benchmark::State& state, const RunMeasure& m, double base) {
  state.SetIterationTime(m.seconds);
  state.counters["cpu_s"] = m.cpuSeconds;
  state.counters["peak_MiB"] = m.peakMiB;
  state.counters["base_MiB"] = base;
  state.counters["above_base_MiB"] = m.peakMiB - base;
  state.counters["within_target"] = m.peakMiB <= kTargetMiB ? 1 : 0;
}

// What the benchmark itself makes and reads (the generated files, the data set's
// balances) is made in a forked child: a program the benchmark starts begins with
// the benchmark's own resident memory as its peak (posix_spawn shares it until the
// program is loaded), so the benchmark stays small.
bool inChild(const std::function<bool()>& work) { return forkMeasured(work).exitCode == 0; }

// Where each account of the data set ends, as the exports walk its statements: its
// first opening, last closing, the breaks between statements (one opening where the
// one before did not close), its rows and their sum (cents).
struct AccountEnd {
  int64_t opening = 0, closing = 0, breaks = 0, statements = 0, rows = 0, sum = 0;
};
std::map<std::string, AccountEnd> readAccountEnds(const fs::path& dataSet) {
  std::map<std::string, AccountEnd> ends;
  tallymar::BalanceLookup lookup(dataSet, false);
  auto walk = lookup.walk();
  while (walk.next()) {
    const tallymar::StatementBalances& s = walk.statement();
    AccountEnd& end = ends[s.account];
    const int64_t opening = std::llround(s.opening * 100), closing = std::llround(s.closing() * 100);
    if (end.statements == 0)
      end.opening = opening;
    else if (opening != end.closing)
      ++end.breaks;
    end.closing = closing;
    ++end.statements;
  }
  tallymar::db::Connection db;
  if (!db.open(dataSet, false)) return {};
  auto rows = db.prepare(
      "SELECT StmtIBAN, COUNT(*), SUM(CAST(ROUND(Amt * 100) AS INTEGER) * (CASE WHEN CdtDbtInd = 'DBIT' THEN -1 ELSE 1 "
      "END)) FROM Transactions GROUP BY StmtIBAN");
  while (rows.step()) {
    AccountEnd& end = ends[rows.text(0)];
    end.rows = rows.integer(1);
    end.sum = rows.integer(2);
  }
  return ends;
}

std::map<std::string, AccountEnd> accountEnds(const fs::path& dataSet) {
  const fs::path figures = scratchFolder() / "account-ends.txt";
  std::map<std::string, AccountEnd> ends;
  if (!inChild([&] {
        std::ofstream out(figures);
        for (const auto& [account, e] : readAccountEnds(dataSet))
          out << account << ' ' << e.opening << ' ' << e.closing << ' ' << e.breaks << ' ' << e.statements << ' '
              << e.rows << ' ' << e.sum << '\n';
        return static_cast<bool>(out);
      }))
    return ends;
  std::ifstream in(figures);
  std::string account;
  AccountEnd e;
  while (in >> account >> e.opening >> e.closing >> e.breaks >> e.statements >> e.rows >> e.sum) ends[account] = e;
  return ends;
}

}  // namespace

static void BM_OverlappingOfxDownloads(benchmark::State& state) {
  const int64_t entries = state.range(0);
  const fs::path first = scratchFolder() / "download-1.ofx", second = scratchFolder() / "download-2.ofx";
  GeneratorOptions options;
  options.accounts = 3;
  // Two years of a busy business's bookings in each download.
  options.minEntriesPerDay = static_cast<int>(entries / 3300);
  options.maxEntriesPerDay = static_cast<int>(entries / 1100);
  const fs::path truth = scratchFolder() / "downloads-bank.txt";
  std::vector<DownloadAccount> bank;
  if (inChild([&] {
        std::ofstream out(truth);
        for (const DownloadAccount& b : generateOfxDownloads(first, second, entries, 0.8, options))
          out << b.account << ' ' << b.opening << ' ' << b.closing << ' ' << b.entries << '\n';
        return static_cast<bool>(out);
      })) {
    std::ifstream in(truth);
    DownloadAccount b;
    while (in >> b.account >> b.opening >> b.closing >> b.entries) bank.push_back(b);
  }
  if (bank.empty()) {
    state.SkipWithError("the downloads could not be made");
    return;
  }
  const double base = basePeak("ofx");
  RunMeasure m;
  Report report;
  for (auto _ : state) m = probe({first, second}, false, report);
  fs::remove(first);
  fs::remove(second);
  if (!importDone(state, m, report)) {
    fs::remove_all(scratchFolder() / "ledger-home");
    return;
  }
  const std::map<std::string, AccountEnd> ends = accountEnds(scratchFolder() / "ledger-home" / "data.sqlite");
  fs::remove_all(scratchFolder() / "ledger-home");
  std::string wrong;
  for (const DownloadAccount& b : bank) {
    const auto found = ends.find(b.account);
    const AccountEnd end = found == ends.end() ? AccountEnd{} : found->second;
    std::printf("%s: the bank %lld -> %lld in %lld bookings; the data set %lld -> %lld in %lld rows (sum %lld), "
                "%lld statements, %lld breaks\n",
                b.account.c_str(), static_cast<long long>(b.opening), static_cast<long long>(b.closing),
                static_cast<long long>(b.entries), static_cast<long long>(end.opening),
                static_cast<long long>(end.closing), static_cast<long long>(end.rows), static_cast<long long>(end.sum),
                static_cast<long long>(end.statements), static_cast<long long>(end.breaks));
    if (end.opening != b.opening || end.closing != b.closing || end.breaks != 0 || end.rows != b.entries ||
        end.sum != b.closing - b.opening)
      wrong += (wrong.empty() ? "" : ", ") + b.account;
  }
  for (const std::string& message : report.messages) std::printf("  %s\n", message.c_str());
  if (!wrong.empty()) {
    state.SkipWithError(("the money where the account ends is not the bank's: " + wrong).c_str());
    return;
  }
  peakCounters(state, m, base);
  state.counters["entries"] = static_cast<double>(2 * entries);
  state.counters["notes"] = report.figures["notes"];
}
BENCHMARK(BM_OverlappingOfxDownloads)
    ->Apply([](benchmark::internal::Benchmark* b) {
      if (quick())
        b->Arg(100000);
      else
        b->Arg(1000000)->Arg(5000000);
    })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

namespace {

// `statements` MT940 statements (five accounts, two a day, the second account's bank
// numbering each 0) in `original`, and the same under other numbers and references
// in `copy`. Returns the entries of one file.
int64_t statementsAndCopy(int64_t statements, const fs::path& original, const fs::path& copy) {
  GeneratorOptions options;
  options.accounts = 5;
  options.statementsPerDay = 2;
  options.oneNumberAccount = 1;
  options.minEntriesPerDay = 10;
  options.maxEntriesPerDay = 30;
  options.days = statements / (options.accounts * options.statementsPerDay);
  if (!inChild([&] {
        generateMt940(original, options);
        options.numberOffset = 70000;
        generateMt940(copy, options);
        return true;
      }))
    return 0;
  int64_t entries = 0;
  std::ifstream in(original);
  for (std::string line; std::getline(in, line);) entries += line.rfind(":61:", 0) == 0;
  return entries;
}

}  // namespace

static void BM_RenumberedCopy(benchmark::State& state) {
  const int64_t statements = state.range(0);
  const fs::path original = scratchFolder() / "a-statements.sta", copy = scratchFolder() / "b-renumbered.sta";
  const int64_t entries = statementsAndCopy(statements, original, copy);
  const double base = basePeak("mt940");
  RunMeasure m;
  Report report;
  for (auto _ : state) m = probe({original, copy}, false, report);
  fs::remove(original);
  fs::remove(copy);
  if (!importDone(state, m, report)) {
    fs::remove_all(scratchFolder() / "ledger-home");
    return;
  }
  // The rows kept, by the file they were read from.
  const fs::path keptFile = scratchFolder() / "kept.txt";
  inChild([&] {
    tallymar::db::Connection db;
    if (!db.open(scratchFolder() / "ledger-home" / "data.sqlite", false)) return false;
    std::ofstream out(keptFile);
    auto rows = db.prepare("SELECT FileName, COUNT(*) FROM Transactions GROUP BY FileName ORDER BY FileName");
    while (rows.step()) out << rows.text(0) << ' ' << rows.integer(1) << "; ";
    return static_cast<bool>(out);
  });
  std::string kept;
  std::getline(std::ifstream(keptFile), kept);
  fs::remove_all(scratchFolder() / "ledger-home");
  std::printf("rows kept by file: %s(of %lld a file); %zu messages\n", kept.c_str(), static_cast<long long>(entries),
              report.messageCount);
  for (size_t k = 0; k < report.messages.size() && k < 3; ++k) std::printf("  %s\n", report.messages[k].c_str());
  if (kept != original.filename().string() + " " + std::to_string(entries) + "; ") {
    state.SkipWithError("the renumbered copy was not left out whole");
    return;
  }
  peakCounters(state, m, base);
  state.counters["statements"] = static_cast<double>(2 * statements);
  state.counters["entries"] = static_cast<double>(2 * entries);
  state.counters["notes"] = report.figures["notes"];
}
BENCHMARK(BM_RenumberedCopy)
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->Arg(25000);
      if (!quick()) b->Arg(100000);
    })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

namespace {

// The end of the one account of `ends` (all 0 where there are more), printed with
// `more` behind it and the import's first messages.
AccountEnd printOneAccount(const std::map<std::string, AccountEnd>& ends, const Report& report,
                           const std::string& more = "") {
  const AccountEnd end = ends.size() == 1 ? ends.begin()->second : AccountEnd{};
  std::printf("the data set: %zu accounts, %lld statements, %lld rows (sum %lld), %lld -> %lld, %lld breaks; "
              "%zu messages%s\n",
              ends.size(), static_cast<long long>(end.statements), static_cast<long long>(end.rows),
              static_cast<long long>(end.sum), static_cast<long long>(end.opening), static_cast<long long>(end.closing),
              static_cast<long long>(end.breaks), report.messageCount, more.c_str());
  for (size_t k = 0; k < report.messages.size() && k < 3; ++k) std::printf("  %s\n", report.messages[k].c_str());
  return end;
}

}  // namespace

static void BM_OneAccountStatements(benchmark::State& state) {
  const int64_t statements = state.range(0);
  constexpr int kADay = 16;
  const fs::path file = scratchFolder() / "one-account.sta";
  GeneratorOptions options;
  options.accounts = 1;
  options.statementsPerDay = kADay;
  options.minEntriesPerDay = options.maxEntriesPerDay = kADay;  // one entry a statement
  options.days = statements / kADay;
  if (!inChild([&] {
        generateMt940(file, options);
        return true;
      })) {
    state.SkipWithError("the file could not be made");
    return;
  }
  const double base = basePeak("mt940");
  RunMeasure m;
  Report report;
  for (auto _ : state) m = probe({file}, false, report);
  fs::remove(file);
  if (!importDone(state, m, report)) {
    fs::remove_all(scratchFolder() / "ledger-home");
    return;
  }
  const std::map<std::string, AccountEnd> ends = accountEnds(scratchFolder() / "ledger-home" / "data.sqlite");
  fs::remove_all(scratchFolder() / "ledger-home");
  const AccountEnd end = printOneAccount(ends, report);
  // The generator opens every account at 10,000.00; nothing overlaps, so every
  // statement and booking stays and the chain ends where the file's does.
  const int64_t written = options.days * kADay;
  if (ends.size() != 1 || end.statements != written || end.rows != written || end.breaks != 0 ||
      end.opening != 1000000 || end.closing != end.opening + end.sum) {
    state.SkipWithError("statements were lost or the chain of balances broke");
    return;
  }
  peakCounters(state, m, base);
  state.counters["statements"] = static_cast<double>(written);
  state.counters["notes"] = report.figures["notes"];
}
BENCHMARK(BM_OneAccountStatements)
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->Arg(60000);
      if (!quick()) b->Arg(200000);
    })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

static void BM_DecisionPerReading(benchmark::State& state) {
  static double firstPerReading = 0;
  const int64_t statements = state.range(0);
  const fs::path original = scratchFolder() / "a-statements.sta", copy = scratchFolder() / "b-renumbered.sta";
  statementsAndCopy(statements, original, copy);
  RunMeasure m;
  Report report;
  for (auto _ : state) m = probe({original, copy}, true, report);
  fs::remove(original);
  fs::remove(copy);
  fs::remove_all(scratchFolder() / "ledger-home");
  if (!importDone(state, m, report)) return;
  const double readings = static_cast<double>(2 * statements);
  const double decision = report.figures["decision_s"];
  // Instructions where counted (steady whatever the machine's load), else seconds.
  const double perReading = (m.instructions > 0 ? m.instructions : decision) / readings;
  if (firstPerReading == 0) firstPerReading = perReading;
  state.SetIterationTime(decision);
  state.counters["readings"] = readings;
  state.counters["decision_s"] = decision;
  state.counters["decision_cpu_s"] = report.figures["decision_cpu_s"];
  if (m.instructions > 0) {
    state.counters["instructions"] = m.instructions;
    state.counters["per_reading"] = perReading;
  } else {
    state.counters["us_per_reading"] = perReading * 1e6;
  }
  state.counters["vs_first"] = perReading / firstPerReading;
  state.counters["removed"] = report.figures["removed"];
  state.counters["import_s"] = m.seconds;
}
BENCHMARK(BM_DecisionPerReading)->Arg(5000)->Arg(10000)->Arg(25000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

namespace {

// Of each file, the rows and the statements (closing balances) the data set keeps.
struct FileKept {
  int64_t rows = 0, statements = 0;
};
std::map<std::string, FileKept> keptByFile(const fs::path& dataSet) {
  const fs::path figures = scratchFolder() / "kept-by-file.txt";
  std::map<std::string, FileKept> kept;
  if (!inChild([&] {
        tallymar::db::Connection db;
        if (!db.open(dataSet, false)) return false;
        std::map<std::string, FileKept> found;
        auto rows = db.prepare("SELECT FileName, COUNT(*) FROM Transactions GROUP BY FileName");
        while (rows.step()) found[rows.text(0)].rows = rows.integer(1);
        auto closings = db.prepare("SELECT FileName, COUNT(*) FROM Balansen WHERE Tp = 'CLBD' GROUP BY FileName");
        while (closings.step()) found[closings.text(0)].statements = closings.integer(1);
        std::ofstream out(figures);
        for (const auto& [file, k] : found) out << file << ' ' << k.rows << ' ' << k.statements << '\n';
        return static_cast<bool>(out);
      }))
    return kept;
  std::ifstream in(figures);
  std::string file;
  FileKept k;
  while (in >> file >> k.rows >> k.statements) kept[file] = k;
  return kept;
}

// What `make` wrote, made in a forked child (inChild); all 0 where it failed.
WrittenStatements writtenInChild(const std::function<WrittenStatements()>& make) {
  const fs::path truth = scratchFolder() / "written.txt";
  WrittenStatements written;
  if (inChild([&] {
        const WrittenStatements w = make();
        std::ofstream out(truth);
        out << w.statements << ' ' << w.entries << ' ' << w.opening << ' ' << w.closing << '\n';
        return static_cast<bool>(out);
      }))
    std::ifstream(truth) >> written.statements >> written.entries >> written.opening >> written.closing;
  return written;
}

// Imports `files` and checks that the data set keeps what the first of them holds
// (`written`), each booking once, its chain of balances unbroken, and nothing of
// the others; then times the decision alone in a second import. The counters of
// the first run, `readings` (the statements of all files) and the time of each.
void importKeepingTheFirst(benchmark::State& state, const std::vector<fs::path>& files,
                           const WrittenStatements& written, int64_t readings) {
  const double base = basePeak("mt940");
  RunMeasure m;
  Report report;
  for (auto _ : state) m = probe(files, false, report);
  if (!importDone(state, m, report)) {
    fs::remove_all(scratchFolder() / "ledger-home");
    return;
  }
  const fs::path dataSet = scratchFolder() / "ledger-home" / "data.sqlite";
  const std::map<std::string, AccountEnd> ends = accountEnds(dataSet);
  const std::map<std::string, FileKept> byFile = keptByFile(dataSet);
  fs::remove_all(scratchFolder() / "ledger-home");
  const AccountEnd end =
      printOneAccount(ends, report,
                      "; of the files written " + std::to_string(written.statements) + " statements, " +
                          std::to_string(written.entries) + " entries, " + std::to_string(written.opening) + " -> " +
                          std::to_string(written.closing));
  for (const auto& [file, k] : byFile)
    std::printf("  kept of %s: %lld rows, %lld statements\n", file.c_str(), static_cast<long long>(k.rows),
                static_cast<long long>(k.statements));
  const std::string first = files.front().filename().string();
  const bool firstAlone = byFile.size() == 1 && byFile.begin()->first == first &&
                          byFile.begin()->second.rows == written.entries &&
                          byFile.begin()->second.statements == written.statements;
  if (ends.size() != 1 || end.statements != written.statements || end.rows != written.entries || end.breaks != 0 ||
      end.opening != written.opening || end.closing != written.closing || end.sum != written.closing - written.opening ||
      !firstAlone) {
    state.SkipWithError("the books are not the bank's statements, each booking once");
    return;
  }
  Report decided;
  const RunMeasure d = probe(files, true, decided);
  fs::remove_all(scratchFolder() / "ledger-home");
  peakCounters(state, m, base);
  state.counters["readings"] = static_cast<double>(readings);
  state.counters["us_per_reading"] = m.seconds / static_cast<double>(readings) * 1e6;
  if (d.exitCode == 0) {
    state.counters["decision_s"] = decided.figures["decision_s"];
    state.counters["decision_us_per_reading"] = decided.figures["decision_s"] / static_cast<double>(readings) * 1e6;
    // Counted (TALLYMAR_BENCH_CALLGRIND): the decision's own instructions, steady whatever the load.
    if (d.instructions > 0) state.counters["decision_per_reading"] = d.instructions / static_cast<double>(readings);
  }
  state.counters["notes"] = report.figures["notes"];
}

}  // namespace

// One account's statements that all open at one balance on one day (every other one
// of balances alone, the others a payment and its return), in one file (second
// argument 1), or beside the same again in a second file (2: a download taken
// again, whose copies go whole).
static void BM_OneDayStatements(benchmark::State& state) {
  const int64_t statements = state.range(0);
  const int copies = static_cast<int>(state.range(1));
  std::vector<fs::path> files;
  for (int c = 1; c <= copies; ++c) files.push_back(scratchFolder() / ("one-day-" + std::to_string(c) + ".sta"));
  const WrittenStatements written = writtenInChild([&] {
    WrittenStatements w;
    for (int c = 1; c <= copies; ++c) w = generateOneDayStatements(files[static_cast<size_t>(c - 1)], statements, c);
    return w;
  });
  if (written.statements != statements) {
    state.SkipWithError("the files could not be made");
    return;
  }
  importKeepingTheFirst(state, files, written, statements * copies);
  for (const fs::path& f : files) fs::remove(f);
}
BENCHMARK(BM_OneDayStatements)
    ->ArgsProduct({{1000, 2000, 4000, 16000}, {1, 2}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// One account's daily statements (first argument: how many; second: how many a day,
// one entry each where more than one, else two to four entries a day) beside one
// long statement of the same bookings in a second file: one window of them all, the
// long statement the one left out.
static void BM_StatementsBesideLong(benchmark::State& state) {
  const int64_t statements = state.range(0);
  const int aDay = static_cast<int>(state.range(1));
  const fs::path daily = scratchFolder() / "daily.sta", whole = scratchFolder() / "whole.sta";
  GeneratorOptions options;
  options.statementsPerDay = aDay;
  options.minEntriesPerDay = aDay > 1 ? aDay : 2;
  options.maxEntriesPerDay = aDay > 1 ? aDay : 4;
  options.days = statements / aDay;
  const WrittenStatements written =
      writtenInChild([&] { return generateStatementsAndWhole(daily, whole, options); });
  if (written.statements != statements) {
    state.SkipWithError("the files could not be made");
    return;
  }
  importKeepingTheFirst(state, {daily, whole}, written, statements + 1);
  fs::remove(daily);
  fs::remove(whole);
}
BENCHMARK(BM_StatementsBesideLong)
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Args({16000, 1})
    ->Args({80000, 16})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
