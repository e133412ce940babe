#include "store/database/db.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <utility>
#include <system_error>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/text_case.h"
#include "store/database/row_visit.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"

namespace tallymar::db {

namespace {

// What the engine's own "database or disk is full" stands for when the system
// named no cause: a write cut short by a file-size limit reads the same as one
// cut short by a full disk. While the data set's disk still has room, a limit in
// force is what stopped it.
int causeOfFull(sqlite3* db) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return ENOSPC;
  const char* file = sqlite3_db_filename(db, "main");
  if (!file || !*file) return ENOSPC;
  struct statvfs disk {};
  const std::string folder = std::filesystem::path(file).parent_path().string();
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) != 0 || disk.f_bavail == 0) return ENOSPC;
  return EFBIG;
}

// Whether a write was refused to one of the engine's temporary files on this
// thread since the engine's last failure was reported (TemporaryFiles below).
thread_local bool t_temporaryRefused = false;

// The engine's files as the default file layer opens them, except that its
// temporary files (a sort that spills, a temporary table or index, a statement's
// journal: files without a name, deleted when closed) tell when a write to them is
// refused. A full temporary folder is then reported as that, not as the data set's
// disk. Every other file is the default layer's own, untouched.
class TemporaryFiles {
 public:
  static void install() {
    static const bool installed = [] {
      sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
      if (!real) return false;
      real_ = real;
      vfs_ = *real;
      vfs_.zName = "tallymar";
      vfs_.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
      vfs_.xOpen = &open;
      vfs_.pNext = nullptr;
      return sqlite3_vfs_register(&vfs_, /*makeDefault=*/1) == SQLITE_OK;
    }();
    (void)installed;
  }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;  // the default layer's file, right after this header
  };

  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    if (name && !(flags & SQLITE_OPEN_DELETEONCLOSE)) return real_->xOpen(real_, name, file, flags, outFlags);
    File* own = reinterpret_cast<File*>(file);
    own->real = reinterpret_cast<sqlite3_file*>(own + 1);
    own->base.pMethods = nullptr;
    const int rc = real_->xOpen(real_, name, own->real, flags, outFlags);
    if (rc != SQLITE_OK || !own->real->pMethods) return rc;
    own->base.pMethods = methods(own->real->pMethods->iVersion);
    return rc;
  }

  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static int told(int rc) {
    if ((rc & 0xff) == SQLITE_FULL || (rc & 0xff) == SQLITE_IOERR) t_temporaryRefused = true;
    return rc;
  }

  static const sqlite3_io_methods* methods(int version) {
    static const sqlite3_io_methods table[3] = {made(1), made(2), made(3)};
    return &table[std::clamp(version, 1, 3) - 1];
  }
  static sqlite3_io_methods made(int version) {
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
    m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), b, n, at); };
    m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
      return told(real(f)->pMethods->xWrite(real(f), b, n, at));
    };
    m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return told(real(f)->pMethods->xTruncate(real(f), n)); };
    m.xSync = [](sqlite3_file* f, int flags) { return told(real(f)->pMethods->xSync(real(f), flags)); };
    m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); };
    m.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
    m.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
    m.xCheckReservedLock = [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); };
    m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
      return told(real(f)->pMethods->xFileControl(real(f), op, arg));
    };
    m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
    if (version >= 2) {
      m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** p) {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, p);
      };
      m.xShmLock = [](sqlite3_file* f, int at, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), at, n, flags); };
      m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
      m.xShmUnmap = [](sqlite3_file* f, int drop) { return real(f)->pMethods->xShmUnmap(real(f), drop); };
    }
    if (version >= 3) {
      m.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return real(f)->pMethods->xFetch(real(f), at, n, p); };
      m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); };
    }
    return m;
  }

  static inline sqlite3_vfs* real_ = nullptr;
  static inline sqlite3_vfs vfs_{};
};

// Where a refused write on `db` went when it went to the temporary folder: the
// folder, else nothing (the data set's own disk). A scratch database's file lies
// in the temporary folder, and so do the engine's temporary files.
std::optional<std::filesystem::path> temporaryFolderRefused(sqlite3* db) {
  const bool engineFile = std::exchange(t_temporaryRefused, false);
  if (engineFile) return EngineTemporaryFolder();
  const char* scratch = sqlite3_db_filename(db, "scratch");
  if (scratch && *scratch) return std::filesystem::path(scratch).parent_path();
  return std::nullopt;
}

