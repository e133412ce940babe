#include "readers/other/account_currency.h"

#include <algorithm>

#include "platform/plain_text.h"
#include "platform/text_case.h"

namespace tallymar::readers {

namespace {
// UI texts: an account with entries in another currency (XXX the account, YYY the
// new currency, ZZZ those it held, VVV the statement); the name of an account of
// rows without one.
constexpr int64_t kTextSecondCurrency = 442;
constexpr int64_t kTextWithoutAccount = 383;
}  // namespace

AccountCurrencies::AccountCurrencies(tallymar::StatementSink& sink, const tallymar::JobContext& job,
                                     std::string fileName)
    : sink_(sink), job_(job), fileName_(std::move(fileName)) {
  // Every currency an account holds: in its transactions and its balances, the
  // earliest stored first.
  auto st = sink.data().prepare(
      "SELECT a, c FROM (SELECT IFNULL(StmtIBAN,'') AS a, UPPER(TRIM(StmtCcy)) AS c, MIN(rowid) AS r, 0 AS t FROM "
      "Transactions WHERE IFNULL(UPPER(TRIM(StmtCcy)),'') <> '' GROUP BY 1, 2 UNION ALL SELECT IFNULL(StmtIBAN,''), "
      "UPPER(TRIM(Ccy)), MIN(rowid), 1 FROM Balansen WHERE IFNULL(UPPER(TRIM(Ccy)),'') <> '' GROUP BY 1, 2) "
      "ORDER BY t, r");
  while (st.step()) {
    std::vector<std::string>& held = held_[std::string(st.textView(0))];
    if (std::find(held.begin(), held.end(), st.textView(1)) == held.end()) held.emplace_back(st.textView(1));
  }
}

std::string AccountCurrencies::statementOf(std::string_view account, std::string_view statementId,
                                           std::string_view currency) {
  const std::string code = toUpperAscii(trimView(currency));
  std::string id(statementId);
  if (code.empty()) return id;
  std::string key(account);
  key.append(1, '\x1f').append(statementId);
  auto [first, added] = statements_.try_emplace(std::move(key), code);
  if (!added && first->second != code) id = id.empty() ? code : id + " " + code;

  auto held = held_.find(account);
  if (held == held_.end()) held = held_.emplace(std::string(account), std::vector<std::string>()).first;
  std::vector<std::string>& currencies = held->second;
  if (std::find(currencies.begin(), currencies.end(), code) == currencies.end()) {
    if (!currencies.empty()) {
      std::string text = replaceAll(job_.text(kTextSecondCurrency), "XXX",
                                    account.empty() ? job_.text(kTextWithoutAccount) : std::string(account));
      text = replaceAll(replaceAll(text, "YYY", code), "ZZZ", join(currencies, ", "));
      sink_.note(replaceAll(text, "VVV", id.empty() ? fileName_ : id + " (" + fileName_ + ")"));
    }
    currencies.push_back(code);
  }
  return id;
}

}  // namespace tallymar::readers
