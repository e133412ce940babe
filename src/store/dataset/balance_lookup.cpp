#include "store/dataset/balance_lookup.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <malloc.h>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/number_locale.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar {

namespace {

std::string_view day(std::string_view text) { return text.substr(0, 10); }

// A day YYYY-MM-DD (digits checked) as the number YYYYMMDD, and back.
int32_t dayNumber(std::string_view day) {
  auto digits = [day](size_t at, size_t n) {
    int32_t v = 0;
    for (size_t k = at; k < at + n; ++k) v = v * 10 + (day[k] - '0');
    return v;
  };
  return digits(0, 4) * 10000 + digits(5, 2) * 100 + digits(8, 2);
}

struct DayText {
  char text[10];
  explicit DayText(int32_t number) {
    int32_t v = number;
    for (int k = 9; k >= 0; --k) {
      if (k == 4 || k == 7) {
        text[k] = '-';
        continue;
      }
      text[k] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
  }
  std::string_view view() const { return {text, sizeof text}; }
};

bool dayBefore(int32_t day, std::string_view date) { return DayText(day).view() < date; }

// Calls `f` with each type of the ", "-joined `types` until it answers true;
// whether one did.
template <class F>
bool anyType(std::string_view types, F&& f) {
  for (size_t at = 0; at < types.size();) {
    const size_t end = std::min(types.find(", ", at), types.size());
    if (f(types.substr(at, end - at))) return true;
    at = end + 2;
  }
  return false;
}

// Adds `type` to the ", "-joined `types` where it is not there yet (nor empty).
void addType(std::string& types, std::string_view type) {
  if (type.empty() || anyType(types, [type](std::string_view t) { return t == type; })) return;
  if (!types.empty()) types += ", ";
  types += type;
}

// Which days' texts sort before `date`, asked of many days: where `date` has the
// shape of a day, by their numbers alone (a day's text also sorts before a longer
// text that it begins).
class DaysBefore {
 public:
  explicit DaysBefore(std::string_view date) : date_(date) {
    if (date.size() < 10 || date[4] != '-' || date[7] != '-') return;
    for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
      if (date[k] < '0' || date[k] > '9') return;
    limit_ = dayNumber(date) + (date.size() > 10 ? 1 : 0);
    shaped_ = true;
  }
  bool operator()(int32_t day) const { return shaped_ ? day < limit_ : dayBefore(day, date_); }

 private:
  std::string_view date_;
  int32_t limit_ = 0;
  bool shaped_ = false;
};

}  // namespace

BalanceLookup::BalanceLookup(const std::filesystem::path& dataSet, bool byValueDate) : byValueDate_(byValueDate) {
  std::error_code ec;
  if (!std::filesystem::exists(dataSet, ec) || !db_.open(dataSet, false)) return;
  available_ = true;
}

BalanceLookup::BalanceLookup(const std::filesystem::path& dataSet, bool byValueDate, const RowScope& scope)
    : BalanceLookup(dataSet, byValueDate) {
  if (!scope.period) return;
  period_ = true;
  from_.assign(day(scope.from));
  to_.assign(day(scope.to));
}

// What the load holds per statement until the statements are put in order: only
// what their balances and order need, so that the load of a data set of many
// statements stays small. The texts that tell a statement apart stay in the
// divider, which keeps them anyway.
struct BalanceLookup::Loading {
  struct Statement {
    int64_t firstBalance = std::numeric_limits<int64_t>::max();
    int64_t firstRow = std::numeric_limits<int64_t>::max();
    int64_t rows = 0;
    double movements = 0, storedOpening = 0, storedClosing = 0;
    bool hasOpening = false, hasClosing = false;
    std::string currency, openingDate, closingDate;
    std::string otherTypes;   // of its balances that neither open nor close it, ", "-joined
    std::string rowCurrency;  // the first currency its rows name
    std::string otherDate;  // of its first balance of any type
    std::vector<DaySum> days;  // in day order
  };
  StatementDivider divider;
  // A deque: it grows without moving what it holds.
  std::deque<Statement> statements;

