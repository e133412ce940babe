/*
 * Supports the tests from setup to checking. The fixture gives each test a private home folder and
 * points the process-wide program state at it, and the data set helpers then work on whatever data
 * set that state names. Small objects change a process-wide setting in their constructor and put
 * it back in their destructor, so they rely on scope and on nesting. Other helpers start programs
 * or forked children and collect their output over pipes, look through /proc/self/fd for files
 * still open, or query the SQLite data set to check that its statements add up.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "store/database/db.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/error_module.h"
#include "support/format_calls.h"

extern char** environ;

namespace tallymar::test {

// The old wait is read in the initialiser list, before the body replaces it with 100 ms, so the
// destructor can restore it and nested objects unwind correctly.
ShortBusyWait::ShortBusyWait() : previous_(tallymar::db::BusyWait()) {
  tallymar::db::SetBusyWait(std::chrono::milliseconds(100));
}
ShortBusyWait::~ShortBusyWait() { tallymar::db::SetBusyWait(previous_); }

TempDir::TempDir() {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  // create_directory returns false without an error when the name exists, so a clash simply leads
  // to another random number. After 100 failures of whatever cause, such as an unwritable base
  // folder, the constructor throws.
  for (int i = 0; i < 100; ++i) {
    fs::path p = base / ("tallymar-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away the folder's own permissions, and without them its entries could
  // not be removed. The error_code overloads keep a failed cleanup from throwing out of a
  // destructor.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void StoreTest::SetUp() {
  home_ = std::make_unique<TempDir>();
  ::setenv("TALLYMAR_HOME", home_->path().c_str(), 1);
  // A value already in the environment wins over the build folder, so a caller can point the tests
  // at other resources.
  if (!std::getenv("TALLYMAR_RESOURCES")) ::setenv("TALLYMAR_RESOURCES", TALLYMAR_RESOURCES_BUILD_DIR, 1);
  RIVIruFUNCT::InitialiseModules();
  RIVIruFUNCT::sProgname = "Tallymar";
  RIVIruFUNCT::sProgvers = "1.6";
  RIVIruFUNCT::fappDATA = home_->path();
  RIVIruFUNCT::sALGkey = RIVIruFUNCT::SettingsKey();
  RIVIruFUNCT::DBfolderALG = home_->path() / "main.sqlite";
  RIVIruFUNCT::fSWAPfolder = home_->path();
  ErrorModule::bIsError = false;
  ErrorModule::sErrorData.set({});
}

::testing::AssertionResult DataSetReleased(const fs::path& file) {
  std::error_code ec;
  // The links in /proc/self/fd show resolved paths, so a name that runs through a symbolic link
  // must be resolved before the comparison. weakly_canonical also accepts a file that does not
  // exist.
  const fs::path whole = fs::weakly_canonical(file, ec);
  const std::string name = (ec ? file : whole).string();
  const std::vector<std::string> held{name, name + "-journal", name + "-wal", name + "-shm"};
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    // A separate error code keeps one unreadable link from looking like a failure to list the
    // folder, which is what ec is tested for after the loop.
    std::error_code linkError;
    const fs::path target = fs::read_symlink(entry.path(), linkError);
    if (!linkError && std::find(held.begin(), held.end(), target.string()) != held.end())
      return ::testing::AssertionFailure() << "descriptor " << entry.path().filename() << " is still open on " << target;
  }
  if (ec) return ::testing::AssertionFailure() << "cannot list this process's descriptors: " << ec.message();
  if (fs::exists(name + "-journal")) return ::testing::AssertionFailure() << "a journal is left beside " << name;
  // A file that is no database (empty is one) takes no lock to test.
  const std::string head = fs::exists(file) ? readFile(file).substr(0, 16) : std::string("-");
  if (!head.empty() && head != std::string("SQLite format 3\0", 16)) return ::testing::AssertionSuccess();
  const ShortBusyWait shortWait;
  db::Connection c;
  if (!c.open(file, false)) return ::testing::AssertionFailure() << "cannot open " << name << ": " << c.lastError();
  // In SQLite's rollback-journal mode this fails while another connection holds even a read lock,
  // so it also finds a reader whose statement was left unfinished. The ROLLBACK gives the lock
  // back without changing the file.
  if (!c.execute("BEGIN EXCLUSIVE"))
    return ::testing::AssertionFailure() << "a connection still holds a lock on " << name << ": " << c.lastError();
  c.executeOrThrow("ROLLBACK");
  return ::testing::AssertionSuccess();
}

std::vector<unsigned> OpenFilesIn(const fs::path& folder) {
  std::error_code ec;
  const fs::path whole = fs::weakly_canonical(folder, ec);
  // Joining an empty name adds a closing separator, so the folder /tmp/a becomes the prefix
  // /tmp/a/ and a file in /tmp/ab does not match.
  const std::string prefix = ((ec ? folder : whole) / "").string();
  std::vector<unsigned> modes;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    // For a removed file Linux adds " (deleted)" to the link's target; comparing only the start
    // still finds it.
    const std::string target = fs::read_symlink(entry.path(), linkError).string();
    struct stat info {};
    // stat() through /proc follows the descriptor itself, to a removed file too.
    if (!linkError && target.rfind(prefix, 0) == 0 && ::stat(entry.path().c_str(), &info) == 0)
      modes.push_back(info.st_mode & 07777);
  }
  return modes;
}

TemporaryFolderIs::TemporaryFolderIs(const fs::path& folder) {
  // before_ stays without a value when TMPDIR was not set, which the destructor needs to tell
  // "unset" from "set to an empty text".
  if (const char* was = std::getenv("TMPDIR")) before_ = was;
  ::setenv("TMPDIR", folder.c_str(), 1);
}

TemporaryFolderIs::~TemporaryFolderIs() {
  if (before_)
    ::setenv("TMPDIR", before_->c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  before_ = limit.rlim_cur;
  // The default action of SIGXFSZ ends the process, so it is ignored before the limit drops; a
  // write past the limit then returns EFBIG.
  signalBefore_ = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit changes. The hard limit stays as it was, because an unprivileged process
  // could not raise it again in the destructor.
  limit.rlim_cur = bytes;
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = before_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // The handler comes back only after the old limit does, so no write can meet the low limit with
  // the default action in force.
  std::signal(SIGXFSZ, signalBefore_);
}

void StoreTest::TearDown() {
  home_.reset();
}

fs::path StoreTest::dataSet() const { return home_->path() / "data.sqlite"; }

fs::path StoreTest::outputs() const {
  fs::path folder = home() / "exports";
  fs::create_directories(folder);
  return folder;
}

fs::path StoreTest::homeFile(const std::string& name, const std::string& bytes) const {
  fs::path file = home() / name;
  // The name may hold folders: "in/a.xml" first creates home()/in. Folders that already exist are
  // no error.
  fs::create_directories(file.parent_path());
  writeFile(file, bytes);
  return file;
}

WatchedFifo::WatchedFifo(fs::path path) : path_(std::move(path)) {
  // The FIFO must exist before the thread starts, since the thread opens it by path.
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO at " + path_.string());
  watcher_ = std::thread([this] {
    while (!stop_) {
      // Opening for writing without waiting succeeds only while a reader has it open.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      // A successful open releases a reader blocked in its own open, and the close that follows
      // gives it the end of file. Without a reader the open fails at once and the loop tries again
      // 5 ms later.
      if (fd >= 0) {
        opened_ = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

WatchedFifo::~WatchedFifo() {
  // The flag must be set before the join, or the loop would never end. The join is needed because
  // destroying a running std::thread terminates the process.
  stop_ = true;
  watcher_.join();
}

bool errorReportHas(const std::string& fragment) {
  for (const std::string& row : ErrorModule::Rows())
    if (row.find(fragment) != std::string::npos) return true;
  return false;
}

fs::path fixture(const std::string& relative) { return fs::path(TALLYMAR_FIXTURES_DIR) / relative; }

fs::path schemaFile(const std::string& name) { return fixture("schemas/" + name); }

std::optional<fs::path> corpusDir(const std::string& sub) {
  fs::path base = TALLYMAR_SHARED_CORPUS_DIR;
  if (const char* c = std::getenv("TALLYMAR_CORPUS"); c && *c) base = c;
  fs::path dir = base / sub;
  std::error_code ec;
  // With the error_code overload a missing or unreadable folder gives no value instead of an
  // exception.
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) out.push_back(e.path());
  // Directory iteration has no defined order; sorting makes runs repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<fs::path> corpusFiles(std::initializer_list<std::string> subs) {
  std::vector<fs::path> out;
  for (const std::string& sub : subs)
    if (auto dir = corpusDir(sub))
      for (fs::path& file : filesIn(*dir)) out.push_back(std::move(file));
  return out;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened adds nothing to the stream, so the result is the same empty text
  // as for an empty file.
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// Reads until end of file, which comes only when every write end of the pipe is closed, or until
// an error.
static void drain(int fd, std::string& into) {
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<size_t>(n));
}

// The program's path is not looked up in PATH, and argv must hold at least that path. An exitCode
// of -1 means that the program did not start; err then names it, unless making the pipes failed.
ProgramResult runProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv) {
  ProgramResult result;
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);

  // A map lets extraEnv replace an inherited variable instead of adding a second entry. Each entry
  // is split at its first equals sign, so "A=b=c" gives the name A and the value "b=c".
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : extraEnv) env[k] = v;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  // These pointers refer into envStrings, which must be complete by now: a later push_back could
  // move its strings. The null pointer added last marks the end of the list.
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), envp.data());
  // The parent must close its own copies of the write ends before reading, or the reads below
  // would never see the end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    result.err = "cannot start " + argv[0];
    return result;
  }
  // Both pipes are emptied at the same time. Read one after the other, a child that filled the
  // error pipe would block while the parent still waited for the end of its output.
  std::thread errReader([&] { drain(errPipe[0], result.err); });
  drain(outPipe[0], result.out);
  errReader.join();
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program ended by a signal gives 128 plus its number, so SIGKILL (9) reads as 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProgramResult runInChild(const std::function<int(int out)>& body, const std::function<void()>& whileStopped) {
  ProgramResult result;
  int channel[2];
  if (::pipe(channel) != 0) return result;
  const pid_t child = ::fork();
  if (child < 0) return result;
  // _exit leaves without running the exit handlers and static destructors the child inherited, or
  // flushing the parent's buffered output a second time.
  if (child == 0) {
    ::close(channel[0]);
    ::_exit(body(channel[1]));
  }
  ::close(channel[1]);
  int status = 0;
  bool ended = false;
  // WUNTRACED makes waitpid return for a stopped child as well as an ended one. Nothing reads the
  // pipe until then, so what body writes before it stops must fit in the pipe's buffer.
  if (whileStopped && ::waitpid(child, &status, WUNTRACED) == child) {
    ended = !WIFSTOPPED(status);
    if (!ended) {
      whileStopped();
      ::kill(child, SIGCONT);
    }
  }
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
  ::close(channel[0]);
  // A child already collected above must not be waited for again; ended records that. One killed
  // by a signal keeps the exit code -1, unlike in runProgram.
  if (!ended) ended = ::waitpid(child, &status, 0) == child;
  if (ended && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

fs::path tallymarExe() { return TALLYMAR_EXE; }

bool desktopBuilt() { return TALLYMAR_DESKTOP_BUILT != 0; }

bool xmlValidates(const fs::path& xml, const fs::path& xsd, std::string* messages) {
  ProgramResult r = runProgram({"/usr/bin/xmllint", "--noout", "--schema", xsd.string(), xml.string()});
  if (messages) *messages = r.out + r.err;
  return r.exitCode == 0;
}

void createDataSet() {
  FormatCalls facade;
  facade.fDatabase = RIVIruFUNCT::DataSetFile();
  facade.CreateDatabase();
}

fs::path FreshDataSetForReading(const fs::path& folder) {
  // Set before createDataSet, which takes the place of the new file from the program state.
  RIVIruFUNCT::fappDATA = folder;
  std::error_code ec;
  fs::remove(folder / "data.sqlite", ec);
  createDataSet();
  tallymar::CurrentJob().run() = tallymar::RunTotals();
  tallymar::CurrentJob().keepNotes(0);
  tallymar::CurrentJob().unfinished();
  tallymar::CurrentJob().phase("START");
  return folder / "data.sqlite";
}

void UseNumberedTexts(std::initializer_list<std::pair<int, std::string_view>> shown) {
  std::vector<std::string> texts(501);
  for (size_t n = 0; n < texts.size(); ++n) texts[n] = "T" + std::to_string(n);
  // at() throws for a number outside 0 to 500; a negative one turns into a huge index and throws
  // too.
  for (const auto& [number, text] : shown) texts.at(static_cast<size_t>(number)) = text;
  RIVIruFUNCT::sTeksten.set(std::move(texts));
}

tallymar::Outcome ExportAs(const std::string& format, const fs::path& out) {
  CAMTMT940::fBankFiles = std::vector<fs::path>{out};
  tallymar::CurrentJob().keepNotes(0);
  tallymar::CurrentJob().unfinished();
  ErrorModule::bIsError = false;
  ErrorModule::sErrorData.set({});
  if (format == "MT940") return FormatCalls().WriteMT940(1);
  if (format == "CAMT") return FormatCalls().WriteCAMT053(99);
  if (format == "OFX") return FormatCalls().WriteOFX();
  if (format == "XLSX") return FormatCalls().WriteExcel();
  if (format == "HTML") return FormatCalls().WriteHTML();
  return tallymar::Outcome::Failed("unknown format " + format);
}

tallymar::Job ProgramJobReading(const fs::path& file) {
  tallymar::Job job = tallymar::ProgramStateJob();
  job.input = file;
  return job;
}

static void addRow(const std::string& table, const std::map<std::string, std::string>& columns) {
  db::Connection c;
  if (!c.open(RIVIruFUNCT::DataSetFile(), false)) throw std::runtime_error("no data set: " + c.lastError());
  // Only the columns in the map are named in the insert, which leaves the others to the table.
  std::vector<std::string> names;
  for (const auto& [k, v] : columns) names.push_back(k);
  db::RowInserter ins(c, table, names);
  for (const auto& [k, v] : columns) ins.set(k, v);
  ins.insert();
}

void addTransaction(const std::map<std::string, std::string>& columns) { addRow("Transactions", columns); }
void addBalance(const std::map<std::string, std::string>& columns) { addRow("Balansen", columns); }

void makeTransactionsEndless() {
  // The rows move to Base because a view cannot take the name Transactions while the table has it.
  query("CREATE TABLE Base AS SELECT * FROM Transactions");
  query("DROP TABLE Transactions");
  query("CREATE TABLE Many (n INTEGER)");
  query("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2000) "
        "INSERT INTO Many SELECT n FROM c");
  // Joining Many three times repeats each Base row 2000 x 2000 x 2000 = 8,000,000,000 times. The
  // view stores none of this, but an empty Transactions stays empty, so add a row first.
  query("CREATE VIEW Transactions AS SELECT Base.* FROM Base, Many a, Many b, Many c");
}

// Each call uses a connection of its own. Statements that return no rows, such as CREATE TABLE,
// also run here, through the first step().
std::vector<std::vector<std::string>> query(const std::string& sql, const fs::path& database) {
  db::Connection c;
  fs::path file = database.empty() ? RIVIruFUNCT::DataSetFile() : database;
  if (!c.open(file, false)) throw std::runtime_error("cannot open " + file.string() + ": " + c.lastError());
  auto st = c.prepare(sql);
  std::vector<std::vector<std::string>> rows;
  while (st.step()) {
    std::vector<std::string> row;
    for (int i = 0; i < st.columnCount(); ++i) row.push_back(st.text(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string queryValue(const std::string& sql, const fs::path& database) {
  auto rows = query(sql, database);
  // No row, a NULL and an empty text all give "", so a test cannot tell them apart by this value.
  if (rows.empty() || rows[0].empty()) return "";
  return rows[0][0];
}

std::vector<StatementEquation> statementEquations(const fs::path& database) {
  // Rounding comes before the cast because the cast cuts off decimals: 0.29 * 100 is slightly
  // below 29 in floating point and would become 28 cents.
  const std::string signedBalance = "CAST(ROUND((CASE WHEN CdtDbtInd = 'DBIT' THEN -Amt ELSE Amt END) * 100) AS INTEGER)";
  // IS, unlike =, also matches NULL with NULL, so statements without an account or id still find
  // their rows. Row order picks the first opening and the last closing balance. For example,
  // opening 100.00, a credit of 25.50 and a debit of 10.00 give 10000 + 2550 - 1000 = 11550 cents,
  // which must equal the closing balance.
  const std::string sql =
      "SELECT o.StmtIBAN, o.StmtId, "
      "(SELECT " + signedBalance + " FROM Balansen b WHERE b.StmtIBAN IS o.StmtIBAN AND b.StmtId IS o.StmtId "
      " AND b.Tp IN ('PRCD', 'OPBD') ORDER BY b.rowid LIMIT 1), "
      "(SELECT " + signedBalance + " FROM Balansen b WHERE b.StmtIBAN IS o.StmtIBAN AND b.StmtId IS o.StmtId "
      " AND b.Tp = 'CLBD' ORDER BY b.rowid DESC LIMIT 1), "
      "(SELECT ifnull(SUM(CAST(ROUND((CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END) * 100) AS INTEGER) * "
      "  (CASE WHEN CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END)), 0) FROM Transactions t "
      " WHERE t.StmtIBAN IS o.StmtIBAN AND t.StmtId IS o.StmtId) "
      "FROM (SELECT DISTINCT StmtIBAN, StmtId FROM Balansen) o ORDER BY o.StmtIBAN, o.StmtId";
  std::vector<StatementEquation> out;
  for (const auto& row : query(sql, database)) {
    // A missing balance arrives as "", on which stoll would throw. The movements need no such
    // test, as ifnull turns an empty sum into 0.
    if (row[2].empty() || row[3].empty()) continue;
    StatementEquation e;
    e.account = row[0];
    e.statement = row[1];
    e.opening = std::stoll(row[2]);
    e.closing = std::stoll(row[3]);
    e.movements = std::stoll(row[4]);
    out.push_back(e);
  }
  return out;
}

void expectStatementsBalance(const fs::path& database) {
  const std::vector<StatementEquation> all = statementEquations(database);
  // Without this check a data set with no complete statement would pass, because the loop would
  // have nothing to test.
  EXPECT_FALSE(all.empty()) << "no statement with an opening and a closing balance";
  for (const StatementEquation& e : all)
    EXPECT_TRUE(e.holds()) << e.account << " / " << e.statement << ": opening " << e.opening << " + movements "
                           << e.movements << " != closing " << e.closing << " (cents)";
}

// GoogleTest finds this by its name and argument type, and prints the folder in place of the
// object's raw bytes.
void PrintTo(const CorpusFormat& format, std::ostream* os) { *os << format.folder; }

const std::vector<CorpusFormat>& CorpusFormats() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid. The three CAMT folders share one reader, while the MT folders differ only in the
  // flag they pass.
  static const std::vector<CorpusFormat> formats = {
      {"camt053", [](FormatCalls& f) { f.ReadCAMT053(); }},
      {"camt052", [](FormatCalls& f) { f.ReadCAMT053(); }},
      {"camt054", [](FormatCalls& f) { f.ReadCAMT053(); }},
      {"mt940", [](FormatCalls& f) { f.ReadMT940(false); }},
      {"mt942", [](FormatCalls& f) { f.ReadMT940(true); }},
      {"coda", [](FormatCalls& f) { f.ReadCODA(); }},
      {"ofx", [](FormatCalls& f) { f.ReadOFX10(); }},
  };
  return formats;
}

}  // namespace tallymar::test
