#include "store/dataset/balance_lookup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "store/database/scratch_database.h"
#include "store/dataset/statement_division.h"
#include "store/statements/account_chain.h"
#include "store/dataset/statement_rows.h"
#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar {

namespace {

// Whether the text of `day` (YYYYMMDD) sorts before `date`.
bool dayTextBefore(int32_t day, std::string_view date) { return DayText(day).view() < date; }

// Which days' texts sort before `date`, asked of many days: where `date` has the
// shape of a day, by their numbers alone (a day's text also sorts before a longer
// text that it begins).
class DayTextsBefore {
 public:
  explicit DayTextsBefore(std::string_view date) : date_(date) {
    const std::optional<int32_t> number = dayNumber(date);
    if (!number) return;
    limit_ = *number + (date.size() > 10 ? 1 : 0);
    shaped_ = true;
  }
  bool operator()(int32_t day) const { return shaped_ ? day < limit_ : dayTextBefore(day, date_); }

 private:
  std::string_view date_;
  int32_t limit_ = 0;
  bool shaped_ = false;
};

// The day a statement stands at among its account's: its closing balance's date,
// else its latest dated row's by the date kind, else its opening balance's, else
// that of the first balance it has (over the division's stmt and agg).
constexpr const char* kStatementDay =
    "(CASE WHEN s.hasClosing AND s.closingDate <> '' THEN s.closingDate WHEN a.lastDay IS NOT NULL THEN a.lastDay "
    "WHEN s.openingDate <> '' THEN s.openingDate ELSE s.otherDate END)";
// Its currency: the first its balances name, else the first its rows name.
constexpr const char* kStatementCurrency =
    "(CASE WHEN s.currency <> '' THEN s.currency ELSE IFNULL(a.currency, '') END)";

// The settled statements, in export order.
constexpr const char* kCreateSettled =
    "CREATE TABLE scratch.fin (ordinal INTEGER PRIMARY KEY, n INTEGER, account TEXT, sequence TEXT, sid TEXT, "
    "currency TEXT, hasOpening INTEGER, hasClosing INTEGER, storedOpening REAL, storedClosing REAL, openingDate TEXT, "
    "closingDate TEXT, otherTypes TEXT, rows INTEGER, movements REAL, day TEXT, opening REAL, source INTEGER, "
    "shift REAL, lastDay TEXT)";
constexpr const char* kSettledColumns =
    "ordinal, account, sequence, sid, currency, hasOpening, hasClosing, storedOpening, storedClosing, openingDate, "
    "closingDate, otherTypes, rows, movements, day, opening, source";

}  // namespace

BalanceLookup::BalanceLookup(const std::filesystem::path& dataSet, bool byValueDate) : byValueDate_(byValueDate) {
  std::error_code ec;
  if (!std::filesystem::exists(dataSet, ec) || !own_.open(dataSet, false)) return;
  db_ = &own_;
  available_ = true;
}

BalanceLookup::BalanceLookup(const std::filesystem::path& dataSet, bool byValueDate, const RowScope& scope)
    : BalanceLookup(dataSet, byValueDate) {
  setPeriod(scope);
}

BalanceLookup::BalanceLookup(db::Connection& dataSet, bool byValueDate, const RowScope& scope)
    : db_(&dataSet), available_(true), byValueDate_(byValueDate) {
  setPeriod(scope);
}

void BalanceLookup::setPeriod(const RowScope& scope) {
  if (!scope.period) return;
  period_ = true;
  from_.assign(dayPart(scope.from));
  to_.assign(dayPart(scope.to));
}

