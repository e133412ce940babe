#include "charts/chart_series.h"

#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/outcome.h"
#include "store/dates.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/row_scope.h"
#include "store/text_helpers.h"

namespace tallymar::charts {

namespace {

bool openDataSet(db::Connection& db) {
  const auto file = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  return std::filesystem::exists(file, ec) && db.open(file, false);
}

// The charts sum in one pass over the rows rather than grouping in SQL: on a data
// set of a million rows, sorting them by date costs more than the sums themselves.
// These columns come first in every such pass.
constexpr const char* kAmountColumns = "SELECT BookgDt, CdtDbtInd, Details, Amt, AmtDtlsAmt FROM Transactions";

// The amount a row counts with: its detail amount when it is a detail row.
double rowAmount(db::Statement& st) { return st.textView(2) == "true" ? st.real(4) : st.real(3); }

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

// True when `text` begins with `prefix`, ASCII letters compared ignoring case (as
// LIKE 'prefix%' compares).
bool likePrefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// The balance of the selected accounts at the start of `date`: per account, the
// opening balance of its first statement in the period (by account, statement
// number as a whole number, booking date) carried to that date.
double startBalance(db::Connection& db, const std::string& date) {
  std::vector<std::string> accounts;
  for (const std::string& piece : split(RIVIruFUNCT::sGetFilter(2), "|")) {
    std::string account = trim(piece);
    if (!account.empty()) accounts.push_back(std::move(account));
  }
  struct First {
    bool found = false;
    std::string iban;
    int64_t number = 0;
    std::string booked;
    std::string sequence;
  };
  std::vector<First> first(accounts.size());
  const BoundScope scope = boundScopeInForce();
  auto rows = db.prepare("SELECT StmtIBAN, StmtElctrncSeqNb, BookgDt FROM Transactions WHERE 1 = 1" + scope.periodTerm);
  scope.bindPeriod(rows);
  while (rows.step()) {
    const std::string_view iban = rows.textView(0);
    for (size_t i = 0; i < accounts.size(); ++i) {
      if (!likePrefix(iban, accounts[i])) continue;
      const int64_t number = leadingInteger(rows.textView(1));
      const std::string_view booked = rows.textView(2);
      First& f = first[i];
      const bool earlier = !f.found || iban < f.iban || (iban == f.iban && (number < f.number ||
                                                                            (number == f.number && booked < f.booked)));
      if (!earlier) continue;
      f = {true, std::string(iban), number, std::string(booked), std::string(rows.textView(1))};
    }
  }
  CAMTMT940class facade;
  double balance = 0;
  // An account without rows in the period has no statement: no balance row is
  // found for it, and it adds 0.
  for (size_t i = 0; i < accounts.size(); ++i) balance += facade.dGetSaldo(accounts[i], first[i].sequence, date);
  return balance;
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
  } catch (const db::Error&) {
    years.clear();
  } catch (const Failure&) {
    years.clear();  // a scope that cannot be read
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
    // Only rows whose text starts with the year can have a date in it.
    auto st = db.prepare(std::string(kAmountColumns) + " WHERE BookgDt >= ? AND BookgDt < ?");
    st.bind(1, year).bind(2, zeroPad(*wanted + 1, 4));
    DateCache dates;
    while (st.step()) {
      const auto& date = dates.parse(st.textView(0));
      if (!date || date->year != *wanted) continue;
      const std::string_view indicator = st.textView(1);
      const size_t month = static_cast<size_t>(date->month - 1);
      if (indicator == "CRDT")
        sums.income[month] += rowAmount(st);
      else if (indicator == "DBIT")
        sums.expenditure[month] += rowAmount(st);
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
    // The movements of each day with a readable booking date, credits up and
    // anything else down.
    std::map<std::string, double> movements;
    {
      const BoundScope scope = boundScopeInForce();
      auto rows = db.prepare(std::string(kAmountColumns) + scope.where);
      scope.bindWhere(rows);
      DateCache dates;
      std::map<std::string, double>::iterator day = movements.end();
      while (rows.step()) {
        if (!dates.parse(rows.textView(0))) continue;
        if (day == movements.end() || day->first != dates.day()) day = movements.try_emplace(dates.day(), 0.0).first;
        const double amount = rowAmount(rows);
        day->second += rows.textView(1) == "CRDT" ? amount : -amount;
      }
    }
    if (movements.empty()) return result;

    const std::string start = parseIsoDate(startDate) ? startDate : movements.begin()->first;
    double running = startBalance(db, start);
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
    if (parseIsoDate(endDate)) fillBefore(endDate);
  } catch (const db::Error& e) {
    result.points.clear();
    result.error = e.what();
  } catch (const Failure& e) {
    result.points.clear();
    result.error = e.what();
  }
  return result;
}

}  // namespace tallymar::charts
