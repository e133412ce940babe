#pragma once
// Helpers shared by the tests: a private application-data folder per test, paths
// of fixtures, the shared corpus and schemas, running programs without a shell,
// and small data sets built row by row.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "store/job/job_context.h"

class FormatCalls;

namespace tallymar::test {

namespace fs = std::filesystem;

// A fresh temporary folder, removed with its contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// While it lives, a connection waits only briefly for another's lock: for tests
// that hold a lock on purpose to see a commit refused, which would otherwise sit
// out the store's full wait.
class ShortBusyWait {
 public:
  ShortBusyWait();
  ~ShortBusyWait();
  ShortBusyWait(const ShortBusyWait&) = delete;
  ShortBusyWait& operator=(const ShortBusyWait&) = delete;

 private:
  std::chrono::milliseconds previous_;
};

// Base fixture: module state at its initial values, TALLYMAR_HOME and fappDATA
// pointing at a private folder, program name and version set, settings key and
// main.sqlite path set (the file itself is not created), an empty error report.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  fs::path home() const { return home_->path(); }
  fs::path dataSet() const;  // home()/data.sqlite
  // A folder of its own for the outputs a test writes (home()/exports): the data
  // folder takes none.
  fs::path outputs() const;
  // Writes `bytes` to home()/<name> (creating its folders) and returns the path.
  fs::path homeFile(const std::string& name, const std::string& bytes) const;

  std::unique_ptr<TempDir> home_;
};

// tests/fixtures/<relative>.
fs::path fixture(const std::string& relative);
// tests/fixtures/schemas/<name> (copies of the ISO 20022 schemas).
fs::path schemaFile(const std::string& name);
// The shared statement corpus folder <sub> (e.g. "camt053"), or nothing when the
// corpus is absent (tests then GTEST_SKIP()). $TALLYMAR_CORPUS overrides the place.
std::optional<fs::path> corpusDir(const std::string& sub);
// The regular files of a folder, sorted by name.
std::vector<fs::path> filesIn(const fs::path& folder);

std::string readFile(const fs::path& file);
void writeFile(const fs::path& file, const std::string& bytes);

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
// Runs a program (argv[0] is its path) without a shell, with extra environment
// variables, and collects its output.
ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& extraEnv = {});
// Runs `body` in a forked child of this process and gathers what it writes to the
// pipe `out`; the child exits with what body returns. The exit code (-1 when the
// child did not exit) and what it wrote. A child that stops itself (SIGSTOP) is let
// go on once `whileStopped` has been called.
ProgramResult runInChild(const std::function<int(int out)>& body, const std::function<void()>& whileStopped = {});
// The built tallymar executable.
fs::path tallymarExe();
// True when this build also made the desktop program that tallymar starts for a window.
bool desktopBuilt();

// A FIFO at `path` for the life of the object, watched: a reader that opens it (and
// would wait for a writer for ever) is let go with an end of file at once, and
// opened() says that it happened.
class WatchedFifo {
 public:
  explicit WatchedFifo(fs::path path);
  ~WatchedFifo();
  WatchedFifo(const WatchedFifo&) = delete;
  WatchedFifo& operator=(const WatchedFifo&) = delete;
  const fs::path& path() const { return path_; }
  bool opened() const { return opened_; }

 private:
  fs::path path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::thread watcher_;
};

// Whether this process has let go of the data set `file`, as every read and write
// must once it has ended, whether it finished, failed or was cancelled: no file
// descriptor open on it or on its journal, no journal left beside it, and a new
// connection takes it exclusively at once. A data set that is not there, or a file
// that is no database, passes when nothing holds its name open.
::testing::AssertionResult DataSetReleased(const fs::path& file);

// The permission bits of each file this process holds open in `folder`, whether
// its name is still there or was removed (one entry per open descriptor).
std::vector<unsigned> OpenFilesIn(const fs::path& folder);

