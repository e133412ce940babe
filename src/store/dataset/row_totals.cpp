/*
 * Adds one row at a time to running counts, sums and extremes, without reading the database.
 */
#include "store/dataset/row_totals.h"

#include "store/dataset/statement_tally.h"
#include "store/statements/statements.h"

namespace tallymar {

void RowTotals::add(const rows::TransactionRow& row) {
  using namespace rows;
  ++rows;
  // A row without a direction counts as a credit.
  const bool debit = row.isSet[tx::CdtDbtInd] && isDebit(row.text[tx::CdtDbtInd]);
  if (!debit) ++credits;
  // A detail row counts its detail's amount, any other row its entry's.
  const int amount = row.isSet[tx::Details] && isDetailRow(row.text[tx::Details]) ? tx::AmtDtlsAmt : tx::Amt;
  if (row.isSet[amount]) {
    // Converted by the column's affinity, so that the sum takes the number as stored.
    const double value = StoredValue::ofText(row.text[amount], StatementTally::transactionAffinity(amount)).number();
    (debit ? debitSum : creditSum) += value;
  }
  if (row.isSet[tx::BookgDt]) {
    const std::string& day = row.text[tx::BookgDt];
    // anyDay is set only after both comparisons, so the first day seen becomes both first and
    // last.
    if (!anyDay || day < firstDay) firstDay = day;
    if (!anyDay || day > lastDay) lastDay = day;
    anyDay = true;
  }
  if (!row.isSet[tx::StmtCcy]) {
    ++withoutCurrency;
  } else if (!anyCurrency || row.text[tx::StmtCcy] < lowestCurrency) {
    lowestCurrency = row.text[tx::StmtCcy];
    anyCurrency = true;
  }
}

}  // namespace tallymar
