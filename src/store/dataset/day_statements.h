#pragma once
// Renumbering the data set into day statements: one statement an account and day.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CAMTMT940 {

// A day whose closing balance a renumbering into day statements wrote in place of
// the bank's: the bank's statement that closes on that day does not add up (its
// opening plus its entries is not its closing), and each day closes at the
// balance after its entries.
struct ReplacedClosing {
  std::string account, day, currency;
  double bank = 0, written = 0;  // the bank's closing and the day's, signed
  int64_t place = 0;             // the day's place among the days made, from 0
};
// A day that opens elsewhere than at the balance before it: a bank's statement of
// that day does not open at the balance after the entries before it (a statement
// the bank left out, or one before it that does not add up, whose day closed at
// the balance after its entries in place of the bank's closing).
struct SteppedOpening {
  std::string account, day, currency;
  double opening = 0, before = 0;  // where the day opens and the balance before it, signed
  int64_t place = 0;               // the day's place among the days made, from 0
};
// What a renumbering into day statements did.
struct DayStatementsDone {
  int64_t entries = 0;      // rows renumbered
  int64_t accounts = 0;     // accounts with day statements
  int64_t days = 0;         // day statements made
  int64_t balanceOnly = 0;  // of them, days with balances only
  int64_t onOtherDate = 0;  // rows without a value date, standing on their booking (or creation) date
  std::vector<ReplacedClosing> replaced;  // in the order of the accounts and days
  std::vector<SteppedOpening> stepped{};  // the same
};
// Renumbers the data set into day statements. Does nothing without a data set;
// throws when the data set cannot be read or changed (tallymar::Failure,
// tallymar::db::Error), leaving it as it was.
DayStatementsDone mUPDATE_StmtElctrncSeqNb();
// The closing message of a renumbering, in the language in force.
std::string DayStatementsMessage(const DayStatementsDone& done);
}  // namespace CAMTMT940
