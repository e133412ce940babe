#pragma once
// What an import checks beside reading its files, so that a figure the user sees
// counts every booking and statement once and a statement that is wrong is named:
//   - a file whose bytes equal a file already read in the import is not read again
//     (jobs/repeated_files.h);
//   - every statement, report and notification read is kept as read while its file
//     is read, and what the ledger of its account needs of it is recorded
//     (store/dataset/ledger_records.h);
//   - once every file is read, the ledger of each account decides what stays
//     (store/statements/ledger.h: a repeat, a copy, the same statement in another
//     format, our own export, a version, a covered or cumulative report, a repeated
//     download left out; a download or report that repeats some bookings
//     shortened; a look-alike the account's walk has a place for kept and named),
//     and the checks apply it: rows and balances removed, a download's opening
//     set anew, each named in the job's messages, in the user's language;
//   - a statement whose opening balance plus its entries is not its closing
//     balance is kept as the bank wrote it, and named.
//
// The checks are the thin run between the files and the ledger: they record, ask
// the judge account by account, and apply and name its verdicts. Nothing is left
// out while a file is read, so the order of the files decides nothing.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jobs/repeated_files.h"
#include "store/dataset/statement_tally.h"
#include "store/job/format_entry.h"
#include "store/job/job_context.h"

namespace tallymar {
class LedgerRecords;
struct LedgerReading;
struct LedgerVerdict;
struct WindowPlace;
}

namespace tallymar::jobs {

// The numbered texts of an import that ends with an empty data set: its files were
// read but hold no entry and no balance, or no file was recognised at all.
inline constexpr int kNoEntryNoBalanceText = 468;
inline constexpr int kNothingRecognisedText = 469;

class ImportChecks {
 public:
  // Checks whose findings are told in the messages of `job`.
  explicit ImportChecks(const tallymar::JobContext& job);
  ~ImportChecks();

  // For a measurement of what the checks cost, and for it alone: every import after
  // this call leaves out every check but the one for files read twice. The program
  // never calls it (bench/, its own build of the command line).
  static void LeaveOutForMeasurement();

  // True when `file` holds the same bytes as a file this import has read before;
  // that is named in the messages, and the caller does not read it. Otherwise the
  // file is remembered as read.
  bool sameAsEarlierFile(const std::filesystem::path& file);

  // Before `file` (of the format `code`) is read: each statement of it is recorded
  // as `tally` finishes it, on the thread that stores its rows
  // (store/dataset/statement_tally.h). A cancel of the job stops the checks as it
  // stops the file.
  void beginFile(const std::filesystem::path& file, const std::string& code, MessageKind kind,
                 tallymar::StatementTally& tally);
  // After the file was read whole (its tally finished), before its commit. Raises
  // db::Error (interrupted) when the job was cancelled while the checks ran.
  void endFile();
  // The file was not kept (it failed or was cancelled): its records go.
  void abandonFile();

  // After the last file: the ledger of each account is decided and applied, then
  // every statement that does not add up is named. Returns the Transactions rows
  // removed per file (by the file's place in the order the files were given to
  // beginFile). The removals go in one transaction of their own: the run keeps the
  // previous data set aside until they and the summary are done (ImportFiles), so
  // a run that stops before its end, killed included, is undone whole.
  std::map<size_t, int64_t> finish(const std::filesystem::path& dataSet);

  // Why a check could not be made (the data set could not be read or changed, or
  // the checks' own records could not be made or written: their disk is full);
  // empty while every check went through. A file's check that failed fails the
  // file, whose transaction takes back what its rows had stored; one at the end
  // leaves the data set as it was before it.
  const std::string& failure() const { return failure_; }

 private:
  tallymar::LedgerRecords& records();
  void failed(const std::exception& e);
  // Names what the ledger decided of the reading at `i` of a window's `readings`
  // (`places`: where each began) of `account`.
  void tell(const std::string& account, const std::vector<tallymar::LedgerReading>& readings,
            const std::vector<tallymar::WindowPlace>& places, const std::vector<tallymar::LedgerVerdict>& verdicts,
            size_t i);

  RepeatedFiles files_;
  std::vector<std::string> fileNames_;  // each file read, in order, by its name
  std::unique_ptr<tallymar::LedgerRecords> records_;
  bool fileOpen_ = false;
  const tallymar::StatementTally* tally_ = nullptr;  // the open file's: it tells whether the file is ours
  std::exception_ptr stopped_;
  std::string failure_;
  const tallymar::JobContext* job_;
  bool skipped_ = false;
};

}  // namespace tallymar::jobs
