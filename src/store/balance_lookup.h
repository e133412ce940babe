#pragma once
// The balance of a statement's account at the start of a date, exactly as
// CAMTMT940class::dGetSaldo gives it, for an export that asks once per statement.
// dGetSaldo scans all of Transactions and Balansen (neither has an index) at every
// call; this reads the opening balances in one pass over Balansen and sums the
// movements per account, sequence number and day in one pass over Transactions,
// each on first need, and answers every later call from memory, so an export of
// many statements stays linear in its rows and statements.
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/db.h"

namespace tallymar {

// The balance type that opens a statement in this data set: once any statement
// has a "PRCD" balance, only "PRCD" rows serve; else "OPBD".
std::string OpeningBalanceType(db::Connection& db);

class BalanceLookup {
 public:
  // Reads the data set `dataSet`, movements dated by value date or by booking
  // date. Without a data set every balance is 0.
  BalanceLookup(const std::filesystem::path& dataSet, bool byValueDate);

  // Same arguments and result as CAMTMT940class::dGetSaldo; a database error throws
  // tallymar::db::Error.
  double at(const std::string& account, const std::string& sequenceNumber, const std::string& date);

 private:
  // An opening balance of one exact account text among a sequence number's.
  struct Opening {
    std::string account;  // StmtIBAN as stored
    bool dateNull = true;
    std::string date;
    double amount = 0;  // signed
  };
  void loadOpenings();
  void loadMovements();
  double movementsBetween(const std::string& account, const std::string& sequenceNumber, const std::string& from,
                          const std::string& to);

  db::Connection db_;
  bool available_ = false;
  bool byValueDate_ = true;
  std::string type_;  // "PRCD" or "OPBD", chosen once for the data set
  bool openingsLoaded_ = false;
  // By sequence number: per exact account text, its earliest opening balance of the
  // chosen type (a date-less one before any dated one, the first stored among equals).
  std::unordered_map<std::string, std::vector<Opening>> openings_;
  bool movementsLoaded_ = false;
  // Signed movement sums per day, by account and sequence number.
  std::unordered_map<std::string, std::map<std::string, double>> movements_;
};

}  // namespace tallymar
