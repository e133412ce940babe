#pragma once
// What a reader builds up while it reads one file: its connection to the data set,
// the run's entry and detail-row counts and the accounts read, this file's
// included. Whoever starts the file owns the state and hands it to the read frame
// through the Job (the job runner does, for the job window's runs and the command
// line alike); the reader touches no program-wide variable of its own.
//
// The run's totals (store/dataset/run_totals.h: iNTRYcount, iDETAILcount, sIBANread,
// rowTotals) take what a file added only once the file was read whole. A file that fails or is
// cancelled leaves them as they were, so nothing but its transaction is undone.
#include <cstdint>
#include <string>
#include <vector>

#include "store/database/db.h"
#include "store/dataset/run_totals.h"
#include "store/dataset/statement_rows.h"
#include "store/dataset/statement_tally.h"
#include <memory>

namespace tallymar {

struct ReadState {
  // A state that goes on from `run`: the next entry is numbered after the run's
  // last, an account read before is known. Without one, the run of the job
  // running on this thread (tallymar::CurrentJob()).
  explicit ReadState(RunTotals& run);
  ReadState();

  tallymar::db::Connection db;        // the reader's own connection, one transaction for the file
  int64_t entries = 0;                // entries of the run so far: the last entry's number
  int64_t details = 0;                // detail rows of the run so far
  std::vector<std::string> accounts;  // accounts of the run so far, as first met
  // The file's statements as its rows were written, for the import's checks; fed by
  // the row writer of the file's statement sink.
  StatementTally tally;
  // The run's Transactions rows with this file's, as the summary counts them; fed by
  // the same row writer.
  RowTotals totals;

  // Lists an account unless it is listed already (in any letter case).
  void noteAccount(const std::string& account);
  // The file was read whole: adds the entries, rows and accounts it read, and
  // what its rows add up to, to the run's totals.
  void publish() const;
  // The file was not read whole: its transaction is rolled back and the
  // connection closed. The run's totals never saw the file.
  void abandon();

  // Where each statement of the file was read goes into the data set with its rows
  // (store/dataset/statement_rows.h), whoever reads the file and whatever checks
  // it: the division of the stored statements follows it. Begun once the file's
  // transaction is open, each statement recorded as the tally finishes it; ended
  // once the file was read whole, its last statements finished and, where our own
  // writers wrote the file, every statement of it recorded as ours.
  void beginRecord(Writer writer);
  void endRecord();

 private:
  std::unique_ptr<StatementRowsRecord> record_;
  int64_t nextStatement_ = -1;
  RunTotals* run_;
  int64_t entriesAtStart_ = 0;
  int64_t detailsAtStart_ = 0;
  size_t accountsAtStart_ = 0;
};

}  // namespace tallymar