  Statement& at(size_t i) {
    if (statements.size() <= i) statements.resize(i + 1);
    return statements[i];
  }
  void count(size_t i, int64_t rowid, std::string_view rowDate, double amount) {
    Statement& s = at(i);
    s.firstRow = std::min(s.firstRow, rowid);
    ++s.rows;
    s.movements += amount;
    // A row without any date counts in the statement's movements, but on no day.
    if (rowDate.empty()) return;
    const int32_t d = dayNumber(rowDate);
    std::vector<DaySum>& days = s.days;
    // Rows mostly come in day order: the latest day first.
    if (!days.empty() && days.back().day == d) {
      days.back().sum += amount;
    } else if (days.empty() || days.back().day < d) {
      days.push_back({d, amount});
    } else {
      auto it = std::lower_bound(days.begin(), days.end(), d, [](const DaySum& x, int32_t v) { return x.day < v; });
      if (it->day == d)
        it->sum += amount;
      else
        days.insert(it, {d, amount});
    }
  }
};

void BalanceLookup::loadBalances(Loading& loading) {
  auto st = db_.prepare(
      "SELECT rowid, IFNULL(StmtIBAN,''), IFNULL(StmtElctrncSeqNb,''), IFNULL(Tp,''), Amt, IFNULL(CdtDbtInd,''), "
      "IFNULL(Dt,''), IFNULL(StmtId,''), IFNULL(TRIM(Ccy),''), IFNULL(FileName,'') FROM Balansen ORDER BY rowid");
  while (st.step()) {
    const std::string_view type = st.textView(3);
    const double amount = signedAmount(st.textView(5), st.isNull(4) ? 0.0 : st.real(4));
    const size_t i = loading.divider.addBalance({st.textView(1), st.textView(2), st.textView(7), st.textView(9)}, type,
                                                st.textView(6), amount);
    Loading::Statement& s = loading.at(i);
    s.firstBalance = std::min(s.firstBalance, st.integer(0));
    if (balanceRuns_.empty() || balanceRuns_.back().second != i) balanceRuns_.emplace_back(st.integer(0), i);
    if (s.currency.empty()) s.currency.assign(st.textView(8));
    if (s.otherDate.empty()) s.otherDate.assign(day(st.textView(6)));
    // A balance of another type (an available or an information balance of a
    // balance report) makes the statement, but neither opens nor closes it. Of
    // several openings the earliest opens it (the first stored of equal dates).
    const bool opening = isOpeningBalance(type);
    if (!opening && !isClosingBalance(type)) {
      addType(s.otherTypes, trimView(type));
      continue;
    }
    const std::string_view date = day(st.textView(6));
    if (opening) {
      if (s.hasOpening && !(date < s.openingDate)) continue;
      s.hasOpening = true;
      s.storedOpening = amount;
      s.openingDate.assign(date);
    } else {
      s.hasClosing = true;
      s.storedClosing = amount;
      s.closingDate.assign(date);
    }
  }
}

void BalanceLookup::loadRows(Loading& loading) {
  // One plain pass; summing in memory is cheaper than letting SQLite sort to group.
  auto st = db_.prepare(
      "SELECT rowid, IFNULL(StmtIBAN,''), IFNULL(StmtElctrncSeqNb,''), IFNULL(BookgDt,''), IFNULL(ValDt,''), "
      "IFNULL(StmtCreDtTm,''), CdtDbtInd, Details, Amt, AmtDtlsAmt, IFNULL(StmtId,''), IFNULL(FileName,''), "
      "IFNULL(TRIM(StmtCcy),'') FROM Transactions ORDER BY rowid");
  size_t runStatement = StatementDivider::kPending;
  while (st.step()) {
    const int64_t rowid = st.integer(0);
    const double amount = signedAmount(
        st.textView(6), rowAmount(st.textView(7), st.isNull(8) ? 0.0 : st.real(8), st.isNull(9) ? 0.0 : st.real(9)));
    std::string_view booked, valued;
    rowDays(st.textView(3), st.textView(4), st.textView(5), booked, valued);
    const size_t i = loading.divider.addRow({st.textView(1), st.textView(2), st.textView(10), st.textView(11)}, rowid,
                                            booked, valued, amount);
    if (i == StatementDivider::kPending) {
      runStatement = i;
      continue;
    }
    if (i != runStatement) runs_.emplace_back(rowid, i);
    runStatement = i;
    loading.count(i, rowid, byValueDate_ ? valued : booked, amount);
    if (Loading::Statement& counted = loading.at(i); counted.rowCurrency.empty())
      counted.rowCurrency.assign(st.textView(12));
  }
  // Rows whose statement the rows after them settled.
  std::vector<StatementDivider::Settled> settled = loading.divider.settle();
  if (settled.empty()) return;
  for (const StatementDivider::Settled& r : settled) {
    runs_.emplace_back(r.rowid, r.statement);
    loading.count(r.statement, r.rowid, byValueDate_ ? r.valueDay : r.day, r.amount);
  }
  std::stable_sort(runs_.begin(), runs_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<int64_t, size_t>> merged;
  for (const auto& run : runs_)
    if (merged.empty() || merged.back().second != run.second) merged.push_back(run);
  runs_ = std::move(merged);
}

void BalanceLookup::order(Loading& loading) {
  // Every statement the divider made has its place, also one that holds nothing.
  if (loading.divider.count() > 0) loading.at(loading.divider.count() - 1);
  const size_t n = loading.statements.size();
  std::vector<std::string> days(n);
  for (size_t i = 0; i < n; ++i) {
    const Loading::Statement& s = loading.statements[i];
    if (s.hasClosing && !s.closingDate.empty())
      days[i] = s.closingDate;
    else if (!s.days.empty())
      days[i].assign(DayText(s.days.back().day).view());
    else if (!s.openingDate.empty())
      days[i] = s.openingDate;
    else
      days[i] = s.otherDate;
  }
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const std::string &x = loading.divider.key(a).account, &y = loading.divider.key(b).account;
    if (x != y) return x < y;
    if (days[a] != days[b]) return days[a] < days[b];
    const Loading::Statement &p = loading.statements[a], &q = loading.statements[b];
    if (p.firstBalance != q.firstBalance) return p.firstBalance < q.firstBalance;
    return p.firstRow < q.firstRow;
  });
  // Statements of one account and day stand in their chain, then by their numbers.
  std::optional<int64_t> carry;
  std::vector<DayStatement> day;
  for (size_t begin = 0; begin < n;) {
    const std::string& account = loading.divider.key(order[begin]).account;
    if (begin == 0 || account != loading.divider.key(order[begin - 1]).account) carry.reset();
    size_t end = begin + 1;
    while (end < n && days[order[end]] == days[order[begin]] && loading.divider.key(order[end]).account == account)
      ++end;
    day.clear();
    for (size_t k = begin; k < end; ++k) {
      const size_t i = order[k];
      const Loading::Statement& s = loading.statements[i];
      DayStatement& d = day.emplace_back();
      d.sequence = loading.divider.key(i).sequence;
      d.movements = thousandths(s.movements);
      if (s.hasOpening) d.opening = thousandths(s.storedOpening);
      if (s.hasClosing) d.closing = thousandths(s.storedClosing);
      completeBalances(d.opening, d.closing, d.movements);
    }
    const std::vector<size_t> chained = chainOrder(day, carry);
    std::vector<size_t> placed(chained.size());
    for (size_t k = 0; k < chained.size(); ++k) placed[k] = order[begin + chained[k]];
    std::copy(placed.begin(), placed.end(), order.begin() + static_cast<std::ptrdiff_t>(begin));
    begin = end;
  }
  std::vector<size_t> place(n);
  size_t dayCount = 0;
  for (const Loading::Statement& s : loading.statements) dayCount += s.days.size();
  statements_.reserve(n);
  days_.reserve(dayCount);
  dayBegin_.reserve(n + 1);
  for (size_t i : order) {
    place[i] = statements_.size();
    Loading::Statement& from = loading.statements[i];
    const StatementDivider::Key& key = loading.divider.key(i);
    StatementBalances& s = statements_.emplace_back();
    s.account = key.account;
    s.sequence = key.sequence;
    s.statementId = key.id;
    s.ordinal = static_cast<int64_t>(statements_.size());
    s.currency = from.currency.empty() ? std::move(from.rowCurrency) : std::move(from.currency);
    s.hasOpening = from.hasOpening;
    s.hasClosing = from.hasClosing;
    s.storedOpening = from.storedOpening;
    s.storedClosing = from.storedClosing;
    s.openingDate = std::move(from.openingDate);
    s.closingDate = std::move(from.closingDate);
    if (!s.hasOpening && !s.hasClosing) s.otherTypes = std::move(from.otherTypes);
    s.rows = from.rows;
    s.movements = from.movements;
    s.day = std::move(days[i]);
    dayBegin_.push_back(static_cast<uint32_t>(days_.size()));
    days_.insert(days_.end(), from.days.begin(), from.days.end());
    from = Loading::Statement();
  }
  dayBegin_.push_back(static_cast<uint32_t>(days_.size()));
  for (auto& run : runs_) run.second = place[run.second];
  for (auto& run : balanceRuns_) run.second = place[run.second];
  byNumber_.resize(n);
  std::iota(byNumber_.begin(), byNumber_.end(), uint32_t{0});
  std::sort(byNumber_.begin(), byNumber_.end(), [this](uint32_t a, uint32_t b) {
    const StatementBalances &x = statements_[a], &y = statements_[b];
    if (x.account != y.account) return x.account < y.account;
    if (x.sequence != y.sequence) return x.sequence < y.sequence;
    return a < b;
  });
}

