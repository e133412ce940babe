/*
 * Hands a statement reader's rows to a row writer on its own thread, while counts, accounts and
 * messages go straight into the state and message lists shared with the caller.
 */
#include "store/statement_sink.h"

#include <utility>

namespace tallymar {

StatementSink::StatementSink(ReadState& state, ReaderMessages& messages)
    : state_(state), messages_(messages), writer_(std::make_unique<rows::RowWriter>(state.db, &state.tally, &state.totals)) {}

StatementSink::~StatementSink() = default;

int64_t StatementSink::entry() { return ++state_.entries; }

// Gives the last number back: after entry() returned 7, the next entry() returns 7 again.
void StatementSink::dropEntry() { --state_.entries; }

void StatementSink::row(const rows::TransactionRow& row) {
  writer_->transaction(row);
  ++state_.details;
}

void StatementSink::balance(const rows::BalanceRow& row) { writer_->balance(row); }

void StatementSink::account(const std::string& account) { state_.noteAccount(account); }

void StatementSink::note(std::string text) { messages_.kept.push_back(std::move(text)); }

void StatementSink::tell(std::string text) { messages_.told.push_back(std::move(text)); }

void StatementSink::flush() {
  // The writer's thread ends with what it was given; a new one takes the rows that follow.
  writer_->finish();
  // The new writer is built before the old one is destroyed, so only the finish() above keeps two
  // writers from filling the same tally and totals at once.
  writer_ = std::make_unique<rows::RowWriter>(state_.db, &state_.tally, &state_.totals);
}

// Unlike flush(), this starts no new writer, so every row must be handed over before it.
void StatementSink::finish() { writer_->finish(); }

}  // namespace tallymar