void BalanceLookup::load() {
  loaded_ = true;
  if (!available_) return;
  store_ = db::OpenScratchDatabase();
  // The store's sorts grow with the statements (a million of them is not rare).
  db::mergeSortsByReading(store_);
  // Sorts on the data set (the balances by their source) spill to temporary files
  // rather than grow in memory; a connection of another's is set up by its owner.
  if (db_ == &own_) db::boundSortMemory(own_);
  store_.begin();
  DivideStoredStatements(*db_, store_, byValueDate_);
  order();
  settle();
  store_.commit();
  statementAt_ = store_.prepare(std::string("SELECT ") + kSettledColumns + " FROM fin WHERE ordinal = ?");
  shiftAt_ = store_.prepare("SELECT shift, n FROM fin WHERE ordinal = ?");
  daysOf_ = store_.prepare("SELECT day, sum FROM days WHERE n = ? ORDER BY day");
  runAt_ = store_.prepare("SELECT first, ordinal FROM oruns WHERE first <= ? ORDER BY first DESC LIMIT 1");
  runAfter_ = store_.prepare("SELECT first FROM oruns WHERE first > ? ORDER BY first LIMIT 1");
  balanceAt_ = store_.prepare("SELECT o.ordinal FROM bal b JOIN nord o ON o.n = b.n WHERE b.rowid = ?");
  accountRange_ = store_.prepare("SELECT first, last FROM acct WHERE account = ?");
}

// Puts the statements in export order: by account and day, those of a day in
// their chain (chainOrder), the account's chain kept across days (AccountChain).
void BalanceLookup::order() {
  store_.executeOrThrow(
      "CREATE TABLE scratch.ord (ordinal INTEGER PRIMARY KEY, n INTEGER);"
      "CREATE TABLE scratch.nord (n INTEGER PRIMARY KEY, ordinal INTEGER)");
  auto st =
      store_.prepare(std::string("SELECT s.n, s.account, s.sequence, ") + kStatementDay +
                     " AS day, IFNULL(s.firstBalance, 9223372036854775807) AS fb, "
                     "IFNULL(a.firstRow, 9223372036854775807) AS fr, s.hasOpening, s.opening, s.hasClosing, "
                     "s.closing, IFNULL(a.movements, 0), " +
                     kStatementCurrency +
                     ", s.openingDate FROM stmt s LEFT JOIN agg a ON a.n = s.n ORDER BY s.account, day, fb, fr");
  // A statement our own exports wrote has its balances dated by its entries, and
  // may stand away from the bank's place of it in the chain, before or after it; the
  // import records which statements those are (statement_rows.h). One dated as our
  // exports date one (the day before its first entry and the day of its last, or,
  // as our OFX export opens one, the day of its first) that nothing marks ours may
  // have come back before its place: it moves only later. Asked of the few
  // statements that fit a break in the chain, not of every one.
  ReadStatements reads(*db_);
  auto datedOf = store_.prepare(
      "SELECT s.openingDate, s.closingDate, (SELECT MIN(d.day) FROM days d WHERE d.n = s.n), a.lastDay, s.read"
      " FROM stmt s LEFT JOIN agg a ON a.n = s.n WHERE s.n = ?");
  using Move = AccountChain::Move;
  const AccountChain::Movable datedByEntries = [&](size_t n) {
    datedOf.reset();
    datedOf.bind(1, static_cast<int64_t>(n));
    if (!datedOf.step()) return Move::No;
    if (reads.known() && reads.ours(datedOf.isNull(4) ? -1 : datedOf.integer(4))) return Move::Either;
    if (datedOf.isNull(2) || datedOf.isNull(3)) return Move::No;
    const DayText first(static_cast<int32_t>(datedOf.integer(2)));
    return DatedAsOurExportsDate(datedOf.textView(0), datedOf.textView(1), first.view(), datedOf.textView(3))
               ? Move::Later
               : Move::No;
  };
  auto addOrdinal = store_.prepare("INSERT INTO ord (ordinal, n) VALUES (?, ?)");
  auto addNumber = store_.prepare("INSERT INTO nord (n, ordinal) VALUES (?, ?)");
  const AccountChain::Emit emit = [&](const AccountChain::Link& link) {
    ++count_;
    addOrdinal.reset();
    addOrdinal.bind(1, count_).bind(2, static_cast<int64_t>(link.id));
    addOrdinal.run();
    addNumber.reset();
    addNumber.bind(1, static_cast<int64_t>(link.id)).bind(2, count_);
    addNumber.run();
  };
  struct WaitingStatement {
    int64_t n;
    std::string sequence, currency, opened;
    DayStatement balances;
  };
  std::vector<WaitingStatement> day;
  std::vector<DayStatement> chained;
  std::string account, dayOfThem;
  bool any = false;
  std::optional<int64_t> carry;
  AccountChain chain(datedByEntries);
  auto finishDay = [&] {
    if (day.empty()) return;
    chained.clear();
    for (WaitingStatement& h : day) {
      chained.push_back(h.balances);
      chained.back().sequence = h.sequence;
    }
    for (const size_t k : chainOrder(chained, carry)) {
      WaitingStatement& h = day[k];
      chain.add({static_cast<size_t>(h.n), h.balances.opening, h.balances.closing, std::move(h.currency),
                 std::move(h.opened), std::move(h.sequence)},
                emit);
    }
    day.clear();
  };
  while (st.step()) {
    const std::string_view stAccount = st.textView(1), stDay = st.textView(3);
    if (!any || stAccount != account) {
      finishDay();
      if (any) chain.finish(emit);
      any = true;
      account.assign(stAccount);
      dayOfThem.assign(stDay);
      carry.reset();
    } else if (stDay != dayOfThem) {
      finishDay();
      dayOfThem.assign(stDay);
    }
    WaitingStatement& h = day.emplace_back();
    h.n = st.integer(0);
    h.sequence.assign(st.textView(2));
    h.currency.assign(st.textView(11));
    h.balances.movements = thousandths(st.real(10));
    if (st.integer(6) != 0) h.balances.opening = thousandths(st.real(7));
    if (st.integer(8) != 0) h.balances.closing = thousandths(st.real(9));
    completeBalances(h.balances.opening, h.balances.closing, h.balances.movements);
    const std::string_view opened = st.textView(12);
    h.balances.opensDayBefore = opened.size() >= 10 && stDay.size() >= 10 && opened.substr(0, 10) < stDay.substr(0, 10);
    h.opened.assign(datedDay(opened));
  }
  finishDay();
  if (any) chain.finish(emit);
}