void BalanceLookup::forEachChain(const std::function<void(const std::vector<size_t>&)>& settle) {
  std::vector<size_t> chain;
  for (size_t begin = 0; begin < statements_.size();) {
    size_t end = begin;
    bool severalCurrencies = false;
    const std::string* first = nullptr;
    while (end < statements_.size() && statements_[end].account == statements_[begin].account) {
      const std::string& currency = statements_[end].currency;
      if (!currency.empty()) {
        if (!first) first = &currency;
        else if (*first != currency) severalCurrencies = true;
      }
      ++end;
    }
    // An account's money in one currency is one chain of balances; an account that
    // holds several currencies (a multi-currency account, pain payments in another
    // currency) has a chain per currency, in the order they are first met.
    std::vector<std::string> currencies(1);  // one chain of them all
    if (severalCurrencies) {
      currencies.clear();
      for (size_t i = begin; i < end; ++i)
        if (std::find(currencies.begin(), currencies.end(), statements_[i].currency) == currencies.end())
          currencies.push_back(statements_[i].currency);
    }
    for (const std::string& currency : currencies) {
      chain.clear();
      for (size_t i = begin; i < end; ++i)
        if (!severalCurrencies || statements_[i].currency == currency) chain.push_back(i);
      settle(chain);
    }
    begin = end;
  }
}

