#pragma once
// A small RAII layer over the SQLCipher build of SQLite. One Connection per
// operation; statements are prepared once and reused across rows; values are
// always bound, never pasted into SQL text.
#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/outcome.h"

namespace tallymar::db {

// A statement the engine refused: a Failure whose number is the engine's result
// code. The type stays apart because a report names a database failure as one, and
// a cancel reaches the job as an interrupted statement.
class Error : public Failure {
 public:
  Error(const std::string& message, int code) : Failure(code, message, /*io=*/false) {}
  // A failure whose report says what to do (`failed.hint`), with its number;
  // `temporaryFolder` where the temporary folder refused the write.
  explicit Error(const Outcome& failed, bool temporaryFolder = false)
      : Failure(failed), temporaryFolder_(temporaryFolder) {}
  int code() const { return number(); }
  // The statement was stopped by the cancel token (Connection::cancelWith).
  bool interrupted() const { return code() == SQLITE_INTERRUPT; }
  // The temporary folder refused a write (a sort, a scratch database): no file the
  // job reads or writes failed, and no row of them.
  bool temporaryFolder() const { return temporaryFolder_; }

 private:
  bool temporaryFolder_ = false;
};

class Statement;

// The writes the disk refused to the work of one job: the system error number
// (ENOSPC, EDQUOT or EFBIG) of the last write a data set's disk refused, and of the
// last the temporary folder refused, with that folder. Each job keeps one (its
// context) and makes it the record of the threads it runs on (WriteRefusalsOnThread);
// work outside any job records in IdleWriteRefusals(). The engine's messages
// (EngineError) record here, so the job learns of a full disk whatever reported it.
class WriteRefusals {
 public:
  void refused(int cause) { dataSet_ = cause; }
  int refused() const { return dataSet_.load(); }
  int takeRefused() { return dataSet_.exchange(0); }
  void refusedTemporary(int cause, const std::string& folder);
  int takeRefusedTemporary(std::string* folder = nullptr);
  void clear();

 private:
  std::atomic<int> dataSet_{0};
  std::mutex mutex_;  // the temporary folder's record
  int temporary_ = 0;
  std::string temporaryFolder_;
};
// The record of work outside any job.
WriteRefusals& IdleWriteRefusals();
// The record in force on the calling thread: its job's, else the idle one.
WriteRefusals& ThreadWriteRefusals();
// Makes `record` the one in force on this thread while it lives.
class WriteRefusalsOnThread {
 public:
  explicit WriteRefusalsOnThread(WriteRefusals& record);
  ~WriteRefusalsOnThread();
  WriteRefusalsOnThread(const WriteRefusalsOnThread&) = delete;
  WriteRefusalsOnThread& operator=(const WriteRefusalsOnThread&) = delete;

 private:
  WriteRefusals* before_;
};

// The system error number (ENOSPC, EDQUOT or EFBIG) of the last write that the
// file system refused a connection of the job running on this thread
// (ThreadWriteRefusals()) since the last call, or 0; the record is cleared. A
// caller whose work failed learns so that the disk, not the data being written,
// was the cause, however the failure was reported on the way; a write refused to
// another thread (another job, a window) is not its own.
int TakeRefusedWrite();
// The same record, left in place for whoever takes it.
int RefusedWrite();
// The same for a write the temporary folder refused (the engine's temporary files,
// a scratch database): its system error number, or 0, and the folder in `folder`;
// the record is cleared. Such a refusal is not the data set's, and is not in
// TakeRefusedWrite's record.
int TakeTemporaryRefusal(std::string* folder = nullptr);

// The folder the engine keeps its temporary files in (sorts, temporary tables),
// chosen as the engine chooses it: the one set for it, else $SQLITE_TMPDIR, else
// $TMPDIR, else the first of /var/tmp, /usr/tmp and /tmp that it may write.
std::filesystem::path EngineTemporaryFolder();

// The parameters of `rows` rows of `columns` values each, for an INSERT that
// stores many rows in one statement: "(?, ?), (?, ?)" for two rows of two.
std::string ValueRows(size_t columns, size_t rows);

// The failure of a statement of the engine on `db` that returned `rc`, as every
// statement of this layer reports one: the engine's message, with the cause in
// words (and recorded for TakeRefusedWrite) when the system refused a write; a
// write refused to a temporary file names the temporary folder and that it is
// full, with what to do (recorded for TakeTemporaryRefusal instead).
Error EngineError(sqlite3* db, int rc);

// How long a statement waits for another connection's lock before it fails with
// "database is locked" (five seconds unless changed). It applies to connections
// opened afterwards; tests that provoke a refused commit shorten it, so they do not
// sit out the whole wait.
void SetBusyWait(std::chrono::milliseconds wait);
std::chrono::milliseconds BusyWait();

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Who uses a connection. Shared: any thread at any time, the library taking a
  // lock around every call. OneThreadAtATime: one thread at a time, handed over
  // only once the other has stopped using it (a reader's connection and its row
  // writer thread), which spares the lock around each of a row's many calls.
  enum class Threads { Shared, OneThreadAtATime };

