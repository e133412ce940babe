/*
 * Keeps what one file adds apart from the run's totals until the file was read whole. The
 * constructor copies the totals and notes where they stood; publish carries the growth over,
 * abandon drops it. In between, beginRecord has the tally pass its statements to a recorder, and
 * endRecord flushes that.
 */
#include "store/job/read_state.h"

#include "platform/text_case.h"
#include "store/job/job_context.h"

namespace tallymar {

namespace {

// One account written in two letter cases (nl91abna... and NL91ABNA...) is one
// account: the summary lists it once, as first met.
void listOnce(std::vector<std::string>& accounts, const std::string& account) {
  for (const std::string& known : accounts)
    if (tallymar::textEqualsIgnoreCase(known, account)) return;
  accounts.push_back(account);
}

}  // namespace

void RunTotals::noteAccount(const std::string& account) { listOnce(sIBANread, account); }

ReadState::ReadState(RunTotals& run)
    : entries(run.iNTRYcount),
      details(run.iDETAILcount),
      accounts(run.sIBANread),
      totals(run.rowTotals),
      run_(&run),
      entriesAtStart_(entries),
      detailsAtStart_(details),
      accountsAtStart_(accounts.size()) {}

ReadState::ReadState() : ReadState(CurrentJob().run()) {}

void ReadState::noteAccount(const std::string& account) { listOnce(accounts, account); }

void ReadState::publish() const {
  // Adds growth only: started at 100 and now at 130, it adds 30. A second call would add the 30
  // again.
  run_->iNTRYcount += entries - entriesAtStart_;
  run_->iDETAILcount += details - detailsAtStart_;
  for (size_t i = accountsAtStart_; i < accounts.size(); ++i) run_->noteAccount(accounts[i]);
  // Replaced, not added: totals began as a copy of the run's.
  run_->rowTotals = totals;
}

void ReadState::abandon() {
  tally.onRecorded(nullptr);
  record_.reset();
  db.rollback();
  db.close();
  tally.clear();
}

void ReadState::beginRecord(Writer writer) {
  nextStatement_ = -1;  // numbered on from what the data set recorded before
  record_ = std::make_unique<StatementRowsRecord>(db, nextStatement_);
  tally.setWriter(writer);
  tally.onRecorded([this](StatementTally::Statement& s) { s.recorded = record_->add(s.rows.runs(), s.balanceRows.runs()); });
}

void ReadState::endRecord() {
  // Must precede unhooking the callback, so that the last statements still reach the recorder.
  tally.finish();
  if (record_) record_->flush(tally.ours());
  tally.onRecorded(nullptr);
  record_.reset();
}

}  // namespace tallymar
