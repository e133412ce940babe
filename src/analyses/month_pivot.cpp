// Signed sums per counter-party account, direction and booking month.
#include <string>
#include <vector>

#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "store/modules.h"

namespace Pelterix {

namespace {
constexpr const char* kRowAmount = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";
}

Dataset DStransactiesPerPeriode() {
  Dataset ds;
  tallymar::db::Connection db;
  if (!tallymar::analyses::openDataSet(db)) return ds;
  const std::string rowAmount = kRowAmount;
  std::vector<std::string> months;
  try {
    auto st = db.prepare("SELECT DISTINCT strftime('%Y-%m', BookgDt) AS Maand FROM Transactions  ORDER BY Maand");
    while (st.step())
      // Rows without a valid booking date have no month; they count in Saldo only.
      if (!st.isNull(0)) months.push_back(st.text(0));
  } catch (const tallymar::db::Error& e) {
    RIVIruFUNCT::sExtraInfo = tallymar::analyses::failureNote(RIVIruFUNCT::Tekst(451), e.what());
    return ds;
  }

  ds.AddHead("PartyIBAN", kText);
  ds.AddHead("PartyNm", kText);
  ds.AddHead("CdtDbtInd", kCode);
  for (const auto& m : months) ds.AddHead(m, kAmount);
  ds.AddHead("Saldo", kAmount);
  const Dataset headOnly = ds;

  // Month i is bound to placeholder ?i; the sum columns are read by position.
  std::string sums;
  for (size_t i = 0; i < months.size(); ++i) {
    const std::string p = "?" + std::to_string(i + 1);
    sums += ", SUM(CASE WHEN strftime('%Y-%m', BookgDt) = " + p + " AND CdtDbtInd = 'DBIT' THEN -1 * " + rowAmount +
            " WHEN strftime('%Y-%m', BookgDt) = " + p + " AND CdtDbtInd = 'CRDT' THEN " + rowAmount + " ELSE 0 END)";
  }
  sums += ", SUM(CASE WHEN CdtDbtInd = 'DBIT' THEN -1 * " + rowAmount + " ELSE " + rowAmount + " END) AS Saldo";
  try {
    auto st = db.prepare("SELECT PartyIBAN, MIN(UPPER(PartyNm)) AS PartyNm, CdtDbtInd" + sums +
                         " FROM Transactions  GROUP BY PartyIBAN, CdtDbtInd");
    for (size_t i = 0; i < months.size(); ++i) st.bind(static_cast<int>(i + 1), months[i]);
    const int columns = st.columnCount();
    while (st.step())
      for (int c = 0; c < columns; ++c) ds.AppendCell(st.text(c));
    ds.FinishBulk();
  } catch (const tallymar::db::Error& e) {
    RIVIruFUNCT::sExtraInfo = tallymar::analyses::failureNote(RIVIruFUNCT::Tekst(451), e.what());
    return headOnly;
  }
  return ds;
}

ResultList ShowPeriodTransactions(const std::string& month, const std::string& direction, const std::string& iban) {
  Condition condition{"strftime('%Y-%m', BookgDt) = ? AND CdtDbtInd = ?", {month, direction}};
  std::string shown = "strftime('%Y-%m', BookgDt) = '" + month + "' AND CdtDbtInd = '" + direction;
  if (!iban.empty()) {
    condition.sql += " AND PartyIBAN = ?";
    condition.params.emplace_back(iban);
    shown += "' AND PartyIBAN = '" + iban + "'";
  } else {
    condition.sql += " AND (PartyIBAN IS NULL OR PartyIBAN = '')";
    shown += "' AND (PartyIBAN IS NULL OR PartyIBAN = '')";
  }
  // The title shows the condition with its values in place.
  return tallymar::analyses::showList(RIVIruFUNCT::Tekst(361) + " " + shown, kTransactionDetails, condition);
}

}  // namespace Pelterix