  // Opens `file`. Without `create` a missing file is not made and the open fails.
  // With a key the connection is keyed before first use, and a probe query
  // verifies the key: a wrong key counts as "cannot be opened".
  // Returns false (with lastError() set) on failure.
  bool open(const std::filesystem::path& file, bool create, std::optional<std::string_view> key = std::nullopt,
            Threads threads = Threads::Shared);
  bool isOpen() const { return db_ != nullptr; }
  void close();

  // Runs SQL (several statements allowed); on failure records the message and returns false.
  bool execute(std::string_view sql);
  // Runs SQL and throws Error on failure.
  void executeOrThrow(std::string_view sql);
  // Prepares one statement; throws Error on failure.
  Statement prepare(std::string_view sql);

  void begin() { executeOrThrow("BEGIN TRANSACTION"); }
  void commit() { executeOrThrow("COMMIT"); }
  // Rolls back an open transaction; never throws.
  void rollback();

  // Table names, in the database's order; column names of one table, in order.
  std::vector<std::string> tables();
  std::vector<std::string> columns(std::string_view table);

  // From now on a statement running on this connection stops soon after `token`
  // is set, with an Error whose code is SQLITE_INTERRUPT (see interrupted()), so a
  // long query of an export or analysis does not hold up a cancel. The token must
  // outlive the connection; nullptr removes the check.
  void cancelWith(const std::atomic<bool>* token);

  int64_t changes() const;
  const std::string& lastError() const { return lastError_; }
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::string lastError_;
  std::string lastHint_;  // what to do about the last failure, where its report says
  bool lastInTemporaryFolder_ = false;  // the last failure was the temporary folder's
};

// A prepared statement. Bind indices count from 1, result columns from 0.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bindNull(int index);
  // Text or NULL.
  Statement& bind(int index, const std::optional<std::string>& text);

  // Advances to the next row: true while a row is available; throws Error on failure.
  bool step();
  // Runs a statement that returns no rows; throws Error on failure.
  void run();
  // Resets the statement and clears its bindings for the next use.
  void reset();

  int columnCount() const;
  std::string columnName(int column) const;
  bool isNull(int column) const;
  int columnType(int column) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  // The column as text ("" for NULL), as SQLite renders numbers.
  std::string text(int column) const;
  // The column as text that reads back as the very value stored: SQLite renders a
  // REAL with 15 significant digits, which for an amount such as 14.63 * 1.1 names
  // a neighbouring number; such a REAL is written with as many digits as it needs.
  // Everything else as text().
  std::string exactText(int column) const;
  std::string_view textView(int column) const;
  int64_t integer(int column) const;
  double real(int column) const;
  // Index of a result column by name (case-insensitive); -1 when absent.
  int columnIndex(std::string_view name) const;

  sqlite3_stmt* handle() { return stmt_; }

 private:
  void check(int rc);
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// A value bound to a placeholder: text, or a number compared as a number.
using Value = std::variant<std::string, double, int64_t>;
// Binds the values to placeholders first, first + 1, ...
void bindAll(Statement& statement, const std::vector<Value>& values, int first = 1);