void BalanceLookup::settleOpenings() {
  forEachChain([this](const std::vector<size_t>& chain) {
    // Forward: each statement its own opening, else from its own closing, else
    // carried from the one before.
    std::optional<double> carry;
    const size_t end = chain.size();
    size_t firstKnown = end;
    for (size_t k = 0; k < end; ++k) {
      StatementBalances& s = statements_[chain[k]];
      if (s.hasOpening) {
        s.opening = s.storedOpening;
        s.source = OpeningSource::Stored;
      } else if (s.hasClosing) {
        s.opening = s.storedClosing - s.movements;
        s.source = OpeningSource::FromClosing;
      } else if (carry) {
        s.opening = *carry;
        s.source = OpeningSource::Carried;
      } else {
        continue;
      }
      if (firstKnown == end) firstKnown = k;
      carry = s.closing();
    }
    // Backward: statements before the first with a balance end where the next opens.
    if (firstKnown != end) {
      for (size_t k = firstKnown; k-- > 0;) {
        statements_[chain[k]].opening = statements_[chain[k + 1]].opening - statements_[chain[k]].movements;
        statements_[chain[k]].source = OpeningSource::Carried;
      }
    } else {
      double running = 0;
      for (const size_t i : chain) {
        statements_[i].opening = running;
        statements_[i].source = OpeningSource::Assumed;
        running = statements_[i].closing();
      }
    }
  });
}