// The engine's message for a failure on `db`, with its cause in words when the
// system refused a write for a reason the user can act on (a file-size limit, a
// full disk): the engine alone says only "disk I/O error" or "no such table". The
// refusal is recorded on the job running on this thread, which alone learns of it:
// as the data set's, or as the temporary folder's where it went there.
Error engineError(sqlite3* db, int rc) {
  if (!db) return Error(sqlite3_errstr(rc), rc);
  std::string message = sqlite3_errmsg(db);
  int cause = sqlite3_system_errno(db);
  const std::optional<std::filesystem::path> temporary = temporaryFolderRefused(db);
  // The engine's own "database or disk is full" is a full disk, or a file-size
  // limit, whatever the system said.
  if (cause != EFBIG && cause != EDQUOT && (rc & 0xff) == SQLITE_FULL) cause = temporary ? ENOSPC : causeOfFull(db);
  if (cause != EFBIG && cause != ENOSPC && cause != EDQUOT) return Error(message, rc);
  if (!temporary) {
    ThreadWriteRefusals().refused(cause);
    return Error(tallymar::platform::writeErrorText(cause) + " (" + message + ")", rc);
  }
  ThreadWriteRefusals().refusedTemporary(cause, temporary->string());
  tallymar::Outcome failed = tallymar::Outcome::Failed(
      tallymar::platform::writeErrorText(cause) +
      (cause == EFBIG ? ": een tijdelijk bestand kon niet worden geschreven / a temporary file could not be written: "
                      : ": de map voor tijdelijke bestanden is vol / the temporary folder is full: ") +
      temporary->string() + " (" + message + ")");
  failed.number = rc;
  failed.hint =
      "Maak ruimte vrij in de map voor tijdelijke bestanden, of wijs met TMPDIR een map met ruimte aan, en probeer "
      "het opnieuw; de vorige gegevens zijn bewaard. / Free space in the temporary folder, or point TMPDIR at a "
      "folder with room, and try again; the previous data set was kept.";
  return Error(failed, /*temporaryFolder=*/true);
}

}  // namespace

namespace {

std::atomic<int> g_busyWaitMs{5000};

// The data set holds nothing of its own: every import builds it again from the
// statement files. Its writes need not reach the disk before a transaction
// counts as done: a crash of the program still rolls back through the journal,
// and what a power cut could cost is rebuilt by the next import. The settings
// database, which holds what the user set, keeps full syncs.
bool rebuiltFromInput(const std::filesystem::path& file) {
  const std::filesystem::path dataSet = RIVIruFUNCT::DataSetFile();
  return file.lexically_normal() == dataSet.lexically_normal();
}

// The library's count of its own memory use takes a process-wide lock around
// every allocation, and nothing here reads the count: it is switched off before
// the library starts (at the first connection, after this has run).
[[maybe_unused]] const int g_noMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

void sqlUpper(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  if (!text) return sqlite3_result_error_nomem(context);
  const std::string upper = tallymar::platform::utf8Upper({text, static_cast<size_t>(sqlite3_value_bytes(args[0]))});
  sqlite3_result_text(context, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
}

// row_date(byValueDate, BookgDt, ValDt, StmtCreDtTm): the date a row counts on
// (tallymar::sqlRowDate), as stored, or NULL.
void sqlRowDate(sqlite3_context* context, int, sqlite3_value** args) {
  const std::string_view date =
      tallymar::rowDate(sqlite3_value_int(args[0]) != 0, valueText(args[1]), valueText(args[2]), valueText(args[3]));
  if (date.empty()) return sqlite3_result_null(context);
  sqlite3_result_text(context, date.data(), static_cast<int>(date.size()), SQLITE_TRANSIENT);
}

}  // namespace

namespace {
thread_local WriteRefusals* t_refusals = nullptr;
}  // namespace

void WriteRefusals::refusedTemporary(int cause, const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  temporary_ = cause;
  temporaryFolder_ = folder;
}

int WriteRefusals::takeRefusedTemporary(std::string* folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (folder) *folder = temporaryFolder_;
  return std::exchange(temporary_, 0);
}

void WriteRefusals::clear() {
  dataSet_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  temporary_ = 0;
  temporaryFolder_.clear();
}

WriteRefusals& IdleWriteRefusals() {
  static WriteRefusals idle;
  return idle;
}

WriteRefusals& ThreadWriteRefusals() { return t_refusals ? *t_refusals : IdleWriteRefusals(); }

WriteRefusalsOnThread::WriteRefusalsOnThread(WriteRefusals& record) : before_(t_refusals) { t_refusals = &record; }

WriteRefusalsOnThread::~WriteRefusalsOnThread() { t_refusals = before_; }

int TakeRefusedWrite() { return ThreadWriteRefusals().takeRefused(); }
int RefusedWrite() { return ThreadWriteRefusals().refused(); }

Error EngineError(sqlite3* db, int rc) {
  TemporaryFiles::install();
  return engineError(db, rc);
}

int TakeTemporaryRefusal(std::string* folder) { return ThreadWriteRefusals().takeRefusedTemporary(folder); }

std::string ValueRows(size_t columns, size_t rows) {
  std::string row = "(";
  for (size_t c = 0; c < columns; ++c) row += c ? ", ?" : "?";
  row += ")";
  std::string sql;
  for (size_t r = 0; r < rows; ++r) sql += (r ? ", " : "") + row;
  return sql;
}

std::filesystem::path EngineTemporaryFolder() {
  const auto usable = [](const char* folder) {
    struct stat info {};
    return folder && *folder && ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder, W_OK | X_OK) == 0;
  };
  if (usable(sqlite3_temp_directory)) return sqlite3_temp_directory;
  for (const char* folder : std::initializer_list<const char*>{std::getenv("SQLITE_TMPDIR"), std::getenv("TMPDIR"), "/var/tmp", "/usr/tmp", "/tmp"})
    if (usable(folder)) return folder;
  return ".";
}

