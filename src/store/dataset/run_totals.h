#pragma once
// What an import run has counted so far: the files of its list it went through,
// the rows and entries it stored, the accounts it met and what its stored rows add
// up to. The summary of the data set (CAMTMT940::GeneriekeData) reports them; each
// file's read state goes on from them and hands its own counts back once the file
// was read whole (store/job/read_state.h). They live on the run's job context
// (JobContext::run()): only the thread that runs the job touches them, and the next
// run starts afresh.
#include <cstdint>
#include <string>
#include <vector>

#include "store/dataset/row_totals.h"

namespace tallymar {

struct RunTotals {
  // Entries of the run's file list passed, folders and unrecognised files
  // included; set once the list has been gone through (the command line's: 1).
  int64_t iFileCount = 0;
  // Transactions rows stored in the run, less those the import's checks left out.
  int64_t iDETAILcount = 0;
  // iDETAILcount when the last per-file record was written, so the next record
  // counts its own file's rows.
  int64_t iStoreDetailCount = 0;
  // Entries stored in the run: the next file numbers its entries on from here.
  int64_t iNTRYcount = 0;
  // The accounts met in the run, each once (in any letter case), as first met.
  std::vector<std::string> sIBANread;
  // The run's Transactions rows as the row writers stored them (counts, totals,
  // period, currency). The summary takes them instead of counting the table while
  // they number iDETAILcount; rows the import's checks left out stay in them.
  RowTotals rowTotals;

  // Lists `account` in sIBANread unless it is listed already (in any letter case).
  void noteAccount(const std::string& account);
};

}  // namespace tallymar
