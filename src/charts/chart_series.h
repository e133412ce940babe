#pragma once
// The series behind the two charts, worked out from the data set (data.sqlite in
// RIVIruFUNCT::fappDATA) without any drawing: the monthly income and expenditure
// of one year, and the daily balance of the selected accounts over the period.
// The chart windows only draw what these return.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallymar::charts {

// The years that have rows in the scope in force, ascending; a row whose booking
// date is not a readable date counts for no year. Empty without a data set.
std::vector<std::string> ChartYears();

// Sums per month (index 0 is January) of one year, over every account and the
// whole year (the scope does not apply): debits (CdtDbtInd "DBIT" in any letter
// case) and credits (every other row), each row by AmtDtlsAmt when it is a detail
// row, else by Amt, debits as stored (positive). Months without rows hold 0.
struct MonthlySums {
  std::array<double, 12> income{};
  std::array<double, 12> expenditure{};
  int64_t rows = 0;  // the rows summed into a column
};
// Nothing without a data set; the sums of no rows for a year without rows.
std::optional<MonthlySums> MonthlyIncomeExpenditure(const std::string& year);

struct BalancePoint {
  std::string date;  // YYYY-MM-DD
  double balance = 0;
  bool operator==(const BalancePoint&) const = default;
};
struct DailyBalance {
  bool available = false;  // false: no data set, or it could not be opened
  std::string error;       // set when a database error ended the walk; no points then
  std::vector<BalancePoint> points;
  int64_t rows = 0;  // the rows whose movements the points carry
};
// The balance of the accounts in scope, day by day over the scope's period, or,
// when the scope has none, from the first to the last day with rows in scope
// (the period's start and end dates kept from an earlier scope do not count). The
// first point is the accounts' balance at the start of the first day: each
// account's statement in the period carried to that day, and for an account
// without rows in the period its balance from the statement around that day.
// Every calendar day after it gets one point with the balance carried over, and a
// day with movements a second point with the balance after them, so the last
// point is the accounts' balance at the end of the period. A scope without rows
// gives no points.
DailyBalance DailyBalanceSeries();

// The rows of the data set's Transactions: what a chart's rows are counted against.
// Nothing without a data set.
std::optional<int64_t> TransactionRows();

}  // namespace tallymar::charts
