#include "charts/chart_series.h"

#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/number_text.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "store/database/db.h"
#include "store/database/row_visit.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/row_scope.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar::charts {

namespace {

bool openDataSet(db::Connection& db) {
  const auto file = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  return std::filesystem::exists(file, ec) && db.open(file, false);
}

// The charts sum in one pass over the rows rather than grouping in SQL: on a data
// set of a million rows, sorting them by date costs more than the sums themselves.
// Every such pass hands these columns of each row to a row visitor.
constexpr const char* kAmountColumns =
    "SELECT visit_rows(BookgDt, CdtDbtInd, Details, Amt, AmtDtlsAmt) FROM Transactions";

// The amount a row counts with: its detail amount when it is a detail row.
double rowAmount(sqlite3_value** row) {
  return sqlite3_value_double(isDetailRow(db::valueText(row[2])) ? row[4] : row[3]);
}

// Remembers the last booking date read and what it parsed to: rows come in runs
// of the same date, so most rows need no parsing. A text that starts with a date
// (a time may follow) reads as that date.
class DateCache {
 public:
  const std::optional<CivilDate>& parse(std::string_view text) {
    if (!valid_ || text != text_) {
      text_.assign(text);
      date_ = parseIsoDate(text_, true);
      day_ = date_ ? formatIsoDate(*date_) : std::string();
      valid_ = true;
    }
    return date_;
  }
  // The last parsed date as YYYY-MM-DD.
  const std::string& day() const { return day_; }

 private:
  bool valid_ = false;
  std::string text_;
  std::optional<CivilDate> date_;
  std::string day_;
};

// The accounts in scope: those the scope names, else every account of the data set.
std::vector<std::string> accountsInScope(const RowScope& scope, BalanceLookup& balances) {
  return scope.accounts.empty() ? balances.accounts() : scope.accounts;
}

}  // namespace

std::vector<std::string> ChartYears() {
  std::vector<std::string> years;
  db::Connection db;
  if (!openDataSet(db)) return years;
  try {
    std::set<int> found;
    DateCache dates;
    const BoundScope scope = boundScopeInForce();
    auto st = db.prepare("SELECT BookgDt FROM Transactions" + scope.where);
    scope.bindWhere(st);
    while (st.step())
      if (const auto& date = dates.parse(st.textView(0))) found.insert(date->year);
    for (int year : found) years.push_back(zeroPad(year, 4));
  } catch (const Failure&) {
    years.clear();  // a data set or a scope that cannot be read
  }
  return years;
}

std::optional<MonthlySums> MonthlyIncomeExpenditure(const std::string& year) {
  db::Connection db;
  if (!openDataSet(db)) return std::nullopt;
  MonthlySums sums;
  const std::optional<int64_t> wanted = year.size() == 4 ? parseInteger(year) : std::nullopt;
  if (!wanted || *wanted < 0 || *wanted >= 9999) return sums;
  try {
    DateCache dates;
    auto add = [&](sqlite3_value** row) {
      const auto& date = dates.parse(db::valueText(row[0]));
      if (!date || date->year != *wanted) return;
      const std::string_view indicator = db::valueText(row[1]);
      const size_t month = static_cast<size_t>(date->month - 1);
      (isDebit(indicator) ? sums.expenditure : sums.income)[month] += rowAmount(row);
      ++sums.rows;
    };
    // Only rows whose text starts with the year can have a date in it.
    db::visitRows(db, std::string(kAmountColumns) + " WHERE BookgDt >= ? AND BookgDt < ?", add,
                  [&](db::Statement& st) { st.bind(1, year).bind(2, zeroPad(*wanted + 1, 4)); });
  } catch (const Failure&) {
    return std::nullopt;
  }
  return sums;
}

DailyBalance DailyBalanceSeries() {
  DailyBalance result;
  db::Connection db;
  if (!openDataSet(db)) return result;
  result.available = true;
  try {
    const bool byValueDate = RIVIruFUNCT::bUSEvalDT;
    const RowScope scope = RowScope::inForce();
    const BoundScope bound = scope.bound(byValueDate);
    // The movements of each day with a readable date of the date kind the scope
    // uses, debits down and anything else up, as the balances count them.
    std::map<std::string, double> movements;
    {
      DateCache dates;
      std::map<std::string, double>::iterator day = movements.end();
      auto add = [&](sqlite3_value** row) {
        if (!dates.parse(db::valueText(row[0]))) return;
        if (day == movements.end() || day->first != dates.day()) day = movements.try_emplace(dates.day(), 0.0).first;
        const double amount = rowAmount(row);
        day->second += signedAmount(db::valueText(row[1]), amount);
        ++result.rows;
      };
      db::visitRows(db,
                    "SELECT visit_rows(" + scopeDateColumn(byValueDate) +
                        ", CdtDbtInd, Details, Amt, AmtDtlsAmt) FROM Transactions" + bound.where,
                    add,
                    [&](db::Statement& st) { bound.bindWhere(st); });
    }
    // The balances the exports write for the period: the statements of the accounts
    // in scope, each opening where the exports open it.
    BalanceLookup balances(RIVIruFUNCT::DataSetFile(), byValueDate, scope);
    const std::vector<std::string> accounts = accountsInScope(scope, balances);
    // The period is the scope's; without one, the days of the rows. Every movement
    // then lies in the period, so none is counted both in the start balance and
    // after it. A period without rows still shows the balance of a statement
    // whose day lies in it, as the exports write that statement.
    const bool period = scope.period && parseIsoDate(scope.from) && parseIsoDate(scope.to);
    if (movements.empty()) {
      bool admitted = false;
      if (period)
        for (BalanceLookup::Walk statements = balances.walk(); !admitted && statements.next();)
          admitted = scope.admits(statements.statement().account, statements.statement().day);
      if (!admitted) return result;
    }
    const std::string start = period ? formatIsoDate(*parseIsoDate(scope.from)) : movements.begin()->first;
    double running = 0;
    for (const std::string& account : accounts) {
      running += balances.accountAt(account, start);
      // Where a statement opens other than where the one before it closed (the
      // bank's own break, or an exchange rate's move after a conversion), the
      // balance steps on that statement's first day.
      for (const auto& [day, step] : balances.stepsAfter(account, start)) {
        if (day < start)
          running += step;
        else if (!period || day <= formatIsoDate(*parseIsoDate(scope.to)))
          movements[day] += step;
      }
    }
    const std::string end = period              ? formatIsoDate(*parseIsoDate(scope.to))
                            : movements.empty() ? start
                                                : movements.rbegin()->first;
    result.points.push_back({start, running});
    // The cursor walks calendar days, so a summer-time change neither skips nor
    // repeats a day.
    CivilDate cursor = *parseIsoDate(start);
    std::string cursorText = start;
    auto fillBefore = [&](const std::string& limit) {
      while (cursorText < limit) {
        cursor = addDays(cursor, 1);
        cursorText = formatIsoDate(cursor);
        result.points.push_back({cursorText, running});
      }
    };
    for (const auto& [day, movement] : movements) {
      fillBefore(day);
      running += movement;
      result.points.push_back({day, running});
    }
    fillBefore(end);
  } catch (const Failure& e) {
    result.points.clear();
    result.rows = 0;
    result.error = e.what();
  }
  return result;
}

std::optional<int64_t> TransactionRows() {
  db::Connection db;
  if (!openDataSet(db)) return std::nullopt;
  try {
    auto st = db.prepare("SELECT count(*) FROM Transactions");
    if (st.step()) return st.integer(0);
  } catch (const Failure&) {
  }
  return std::nullopt;
}

}  // namespace tallymar::charts
