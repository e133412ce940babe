#include "charts/chart_series.h"

#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/outcome.h"
#include "store/balance_lookup.h"
#include "store/dates.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/row_scope.h"
#include "store/row_visit.h"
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
// Every such pass hands these columns of each row to a row visitor.
constexpr const char* kAmountColumns =
    "SELECT visit_rows(BookgDt, CdtDbtInd, Details, Amt, AmtDtlsAmt) FROM Transactions";

// The amount a row counts with: its detail amount when it is a detail row.
double rowAmount(sqlite3_value** row) {
  return sqlite3_value_double(db::valueText(row[2]) == "true" ? row[4] : row[3]);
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

// The sequence number of the account's statement whose balance at `date` stands
// for the account when it has no rows in the chart's period: the statement with
// the latest opening balance on or before that date (its closing balance, when it
// ended before), else the account's first statement. Nothing when the account has
// no opening balance at all. `type` is the opening balance type dGetSaldo reads.
std::optional<std::string> statementAround(db::Connection& db, const std::string& type, const std::string& account,
                                           const std::string& date) {
  auto st = db.prepare(
      "SELECT StmtElctrncSeqNb, IFNULL(Dt, '') FROM Balansen WHERE Tp = ? AND StmtIBAN LIKE ? ESCAPE '\\' AND "
      "StmtElctrncSeqNb IS NOT NULL");
  st.bind(1, type).bind(2, db::escapeLike(account) + "%");
  std::optional<std::string> before, beforeDate, first, firstDate;
  while (st.step()) {
    const std::string opened = st.text(1);
    if (opened <= date && (!beforeDate || opened > *beforeDate)) {
      before = st.text(0);
      beforeDate = opened;
    }
    if (!firstDate || opened < *firstDate) {
      first = st.text(0);
      firstDate = opened;
    }
  }
  return before ? before : first;
}

// The balance of the selected accounts at the start of `date`: per account, the
// opening balance of its first statement in the period (by account, statement
// number as a whole number, booking date) carried to that date; an account without
// rows in the period by the statement around that date.
double startBalance(db::Connection& db, const std::string& date, const BoundScope& scope) {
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
  // Rows come in runs of one statement and day; a row like the one before it
  // cannot be earlier than what that one left.
  std::string lastIban, lastSequence, lastBooked;
  bool anyRow = false;
  auto visit = [&](sqlite3_value** row) {
    const std::string_view iban = db::valueText(row[0]);
    const std::string_view sequence = db::valueText(row[1]);
    const std::string_view booked = db::valueText(row[2]);
    if (anyRow && iban == lastIban && sequence == lastSequence && booked == lastBooked) return;
    anyRow = true;
    lastIban.assign(iban);
    lastSequence.assign(sequence);
    lastBooked.assign(booked);
    for (size_t i = 0; i < accounts.size(); ++i) {
      if (!likePrefix(iban, accounts[i])) continue;
      const int64_t number = leadingInteger(sequence);
      First& f = first[i];
      const bool earlier = !f.found || iban < f.iban || (iban == f.iban && (number < f.number ||
                                                                            (number == f.number && booked < f.booked)));
      if (!earlier) continue;
      f = {true, std::string(iban), number, std::string(booked), std::string(sequence)};
    }
  };
  db::visitRows(db, "SELECT visit_rows(StmtIBAN, StmtElctrncSeqNb, BookgDt) FROM Transactions WHERE 1 = 1" +
                    scope.periodTerm, visit, [&](db::Statement& st) { scope.bindPeriod(st); });
  CAMTMT940class facade;
  const std::string openingType = OpeningBalanceType(db);
  double balance = 0;
  for (size_t i = 0; i < accounts.size(); ++i) {
    if (first[i].found) {
      balance += facade.dGetSaldo(accounts[i], first[i].sequence, date);
    } else if (auto sequence = statementAround(db, openingType, accounts[i], date)) {
      // No movements in the period, but a balance all the same: left out, the
      // chart would end below what the accounts hold.
      balance += facade.dGetSaldo(accounts[i], *sequence, date);
    }
  }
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
    DateCache dates;
    auto add = [&](sqlite3_value** row) {
      const auto& date = dates.parse(db::valueText(row[0]));
      if (!date || date->year != *wanted) return;
      const std::string_view indicator = db::valueText(row[1]);
      const size_t month = static_cast<size_t>(date->month - 1);
      if (indicator == "CRDT") {
        sums.income[month] += rowAmount(row);
        ++sums.rows;
      } else if (indicator == "DBIT") {
        sums.expenditure[month] += rowAmount(row);
        ++sums.rows;
      }
    };
    // Only rows whose text starts with the year can have a date in it.
    db::visitRows(db, std::string(kAmountColumns) + " WHERE BookgDt >= ? AND BookgDt < ?", add,
                  [&](db::Statement& st) { st.bind(1, year).bind(2, zeroPad(*wanted + 1, 4)); });
  } catch (const db::Error&) {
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
    const RowScope scope = RowScope::inForce();
    const BoundScope bound = scope.bound();
    // The movements of each day with a readable booking date, credits up and
    // anything else down.
    std::map<std::string, double> movements;
    {
      DateCache dates;
      std::map<std::string, double>::iterator day = movements.end();
      auto add = [&](sqlite3_value** row) {
        if (!dates.parse(db::valueText(row[0]))) return;
        if (day == movements.end() || day->first != dates.day()) day = movements.try_emplace(dates.day(), 0.0).first;
        const double amount = rowAmount(row);
        day->second += db::valueText(row[1]) == "CRDT" ? amount : -amount;
        ++result.rows;
      };
      db::visitRows(db, std::string(kAmountColumns) + bound.where, add,
                    [&](db::Statement& st) { bound.bindWhere(st); });
    }
    if (movements.empty()) return result;

    // The period is the scope's; without one, the days of the rows. Every movement
    // then lies in the period, so none is counted both in the start balance and
    // after it.
    const bool period = scope.period && parseIsoDate(scope.from) && parseIsoDate(scope.to);
    const std::string start = period ? formatIsoDate(*parseIsoDate(scope.from)) : movements.begin()->first;
    const std::string end = period ? formatIsoDate(*parseIsoDate(scope.to)) : movements.rbegin()->first;
    double running = startBalance(db, start, bound);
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
  } catch (const db::Error& e) {
    result.points.clear();
    result.rows = 0;
    result.error = e.what();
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
  } catch (const db::Error&) {
  }
  return std::nullopt;
}

}  // namespace tallymar::charts
