#pragma once
// One currency per account, for the readers whose rows each name their own account
// and currency (JSON, pain): a statement holds the money of one currency, and the
// exports, the balances and the chart take an account's statements as one run of
// that currency. A row in another currency than its account already has, in the
// file or in the data set read so far, would be counted in the wrong currency, so
// the file is refused.
#include <map>
#include <string>
#include <string_view>

#include "store/db.h"

namespace tallymar::readers {

class AccountCurrencies {
 public:
  // Looks up, on `db` (the connection the file is read on, inside its transaction),
  // the currency every account of the data set holds; made before the file's first
  // row is stored, so the file's own rows are followed in memory from then on and
  // the connection is not used again (a row writer may hold it).
  explicit AccountCurrencies(db::Connection& db);

  // Notes that `account` holds a row in `currency`. A row without a currency joins
  // whichever its account has. Throws tallymar::Failure naming the account, both
  // currencies and `where` (the row's place in the file) when the account already
  // holds another currency.
  void note(std::string_view account, std::string_view currency, std::string_view where);

 private:
  std::map<std::string, std::string, std::less<>> known_;  // account -> its currency, or ""
};

}  // namespace tallymar::readers
