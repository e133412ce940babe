// The common query runner, the hand-over to a result window and the counter-party
// drill-downs.
#include <memory>

#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "store/modules.h"

namespace Pelterix {

using tallymar::analyses::bindAll;
using tallymar::analyses::datasetFromRows;
using tallymar::analyses::openDataSet;
using tallymar::analyses::scopeContinuing;

namespace {
// The chosen amount of a row: a detail row carries its own amount in AmtDtlsAmt.
constexpr const char* kRowAmount = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";

const char* lettersOf(int64_t type) {
  switch (type) {
    case kTransactionDetails: return "SDDRCSSSSS";
    case kTotalsPerPartyIBAN: return "SSIRRR";
    case kIBANsWithSeveralNames: return "SI";
    case kNamesWithTheirIBANs: return "SIS";
    case kAmountsOfFirstDigit: return "SI";
    default: return "";
  }
}
}  // namespace

void HandOver(const ResultList& result) {
  RIVIruFUNCT::Dshare = result.Dshare ? result.Dshare : std::make_shared<Dataset>();
  RIVIruFUNCT::sWindowName = result.sWindowName;
  RIVIruFUNCT::sInstruct = "1";
}

Query AnalyseQuery(int64_t type, const Condition& condition) {
  const std::string rowAmount = kRowAmount;
  const std::string scope = RIVIruFUNCT::sGetFilter(1);
  Query q;
  switch (type) {
    case kTransactionDetails: {
      q.sql = "SELECT StmtIBAN, BookgDt , ValDt,  ((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * " + rowAmount +
              ") AS Amount, StmtCcy, Ustrd, RmtInfRef, PartyNm, PartyIBAN, AddtlNtryInf FROM Transactions" + scope;
      if (!condition.sql.empty()) {
        q.sql += (scope.empty() ? " WHERE " : " AND ") + condition.sql;
        q.params = condition.params;
      }
      q.sql += " ORDER BY BookgDt ASC";
      break;
    }
    case kTotalsPerPartyIBAN:
      q.sql = "SELECT PartyIBAN, MIN(UPPER(PartyNm)) AS PartyNm, COUNT(PartyIBAN) AS LineCount, SUM(CASE WHEN "
              "CdtDbtInd = 'CRDT' THEN " + rowAmount + " ELSE 0 END) AS CashIN, SUM(CASE WHEN CdtDbtInd = 'DBIT' THEN " +
              rowAmount + " ELSE 0 END) AS CashOUT, SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * " +
              rowAmount + ") AS Saldo FROM Transactions " + scope + " " + "GROUP BY PartyIBAN";
      break;
    case kIBANsWithSeveralNames:
      q.sql = "SELECT PartyIBAN, count (DISTINCT upper(PartyNM)) as countPartyNM FROM Transactions" + scope +
              " GROUP BY PartyIBAN HAVING countPartyNM>1";
      break;
    case kNamesWithTheirIBANs:
      q.sql = "SELECT UPPER(PartyNM) AS PartyNM, COUNT(DISTINCT PartyIBAN) AS countIBAN, GROUP_CONCAT(DISTINCT "
              "PartyIBAN) AS IBANlijst FROM Transactions " + scope + " GROUP BY UPPER(PartyNM) " +
              "ORDER BY countIBAN DESC";
      break;
    case kAmountsOfFirstDigit:
      // The digit is the first character of the unsigned amount in cents written as text.
      q.sql = "SELECT " + rowAmount + " as amnt, COUNT(" + rowAmount + ") AS LinesCount FROM Transactions WHERE "
              "(substr(CAST(ABS(" + rowAmount + " * 100) AS TEXT),1,1)=?) " + scopeContinuing("WHERE", "AND") +
              " GROUP BY amnt ORDER BY LinesCount DESC";
      q.params.emplace_back(std::to_string(CAMTMT940::getal));
      break;
    default:
      break;
  }
  return q;
}

Dataset DSanalyse(int64_t type, const Condition& condition) {
  const Query q = AnalyseQuery(type, condition);
  if (q.sql.empty()) return Dataset();
  tallymar::db::Connection db;
  if (!openDataSet(db)) return Dataset();
  try {
    auto st = db.prepare(q.sql);
    bindAll(st, q.params);
    return datasetFromRows(st, lettersOf(type));
  } catch (const tallymar::db::Error&) {
    return Dataset();
  }
}


ResultList ShowIBAN(const std::string& iban) {
  return tallymar::analyses::showList(RIVIruFUNCT::Tekst(347) + " IBAN #" + iban, kTransactionDetails, {"PartyIBAN = ?", {iban}});
}

ResultList ShowNM(const std::string& name) {
  // Lists hand over names as stored (mixed case) as well as upper-cased, so both
  // sides are upper-cased by the same function.
  return tallymar::analyses::showList(RIVIruFUNCT::Tekst(347) + " PartyNM #" + name, kTransactionDetails,
                                        {"UPPER(PartyNM) = UPPER(?)", {name}});
}

}  // namespace Pelterix

namespace tallymar::analyses {

Pelterix::ResultList showList(std::string title, int64_t type, const Pelterix::Condition& condition) {
  Pelterix::ResultList result;
  result.sWindowName = std::move(title);
  result.query = Pelterix::AnalyseQuery(type, condition);
  result.Dshare = std::make_shared<Dataset>(Pelterix::DSanalyse(type, condition));
  Pelterix::HandOver(result);
  return result;
}

}  // namespace tallymar::analyses
