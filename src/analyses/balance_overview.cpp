// Opening and closing balance of every statement, one line per statement.
#include <map>
#include <string>
#include <tuple>

#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "store/text_helpers.h"

namespace Pelterix {

namespace {
std::string signedAmount(const std::string& indicator, const std::string& amount) {
  return tallymar::textEqualsIgnoreCase(indicator, "CRDT") ? amount : "-" + amount;
}
}  // namespace

Dataset DSSaldoOverzicht() {
  Dataset ds;
  tallymar::db::Connection db;
  if (!tallymar::analyses::openDataSet(db)) return ds;
  ds.AddHead("StmtIBAN", kText);
  ds.AddHead("StmtId", kText);
  ds.AddHead("Ccy", kCode);
  ds.AddHead("OpeningDt", kDate);
  ds.AddHead("OpeningAmt", kAmount);
  ds.AddHead("ClosingDt", kDate);
  ds.AddHead("ClosingAmt", kAmount);
  const Dataset headOnly = ds;
  try {
    // Within one statement the codes come as PRCD, OPBD, CLBD (descending text), so an
    // OPBD replaces a PRCD of the same statement.
    auto st = db.prepare(
        "SELECT StmtIBAN, StmtId, StmtElctrncSeqNb, Tp, Ccy, Dt, CdtDbtInd, Amt FROM Balansen "
        "ORDER BY StmtIBAN asc, StmtId asc, StmtElctrncSeqNb asc, Tp DESC");
    // A line belongs to one statement: the account, the statement id and the
    // sequence number. Lines keep the order in which their statements first appear.
    std::map<std::tuple<std::string, std::string, std::string>, int64_t> lineOf;
    int64_t lines = 0;
    while (st.step()) {
      const std::string tp = st.text(3);
      const bool opening = tallymar::textEqualsIgnoreCase(tp, "PRCD") || tallymar::textEqualsIgnoreCase(tp, "OPBD");
      const bool closing = tallymar::textEqualsIgnoreCase(tp, "CLBD");
      if (!opening && !closing) continue;
      auto [it, isNew] = lineOf.try_emplace({st.text(0), st.text(1), st.text(2)}, lines + 1);
      if (isNew) ++lines;
      const int64_t line = it->second;
      const std::string amount = signedAmount(st.text(6), st.text(7));
      if (opening || isNew) {
        // A statement without an opening balance still names its account,
        // statement and currency.
        ds.AddCell(st.text(0), line, 1);
        ds.AddCell(st.text(1), line, 2);
        ds.AddCell(st.text(4), line, 3);
      }
      if (opening) {
        ds.AddCell(st.text(5), line, 4);
        ds.AddCell(amount, line, 5);
      } else {
        ds.AddCell(st.text(5), line, 6);
        ds.AddCell(amount, line, 7);
      }
    }
    ds.sData.resize(static_cast<size_t>(lines * ds.colcount));
    ds.FinishBulk();
  } catch (const tallymar::db::Error&) {
    return headOnly;
  }
  return ds;
}

}  // namespace Pelterix