void SetBusyWait(std::chrono::milliseconds wait) { g_busyWaitMs = static_cast<int>(wait.count()); }
std::chrono::milliseconds BusyWait() { return std::chrono::milliseconds(g_busyWaitMs.load()); }

// ---- Connection ----

Connection::~Connection() { close(); }

Connection::Connection(Connection&& other) noexcept : db_(other.db_), lastError_(std::move(other.lastError_)) {
  other.db_ = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    lastError_ = std::move(other.lastError_);
    other.db_ = nullptr;
  }
  return *this;
}

void Connection::cancelWith(const std::atomic<bool>* token) {
  if (!db_) return;
  if (!token) {
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    return;
  }
  // Checked every few thousand virtual-machine steps: often enough to answer a
  // cancel at once, rarely enough to cost nothing measurable.
  sqlite3_progress_handler(
      db_, 4000,
      [](void* flag) -> int { return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0; },
      const_cast<std::atomic<bool>*>(token));
}

bool Connection::open(const std::filesystem::path& file, bool create, std::optional<std::string_view> key,
                      Threads threads) {
  close();
  int flags = SQLITE_OPEN_READWRITE | (threads == Threads::Shared ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX);
  if (create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  TemporaryFiles::install();
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    lastError_ = engineError(db, rc).what();
    if (db) sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, static_cast<int>(BusyWait().count()));
  if (key) {
    rc = sqlite3_key(db, key->data(), static_cast<int>(key->size()));
    if (rc != SQLITE_OK) {
      lastError_ = sqlite3_errmsg(db);
      sqlite3_close(db);
      return false;
    }
  }
  // A file that is not a database, or one made with another key, fails here
  // rather than at the first real statement.
  rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    lastError_ = engineError(db, rc).what();
    sqlite3_close(db);
    return false;
  }
  if (!key && rebuiltFromInput(file)) sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  // upper() in every query of ours, also the analyses' groupings by name, upper-cases
  // accented letters too.
  sqlite3_create_function_v2(db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             &sqlUpper, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "row_date", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &sqlRowDate, nullptr,
                             nullptr, nullptr);
  db_ = db;
  lastError_.clear();
  return true;
}

void Connection::close() {
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

bool Connection::execute(std::string_view sql) {
  if (!db_) {
    lastError_ = "database not open";
    return false;
  }
  std::string s(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    const Error failed = engineError(db_, rc);
    lastError_ = failed.what();
    lastHint_ = failed.hint();
    lastInTemporaryFolder_ = failed.temporaryFolder();
    sqlite3_free(err);
    return false;
  }
  return true;
}

void Connection::executeOrThrow(std::string_view sql) {
  if (execute(sql)) return;
  tallymar::Outcome failed = tallymar::Outcome::Failed(lastError_);
  failed.number = db_ ? sqlite3_errcode(db_) : SQLITE_MISUSE;
  failed.hint = lastHint_;
  throw Error(failed, lastInTemporaryFolder_);
}

Statement Connection::prepare(std::string_view sql) {
  if (!db_) throw Error("database not open", SQLITE_MISUSE);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    lastError_ = sqlite3_errmsg(db_);
    throw Error(lastError_, rc);
  }
  return Statement(db_, stmt);
}

