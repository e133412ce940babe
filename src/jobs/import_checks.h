#pragma once
// What an import checks beside reading its files, so that a figure the user sees
// counts every statement once and a statement that is wrong is named:
//   - a file whose bytes equal a file already read in the import is not read again;
//   - a statement equal to one already read, in an earlier file or earlier in the
//     same file (its account, identification and number, balances and entries), is
//     left out again;
//   - a CAMT.052 or MT942 report of an account and days that a CAMT.053 or MT940
//     statement of the import covers is left out, since the statement books the
//     same entries; a statement covers the days from its first booking to its
//     closing day, and a report needs the days it books on and closes;
//   - a statement whose opening balance plus its entries is not its closing
//     balance is kept as the bank wrote it, and named.
// Statements are told apart as everywhere else (store/statements.h).
// Every left-out file or statement and every statement that does not add up is
// named in the job's messages, in the user's language.
//
// The work is linear in the size of the import: a file is compared byte for byte
// only with earlier files of its very size (after a hash), and each stored row is
// visited a bounded number of times.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/job_context.h"
#include "store/statement_tally.h"

namespace tallymar::jobs {

// The numbered texts of an import that ends with an empty data set: its files were
// read but hold no entry and no balance, or no file was recognised at all.
inline constexpr int kNoEntryNoBalanceText = 468;
inline constexpr int kNothingRecognisedText = 469;

// What kind of message a file is, from its first bytes: a CAMT.052 report, a
// CAMT.053 statement, or MT940/MT942 (each of its messages a statement when it has
// a balance that opens or closes it, else an MT942 report).
enum class MessageKind { Other, Report, Statement, Swift };
MessageKind MessageKindOf(std::string_view head);

class ImportChecks {
 public:
  // Checks whose findings are told in the messages of `job`. TALLYMAR_SKIP_IMPORT_CHECKS
  // set (to anything) leaves out every check but the one for files read twice: the
  // benchmarks measure the checks' cost with it. No user setting.
  explicit ImportChecks(const tallymar::JobContext& job = tallymar::CurrentJob());

  // True when `file` holds the same bytes as a file this import has read before;
  // that is named in the messages, and the caller does not read it. Otherwise the
  // file is remembered as read.
  bool sameAsEarlierFile(const std::filesystem::path& file);

  // Before `file` is read into `dataSet`: where its rows will begin.
  void beforeFile(const std::filesystem::path& dataSet);
  // After the file was read whole: its statements equal to a statement read before
  // are removed from the data set and named. Returns how many Transactions rows
  // were removed. `tally`: the file's rows as its reader's row writer stored them
  // (the read state's, see ReadCheckedFile); without one, the file's rows are read
  // back from the data set (those after where beforeFile found them to begin).
  int64_t afterFile(const std::filesystem::path& dataSet, const std::filesystem::path& file, MessageKind kind,
                    const tallymar::StatementTally* tally = nullptr);

  // After the last file: the reports covered by a statement are
  // removed and named, then every statement that does not add up is named. Returns
  // the Transactions rows removed per file (by the file's place in the order the
  // files were given to afterFile).
  std::map<size_t, int64_t> finish(const std::filesystem::path& dataSet);

  // Why a check could not be made (the data set could not be read or changed);
  // empty while every check went through. A check that failed leaves the data set
  // as it was before that check.
  const std::string& failure() const { return failure_; }

 private:
  int64_t checkFile(const std::filesystem::path& dataSet, const std::filesystem::path& file, MessageKind kind,
                    const tallymar::StatementTally* tally);
  std::map<size_t, int64_t> checkAll(const std::filesystem::path& dataSet);

  struct SeenFile {
    std::filesystem::path path;
    uint64_t hash = 0;
    bool hashed = false;
  };
  // One statement of a file as the data set holds it; only a report keeps its
  // rowids, to leave it out.
  struct Statement : tallymar::StatementTally::Statement {
    size_t file = 0;
    MessageKind kind = MessageKind::Other;
    bool swift = false;  // read from an MT940/MT942 file, else from a CAMT one
    bool removed = false;
  };

  std::map<uintmax_t, std::vector<SeenFile>> filesBySize_;
  std::set<std::string> statementSignatures_;
  std::vector<std::string> fileNames_;  // each file read, in order, by its name
  std::vector<Statement> kept_;         // every statement kept so far, in the order read
  int64_t transactionsBefore_ = 0, balancesBefore_ = 0;
  std::string failure_;
  const tallymar::JobContext* job_;
  bool skipped_ = false;
};

}  // namespace tallymar::jobs
