#pragma once
// The messages of an export about what it wrote: that its scope held nothing, and
// what it had to make up (openings assumed, rows without an account number).
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "store/dataset/balance_lookup.h"

namespace tallymar {

class JobContext;

// The opening balances an export wrote on an assumption: for each account whose
// source holds no balance that opens or closes a statement (OpeningSource::Assumed),
// the opening of its first statement the export wrote (in a period, the balance
// the period opens at), that statement's currency, and the types of the balances
// the account's statements hold all the same. Notes may come from several threads.
class AssumedOpenings {
 public:
  // `statement` goes out opening at `opening`, in `currency`. A statement
  // whose opening is not assumed is passed over.
  void note(const StatementBalances& statement, double opening, std::string_view currency);
  // Tells in the job's messages (see TellExportAssumptions), per account in the
  // order of the export, the opening written, to its currency's unit, and what
  // balances the source holds where it holds some; an account without a number is
  // named as such.
  void tell(const JobContext& job) const;

 private:
  struct Opening {
    int64_t ordinal;  // of the first statement of its account in the export's order
    std::string account;
    double opening;
    std::string currency;
    std::vector<std::string> types;  // of the balances its statements hold, each once
  };
  mutable std::mutex mutex_;
  std::map<std::string, Opening> byAccount_;
};

// The statements an export closed at their opening plus their entries where the
// bank's closing balance differs (the bank's statement does not add up): each with
// the bank's closing and the one written, in the currency written. Notes may come
// from several threads.
class ReplacedClosings {
 public:
  // `statement` goes out in `currency`, closing at its opening plus its entries. A
  // statement without a closing of the bank's, or whose closing that is, is passed
  // over.
  void note(const StatementBalances& statement, std::string_view currency);
  // Tells in the job's messages, in the order of the export, each statement whose
  // closing was replaced, in the words the day statements use for a day's.
  void tell(const JobContext& job) const;

 private:
  struct Closing {
    int64_t ordinal;
    std::string account, sequence, currency;
    double bank, written;
  };
  mutable std::mutex mutex_;
  std::vector<Closing> closings_;
};

// The statements an export wrote, as its messages count them.
class WrittenStatements {
 public:
  void add(const StatementBalances& statement);
  bool empty() const { return count_ == 0; }
  // The rows that went out without an account number (a statement of balances only
  // counting as one).
  int64_t withoutAccount() const { return withoutAccount_; }

 private:
  int64_t count_ = 0, withoutAccount_ = 0;
};

// Tells in the job's messages (which the job window shows and the command line
// prints), in the language in force, what an export of the
// `written` statements had to make up: the `openings` it assumed for the accounts
// whose source holds no opening or closing balance (saying which balances it holds
// where it holds others), and that rows without an account number went out
// without one.
void TellExportAssumptions(const WrittenStatements& written, const AssumedOpenings& openings, const JobContext& job);

// The failure of an export that found no statement to write, where its format
// cannot be written without one (CAMT.053).
[[noreturn]] void FailNothingToExport(const JobContext& job);
// Tells in the job's messages that the scope holds no statement, so the output
// written holds no entry.
void TellNothingInScope(const JobContext& job);

}  // namespace tallymar
