#include "readers/other/account_currency.h"

#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"

namespace tallymar::readers {

std::string AccountCurrencies::stored(std::string_view account) {
  auto st = db_.prepare(
      "SELECT c FROM (SELECT UPPER(TRIM(StmtCcy)) AS c FROM Transactions WHERE IFNULL(StmtIBAN,'') = ?1 "
      "UNION ALL SELECT UPPER(TRIM(Ccy)) FROM Balansen WHERE IFNULL(StmtIBAN,'') = ?1) WHERE IFNULL(c,'') <> '' "
      "LIMIT 1");
  st.bind(1, account);
  return st.step() ? std::string(st.textView(0)) : std::string();
}

void AccountCurrencies::note(std::string_view account, std::string_view currency, std::string_view where) {
  const std::string code = toUpperAscii(trimView(currency));
  auto it = known_.find(account);
  if (it == known_.end()) it = known_.emplace(std::string(account), stored(account)).first;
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
