#pragma once
// What an import checks beside reading its files, so that a figure the user sees
// counts every statement once and a statement that is wrong is named:
//   - a file whose bytes equal a file already read in the import is not read again
//     (jobs/repeated_files.h);
//   - each statement is compared, as the file's divider finishes it while the file
//     is read, with those kept before it in this file or an earlier one, by the
//     rules of store/statements/readings.h: a repeat, a copy under another number
//     that could not be the bank's next statement, and the same statement written
//     elsewhere (our own export, the bank's other format) are left out and named;
//     of two readings of one statement the one dated as the bank dated it is kept;
//     a reading that books the same as one before but may be a statement of its own
//     is kept and named;
//   - two versions of one statement (its account, number, day and opening balance,
//     other entries), in one file or two, are named with both closing balances;
//     where one holds every entry of the other, the fuller one is kept and the
//     other left out (compared by reading both back, which happens only for
//     versions); a statement that opens where another of its day closes follows
//     it, and is no version of it;
//   - a CAMT.052 or MT942 report, or a CAMT.054 notification, of an account and
//     days that a CAMT.053 or MT940 statement of the import covers is left out,
//     since the statement books the same entries; of two reports of a day whose
//     entries the bank named, one the other lists again whole is left out;
//   - what it leaves out as a copy, the same statement written elsewhere or a
//     version another holds is decided once every file is read, against the
//     account's chain: where a statement the bank sent between them closes where
//     it opens, it is kept (ReadingRecords::twin);
//   - a statement whose opening balance plus its entries is not its closing
//     balance is kept as the bank wrote it, and named.
// Every left-out file or statement, every doubt and every statement that does not
// add up is named in the job's messages, in the user's language.
//
// The checks are the run that asks the rules: every decision between readings
// (the verdicts, the files found alike, a quiet day that waits for them, the
// fuller of two versions, the balances that add up as debits) is a rule of
// store/statements/readings.h; here the readings are looked up, their entries'
// keys read where a rule needs them, and what the rules decide is left out and
// named. What the checks keep of the statements kept (their keys, and what the
// rules and the later checks compare) is in the import's records
// (store/dataset/reading_records.h), on disk, so that an import of any number of
// statements stays small.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobs/repeated_files.h"
#include "store/dataset/statement_tally.h"
#include "store/job/format_entry.h"
#include "store/job/job_context.h"
#include "store/statements/readings.h"

namespace tallymar {
class ReadingRecords;
class StatementRowsRecord;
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

  // Inside the transaction of `file` on `db`, before it is read: each statement of
  // it is checked as `tally` finishes it, on the thread that stores its rows
  // (store/dataset/statement_tally.h). What the checks leave out is removed in the
  // file's transaction; what is named goes to `notes`, for the caller to tell once
  // the file is committed. A cancel of the job stops the checks as it stops the file.
  void beginFile(tallymar::db::Connection& db, const std::filesystem::path& file, MessageKind kind,
                 tallymar::StatementTally& tally, std::vector<std::string>& notes);
  // After the file was read whole (its tally finished), before its commit: how
  // many Transactions rows its checks removed. Raises db::Error (interrupted) when
  // the job was cancelled while they ran.
  int64_t endFile();

  // After the last file: the readings a later one superseded and the reports
  // covered by a statement are removed and named, then every statement that does
  // not add up is named. Returns the Transactions rows removed per file (by the
  // file's place in the order the files were given to beginFile). These removals
  // come after the files' own transactions, in one of their own: the run keeps the
  // previous data set aside until they and the summary are done (ImportFiles), so a
  // run that stops before its end, killed included, is undone whole.
  std::map<size_t, int64_t> finish(const std::filesystem::path& dataSet);

  // Why a check could not be made (the data set could not be read or changed, or
  // the checks' own records could not be made or written: their disk is full);
  // empty while every check went through. A file's check that failed fails the
  // file, whose transaction takes back what the check had changed; one at the end
  // leaves the data set as it was before it.
  const std::string& failure() const { return failure_; }

 private:
  // The records, made when the first file is checked; throws db::Error when their
  // tables cannot be written.
  tallymar::ReadingRecords& records();
  // Records why a check could not be made.
  void failed(const std::exception& e);
  // Checks one statement of the file in hand (its place `file` in fileNames_);
  // returns how many Transactions rows it removed.
  int64_t checkStatement(tallymar::db::Connection& db, tallymar::StatementTally::Statement& found, MessageKind kind,
                         uint32_t file, std::vector<std::string>& notes);
  // A reading taken for one kept before: the place of that one, and the notes that
  // say it was left out or, where the account's chain lets it stand, kept in doubt
  // (none where nothing needs naming).
  struct Twin {
    int64_t kept = 0;
    std::string leftOutNote, doubtNote;
  };
  // Whether a report of the file (its reading at `place`, its day and report key)
  // is held whole by a later report of its day read before (the intraday reports
  // of a day, each listing again the entries of the one before); one that holds a
  // report read before whole is taken in place of that one.
  std::optional<Twin> laterReportOfTheDay(tallymar::db::Connection& db,
                                          const tallymar::StatementTally::Statement& found,
                                          const tallymar::StatementReading& reading, int64_t place, int64_t day,
                                          const tallymar::TextDigest& key);
  // Whether a statement of the file (its reading at `place`, and its version key)
  // is taken for a fuller version of it read before; a fuller one than a version
  // read before is taken in place of that one.
  std::optional<Twin> fullerVersionReadBefore(tallymar::db::Connection& db,
                                              const tallymar::StatementTally::Statement& found,
                                              const tallymar::StatementReading& reading, int64_t place,
                                              const tallymar::TextDigest& version, std::vector<std::string>& notes);

  // Forgets the file in hand, which is not kept, and (`rollBack`) takes back the
  // records its statements left.
  void takeBackFile(bool rollBack);

  RepeatedFiles files_;
  std::vector<std::string> fileNames_;  // each file read, in order, by its name
  // The files known to be one statement file written twice.
  tallymar::FilesAlike alikeFiles_;
  std::unique_ptr<tallymar::ReadingRecords> records_;
  // Where the file in hand began and ended each statement, written beside its rows.
  std::unique_ptr<tallymar::StatementRowsRecord> statementRows_;
  int64_t statementsRecorded_ = -1;  // the next statement's number there (-1: not asked yet)
  int64_t keptCount_ = 0;  // statements kept so far: the next one's place
  // The file in hand: what its checks removed, and why they stopped (a cancel).
  int64_t removed_ = 0;
  bool fileOpen_ = false;
  std::exception_ptr stopped_;
  std::string failure_;
  const tallymar::JobContext* job_;
  bool skipped_ = false;
};

}  // namespace tallymar::jobs
