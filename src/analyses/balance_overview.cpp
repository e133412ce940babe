// Opening and closing balance of every statement, one line per statement.
#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "platform/text_case.h"
#include "store/statements/statements.h"

namespace Pelterix {

namespace {
// An amount as the database gives its text, with "-" before it for a debit.
std::string signedText(std::string_view indicator, const std::string& amount) {
  return tallymar::isDebit(indicator) ? "-" + amount : amount;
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
    // One line per statement, the statements as the exports and the chart count
    // them: every balance goes through the statement divider in stored order, as
    // the balance lookup hands them over. So a statement number used again (in
    // another year, in a file of the same name, by a bank that numbers every
    // statement alike) never pairs the balances of two statements.
    auto st = db.prepare(
        "SELECT IFNULL(StmtIBAN,''), IFNULL(StmtId,''), IFNULL(StmtElctrncSeqNb,''), IFNULL(Tp,''), Ccy, Dt, "
        "CdtDbtInd, Amt, IFNULL(FileName,'') FROM Balansen ORDER BY rowid");
    struct Line {
      std::string openingCurrency, openingDate, openingDay, openingAmount, closingCurrency, closingDate, closingAmount;
      bool hasOpening = false, hasClosing = false, openingIsOpbd = false;
    };
    tallymar::StatementDivider divider;
    std::vector<Line> lines;
    while (st.step()) {
      const std::string_view tp = st.textView(3), indicator = st.textView(6), date = st.textView(5);
      const size_t statement = divider.addBalance({st.textView(0), st.textView(2), st.textView(1), st.textView(8)}, tp);
      if (lines.size() <= statement) lines.resize(statement + 1);
      Line& line = lines[statement];
      if (tallymar::isOpeningBalance(tp)) {
        // Of two openings of one statement its OPBD is shown; of two of one type
        // the earliest, as the statement opens at it.
        const bool opbd = tallymar::platform::equalsAsciiIgnoreCase(tp, "OPBD");
        const std::string_view day = date.substr(0, 10);
        const bool shown = !line.hasOpening || (line.openingIsOpbd != opbd ? opbd : day < line.openingDay);
        if (!shown) continue;
        line.hasOpening = true;
        line.openingIsOpbd = opbd;
        line.openingDay.assign(day);
        line.openingCurrency = st.text(4);
        line.openingDate = st.text(5);
        line.openingAmount = signedText(indicator, st.text(7));
      } else if (tallymar::isClosingBalance(tp)) {
        // A statement has one closing balance: a second one begins the next.
        line.hasClosing = true;
        line.closingCurrency = st.text(4);
        line.closingDate = st.text(5);
        line.closingAmount = signedText(indicator, st.text(7));
      }
    }
    // By account and statement id in text order, then sequence number, then the
    // order the statements were first stored in. A statement with neither an
    // opening nor a closing balance has no line.
    std::vector<size_t> order;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].hasOpening || lines[i].hasClosing) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&divider](size_t a, size_t b) {
      const tallymar::StatementDivider::Key &x = divider.key(a), &y = divider.key(b);
      return std::tie(x.account, x.id, x.sequence) < std::tie(y.account, y.id, y.sequence);
    });
    int64_t row = 0;
    for (const size_t i : order) {
      const Line& line = lines[i];
      const tallymar::StatementDivider::Key& key = divider.key(i);
      ++row;
      // The currency of the opening balance; a statement without one still names
      // the currency of its closing balance.
      ds.AddCell(key.account, row, 1);
      ds.AddCell(key.id, row, 2);
      ds.AddCell(line.hasOpening ? line.openingCurrency : line.closingCurrency, row, 3);
      ds.AddCell(line.openingDate, row, 4);
      ds.AddCell(line.openingAmount, row, 5);
      ds.AddCell(line.closingDate, row, 6);
      ds.AddCell(line.closingAmount, row, 7);
    }
    ds.sData.resize(static_cast<size_t>(row * ds.colcount));
    ds.FinishBulk();
  } catch (const tallymar::Failure&) {
    return headOnly;
  }
  return ds;
}

}  // namespace Pelterix
