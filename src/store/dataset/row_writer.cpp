#include "store/dataset/row_writer.h"

#include <sqlcipher/sqlite3.h>

#include "platform/number_text.h"
#include "store/dataset/row_totals.h"
#include "store/dataset/statement_tally.h"

namespace tallymar::rows {

// Only the values that differ from those the same parameter took before are bound
// again (see Bound).
namespace {

// A number written plainly ("130.00", "17"): digits with at most one point, at
// most fifteen digits and four decimals. The table would make such a text into
// the very number the quotient of its digits and a power of ten gives (for these
// the engine's own reading rounds alike), so it is bound as that number: the
// engine need not read it again.
bool plainNumber(std::string_view t, int64_t& integer, double& real, bool& isInteger) {
  PlainDigits p;
  if (!readPlainDigits(t, p)) return false;
  const uint64_t m = p.mantissa;
  const int decimals = p.decimals;
  if (p.digits == 0 || p.digits > 15 || decimals > 4) return false;
  static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4};
  const double d = static_cast<double>(m) / kTens[decimals < 0 ? 0 : decimals];
  isInteger = d == static_cast<double>(static_cast<int64_t>(d));
  if (isInteger) integer = static_cast<int64_t>(d);
  real = d;
  return true;
}

template <int N>
constexpr std::array<char, N> columnTypes(char (*type)(int)) {
  std::array<char, N> types{};
  for (int c = 0; c < N; ++c) types[static_cast<size_t>(c)] = type(c);
  return types;
}

template <int N>
char columnType(int c) {
  if constexpr (N == tx::kCount) {
    static constexpr std::array<char, N> kTypes = columnTypes<N>(&StatementTally::transactionAffinity);
    return kTypes[static_cast<size_t>(c)];
  } else {
    static constexpr std::array<char, N> kTypes = columnTypes<N>(&StatementTally::balanceAffinity);
    return kTypes[static_cast<size_t>(c)];
  }
}

}  // namespace

template <int N>
void RowWriter::Bound<N>::bind(sqlite3_stmt* st, int offset, const PendingRow<N>& values) {
  for (int c = 0; c < N; ++c) {
    const size_t i = static_cast<size_t>(c);
    const int parameter = offset + c + 1;
    int rc = SQLITE_OK;
    if (!values.isSet[c]) {
      if (null[i]) continue;
      null[i] = true;
      rc = sqlite3_bind_null(st, parameter);
    } else {
      const std::string& v = values.text[c];
      std::string& bound = value[i];
      const char type = columnType<N>(c);
      if (!null[i] && bound.size() == v.size()) {
        if (sameBytes(bound.data(), v.data(), v.size())) continue;
        // A text of a text column is read where it is bound when the statement
        // runs: one of the same size is written over it and need not be bound again.
        if (type == 'T') {
          copyBytes(bound.data(), v.data(), v.size());
          continue;
        }
      }
      null[i] = false;
      bound.assign(v);
      int64_t integer = 0;
      double real = 0;
      bool isInteger = false;
      if (type != 'T' && plainNumber(bound, integer, real, isInteger))
        rc = isInteger ? sqlite3_bind_int64(st, parameter, integer) : sqlite3_bind_double(st, parameter, real);
      else
        rc = sqlite3_bind_text64(st, parameter, bound.data(), bound.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) throw db::Error(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
  }
}

namespace {

// "INSERT INTO table (columns) VALUES (?, ...), ..." for `rows` rows.
template <class Columns>
std::string insertSql(const char* table, const Columns& columns, size_t rows) {
  std::string names;
  for (size_t i = 0; i < columns.size(); ++i) names += (i ? ", " : "") + std::string(columns[i]);
  return std::string("INSERT INTO ") + table + " (" + names + ") VALUES " + db::ValueRows(columns.size(), rows);
}

void step(sqlite3_stmt* st) {
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) throw db::EngineError(sqlite3_db_handle(st), rc);
}

}  // namespace

RowWriter::RowWriter(db::Connection& db, StatementTally* tally, RowTotals* totals, ThreadEntry entry)
    : db_(db), tally_(tally), totals_(totals) {
  insertTransaction(0);
  insertBalance_.statement = db.prepare(insertSql("Balansen", schema::kBalanceColumns, 1));
  insertBalance_.rows.resize(1);
  // Rows inserted by one statement take consecutive rowids, the last one the
  // connection's last: each new row takes the table's largest rowid plus one. Only
  // where the largest rowid is the largest there can be does the engine choose at
  // random; a table far below it cannot get there while one file is written.
  {
    db::Statement largest = db.prepare("SELECT max(rowid) FROM Transactions");
    if (largest.step() && largest.integer(0) < (int64_t{1} << 62)) {
      const int parameters = sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
      while (maxGroup_ * 2 <= kMaxGroup && static_cast<int>(maxGroup_ * 2 * tx::kCount) <= parameters) maxGroup_ *= 2;
    }
  }
  current_ = newBatch();
  // The writer's thread works for the job that hands it the rows: a write the disk
  // refuses there is that job's to learn of (db::TakeRefusedWrite).
  if (!entry) {
    entry = [&refusals = db::ThreadWriteRefusals()](const std::function<void()>& body) {
      db::WriteRefusalsOnThread on(refusals);
      body();
    };
  }
  thread_ = std::thread([this, entry = std::move(entry)] { entry([this] { run(); }); });
}

RowWriter::Insert<tx::kCount>& RowWriter::insertTransaction(size_t group) {
  Insert<tx::kCount>& insert = insertTransactions_[group];
  if (insert.rows.empty()) {
    const size_t rows = size_t{1} << group;
    insert.statement = db_.prepare(insertSql("Transactions", schema::kTransactionColumns, rows));
    insert.rows.resize(rows);
  }
  return insert;
}

void RowWriter::finish() {
  if (current_ && current_->used) submit();
  close();
  if (failure_) std::rethrow_exception(failure_);
}

void RowWriter::abandon() {
  dropping_ = true;
  close();
}

// Tasks are made as a batch first fills (and reused after that): a short file
// needs a few, not a whole batch of rows of empty texts.
std::unique_ptr<RowWriter::Batch> RowWriter::newBatch() {
  auto b = std::make_unique<Batch>();
  b->tasks.reserve(kBatchSize);
  return b;
}

void RowWriter::submit() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return queued_.size() < kMaxQueued || failed_; });
    queued_.push_back(std::move(current_));
    if (!spare_.empty()) {
      current_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  work_.notify_one();
  if (!current_) current_ = newBatch();
}