// With a period, each statement's balances take in what the other statements of
// its account hold on the far side of the period: the movements of later ones
// dated before it, less those of earlier ones dated after it. Without that, an
// entry valued before the period but booked in a later statement would be missing
// from the period's opening balance, and the statements written for the period
// would not open where the one before them closed. Two passes per account keep
// it linear: suffix sums of the first kind, prefix sums of the second.
void BalanceLookup::settlePeriod() {
  shift_.assign(statements_.size(), 0.0);
  if (!period_) return;
  const DaysBefore beforePeriod(from_);
  forEachChain([&](const std::vector<size_t>& chain) {
    double later = 0;
    for (size_t k = chain.size(); k-- > 0;) {
      const size_t i = chain[k];
      shift_[i] += later;
      for (const DaySum* d = daysBegin(i); d != daysEnd(i) && beforePeriod(d->day); ++d) later += d->sum;
    }
    double earlier = 0;
    for (const size_t i : chain) {
      shift_[i] -= earlier;
      const DaySum* d = daysBegin(i);
      while (d != daysEnd(i) && !(to_ < DayText(d->day).view())) ++d;
      for (; d != daysEnd(i); ++d) earlier += d->sum;
    }
  });
}

void BalanceLookup::load() {
  loaded_ = true;
  dayBegin_.assign(1, 0);
  if (!available_) return;
  dayBegin_.clear();
  {
    Loading loading;
    loadBalances(loading);
    loadRows(loading);
    order(loading);
  }
  // The load's working memory (the divider's texts and groups, the statements as
  // read) is freed by now; handed back, rather than kept by the allocator, it
  // does not stay resident beside the buffers of the export's sorted read.
  ::malloc_trim(0);
  settleOpenings();
  settlePeriod();
}

size_t BalanceLookup::indexOf(const StatementBalances& statement) const {
  return static_cast<size_t>(&statement - statements_.data());
}

const std::vector<StatementBalances>& BalanceLookup::statements() {
  if (!loaded_) load();
  return statements_;
}

const StatementBalances* BalanceLookup::find(std::string_view account, std::string_view sequenceNumber) {
  if (!loaded_) load();
  auto found = std::lower_bound(byNumber_.begin(), byNumber_.end(), std::pair(account, sequenceNumber),
                                [this](uint32_t i, const std::pair<std::string_view, std::string_view>& k) {
                                  const StatementBalances& s = statements_[i];
                                  if (s.account != k.first) return std::string_view(s.account) < k.first;
                                  return std::string_view(s.sequence) < k.second;
                                });
  if (found == byNumber_.end()) return nullptr;
  const StatementBalances& s = statements_[*found];
  return s.account == account && s.sequence == sequenceNumber ? &s : nullptr;
}

double BalanceLookup::at(const StatementBalances& statement, const std::string& date) {
  if (!loaded_) load();
  const size_t i = indexOf(statement);
  double balance = statement.opening + shift_[i];
  const DaysBefore before(date);
  for (const DaySum* d = daysBegin(i); d != daysEnd(i) && before(d->day); ++d) balance += d->sum;
  return balance;
}

double BalanceLookup::at(const std::string& account, const std::string& sequenceNumber, const std::string& date) {
  const StatementBalances* s = find(account, sequenceNumber);
  if (!s) return 0;
  // Statements of one account stand in day order: the first of the number that has
  // not closed before the day, else its last.
  const StatementBalances* chosen = s;
  for (const StatementBalances* t = s; t != statements_.data() + statements_.size() && t->account == account; ++t) {
    if (t->sequence != sequenceNumber) continue;
    chosen = t;
    if (!(t->day < date)) break;
  }
  return at(*chosen, date);
}

double BalanceLookup::opening(const StatementBalances& statement) {
  if (!loaded_) load();
  const size_t i = indexOf(statement);
  if (i >= statements_.size()) return statement.opening;
  double balance = statement.opening + shift_[i];
  if (period_)
    for (const DaySum* d = daysBegin(i); d != daysEnd(i) && dayBefore(d->day, from_); ++d) balance += d->sum;
  return balance;
}

