#pragma once
// What an import checks beside reading its files, so that a figure the user sees
// counts every statement once and a statement that is wrong is named:
//   - a file whose bytes equal a file already read in the import is not read again;
//   - a statement equal to one already read, in an earlier file or earlier in the
//     same file (its account, identification and number, balances and entries), is
//     left out again;
//   - the same statement read before in another format or layout, in this file or
//     another (its account, opening and closing balance, and what it books:
//     amounts, directions, days), is left out, naming the file it was read from
//     first: whatever date a writer gives the statement, or transaction id (OFX);
//   - two versions of one statement (its account, number, day and opening balance,
//     other entries), in one file or two, are named with both closing balances;
//     where one holds every entry of the other, the fuller one is kept and the
//     other left out (compared by reading both back, which happens only for
//     versions); a statement that opens where another of its day closes follows
//     it, and is no version of it;
//   - a CAMT.052 or MT942 report of an account and days that a CAMT.053 or MT940
//     statement of the import covers is left out, since the statement books the
//     same entries; a statement covers the days from its first booking to its
//     closing day, and a report needs the days it books on and closes;
//   - a statement whose opening balance plus its entries is not its closing
//     balance is kept as the bank wrote it, and named.
// Statements are told apart as everywhere else (store/statements/statements.h), and each is
// checked as the file's divider finishes it, while the file is read.
// Every left-out file or statement and every statement that does not add up is
// named in the job's messages, in the user's language.
//
// The work is linear in the size of the import: a file is compared byte for byte
// only with earlier files of its very size (after a hash), and a statement's rows
// are read back only to compare two versions of it. What the checks keep of the statements read
// (their keys and what the later checks compare) is in a scratch database on disk,
// not in memory, so that an import of any number of statements stays small; a
// filter of fixed size in memory spares the lookups of keys never kept.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/dataset/statement_tally.h"
#include "store/job/format_entry.h"
#include "store/job/job_context.h"
#include "store/statements/statements.h"

namespace tallymar::jobs {

// The numbered texts of an import that ends with an empty data set: its files were
// read but hold no entry and no balance, or no file was recognised at all.
inline constexpr int kNoEntryNoBalanceText = 468;
inline constexpr int kNothingRecognisedText = 469;

class ImportChecks {
 public:
  // Checks whose findings are told in the messages of `job`. TALLYMAR_SKIP_IMPORT_CHECKS
  // set (to anything) leaves out every check but the one for files read twice: the
  // benchmarks measure the checks' cost with it. No user setting.
  explicit ImportChecks(const tallymar::JobContext& job);
  ~ImportChecks();

  // True when `file` holds the same bytes as a file this import has read before;
  // that is named in the messages, and the caller does not read it. Otherwise the
  // file is remembered as read.
  bool sameAsEarlierFile(const std::filesystem::path& file);

  // Inside the transaction of `file` on `db`, before it is read: each statement of
  // it is checked as `tally` finishes it, on the thread that stores its rows
  // (store/dataset/statement_tally.h). A statement equal to one read before (in this file
  // or an earlier one), or the same as one read before in another form (the same
  // account, balances and entries), is removed and named. Of two versions of one
  // statement (the same account, number, day and opening balance, in one file or
  // two) where one holds every entry of the other, the fuller one is kept and the
  // other left out (an earlier one when the import ends); other versions are named
  // with their closing balances; a statement that opens where another of its day
  // closes is that one's successor, no version of it. What is named goes to
  // `notes`, for the caller to tell once the file is committed. A cancel of the
  // job stops the checks as it stops the file.
  void beginFile(tallymar::db::Connection& db, const std::filesystem::path& file, MessageKind kind,
                 tallymar::StatementTally& tally, std::vector<std::string>& notes);
  // After the file was read whole (its tally finished), before its commit: how
  // many Transactions rows its checks removed. Raises db::Error (interrupted) when
  // the job was cancelled while they ran.
  int64_t endFile();

  // After the last file: the versions a later one superseded and the reports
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
  std::map<size_t, int64_t> checkAll(const std::filesystem::path& dataSet);

  struct SeenFile {
    std::filesystem::path path;
    uint64_t hash = 0;
    bool hashed = false;
  };
  // The records of every statement kept so far (the checks across files and at the
  // end read them), in a scratch database of the checks' own (import_checks.cpp).
  struct Scratch;
  struct Kept;
  // The scratch database, made when the first file is checked; throws db::Error
  // when its tables cannot be written.
  Scratch& scratch();
  // Records why a check could not be made.
  void failed(const std::exception& e);
  // Checks one statement of the file in hand (its place `file` in fileNames_);
  // returns how many Transactions rows it removed.
  int64_t checkStatement(tallymar::db::Connection& db, tallymar::StatementTally::Statement& found, MessageKind kind,
                         uint32_t file, std::vector<std::string>& notes);
  // What became of a statement of the file compared with the versions of it read
  // from other files (those kept under its key `version`): kept, or left out
  // because an earlier version holds it.
  enum class Versions { Kept, LeftOut };
  Versions compareVersions(tallymar::db::Connection& db, const tallymar::StatementTally::Statement& found,
                           const tallymar::TextDigest& version, const std::string& name,
                           std::vector<std::string>& notes);

  std::map<uintmax_t, std::vector<SeenFile>> filesBySize_;
  std::vector<std::string> fileNames_;  // each file read, in order, by its name
  std::unique_ptr<Scratch> scratch_;
  int64_t keptCount_ = 0;  // statements kept so far: the next one's place
  // Whether any statement kept is a report, or was superseded by a later version:
  // without them the end of the import removes nothing.
  bool anyReport_ = false, anySuperseded_ = false;
  // The file in hand: what its checks removed, and why they stopped (a cancel).
  int64_t removed_ = 0;
  bool fileOpen_ = false;
  std::exception_ptr stopped_;
  std::string failure_;
  const tallymar::JobContext* job_;
  bool skipped_ = false;
};

}  // namespace tallymar::jobs
