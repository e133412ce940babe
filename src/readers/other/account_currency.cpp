#include "readers/other/account_currency.h"

#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"

namespace tallymar::readers {

AccountCurrencies::AccountCurrencies(db::Connection& db) {
  // An account's currency is that of its first row that names one: its
  // transactions before its balances, the earliest stored first.
  static constexpr const char* kFirstCurrencies[] = {
      "SELECT IFNULL(StmtIBAN,''), UPPER(TRIM(StmtCcy)), MIN(rowid) FROM Transactions "
      "WHERE IFNULL(UPPER(TRIM(StmtCcy)),'') <> '' GROUP BY IFNULL(StmtIBAN,'')",
      "SELECT IFNULL(StmtIBAN,''), UPPER(TRIM(Ccy)), MIN(rowid) FROM Balansen "
      "WHERE IFNULL(UPPER(TRIM(Ccy)),'') <> '' GROUP BY IFNULL(StmtIBAN,'')"};
  for (const char* sql : kFirstCurrencies) {
    auto st = db.prepare(sql);
    while (st.step()) known_.emplace(std::string(st.textView(0)), std::string(st.textView(1)));
  }
}

void AccountCurrencies::note(std::string_view account, std::string_view currency, std::string_view where) {
  const std::string code = toUpperAscii(trimView(currency));
  auto it = known_.find(account);
  if (it == known_.end()) it = known_.emplace(std::string(account), std::string()).first;
  if (code.empty()) return;
  if (it->second.empty()) {
    it->second = code;
    return;
  }
  if (it->second == code) return;
  const std::string named =
      account.empty() ? std::string("(zonder rekeningnummer / without account number)") : std::string(account);
  throw tallymar::Failure("Twee valuta op een rekening / two currencies on one account: " + named + " " +
                          it->second + " en/and " + code + " (" + std::string(where) + ")");
}

}  // namespace tallymar::readers
