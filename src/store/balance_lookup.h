#pragma once
// The balance of a statement's account at the start of a date, exactly as
// CAMTMT940class::dGetSaldo gives it, for an export that asks once per statement.
// dGetSaldo scans all of Transactions (which has no index) at every call; this
// sums the movements per account, sequence number and day once, on first need,
// and answers every later call from those sums.
#include <map>
#include <string>
#include <unordered_map>

#include "store/db.h"

namespace tallymar {

class BalanceLookup {
 public:
  // Opens data.sqlite in RIVIruFUNCT::fappDATA and takes the value-date setting as
  // it stands now. Without a data set every balance is 0.
  BalanceLookup();

  // Same arguments and result as CAMTMT940class::dGetSaldo; a database error throws
  // tallymar::db::Error.
  double at(const std::string& account, const std::string& sequenceNumber, const std::string& date);

 private:
  void loadMovements();
  double movementsBetween(const std::string& account, const std::string& sequenceNumber, const std::string& from,
                          const std::string& to);

  db::Connection db_;
  bool available_ = false;
  bool byValueDate_ = true;
  std::string type_;  // "PRCD" or "OPBD", chosen once for the data set
  db::Statement opening_;
  bool movementsLoaded_ = false;
  // Signed movement sums per day, by account and sequence number.
  std::unordered_map<std::string, std::map<std::string, double>> movements_;
};

}  // namespace tallymar
