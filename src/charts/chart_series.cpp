#include "charts/chart_series.h"

#include <system_error>

#include "store/dates.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/text_helpers.h"

namespace tallymar::charts {

namespace {

bool openDataSet(db::Connection& db) {
  const auto file = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  return std::filesystem::exists(file, ec) && db.open(file, false);
}

// A row's signed movement: its detail amount when it is a detail row, credit up,
// anything else down.
constexpr const char* kSignedMovement =
    "SUM(CASE WHEN Details = 'true' THEN (CASE WHEN CdtDbtInd = 'CRDT' THEN AmtDtlsAmt ELSE AmtDtlsAmt * -1 END) "
    "ELSE (CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE Amt * -1 END) END)";

// The balance of the selected accounts at the start of `date`: per account, the
// opening balance of its first statement in the period carried to that date.
double startBalance(db::Connection& db, const std::string& date) {
  auto lookup = db.prepare("SELECT StmtElctrncSeqNb FROM Transactions WHERE StmtIBAN LIKE ? ESCAPE '\\'" +
                           RIVIruFUNCT::sGetFilter(3) +
                           " ORDER BY StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), BookgDt ASC LIMIT 1");
  CAMTMT940class facade;
  double balance = 0;
  for (const std::string& piece : split(RIVIruFUNCT::sGetFilter(2), "|")) {
    const std::string account = trim(piece);
    if (account.empty()) continue;
    lookup.bind(1, db::escapeLike(account) + "%");
    // An account without rows in the period has no statement: its balance is 0.
    const std::string sequence = lookup.step() ? lookup.text(0) : std::string();
    lookup.reset();
    balance += facade.dGetSaldo(account, sequence, date);
  }
  return balance;
}

}  // namespace

std::vector<std::string> ChartYears() {
  std::vector<std::string> years;
  db::Connection db;
  if (!openDataSet(db)) return years;
  try {
    auto st = db.prepare("SELECT DISTINCT strftime('%Y', BookgDt) AS y FROM Transactions" +
                         RIVIruFUNCT::sGetFilter(1) + " ORDER BY y");
    while (st.step())
      if (!st.isNull(0)) years.push_back(st.text(0));
  } catch (const db::Error&) {
    years.clear();
  }
  return years;
}

std::optional<MonthlySums> MonthlyIncomeExpenditure(const std::string& year) {
  db::Connection db;
  if (!openDataSet(db)) return std::nullopt;
  MonthlySums sums;
  try {
    auto st = db.prepare(
        "SELECT CAST(strftime('%m', BookgDt) AS INTEGER) AS m, "
        "SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN (CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END) ELSE 0 END), "
        "SUM(CASE WHEN CdtDbtInd = 'DBIT' THEN (CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END) ELSE 0 END) "
        "FROM Transactions WHERE strftime('%Y', BookgDt) = ? GROUP BY m");
    st.bind(1, year);
    while (st.step()) {
      if (st.isNull(0)) continue;
      const int64_t month = st.integer(0);
      if (month < 1 || month > 12) continue;
      sums.income[static_cast<size_t>(month - 1)] = st.real(1);
      sums.expenditure[static_cast<size_t>(month - 1)] = st.real(2);
    }
  } catch (const db::Error&) {
    return std::nullopt;
  }
  return sums;
}

DailyBalance DailyBalanceSeries(const std::string& startDate, const std::string& endDate) {
  DailyBalance result;
  db::Connection db;
  if (!openDataSet(db)) return result;
  result.available = true;
  try {
    auto days = db.prepare(std::string("SELECT BookgDt, ") + kSignedMovement + " FROM Transactions" +
                           RIVIruFUNCT::sGetFilter(1) + " GROUP BY BookgDt ORDER BY BookgDt");
    double running = 0;
    bool started = false;
    // The cursor walks calendar days, so a summer-time change neither skips nor
    // repeats a day.
    std::optional<CivilDate> cursor;
    std::string cursorText;
    auto fillBefore = [&](const std::string& limit) {
      if (!cursor) return;
      while (cursorText < limit) {
        cursor = addDays(*cursor, 1);
        cursorText = formatIsoDate(*cursor);
        result.points.push_back({cursorText, running});
      }
    };
    while (days.step()) {
      const std::string day = days.text(0);
      // A row without a readable booking date has no day on the chart.
      if (!parseIsoDate(day)) continue;
      if (!started) {
        started = true;
        const std::string start = parseIsoDate(startDate) ? startDate : day;
        running = startBalance(db, start);
        result.points.push_back({start, running});
        cursor = parseIsoDate(start);
        cursorText = start;
      }
      fillBefore(day);
      running += days.real(1);
      result.points.push_back({day, running});
    }
    if (started && parseIsoDate(endDate)) fillBefore(endDate);
  } catch (const db::Error& e) {
    result.points.clear();
    result.error = e.what();
  }
  return result;
}

}  // namespace tallymar::charts
