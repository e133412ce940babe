// The balances of each statement and its transaction summary.
#include <optional>

#include "store/dataset/balance_lookup.h"
#include <cmath>
#include <stdexcept>

#include "platform/number_locale.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/values/dates.h"
#include "writers/camt/camt_export.h"
#include "writers/camt/camt_xml_text.h"

namespace tallymar::camt {

namespace {
// Zero counts as credit: 0.00 gives CRDT, -12.50 gives DBIT.
const char* indicatorOf(double balance) { return balance >= 0 ? "CRDT" : "DBIT"; }
}  // namespace

// Writes one balance block. Code, indicator and date go out as they stand, without escaping, which
// is why writeBalances passes lastDate_ through xmlText before handing it over.
void ExportRun::writeBalance(std::string_view code, double amount, std::string_view indicator,
                             std::string_view date) {
  out_.line(3, "<Bal>");
  out_.line(4, "<Tp>");
  out_.line(5, "<CdOrPrtry>");
  out_.line(6, "<Cd>", code, "</Cd>");
  out_.line(5, "</CdOrPrtry>");
  out_.line(4, "</Tp>");
  // The direction lies in the indicator: the amount is written without its sign.
  out_.line(4, "<Amt Ccy=\"", amountCurrency(), "\">", formatFixed(std::fabs(amount), decimals_), "</Amt>");
  out_.line(4, "<CdtDbtInd>", indicator, "</CdtDbtInd>");
  out_.line(4, "<Dt>");
  out_.line(5, "<Dt>", date, "</Dt>");
  out_.line(4, "</Dt>");
  out_.line(3, "</Bal>");
}

// The closing balance is worked out here and not read from the rows: opening_ plus movementTotal_,
// so both must already belong to the current statement. An opening of 100.00 with movements of
// -130.00 closes at -30.00, which is written as 30.00 with DBIT.
void ExportRun::writeBalances() {
  const double opening = opening_;
  double closing = opening + movementTotal_;
  std::string lastDate = xmlText(lastDate_);

  // PRCD and OPBD carry the same amount and date; the layout decides whether one, both or neither
  // appears.
  if (layout_.previousClosing) writeBalance("PRCD", opening, indicatorOf(opening), openingDate_);
  if (layout_.openingBooked) writeBalance("OPBD", opening, indicatorOf(opening), openingDate_);
  // The closing booked balance is the one balance that does not depend on the layout.
  writeBalance("CLBD", closing, indicatorOf(closing), lastDate);
  if (layout_.closingAvailable) writeBalance("CLAV", closing, indicatorOf(closing), lastDate);
  // forwardAvailable is a count, not a flag: 0 writes nothing, 2 writes two blocks with the same
  // closing amount and the same date.
  for (int i = 0; i < layout_.forwardAvailable; ++i) {
    writeBalance("FWAV", closing, indicatorOf(closing), lastDate);
    checkCancel();
  }
}

// Reads totals_, which must hold the sums of the current statement's rows. The overall sum adds
// both directions instead of netting them: credits of 500.00 and debits held as 200.00 give
// 700.00.
void ExportRun::writeSummary() {
  if (!layout_.summary) return;
  const SummaryTotals& t = totals_;

  // Formed once, because the totals per direction and the totals per bank code both write these
  // texts and must agree.
  std::string creditCount = std::to_string(t.creditCount);
  std::string debitCount = std::to_string(t.debitCount);
  std::string creditSum = formatFixed(t.creditAmount, decimals_);
  std::string debitSum = formatFixed(t.debitAmount, decimals_);

  out_.line(3, "<TxsSummry>");
  out_.line(4, "<TtlNtries>");
  out_.line(5, "<NbOfNtries>", std::to_string(t.creditCount + t.debitCount), "</NbOfNtries>");
  out_.line(5, "<Sum>", formatFixed(t.creditAmount + t.debitAmount, decimals_), "</Sum>");
  out_.line(4, "</TtlNtries>");
  out_.line(4, "<TtlCdtNtries>");
  out_.line(5, "<NbOfNtries>", creditCount, "</NbOfNtries>");
  out_.line(5, "<Sum>", creditSum, "</Sum>");
  out_.line(4, "</TtlCdtNtries>");
  out_.line(4, "<TtlDbtNtries>");
  out_.line(5, "<NbOfNtries>", debitCount, "</NbOfNtries>");
  out_.line(5, "<Sum>", debitSum, "</Sum>");
  out_.line(4, "</TtlDbtNtries>");

  if (layout_.summaryPerBankCode) {
    // The totals of each bank transaction code the entries carry: a family per
    // direction, under the variant's domain, sub-family and proprietary code.
    auto perCode = [&](std::string_view count, std::string_view sum, std::string_view indicator,
                       std::string_view family) {
      out_.line(4, "<TtlNtriesPerBkTxCd>");
      out_.line(5, "<NbOfNtries>", count, "</NbOfNtries>");
      out_.line(5, "<Sum>", sum, "</Sum>");
      // Each block covers a single direction, so its net amount equals its sum.
      out_.line(5, "<TtlNetNtryAmt>", sum, "</TtlNetNtryAmt>");
      out_.line(5, "<CdtDbtInd>", indicator, "</CdtDbtInd>");
      out_.line(5, "<BkTxCd>");
      out_.line(6, "<Domn>");
      out_.line(7, "<Cd>", layout_.domainCode, "</Cd>");
      out_.line(7, "<Fmly>");
      out_.line(8, "<Cd>", family, "</Cd>");
      out_.line(8, "<SubFmlyCd>", layout_.subFamilyCode, "</SubFmlyCd>");
      out_.line(7, "</Fmly>");
      out_.line(6, "</Domn>");
      out_.line(6, "<Prtry>");
      out_.line(7, "<Cd>", layout_.proprietaryCode, "</Cd>");
      out_.line(7, "<Issr>", layout_.proprietaryIssuer, "</Issr>");
      out_.line(6, "</Prtry>");
      out_.line(5, "</BkTxCd>");
      out_.line(4, "</TtlNtriesPerBkTxCd>");
    };
    // The count is tested and not the sum, so entries that add up to 0.00 still get their block.
    // The totals per direction above are written even when their count is 0.
    if (t.debitCount > 0) perCode(debitCount, debitSum, "DBIT", "ICDT");
    if (t.creditCount > 0) perCode(creditCount, creditSum, "CRDT", "RCDT");
  }
  out_.line(3, "</TxsSummry>");
}

}  // namespace tallymar::camt