// Settles where each statement opens, chain by chain: an account's statements, or
// for an account of several currencies (a multi-currency account, pain payments in
// another currency) those of each currency, in the order they are first met.
// Forward, each statement its own opening, else from its own closing, else carried
// from the one before; the statements before the first with a balance end where
// the next opens; a chain without any balance opens at an assumed 0.00.
//
// With a period, each statement's balances take in what the other statements of
// its chain hold on the far side of the period: the movements of later ones dated
// before it, less those of earlier ones dated after it. Without that, an entry
// valued before the period but booked in a later statement would be missing from
// the period's opening balance, and the statements written for the period would
// not open where the one before them closed.
void BalanceLookup::settle() {
  store_.executeOrThrow(kCreateSettled);
  store_.executeOrThrow("CREATE TABLE scratch.acct (account TEXT PRIMARY KEY, first INTEGER, last INTEGER) WITHOUT ROWID");
  struct Account {
    std::string account;
    int64_t first = 0, last = 0;
    bool severalCurrencies = false;
  };
  std::vector<Account> accounts;
  {
    auto st = store_.prepare(std::string("SELECT o.ordinal, s.account, ") + kStatementCurrency +
                             " FROM ord o JOIN stmt s ON s.n = o.n LEFT JOIN agg a ON a.n = o.n ORDER BY o.ordinal");
    std::string first;  // the first currency of the account
    while (st.step()) {
      if (accounts.empty() || st.textView(1) != accounts.back().account) {
        accounts.push_back({std::string(st.textView(1)), st.integer(0), st.integer(0), false});
        first.clear();
      }
      Account& a = accounts.back();
      a.last = st.integer(0);
      const std::string_view currency = st.textView(2);
      if (currency.empty()) continue;
      if (first.empty())
        first.assign(currency);
      else if (currency != first)
        a.severalCurrencies = true;
    }
  }
  auto range = store_.prepare(std::string("SELECT o.ordinal, s.n, s.account, s.sequence, s.sid, ") +
                              kStatementCurrency +
                              ", s.hasOpening, s.opening, s.hasClosing, s.closing, s.openingDate, s.closingDate, "
                              "s.otherTypes, IFNULL(a.rows, 0), IFNULL(a.movements, 0), " +
                              kStatementDay +
                              ", a.lastDay FROM ord o JOIN stmt s ON s.n = o.n LEFT JOIN agg a ON a.n = o.n "
                              "WHERE o.ordinal BETWEEN ? AND ? ORDER BY o.ordinal");
  auto daysOf = store_.prepare("SELECT day, sum FROM days WHERE n = ? ORDER BY day");
  auto add = store_.prepare(
      "INSERT INTO fin (ordinal, n, account, sequence, sid, currency, hasOpening, hasClosing, storedOpening, "
      "storedClosing, openingDate, closingDate, otherTypes, rows, movements, day, opening, source, shift, lastDay) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto addAccount = store_.prepare("INSERT INTO acct (account, first, last) VALUES (?, ?, ?)");
  const DayTextsBefore beforePeriod(from_);
  // Where a statement opens by its own balances, if it has any.
  auto ownOpening = [](db::Statement& row) {
    std::optional<double> opening, closing;
    if (row.integer(6) != 0) opening = row.real(7);
    if (row.integer(8) != 0) closing = row.real(9);
    completeBalances(opening, closing, row.real(14));
    return opening;
  };
  // What a statement's days hold before the period and after it.
  auto farSides = [&](int64_t n) {
    std::pair<double, double> sides{0, 0};
    if (!period_) return sides;
    daysOf.reset();
    daysOf.bind(1, n);
    while (daysOf.step()) {
      const auto d = static_cast<int32_t>(daysOf.integer(0));
      if (beforePeriod(d)) sides.first += daysOf.real(1);
      if (to_ < DayText(d).view()) sides.second += daysOf.real(1);
    }
    return sides;
  };
  // What the first pass learns of a chain.
  struct Chain {
    int64_t firstKnown = 0;  // the place of its first statement with a balance, 0 for none
    double knownOpening = 0;
    double movesBefore = 0;  // of its statements before that one
    double beforePeriod = 0;  // of all its statements' days before the period
    // The second pass, as it goes.
    std::optional<double> carry;
    double back = 0, running = 0, beforeSoFar = 0, afterSoFar = 0;
  };
  for (const Account& account : accounts) {
    std::map<std::string, Chain> chains;
    auto chainOf = [&](std::string_view currency) -> Chain& {
      return chains[account.severalCurrencies ? std::string(currency) : std::string()];
    };
    range.reset();
    range.bind(1, account.first).bind(2, account.last);
    while (range.step()) {
      Chain& c = chainOf(range.textView(5));
      if (period_) c.beforePeriod += farSides(range.integer(1)).first;
      if (c.firstKnown != 0) continue;
      if (const std::optional<double> opening = ownOpening(range)) {
        c.firstKnown = range.integer(0);
        c.knownOpening = *opening;
      } else {
        c.movesBefore += range.real(14);
      }
    }
    for (auto& [key, c] : chains) c.back = c.knownOpening - c.movesBefore;
    range.reset();
    range.bind(1, account.first).bind(2, account.last);
    while (range.step()) {
      const int64_t ordinal = range.integer(0);
      Chain& c = chainOf(range.textView(5));
      const bool hasOpening = range.integer(6) != 0, hasClosing = range.integer(8) != 0;
      const double movements = range.real(14);
      double opening = 0;
      OpeningSource source = OpeningSource::Stored;
      if (c.firstKnown == 0) {
        opening = c.running;
        source = OpeningSource::Assumed;
        c.running = opening + movements;
      } else if (ordinal < c.firstKnown) {
        // Before the chain's first balance: where the account stood, carried back
        // from that balance over the movements in between.
        opening = c.back;
        source = OpeningSource::Carried;
        c.back = opening + movements;
      } else {
        if (const std::optional<double> own = ownOpening(range)) {
          opening = *own;
          if (!hasOpening) source = OpeningSource::FromClosing;
        } else {
          opening = *c.carry;
          source = OpeningSource::Carried;
        }
        c.carry = opening + movements;
      }
      double shift = 0;
      if (period_) {
        const auto [before, after] = farSides(range.integer(1));
        c.beforeSoFar += before;
        shift = (c.beforePeriod - c.beforeSoFar) - c.afterSoFar;
        c.afterSoFar += after;
      }
      add.reset();
      add.bind(1, ordinal).bind(2, range.integer(1)).bind(3, range.textView(2)).bind(4, range.textView(3));
      add.bind(5, range.textView(4)).bind(6, range.textView(5)).bind(7, hasOpening ? 1 : 0).bind(8, hasClosing ? 1 : 0);
      add.bind(9, range.real(7)).bind(10, range.real(9)).bind(11, range.textView(10)).bind(12, range.textView(11));
      add.bind(13, !hasOpening && !hasClosing ? range.textView(12) : std::string_view());
      add.bind(14, range.integer(13)).bind(15, movements).bind(16, range.textView(15)).bind(17, opening);
      add.bind(18, static_cast<int64_t>(source)).bind(19, shift);
      if (range.isNull(16))
        add.bindNull(20);
      else
        add.bind(20, range.textView(16));
      add.run();
    }
    addAccount.reset();
    addAccount.bind(1, account.account).bind(2, account.first).bind(3, account.last);
    addAccount.run();
  }
  // The runs of rows by their statements' places, each run once.
  store_.executeOrThrow("CREATE TABLE scratch.oruns (first INTEGER PRIMARY KEY, ordinal INTEGER)");
  auto runs = store_.prepare("SELECT r.first, o.ordinal FROM runs r JOIN nord o ON o.n = r.n ORDER BY r.first");
  auto addRun = store_.prepare("INSERT INTO oruns (first, ordinal) VALUES (?, ?)");
  int64_t last = 0;
  while (runs.step()) {
    if (runs.integer(1) == last) continue;
    last = runs.integer(1);
    addRun.reset();
    addRun.bind(1, runs.integer(0)).bind(2, last);
    addRun.run();
  }
}

namespace {

// A statement of the settled ones, read from a row of kSettledColumns.
void readSettled(db::Statement& row, StatementBalances& s) {
  s.ordinal = row.integer(0);
  s.account.assign(row.textView(1));
  s.sequence.assign(row.textView(2));
  s.statementId.assign(row.textView(3));
  s.currency.assign(row.textView(4));
  s.hasOpening = row.integer(5) != 0;
  s.hasClosing = row.integer(6) != 0;
  s.storedOpening = row.real(7);
  s.storedClosing = row.real(8);
  s.openingDate.assign(row.textView(9));
  s.closingDate.assign(row.textView(10));
  s.otherTypes.assign(row.textView(11));
  s.rows = row.integer(12);
  s.movements = row.real(13);
  s.day.assign(row.textView(14));
  s.opening = row.real(15);
  s.source = static_cast<OpeningSource>(row.integer(16));
}

}  // namespace

int64_t BalanceLookup::count() {
  if (!loaded_) load();
  return count_;
}

StatementBalances BalanceLookup::statement(int64_t ordinal) {
  if (!loaded_) load();
  if (ordinal < 1 || ordinal > count_) throw std::out_of_range("no statement at that place");
  statementAt_.reset();
  statementAt_.bind(1, ordinal);
  StatementBalances s;
  if (statementAt_.step()) readSettled(statementAt_, s);
  statementAt_.reset();
  return s;
}

BalanceLookup::Walk BalanceLookup::walk(int64_t from) {
  if (!loaded_) load();
  Walk w;
  if (!available_) return w;
  w.rows_ = store_.prepare(std::string("SELECT ") + kSettledColumns + " FROM fin WHERE ordinal >= ? ORDER BY ordinal");
  w.rows_.bind(1, from);
  return w;
}

bool BalanceLookup::Walk::next() {
  if (!rows_.handle() || !rows_.step()) return false;
  readSettled(rows_, current_);
  return true;
}

void BalanceLookup::readDays(int64_t ordinal) {
  if (ordinal == daysOrdinal_) return;
  daysOrdinal_ = ordinal;
  days_.clear();
  shift_ = 0;
  shiftAt_.reset();
  shiftAt_.bind(1, ordinal);
  if (!shiftAt_.step()) return;
  shift_ = shiftAt_.real(0);
  const int64_t n = shiftAt_.integer(1);
  shiftAt_.reset();
  daysOf_.reset();
  daysOf_.bind(1, n);
  while (daysOf_.step()) days_.push_back({static_cast<int32_t>(daysOf_.integer(0)), daysOf_.real(1)});
  daysOf_.reset();
}

double BalanceLookup::at(const StatementBalances& statement, const std::string& date) {
  if (!loaded_) load();
  if (statement.ordinal < 1 || statement.ordinal > count_) return statement.opening;
  readDays(statement.ordinal);
  double balance = statement.opening + shift_;
  const DayTextsBefore before(date);
  for (const DaySum& d : days_) {
    if (!before(d.day)) break;
    balance += d.sum;
  }
  return balance;
}

double BalanceLookup::at(const std::string& account, const std::string& sequenceNumber, const std::string& date) {
  if (!loaded_) load();
  if (!available_) return 0;
  // Statements of one account stand in day order: the first of the number that has
  // not closed before the day, else its last.
  auto numbered = store_.prepare(std::string("SELECT ") + kSettledColumns +
                                 " FROM fin WHERE ordinal BETWEEN ? AND ? AND account = ? AND sequence = ? ORDER BY "
                                 "ordinal");
  const auto [first, last] = rangeOf(account);
  if (first == 0) return 0;
  numbered.bind(1, first).bind(2, last).bind(3, account).bind(4, sequenceNumber);
  std::optional<StatementBalances> chosen;
  while (numbered.step()) {
    readSettled(numbered, chosen.emplace());
    if (!(chosen->day < date)) break;
  }
  numbered.reset();
  return chosen ? at(*chosen, date) : 0;
}

double BalanceLookup::opening(const StatementBalances& statement) {
  if (!loaded_) load();
  if (statement.ordinal < 1 || statement.ordinal > count_) return statement.opening;
  readDays(statement.ordinal);
  double balance = statement.opening + shift_;
  if (period_)
    for (const DaySum& d : days_) {
      if (!dayTextBefore(d.day, from_)) break;
      balance += d.sum;
    }
  return balance;
}

std::pair<int64_t, int64_t> BalanceLookup::rangeOf(const std::string& account) {
  if (!loaded_) load();
  if (!available_) return {0, 0};
  accountRange_.reset();
  accountRange_.bind(1, account);
  std::pair<int64_t, int64_t> range{0, 0};
  if (accountRange_.step()) range = {accountRange_.integer(0), accountRange_.integer(1)};
  accountRange_.reset();
  return range;
}

int64_t BalanceLookup::firstFrom(const std::string& account, const std::string& date, int64_t* last) {
  *last = 0;
  const auto [first, end] = rangeOf(account);
  if (first == 0) return 0;
  *last = end;
  // Its first statement whose latest dated movement is not before the date (a day's
  // text sorts before a longer text that it begins, as the date with a time).
  auto st = store_.prepare("SELECT ordinal FROM fin WHERE ordinal BETWEEN ? AND ? AND lastDay >= ? ORDER BY ordinal LIMIT 1");
  st.bind(1, first).bind(2, end).bind(3, date);
  return st.step() ? st.integer(0) : 0;
}

double BalanceLookup::accountAt(const std::string& account, const std::string& date) {
  int64_t last = 0;
  const int64_t first = firstFrom(account, date, &last);
  if (first != 0) return at(statement(first), date);
  return last != 0 ? statement(last).closing() : 0;
}

int64_t BalanceLookup::statementOf(int64_t rowid) {
  if (!loaded_) load();
  if (!available_) return 0;
  if (runOrdinal_ != 0 && rowid >= runFirst_ && rowid < runEnd_) return runOrdinal_;
  runAt_.reset();
  runAt_.bind(1, rowid);
  if (!runAt_.step()) return 0;
  runFirst_ = runAt_.integer(0);
  runOrdinal_ = runAt_.integer(1);
  runAt_.reset();
  runAfter_.reset();
  runAfter_.bind(1, rowid);
  runEnd_ = runAfter_.step() ? runAfter_.integer(0) : std::numeric_limits<int64_t>::max();
  runAfter_.reset();
  return runOrdinal_;
}

int64_t BalanceLookup::statementOfBalance(int64_t rowid) {
  if (!loaded_) load();
  if (!available_) return 0;
  balanceAt_.reset();
  balanceAt_.bind(1, rowid);
  const int64_t ordinal = balanceAt_.step() ? balanceAt_.integer(0) : 0;
  balanceAt_.reset();
  return ordinal;
}

std::string BalanceLookup::numberCurrency(std::string_view account, std::string_view sequenceNumber) {
  if (!loaded_) load();
  if (!available_) return {};
  auto st = store_.prepare("SELECT currency FROM ncur WHERE account = ? AND sequence = ?");
  st.bind(1, account).bind(2, sequenceNumber);
  return st.step() ? st.text(0) : std::string();
}

std::vector<std::string> BalanceLookup::accounts() {
  if (!loaded_) load();
  std::vector<std::string> accounts;
  if (!available_) return accounts;
  auto st = store_.prepare("SELECT account FROM acct ORDER BY first");
  while (st.step()) accounts.push_back(st.text(0));
  return accounts;
}

std::map<std::string, double> BalanceLookup::stepsAfter(const std::string& account, const std::string& date) {
  std::map<std::string, double> steps;
  int64_t last = 0;
  const int64_t first = firstFrom(account, date, &last);
  if (first == 0) return steps;
  // Where each statement opens less where the one before closes, both as an export
  // of the period writes them: the one before with its dated movements in the
  // period only, as those are all the chart adds for it.
  double closedAt = 0;
  Walk statements = walk(first);
  for (int64_t ordinal = first; ordinal <= last && statements.next(); ++ordinal) {
    const StatementBalances& s = statements.statement();
    const double opened = opening(s);
    if (ordinal > first) {
      const double step = opened - closedAt;
      const std::string firstDay = days_.empty() ? s.day : std::string(DayText(days_.front().day).view());
      if (std::fabs(step) >= 1e-6 && !firstDay.empty()) steps[firstDay] += step;
    }
    closedAt = opened;
    for (const DaySum& d : days_) {
      const DayText text(d.day);
      const std::string_view dayText = text.view();
      if (!period_ || (dayText >= from_ && dayText <= to_)) closedAt += d.sum;
    }
  }
  return steps;
}

std::map<std::string, double> BalanceLookup::days(const StatementBalances& statement) {
  if (!loaded_) load();
  if (statement.ordinal < 1 || statement.ordinal > count_) throw std::out_of_range("not a statement of this balance lookup");
  readDays(statement.ordinal);
  std::map<std::string, double> days;
  for (const DaySum& d : days_) days.emplace_hint(days.end(), DayText(d.day).view(), d.sum);
  return days;
}

const std::vector<StatementBalances>& BalanceLookup::statements() {
  if (held_) return all_;
  held_ = true;
  Walk all = walk();
  while (all.next()) all_.push_back(all.statement());
  byNumber_.resize(all_.size());
  std::iota(byNumber_.begin(), byNumber_.end(), uint32_t{0});
  std::sort(byNumber_.begin(), byNumber_.end(), [this](uint32_t a, uint32_t b) {
    const StatementBalances &x = all_[a], &y = all_[b];
    if (x.account != y.account) return x.account < y.account;
    if (x.sequence != y.sequence) return x.sequence < y.sequence;
    return a < b;
  });
  return all_;
}

const StatementBalances* BalanceLookup::find(std::string_view account, std::string_view sequenceNumber) {
  statements();
  auto found = std::lower_bound(byNumber_.begin(), byNumber_.end(), std::pair(account, sequenceNumber),
                                [this](uint32_t i, const std::pair<std::string_view, std::string_view>& k) {
                                  const StatementBalances& s = all_[i];
                                  if (s.account != k.first) return std::string_view(s.account) < k.first;
                                  return std::string_view(s.sequence) < k.second;
                                });
  if (found == byNumber_.end()) return nullptr;
  const StatementBalances& s = all_[*found];
  return s.account == account && s.sequence == sequenceNumber ? &s : nullptr;
}

std::string createStatementOrder(db::Connection& db, BalanceLookup& lookup) {
  if (!lookup.loaded_) lookup.load();
  db.executeOrThrow("DROP TABLE IF EXISTS temp.StatementRuns");
  db.executeOrThrow("CREATE TEMP TABLE StatementRuns (first INTEGER PRIMARY KEY, ordinal INTEGER NOT NULL)");
  if (lookup.available_) {
    auto insert = db.prepare("INSERT INTO temp.StatementRuns (first, ordinal) VALUES (?, ?)");
    auto runs = lookup.store_.prepare("SELECT first, ordinal FROM oruns ORDER BY first");
    while (runs.step()) {
      insert.reset();
      insert.bind(1, runs.integer(0)).bind(2, runs.integer(1));
      insert.run();
    }
  }
  return "(SELECT o.ordinal FROM temp.StatementRuns o WHERE o.first <= Transactions.rowid ORDER BY o.first DESC "
         "LIMIT 1)";
}

}  // namespace tallymar