void RowWriter::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void RowWriter::run() {
  while (true) {
    std::unique_ptr<Batch> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [this] { return !queued_.empty() || closing_; });
      if (queued_.empty()) return;
      batch = std::move(queued_.front());
      queued_.pop_front();
    }
    room_.notify_one();
    if (!dropping_ && !failed_) {
      try {
        const Task* tasks = batch->tasks.data();
        for (size_t i = 0; i < batch->used;) {
          if (tasks[i].kind == Kind::Balance) {
            writeBalance(tasks[i++]);
            continue;
          }
          size_t rows = 1;
          while (rows < maxGroup_ && i + rows < batch->used && tasks[i + rows].kind == Kind::Transaction) ++rows;
          writeTransactions(tasks + i, rows);
          i += rows;
        }
      } catch (...) {
        failure_ = std::current_exception();
        failed_ = true;
        room_.notify_one();
      }
    }
    batch->used = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(batch));
  }
}

// Writes the first of `count` transaction rows that follow one another, as many
// of them as the largest group that fits takes, and hands each to the tally and the
// totals with its rowid.
void RowWriter::writeTransactions(const Task* tasks, size_t count) {
  size_t group = 0;
  while ((size_t{2} << group) <= count) ++group;
  const size_t rows = size_t{1} << group;
  if (rows < count) {
    writeTransactions(tasks, rows);
    writeTransactions(tasks + rows, count - rows);
    return;
  }
  Insert<tx::kCount>& insert = insertTransaction(group);
  sqlite3_stmt* st = insert.statement.handle();
  sqlite3_reset(st);
  for (size_t r = 0; r < rows; ++r) insert.rows[r].bind(st, static_cast<int>(r * tx::kCount), tasks[r].row);
  step(st);
  const int64_t last = sqlite3_last_insert_rowid(sqlite3_db_handle(st));
  for (size_t r = 0; r < rows; ++r) {
    if (tally_) tally_->transaction(last - static_cast<int64_t>(rows - 1 - r), tasks[r].row);
    if (totals_) totals_->add(tasks[r].row);
  }
}

void RowWriter::writeBalance(const Task& t) {
  sqlite3_stmt* st = insertBalance_.statement.handle();
  sqlite3_reset(st);
  insertBalance_.rows[0].bind(st, 0, t.balance);
  step(st);
  if (tally_) tally_->balance(sqlite3_last_insert_rowid(sqlite3_db_handle(st)), t.balance, t.directionAssumed, t.derived);
}

}  // namespace tallymar::rows
