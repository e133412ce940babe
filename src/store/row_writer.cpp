#include "store/row_writer.h"

#include <sqlcipher/sqlite3.h>

#include "store/job_context.h"
#include "store/row_totals.h"
#include "store/statement_tally.h"

namespace tallymar::rows {

// Only the values that differ from the row before are bound again, and none is
// copied: the statement is given the text where the batch holds it (SQLITE_STATIC),
// which stays as it is while the writer works through that batch. A value bound
// from an earlier batch is bound again from the next batch's first row, as that
// batch may be filled anew by then.
namespace {

// A number written plainly ("130.00", "17"): digits with at most one point, at
// most fifteen digits and four decimals. The table would make such a text into
// the very number the quotient of its digits and a power of ten gives (for these
// the engine's own reading rounds alike), so it is bound as that number: the
// engine need not read it again.
bool plainNumber(std::string_view t, char type, int64_t& integer, double& real, bool& isInteger) {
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
  (void)type;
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
void RowWriter::Bound<N>::insert(db::Statement& statement, const PendingRow<N>& values) {
  sqlite3_stmt* st = statement.handle();
  sqlite3_reset(st);
  for (int c = 0; c < N; ++c) {
    const size_t i = static_cast<size_t>(c);
    int rc = SQLITE_OK;
    if (!values.isSet[c]) {
      if (!data[i]) continue;
      data[i] = nullptr;
      rc = sqlite3_bind_null(st, c + 1);
    } else {
      const std::string& v = values.text[c];
      if (data[i] && fromThisBatch[i] && size[i] == v.size() && sameBytes(data[i], v.data(), v.size())) continue;
      data[i] = v.data();
      size[i] = v.size();
      fromThisBatch[i] = true;
      const char type = columnType<N>(c);
      int64_t integer = 0;
      double real = 0;
      bool isInteger = false;
      if (type != 'T' && plainNumber(v, type, integer, real, isInteger))
        rc = isInteger ? sqlite3_bind_int64(st, c + 1, integer) : sqlite3_bind_double(st, c + 1, real);
      else
        rc = sqlite3_bind_text64(st, c + 1, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) throw db::Error(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
  }
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) throw db::EngineError(sqlite3_db_handle(st), rc);
}

RowWriter::RowWriter(db::Connection& db, StatementTally* tally, RowTotals* totals) : tally_(tally), totals_(totals) {
  auto columnList = [](auto columns) {
    std::string names, marks;
    for (size_t i = 0; i < columns.size(); ++i) {
      names += (i ? ", " : "") + std::string(columns[i]);
      marks += i ? ", ?" : "?";
    }
    return " (" + names + ") VALUES (" + marks + ")";
  };
  insertTransaction_ = db.prepare("INSERT INTO Transactions" + columnList(schema::kTransactionColumns));
  insertBalance_ = db.prepare("INSERT INTO Balansen" + columnList(schema::kBalanceColumns));
  current_ = newBatch();
  // The writer's thread works for the job that hands it the rows: a write the disk
  // refuses there is that job's to learn of (db::TakeRefusedWrite).
  thread_ = std::thread([this, &job = CurrentJob()] {
    RunningJob running(job);
    run();
  });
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
        transactionBindings_.newBatch();
        balanceBindings_.newBatch();
        for (size_t i = 0; i < batch->used; ++i) write(batch->tasks[i]);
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

void RowWriter::write(const Task& t) {
  switch (t.kind) {
    case Kind::Transaction:
      transactionBindings_.insert(insertTransaction_, t.row);
      if (tally_) tally_->transaction(sqlite3_last_insert_rowid(sqlite3_db_handle(insertTransaction_.handle())), t.row);
      if (totals_) totals_->add(t.row);
      break;
    case Kind::Balance:
      balanceBindings_.insert(insertBalance_, t.balance);
      if (tally_) tally_->balance(sqlite3_last_insert_rowid(sqlite3_db_handle(insertBalance_.handle())), t.balance);
      break;
  }
}

}  // namespace tallymar::rows