size_t BalanceLookup::firstFrom(const std::string& account, const std::string& date, const StatementBalances** last) {
  if (!loaded_) load();
  *last = nullptr;
  for (size_t i = 0; i < statements_.size(); ++i) {
    const StatementBalances& s = statements_[i];
    if (s.account != account) continue;
    *last = &s;
    if (daysBegin(i) == daysEnd(i) || dayBefore(daysEnd(i)[-1].day, date)) continue;
    return i;
  }
  return std::string::npos;
}

double BalanceLookup::accountAt(const std::string& account, const std::string& date) {
  const StatementBalances* last = nullptr;
  const size_t first = firstFrom(account, date, &last);
  if (first != std::string::npos) return at(statements_[first], date);
  return last ? last->closing() : 0;
}

int64_t BalanceLookup::ordinalIn(const std::vector<std::pair<int64_t, size_t>>& runs, int64_t rowid) {
  if (!loaded_) load();
  auto after = std::upper_bound(runs.begin(), runs.end(), rowid,
                                [](int64_t id, const std::pair<int64_t, size_t>& run) { return id < run.first; });
  if (after == runs.begin()) return 0;
  return statements_[std::prev(after)->second].ordinal;
}

int64_t BalanceLookup::statementOf(int64_t rowid) { return ordinalIn(runs_, rowid); }

int64_t BalanceLookup::statementOfBalance(int64_t rowid) { return ordinalIn(balanceRuns_, rowid); }

std::map<std::string, double> BalanceLookup::stepsAfter(const std::string& account, const std::string& date) {
  std::map<std::string, double> steps;
  const StatementBalances* last = nullptr;
  const size_t first = firstFrom(account, date, &last);
  if (first == std::string::npos) return steps;
  for (size_t i = first + 1; i < statements_.size() && statements_[i].account == account; ++i) {
    // Where this statement opens less where the one before closes, both as an
    // export of the period writes them: the one before with its dated movements in
    // the period only, as those are all the chart adds for it.
    double closedAt = opening(statements_[i - 1]);
    for (const DaySum* d = daysBegin(i - 1); d != daysEnd(i - 1); ++d) {
      const DayText text(d->day);
      const std::string_view day = text.view();
      if (!period_ || (day >= from_ && day <= to_)) closedAt += d->sum;
    }
    const double step = opening(statements_[i]) - closedAt;
    if (std::fabs(step) < 1e-6) continue;
    const std::string firstDay =
        daysBegin(i) == daysEnd(i) ? statements_[i].day : std::string(DayText(daysBegin(i)->day).view());
    if (firstDay.empty()) continue;
    steps[firstDay] += step;
  }
  return steps;
}

std::map<std::string, double> BalanceLookup::days(const StatementBalances& statement) {
  if (!loaded_) load();
  const size_t i = indexOf(statement);
  if (i >= statements_.size()) throw std::out_of_range("not a statement of this balance lookup");
  std::map<std::string, double> days;
  for (const DaySum* d = daysBegin(i); d != daysEnd(i); ++d) days.emplace_hint(days.end(), DayText(d->day).view(), d->sum);
  return days;
}

std::string createStatementOrder(db::Connection& db, BalanceLookup& lookup) {
  const auto& statements = lookup.statements();
  db.executeOrThrow("DROP TABLE IF EXISTS temp.StatementRuns");
  db.executeOrThrow("CREATE TEMP TABLE StatementRuns (first INTEGER PRIMARY KEY, ordinal INTEGER NOT NULL)");
  auto insert = db.prepare("INSERT INTO temp.StatementRuns (first, ordinal) VALUES (?, ?)");
  for (const auto& [first, statement] : lookup.runs_) {
    insert.reset();
    insert.bind(1, first).bind(2, statements[statement].ordinal);
    insert.run();
  }
  return "(SELECT o.ordinal FROM temp.StatementRuns o WHERE o.first <= Transactions.rowid ORDER BY o.first DESC "
         "LIMIT 1)";
}

}  // namespace tallymar