// Binds the values of one row after another (text or NULL) to a statement's
// parameters, and binds again only those whose value differs from the row before:
// a statement keeps its bindings from one step to the next, and a bind costs more
// than a compare. The texts are bound from copies kept here, which stay unchanged
// until they are bound again, so the caller's strings may change freely.
class RowBindings {
 public:
  explicit RowBindings(size_t count) : bound_(count), isNull_(count, 1) {}
  // Parameter `index` counts from 0. Throws Error when the statement refuses it.
  void text(Statement& statement, size_t index, std::string_view value);
  void null(Statement& statement, size_t index);

 private:
  std::vector<std::string> bound_;
  std::vector<char> isNull_;  // parameters start as NULL
};

// Inserts rows into one table by column name. Columns set before insert() are
// bound as text; columns never set stay NULL. The statement is prepared once.
class RowInserter {
 public:
  RowInserter(Connection& connection, std::string table, std::vector<std::string> columns);
  // Index of a column for the fast set(); throws when the column is unknown.
  int index(std::string_view column) const;
  void set(std::string_view column, std::string_view value) { set(index(column), value); }
  void set(int index, std::string_view value);
  // The column goes in as NULL (as when it was never set).
  void unset(int index) { isSet_.at(static_cast<size_t>(index)) = false; }
  void clear();
  // Inserts the current values and clears them; throws Error on failure.
  void insert();

 private:
  std::string table_;
  std::vector<std::string> columns_;
  std::unordered_map<std::string, int> byName_;
  std::vector<std::string> values_;
  std::vector<bool> isSet_;
  Statement stmt_;
  RowBindings bindings_;
};

// A table's name and the statement that creates it.
using TableDefinition = std::pair<std::string_view, std::string_view>;
// Creates, in one transaction, each of `tables` that the database lacks (names
// compared ignoring letter case), in the order given.
void createMissingTables(Connection& db, std::initializer_list<TableDefinition> tables);

// Prepares a connection for one large ordered read: a sort that fits in 8 MiB stays
// in memory, a larger one spills to temporary files that are read back, not mapped
// into memory, so the process stays small whatever the size of the sort. (The
// page cache is held to 8 MiB as well.) Outside any transaction; throws Error.
void boundSortMemory(Connection& db);
// The same with the connection's page cache as it is: each sort holds as much as
// the cache may (2 MiB unless set otherwise) and spills the rest. Outside any
// transaction, or in one that has used no temporary table yet (the temporary store
// cannot change once one holds a table in a transaction); throws Error.
void spillSorts(Connection& db);
// Merges a sort that spilled to temporary files by reading them rather than by
// mapping them into memory, where they would count for as much as the sort holds.
void mergeSortsByReading(Connection& db);

// Runs the UPDATE `sql` of `table` over the whole table, a range of rowids at a
// time in rowid order, and returns how many rows it changed: `values` bound to its
// parameters 1 to n, the range's first and last rowid to n + 1 and n + 2, which its
// WHERE clause bounds the rowids by ("rowid BETWEEN ?3 AND ?4" after two values).
// The library keeps every rowid an UPDATE changes in memory until the statement
// ends: in ranges, what it keeps stays bounded whatever the table's size. Throws
// Error.
int64_t updateInRowidRanges(Connection& db, std::string_view table, const std::string& sql,
                            const std::vector<std::string>& values = {});

// True when the rows of `SELECT <key> FROM <from>` (`from` a table with its WHERE
// clause, `values` bound to its parameters in order) come, in the order they are
// stored, already ordered by the first `keyColumns` result columns as ORDER BY
// orders them. Such rows are read in that order with "ORDER BY rowid", which needs
// no sort; rows equal in the key keep their stored order either way. One pass.
bool storedInOrder(Connection& db, const std::string& key, int keyColumns, const std::string& from,
                   const std::vector<std::string>& values = {});

}  // namespace tallymar::db
