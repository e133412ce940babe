/*
 * Stamps each row and balance of one statement file with the file's name and passes it to a row
 * writer, while counting entries and rows in the caller's read state. finish() ends the writer;
 * flush() also puts a new one in its place, on the same connection, tally and totals, so counting
 * carries on.
 */
#include "store/job/statement_sink.h"

#include <utility>

#include "store/job/job_context.h"

namespace tallymar {

namespace {
// The row writer's thread runs as part of the job that reads the file.
rows::RowWriter::ThreadEntry asTheJob() {
  // CurrentJob() is asked here, on the thread that makes the writer; the lambda holds a RunningJob
  // on that job until the body returns.
  return [&job = CurrentJob()](const std::function<void()>& body) {
    RunningJob running(job);
    body();
  };
}
}  // namespace

StatementSink::StatementSink(ReadState& state, ReaderMessages& messages, std::string fileName)
    : state_(state),
      messages_(messages),
      fileName_(std::move(fileName)),
      writer_(std::make_unique<rows::RowWriter>(state.db, &state.tally, &state.totals, asTheJob())),
      ourExports_(state.tally.ourExports()) {}

StatementSink::~StatementSink() = default;

int64_t StatementSink::entry() { return ++state_.entries; }

// After entry() gave 8, this sets the count back to 7, so the next entry() gives 8 again.
void StatementSink::dropEntry() { --state_.entries; }

void StatementSink::row(const rows::TransactionRow& row) {
  // The same name on every row: copied over the one there, without a call.
  rows::TransactionRow& stored = writer_->transaction(row);
  rows::TransactionRow::copyText(stored.text[rows::tx::FileName], fileName_);
  stored.isSet[rows::tx::FileName] = true;
  ++state_.details;
}

// row() has already counted these rows, so the number the writer reports as dropped is taken off
// again.
void StatementSink::dropEntryRows() { state_.details -= static_cast<int64_t>(writer_->dropEntryRows()); }

void StatementSink::balance(const StatementBalance& balance) {
  namespace bal = rows::bal;
  rows::BalanceRow& row = balanceRow_;
  auto put = [&row](int column, const std::optional<std::string>& value) {
    // The row is reused: without the unset, a missing value would leave the previous balance's in
    // its column.
    if (value)
      row.put(column, *value);
    else
      row.unset(column);
  };
  put(bal::StmtIBAN, balance.account);
  put(bal::Tp, balance.type);
  put(bal::Amt, balance.amount);
  put(bal::Ccy, balance.currency);
  switch (balance.direction) {
    case StatementBalance::Direction::None: row.unset(bal::CdtDbtInd); break;
    case StatementBalance::Direction::Credit: row.put(bal::CdtDbtInd, "CRDT"); break;
    case StatementBalance::Direction::Debit: row.put(bal::CdtDbtInd, "DBIT"); break;
  }
  put(bal::Dt, balance.date);
  put(bal::StmtId, balance.id);
  put(bal::StmtElctrncSeqNb, balance.sequence);
  row.put(bal::FileName, fileName_);
  writer_->balance(row, balance.directionAssumed, balance.derived);
}

void StatementSink::account(const std::string& account) { state_.noteAccount(account); }

void StatementSink::note(std::string text) { messages_.kept.add(text); }

void StatementSink::tell(std::string text) { messages_.told.push_back(std::move(text)); }

void StatementSink::flush() {
  // The writer's thread ends with what it was given; a new one takes the rows that follow.
  writer_->finish();
  // Reached only when finish() did not throw; after a failure the old writer stays in place.
  writer_ = std::make_unique<rows::RowWriter>(state_.db, &state_.tally, &state_.totals, asTheJob());
}

void StatementSink::finish() { writer_->finish(); }

}  // namespace tallymar