// While it lives, the system's temporary folder (TMPDIR) is `folder`.
class TemporaryFolderIs {
 public:
  explicit TemporaryFolderIs(const fs::path& folder);
  ~TemporaryFolderIs();
  TemporaryFolderIs(const TemporaryFolderIs&) = delete;
  TemporaryFolderIs& operator=(const TemporaryFolderIs&) = delete;

 private:
  std::optional<std::string> before_;
};

// While it lives, a write that would make a file of this process larger than
// `bytes` fails (EFBIG) instead of ending the process, as in the program.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long long before_ = 0;
  void (*signalBefore_)(int) = nullptr;
};

// Validates an XML file against an XSD with xmllint; messages receive its output.
bool xmlValidates(const fs::path& xml, const fs::path& xsd, std::string* messages = nullptr);

// True when a row of the error report contains `fragment`.
bool errorReportHas(const std::string& fragment);

// The files of the shared corpus folders `subs` that are present, folder by folder;
// empty when the corpus is absent (tests then GTEST_SKIP()).
std::vector<fs::path> corpusFiles(std::initializer_list<std::string> subs);

// Makes `folder` the data folder with a fresh, empty data set in it, and puts the
// run's reader state (counters, accounts read, messages, done flag) back to where a
// job starts; the data set's path. A reader then reads a file into it as a job would.
fs::path FreshDataSetForReading(const fs::path& folder);
// UI text n reads "T<n>" (0 to 500), so a name or caption shows which text it used;
// the texts `shown` gives read as it gives them ("T392<XXX>"), so a message also
// shows what was put into them.
void UseNumberedTexts(std::initializer_list<std::pair<int, std::string_view>> shown = {});
// Writes the data set as `format` ("MT940" in the ING layout, "CAMT" in variant 99,
// "OFX", "XLSX", "HTML") to `out` through the job facade, the job's messages and
// the error report emptied first; what the export's job ended with.
tallymar::Outcome ExportAs(const std::string& format, const fs::path& out);
// Creates data.sqlite (empty tables) in the current fappDATA.
void createDataSet();
// The job the program state describes (the data folder's data set, the format in
// force), reading `file`: the job a window's import would give its reader.
tallymar::Job ProgramJobReading(const fs::path& file);
// Adds one Transactions or Balansen row; unnamed columns stay NULL.
void addTransaction(const std::map<std::string, std::string>& columns);
void addBalance(const std::map<std::string, std::string>& columns);
// Runs a query on data.sqlite and returns every row as texts (NULL as "").
std::vector<std::vector<std::string>> query(const std::string& sql, const fs::path& database = {});
// The single value of a one-row, one-column query.
std::string queryValue(const std::string& sql, const fs::path& database = {});
// Turns Transactions in data.sqlite into a view that multiplies its rows beyond any
// end: only the cancel check inside the database engine can stop a query over it.
void makeTransactionsEndless();

// The balance equation of each statement in data.sqlite (one statement: one
// account and StmtId): its first opening balance (PRCD or OPBD) plus its stored
// movements by the data set's amount rule (AmtDtlsAmt when Details is "true",
// else Amt; negative unless CdtDbtInd is "CRDT") against its last closing balance
// (CLBD), all in cents. Statements without both balances are left out.
struct StatementEquation {
  std::string account, statement;
  int64_t opening = 0, movements = 0, closing = 0;
  bool holds() const { return opening + movements == closing; }
};
std::vector<StatementEquation> statementEquations(const fs::path& database = {});
// Every statement with both balances adds up, and there is at least one.
void expectStatementsBalance(const fs::path& database = {});

// The statement folders of the shared corpus with the reader for each, in the order
// the corpus tests walk them.
struct CorpusFormat {
  const char* folder;
  std::function<void(FormatCalls&)> read;
};
void PrintTo(const CorpusFormat& format, std::ostream* os);
const std::vector<CorpusFormat>& CorpusFormats();

}  // namespace tallymar::test
