#pragma once
// What the data-set summary (Generiek) counts of the Transactions rows: how many
// are credits and debits, their amounts' totals, the first and last booking day
// and the currency. The row writer adds each Transactions row as it stores it, so
// the summary needs no pass over the rows once the import has read them; the
// figures are those of the summary's query over the stored rows (stored values,
// the rows in stored order), taken only while the run stored every row it counts.
// The run's own are on its totals (store/dataset/run_totals.h).
#include <cstdint>
#include <string>

#include "store/dataset/row_writer.h"

namespace tallymar {

struct RowTotals {
  int64_t rows = 0;
  int64_t credits = 0;  // rows whose direction does not read as a debit
  double creditSum = 0, debitSum = 0;
  bool anyDay = false;
  std::string firstDay, lastDay;  // booking days, compared as stored text
  bool anyCurrency = false;
  std::string lowestCurrency;
  int64_t withoutCurrency = 0;

  // A Transactions row as the row writer stores it.
  void add(const rows::TransactionRow& row);
};

}  // namespace tallymar
