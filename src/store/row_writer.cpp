#include "store/row_writer.h"

#include <sqlcipher/sqlite3.h>

#include "store/job_context.h"
#include "store/row_totals.h"
#include "store/statement_tally.h"

namespace tallymar::rows {

namespace {

// Only the values that differ from the row before are bound again.
template <int N>
void insert(db::Statement& statement, db::RowBindings& bindings, const PendingRow<N>& values) {
  sqlite3_stmt* st = statement.handle();
  sqlite3_reset(st);
  for (int c = 0; c < N; ++c) {
    if (values.isSet[c])
      bindings.text(statement, static_cast<size_t>(c), values.text[c]);
    else
      bindings.null(statement, static_cast<size_t>(c));
  }
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) throw db::EngineError(sqlite3_db_handle(st), rc);
}

// The column types of a table, looked up once.
template <int N>
std::array<char, static_cast<size_t>(N)> affinities(char (*affinity)(int)) {
  std::array<char, static_cast<size_t>(N)> types{};
  for (int c = 0; c < N; ++c) types[static_cast<size_t>(c)] = affinity(c);
  return types;
}

// The row's values as the table stores them, for the tally. A text column keeps
// the text as it is; only number columns convert it.
template <int N>
std::array<StoredValue, N> storedValues(const PendingRow<N>& values, const std::array<char, static_cast<size_t>(N)>& types) {
  std::array<StoredValue, N> stored;
  for (size_t c = 0; c < static_cast<size_t>(N); ++c) {
    if (!values.isSet[c]) continue;
    if (types[c] == 'I' || types[c] == 'R') {
      stored[c] = StoredValue::ofText(values.text[c], types[c]);
    } else {
      stored[c].type = StoredValue::Type::Text;
      stored[c].text = values.text[c];
    }
  }
  return stored;
}

}  // namespace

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
      insert(insertTransaction_, transactionBindings_, t.row);
      if (tally_) {
        static const auto types = affinities<tx::kCount>(&StatementTally::transactionAffinity);
        tally_->transaction(sqlite3_last_insert_rowid(sqlite3_db_handle(insertTransaction_.handle())),
                            storedValues(t.row, types).data());
      }
      if (totals_) totals_->add(t.row);
      break;
    case Kind::Balance:
      insert(insertBalance_, balanceBindings_, t.balance);
      if (tally_) {
        static const auto types = affinities<bal::kCount>(&StatementTally::balanceAffinity);
        tally_->balance(sqlite3_last_insert_rowid(sqlite3_db_handle(insertBalance_.handle())),
                        storedValues(t.balance, types).data());
      }
      break;
  }
}

}  // namespace tallymar::rows
