// Opening and closing balance of every statement, one line per statement.
#include <algorithm>
#include <map>
#include <vector>
#include <string>
#include <tuple>

#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "platform/text_case.h"
#include "store/statements.h"

namespace Pelterix {

namespace {
std::string signedAmount(const std::string& indicator, const std::string& amount) {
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
    // Readers store a statement's balances one after the other, but not always
    // opening first (OFX stores the closing balance first), and its key need not be
    // unique: MT940 files repeat their statement number (":28C:00000/00" on every
    // statement), and CODA gives the opening and the closing balance different
    // sequence numbers. So the rows of one file, account and statement id are paired
    // in the order they were stored: a closing balance completes the open line
    // before it, an opening balance that directly follows a lone closing balance of
    // the same sequence number completes that one, and two openings in a row of one
    // sequence number are one statement's (its OPBD wins over its PRCD). Every other
    // balance starts a line of its own, so every stored closing balance is shown.
    auto st = db.prepare(
        "SELECT IFNULL(StmtIBAN,''), IFNULL(StmtId,''), IFNULL(StmtElctrncSeqNb,''), Tp, Ccy, Dt, CdtDbtInd, Amt, "
        "IFNULL(FileName,'') FROM Balansen ORDER BY rowid");
    struct Line {
      std::string account, id, sequence, currency, openingDate, openingAmount, openingType, closingDate,
          closingAmount;
      bool hasOpening = false, hasClosing = false;
      size_t order = 0;
    };
    struct Group {
      size_t line = 0;
      bool lastWasOpening = false;
    };
    std::vector<Line> lines;
    std::map<std::tuple<std::string, std::string, std::string>, Group> groups;  // file, account, statement id
    while (st.step()) {
      const std::string tp = st.text(3);
      const bool opening = tallymar::isOpeningBalance(tp);
      const bool closing = tallymar::isClosingBalance(tp);
      if (!opening && !closing) continue;
      const std::string sequence = st.text(2);
      auto [groupIt, firstOfGroup] = groups.try_emplace({st.text(8), st.text(0), st.text(1)}, Group{});
      Group& group = groupIt->second;
      Line* line = firstOfGroup ? nullptr : &lines[group.line];
      bool joins = false;
      if (line && opening)
        joins = line->sequence == sequence &&
                (group.lastWasOpening || (!line->hasOpening && line->hasClosing));
      else if (line && closing)
        joins = line->hasOpening && !line->hasClosing;
      if (!joins) {
        lines.push_back(Line{});
        lines.back().order = lines.size();
        group.line = lines.size() - 1;
        line = &lines.back();
      }
      group.lastWasOpening = opening;
      if (opening) {
        // Of two openings of one statement the OPBD stands.
        if (line->hasOpening && tallymar::textEqualsIgnoreCase(line->openingType, "OPBD") &&
            !tallymar::textEqualsIgnoreCase(tp, "OPBD"))
          continue;
        line->account = st.text(0);
        line->id = st.text(1);
        line->sequence = sequence;
        line->currency = st.text(4);
        line->openingType = tp;
        line->openingDate = st.text(5);
        line->openingAmount = signedAmount(st.text(6), st.text(7));
        line->hasOpening = true;
      } else {
        // A statement without an opening balance still names its account,
        // statement and currency.
        if (!line->hasOpening) {
          line->account = st.text(0);
          line->id = st.text(1);
          line->sequence = sequence;
          line->currency = st.text(4);
        }
        line->closingDate = st.text(5);
        line->closingAmount = signedAmount(st.text(6), st.text(7));
        line->hasClosing = true;
      }
    }
    // By account and statement id in text order, then sequence number, then the
    // order the balances were stored in.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
      return std::tie(a.account, a.id, a.sequence, a.order) < std::tie(b.account, b.id, b.sequence, b.order);
    });
    int64_t row = 0;
    for (const Line& line : lines) {
      ++row;
      ds.AddCell(line.account, row, 1);
      ds.AddCell(line.id, row, 2);
      ds.AddCell(line.currency, row, 3);
      ds.AddCell(line.openingDate, row, 4);
      ds.AddCell(line.openingAmount, row, 5);
      ds.AddCell(line.closingDate, row, 6);
      ds.AddCell(line.closingAmount, row, 7);
    }
    ds.sData.resize(static_cast<size_t>(row * ds.colcount));
    ds.FinishBulk();
  } catch (const tallymar::db::Error&) {
    return headOnly;
  }
  return ds;
}

}  // namespace Pelterix