void Connection::rollback() {
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::vector<std::string> Connection::tables() {
  std::vector<std::string> out;
  Statement st = prepare("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid");
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::vector<std::string> Connection::columns(std::string_view table) {
  // The SQLite inside SQLCipher 3.4 predates the pragma_table_info() function; the
  // PRAGMA takes the name as a quoted identifier instead of a bound value.
  std::string quoted = "\"";
  for (char c : table) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  std::vector<std::string> out;
  Statement st = prepare("PRAGMA table_info(" + quoted + ")");
  while (st.step()) out.push_back(st.text(1));
  return out;
}

int64_t Connection::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

// ---- Statement ----

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
  other.db_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
    other.db_ = nullptr;
  }
  return *this;
}

void Statement::check(int rc) {
  if (rc != SQLITE_OK) throw engineError(db_, rc);
}

Statement& Statement::bind(int index, std::string_view text) {
  check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::bindNull(int index) {
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw engineError(db_, rc);
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::columnName(int column) const {
  const char* n = sqlite3_column_name(stmt_, column);
  return n ? n : "";
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int Statement::columnType(int column) const { return sqlite3_column_type(stmt_, column); }

std::string Statement::text(int column) const { return std::string(textView(column)); }

std::string_view Statement::textView(int column) const {
  const unsigned char* t = sqlite3_column_text(stmt_, column);
  if (!t) return {};
  return std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string Statement::exactText(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_FLOAT) return text(column);
  const double value = sqlite3_column_double(stmt_, column);
  const std::string_view shown = textView(column);
  // SQLite's own text where it is exact, so the usual amounts keep their usual form.
  double back = 0;
  const auto read = std::from_chars(shown.data(), shown.data() + shown.size(), back);
  if (read.ec == std::errc() && read.ptr == shown.data() + shown.size() && back == value) return std::string(shown);
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

void bindAll(Statement& statement, const std::vector<Value>& values, int first) {
  int index = first;
  for (const Value& value : values) {
    std::visit([&](const auto& v) { statement.bind(index, v); }, value);
    ++index;
  }
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

int Statement::columnIndex(std::string_view name) const {
  int n = columnCount();
  for (int i = 0; i < n; ++i)
    if (textEqualsIgnoreCase(columnName(i), name)) return i;
  return -1;
}

// ---- RowInserter ----

void RowBindings::text(Statement& statement, size_t index, std::string_view value) {
  std::string& bound = bound_[index];
  if (!isNull_[index] && bound == value) return;
  bound.assign(value);
  isNull_[index] = 0;
  sqlite3_stmt* st = statement.handle();
  const int rc =
      sqlite3_bind_text64(st, static_cast<int>(index + 1), bound.data(), bound.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) throw Error(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
}

void RowBindings::null(Statement& statement, size_t index) {
  if (isNull_[index]) return;
  isNull_[index] = 1;
  sqlite3_stmt* st = statement.handle();
  const int rc = sqlite3_bind_null(st, static_cast<int>(index + 1));
  if (rc != SQLITE_OK) throw Error(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
}

RowInserter::RowInserter(Connection& connection, std::string table, std::vector<std::string> columns)
    : table_(std::move(table)),
      columns_(std::move(columns)),
      values_(columns_.size()),
      isSet_(columns_.size(), false),
      bindings_(columns_.size()) {
  std::string sql = "INSERT INTO " + table_ + " (";
  std::string marks;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i) {
      sql += ", ";
      marks += ", ";
    }
    sql += columns_[i];
    marks += "?";
    byName_[toLowerAscii(columns_[i])] = static_cast<int>(i);
  }
  sql += ") VALUES (" + marks + ")";
  stmt_ = connection.prepare(sql);
}

int RowInserter::index(std::string_view column) const {
  auto it = byName_.find(toLowerAscii(column));
  if (it == byName_.end()) throw Error("no column " + std::string(column) + " in " + table_, SQLITE_MISUSE);
  return it->second;
}

void RowInserter::set(int index, std::string_view value) {
  auto i = static_cast<size_t>(index);
  values_.at(i).assign(value);
  isSet_[i] = true;
}

void RowInserter::clear() { std::fill(isSet_.begin(), isSet_.end(), false); }

void RowInserter::insert() {
  // The bindings of the row before stay; only the values that differ are bound.
  sqlite3_reset(stmt_.handle());
  for (size_t i = 0; i < values_.size(); ++i) {
    if (isSet_[i])
      bindings_.text(stmt_, i, values_[i]);
    else
      bindings_.null(stmt_, i);
  }
  stmt_.run();
  clear();
}

// ---- helpers ----

void createMissingTables(Connection& db, std::initializer_list<TableDefinition> tables) {
  const std::vector<std::string> present = db.tables();
  std::vector<bool> missing;
  for (const TableDefinition& table : tables)
    missing.push_back(std::none_of(present.begin(), present.end(), [&](const std::string& name) {
      return textEqualsIgnoreCase(name, table.first);
    }));
  db.execute("BEGIN TRANSACTION");
  size_t i = 0;
  for (const TableDefinition& table : tables)
    if (missing[i++]) db.execute(table.second);
  db.execute("COMMIT");
}

namespace {

// One value of a key, ordered as SQLite orders values with the BINARY collation:
// NULL, then numbers by value, then text, then blobs, both by their bytes.
struct KeyValue {
  int rank = 0;
  double number = 0;
  std::string bytes;

  void read(sqlite3_stmt* st, int column) {
    switch (sqlite3_column_type(st, column)) {
      case SQLITE_NULL:
        rank = 0;
        break;
      case SQLITE_INTEGER:
        rank = 1;
        number = static_cast<double>(sqlite3_column_int64(st, column));
        break;
      case SQLITE_FLOAT:
        rank = 1;
        number = sqlite3_column_double(st, column);
        break;
      case SQLITE_TEXT:
        rank = 2;
        bytes.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                     static_cast<size_t>(sqlite3_column_bytes(st, column)));
        break;
      default:
        rank = 3;
        bytes.assign(static_cast<const char*>(sqlite3_column_blob(st, column)),
                     static_cast<size_t>(sqlite3_column_bytes(st, column)));
        break;
    }
  }
  // <0, 0, >0 as this value sorts before, with or after `o`.
  int compare(const KeyValue& o) const {
    if (rank != o.rank) return rank - o.rank;
    if (rank == 0) return 0;
    if (rank == 1) return number < o.number ? -1 : number > o.number ? 1 : 0;
    return bytes.compare(o.bytes);
  }
};

}  // namespace

void boundSortMemory(Connection& db) {
  // The cache size bounds both the page cache and each sort's memory; 8 MiB
  // merges a sort of a million rows in as many instructions as 16 MiB does.
  db.executeOrThrow("PRAGMA cache_size = -8192");
  spillSorts(db);
}

void spillSorts(Connection& db) {
  // The library here keeps temporary data in memory unless told otherwise, and
  // maps a spilled sort's files into memory to merge them; both grow with the sort.
  db.executeOrThrow("PRAGMA temp_store = FILE");
  mergeSortsByReading(db);
}

void mergeSortsByReading(Connection& db) { sqlite3_test_control(SQLITE_TESTCTRL_SORTER_MMAP, db.handle(), 0); }

int64_t updateInRowidRanges(Connection& db, std::string_view table, const std::string& sql,
                            const std::vector<std::string>& values) {
  // 65,536 rowids keep about 1.5 MiB a range.
  constexpr int64_t kRange = 65536;
  Statement bounds = db.prepare("SELECT MIN(rowid), MAX(rowid) FROM " + std::string(table));
  if (!bounds.step() || bounds.isNull(0)) return 0;
  const int64_t first = bounds.integer(0), last = bounds.integer(1);
  Statement update = db.prepare(sql);
  const int from = static_cast<int>(values.size()) + 1;
  int64_t changed = 0;
  for (int64_t at = first;; at += kRange) {
    update.reset();
    int index = 1;
    for (const std::string& v : values) update.bind(index++, v);
    update.bind(from, at).bind(from + 1, at + (kRange - 1));
    update.run();
    changed += db.changes();
    if (last - at < kRange) break;
  }
  return changed;
}

bool storedInOrder(Connection& db, const std::string& key, int keyColumns, const std::string& from,
                   const std::vector<std::string>& values) {
  Statement st = db.prepare("SELECT " + key + " FROM " + from);
  int index = 1;
  for (const std::string& v : values) st.bind(index++, v);
  std::vector<KeyValue> previous(static_cast<size_t>(keyColumns)), current(previous.size());
  bool first = true;
  while (st.step()) {
    for (int c = 0; c < keyColumns; ++c) current[static_cast<size_t>(c)].read(st.handle(), c);
    if (!first) {
      int order = 0;
      for (size_t c = 0; c < current.size() && order == 0; ++c) order = previous[c].compare(current[c]);
      if (order > 0) return false;
    }
    first = false;
    previous.swap(current);
  }
  return true;
}

}  // namespace tallymar::db
