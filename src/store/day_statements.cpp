// Renumbering of the data set into day statements: one statement per account and
// value date, with an opening and a closing balance for each.
#include <cmath>
#include <system_error>

#include "platform/outcome.h"
#include "platform/text_case.h"
#include "store/balance_lookup.h"
#include "store/dates.h"
#include "store/db.h"
#include "store/modules.h"
#include "store/schema.h"

namespace fs = std::filesystem;

namespace CAMTMT940 {

void mUPDATE_StmtElctrncSeqNb() {
  std::error_code ec;
  fs::path file = RIVIruFUNCT::DataSetFile();
  // Never create a data set that is not there.
  if (!fs::exists(file, ec)) return;
  tallymar::db::Connection db;
  // A data set that cannot be read is a failure to report, never a renumbering done.
  if (!db.open(file, false)) throw tallymar::Failure("the data set cannot be opened: " + db.lastError());

  // A work table left by an interrupted run would mix its rows with the new ones.
  db.execute("DROP TABLE IF EXISTS BalansenTIJD");
  db.execute(tallymar::schema::kCreateBalansenTIJD);

  // Days are grouped by account and full value date: the day number alone would
  // merge the same day of different years into one group.
  auto days = db.prepare(
      "SELECT strftime('%j',ValDt) AS DAG, ValDt, StmtIBAN, StmtElctrncSeqNb, StmtCcy, SUM(CASE WHEN Details = "
      "'true' THEN (CASE WHEN CdtDbtInd = 'CRDT' THEN AmtDtlsAmt  ELSE 0 END) ELSE (CASE WHEN CdtDbtInd = 'CRDT' "
      "THEN Amt ELSE 0 END)END) AS Bij, SUM(CASE WHEN Details = 'true' THEN (CASE WHEN CdtDbtInd = 'DBIT' THEN "
      "AmtDtlsAmt ELSE 0 END) ELSE (CASE WHEN CdtDbtInd = 'DBIT' THEN Amt ELSE 0 END)END) AS Af FROM Transactions "
      "WHERE strftime('%j',ValDt) IS NOT NULL GROUP BY StmtIBAN, date(ValDt) ORDER BY StmtIBAN, "
      "CAST(StmtElctrncSeqNb AS INTEGER), ValDt ASC");

  struct DayGroup {
    std::string dag, valDt, account, sequence, currency;
    double bij = 0, af = 0;
  };
  std::vector<DayGroup> groups;
  while (days.step()) {
    groups.push_back(DayGroup{days.text(0), days.text(1), days.text(2), days.text(3), days.text(4),
                              days.real(5), days.real(6)});
  }

  auto insert = db.prepare(
      "INSERT INTO BalansenTIJD (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId, StmtElctrncSeqNb) VALUES (?, ?, ?, "
      "?, ?, ?, '', ?)");
  auto addBalance = [&](const DayGroup& g, const char* type, double balance, const std::string& date) {
    insert.reset();
    insert.bind(1, g.account).bind(2, type).bind(3, std::fabs(balance)).bind(4, g.currency);
    insert.bind(5, balance > 0 ? "CRDT" : "DBIT").bind(6, date).bind(7, g.dag);
    insert.run();
  };

  // One lookup answers every statement's opening from memory; it reads the data set
  // once, before anything is written to the work table.
  // The days are value days, so the opening counts by value date too, whatever
  // date the exports go by: counted by booking date, an entry booked before its
  // value day would stand in the first opening and again in its day.
  tallymar::BalanceLookup balances(file, /*byValueDate=*/true);
  double balance = 0;
  std::string currentAccount, currentSequence;
  for (const DayGroup& g : groups) {
    auto parsed = tallymar::parseIsoDate(g.valDt, /*prefixOnly=*/true);
    std::string date = parsed ? tallymar::formatIsoDate(*parsed) : g.valDt;
    if (!tallymar::textEqualsIgnoreCase(g.account, currentAccount) ||
        !tallymar::textEqualsIgnoreCase(g.sequence, currentSequence)) {
      currentAccount = g.account;
      currentSequence = g.sequence;
      balance = balances.at(g.account, g.sequence, date);
    }
    addBalance(g, "PRCD", balance, date);
    balance += g.bij - g.af;
    addBalance(g, "CLBD", balance, date);
  }

  // The swap runs as one transaction, so a failure cannot leave the data set
  // without balances. Rows without a readable value date keep their numbers.
  db.begin();
  try {
    db.executeOrThrow("DROP TABLE Balansen");
    db.executeOrThrow("ALTER TABLE BalansenTIJD RENAME TO Balansen");
    db.executeOrThrow(
        "UPDATE Transactions SET StmtElctrncSeqNb = strftime('%j', ValDt) WHERE strftime('%j', ValDt) IS NOT NULL");
    db.commit();
  } catch (...) {
    db.rollback();
    throw;
  }
}

}  // namespace CAMTMT940
