#pragma once
// The account list window (WindowSHOWbankacc) below its widgets: the accounts of
// the data set and the rename of one of them.
#include <string>
#include <vector>

namespace tallymar::scope {

// The distinct StmtIBAN values of Transactions, in the database's order; empty
// when there is no data set.
std::vector<std::string> showbanks();

struct RenameOutcome {
  enum class Status {
    Renamed,
    Unchanged,  // the answer is the old text (letter case ignored): nothing written
    Refused,    // an empty answer: nothing written
    Failed,     // nothing written; `message` says why
  } status = Status::Unchanged;
  std::string message;
};

// Gives the account `oldText` the text `answer` (trimmed) in one transaction:
// StmtIBAN of Transactions and Balansen, and the account's element of the " | "-
// joined IBAN record of Generiek (no other Generiek value). Any failure rolls the
// whole rename back and is reported. A rename resets the scope in force, which may
// name the old account (the window clears the scope label).
RenameOutcome renameAccount(const std::string& oldText, const std::string& answer);

}  // namespace tallymar::scope
