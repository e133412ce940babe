// Signed sums per counter-party account, direction and booking month.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analyses/aggregation.h"
#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "store/program/modules.h"

namespace Pelterix {

namespace {

using tallymar::analyses::Sum;
using tallymar::analyses::TextKey;

// A group of rows: one counter-party account and direction, as GROUP BY PartyIBAN,
// CdtDbtInd forms it (a missing and an empty account are two).
struct GroupKey {
  TextKey iban, direction;
  bool operator==(const GroupKey&) const = default;
  bool operator<(const GroupKey& o) const { return iban == o.iban ? direction < o.direction : iban < o.iban; }
};

struct GroupKeyHash {
  size_t operator()(const GroupKey& k) const {
    tallymar::analyses::TextKeyHash h;
    return h(k.iban) * 31 + h(k.direction);
  }
};

struct Group {
  tallymar::analyses::GroupName name;
  std::vector<Sum> months;  // by month number in order of first sight
  Sum saldo;
};

}  // namespace

NotedList DStransactiesPerPeriode() {
  Dataset ds;
  tallymar::db::Connection db;
  if (!tallymar::analyses::openDataSet(db)) return ds;
  const std::string rowAmount = tallymar::analyses::kRowAmount;

  // One pass over the rows; the database works out each row's month and signed
  // amounts, and the sums are gathered per group and month here. A sum column per
  // month over all rows would evaluate every row once for every month.
  std::unordered_map<GroupKey, Group, GroupKeyHash> groups;
  std::map<std::string, size_t> monthNumber;
  try {
    // A month's sum and the total sign each row alike, as the balances do.
    auto st = db.prepare("SELECT PartyIBAN, UPPER(PartyNm), CdtDbtInd, strftime('%Y-%m', BookgDt), CASE WHEN " +
                         tallymar::analyses::isDebitSql() + " THEN -1 * " + rowAmount + " ELSE " + rowAmount +
                         " END FROM Transactions");
    GroupKey key;
    while (st.step()) {
      key.iban.read(st, 0);
      key.direction.read(st, 2);
      Group& g = groups[key];
      g.name.add(st, 1);
      g.saldo.add(st, 4);
      // Rows without a valid booking date have no month; they count in Saldo only.
      if (st.isNull(3)) continue;
      auto [month, isNew] = monthNumber.try_emplace(std::string(st.textView(3)), monthNumber.size());
      if (g.months.size() <= month->second) g.months.resize(month->second + 1);
      g.months[month->second].add(st, 4);
    }
  } catch (const tallymar::Failure& e) {
    return NotedList(std::move(ds), tallymar::analyses::failureNote(RIVIruFUNCT::Tekst(451), e.what()));
  }

  ds.AddHead("PartyIBAN", kText);
  ds.AddHead("PartyNm", kText);
  ds.AddHead("CdtDbtInd", kCode);
  // The months in text order, which is calendar order.
  for (const auto& [month, number] : monthNumber) ds.AddHead(month, kAmount);
  ds.AddHead("Saldo", kAmount);

  std::vector<const std::pair<const GroupKey, Group>*> ordered;
  ordered.reserve(groups.size());
  for (const auto& entry : groups) ordered.push_back(&entry);
  std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  ds.sData.reserve(ordered.size() * static_cast<size_t>(ds.colcount));
  for (const auto* entry : ordered) {
    const auto& [key, g] = *entry;
    ds.AppendCell(key.iban.text);
    ds.AppendCell(g.name.shown(!key.iban.text.empty()));
    ds.AppendCell(key.direction.text);
    // A month without rows of the group sums to 0.
    for (const auto& [month, number] : monthNumber)
      ds.AppendCell(number < g.months.size() ? g.months[number].text("0") : "0");
    ds.AppendCell(g.saldo.text(""));
  }
  ds.FinishBulk();
  return ds;
}

ResultList ShowPeriodTransactions(const std::string& month, const std::string& direction, const std::string& iban) {
  Condition condition{"strftime('%Y-%m', BookgDt) = ? AND CdtDbtInd = ?", {month, direction}};
  std::string shown = "strftime('%Y-%m', BookgDt) = '" + month + "' AND CdtDbtInd = '" + direction + "'";
  return tallymar::analyses::showGroupRows(std::move(condition), std::move(shown), iban);
}

}  // namespace Pelterix
