// Renumbering of the data set into day statements: one statement per account and
// day, each opening at the balance before that day and closing at the balance
// after it.
#include "store/dataset/day_statements.h"

#include <cmath>
#include <map>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "store/database/db.h"
#include "store/database/row_visit.h"
#include "store/database/schema.h"
#include "store/database/scratch_database.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/statement_rows.h"
#include "store/program/modules.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"

namespace fs = std::filesystem;

namespace CAMTMT940 {

namespace {

// UI text: what the renumbering did (XXX entries, YYY accounts, ZZZ day statements,
// VVV of them with balances only, WWW entries without a value date that stand on
// their booking date); where each day opens and closes, where every day opens at
// the balance before it, or where some do not; a day whose bank closing was
// replaced (XXX the account, YYY the day, ZZZ the bank's closing, VVV the day's);
// and a day that opens elsewhere (XXX the account, YYY the day, ZZZ where it
// opens, VVV the balance before it).
constexpr int64_t kTextRenumbered = 246;
constexpr int64_t kTextEveryDayChains = 415;
constexpr int64_t kTextSomeDaysStep = 416;
constexpr int64_t kTextClosingReplaced = 432;
constexpr int64_t kTextOpensElsewhere = 417;

// A day's number: the day of the year in three digits, "063" for 2024-03-03. An
// account whose days span several years has the year's last two digits in front,
// "24063", so that the same day of two years never shares a number and its numbers
// still sort as its days; either fits the five digits of an MT940 statement number.
std::string statementNumberOfDay(std::string_view day, bool withYear) {
  const auto date = tallymar::parseIsoDate(day);
  if (!date) return {};
  const int64_t ofYear = tallymar::daysFromCivil(*date) - tallymar::daysFromCivil({date->year, 1, 1}) + 1;
  return (withYear ? tallymar::zeroPad(date->year % 100, 2) : std::string()) + tallymar::zeroPad(ofYear, 3);
}

// One day of one account as it is being put together.
struct DayParts {
  double step = 0;      // where a statement starting that day opens less where the one before closed
  double movement = 0;  // the signed entries of the day
  bool rows = false;    // it has entries
  std::string currency;
  // The bank's closing of the last statement closing on that day that does not add
  // up, which the day's own closing takes the place of.
  std::optional<double> bankClosing;
};

// The new number of every row: that of the day it counts on by value date (else
// its booking date, else its statement's creation date); a row without any date
// goes to the last day of its old statement.
struct Renumbering {
  tallymar::BalanceLookup* statements = nullptr;
  tallymar::db::Statement* undated = nullptr;  // an old statement's (its place) last day and account
  std::unordered_set<std::string> withYear;    // the accounts whose days span several years
  int64_t rows = 0;
  int64_t onOtherDate = 0;  // rows without a value date that stand on another date
  // The statement of the row before, and whether its account's numbers carry the year.
  int64_t lastStatement = -1;
  bool lastWithYear = false;

  bool yearOf(int64_t ordinal) {
    if (withYear.empty()) return false;
    if (ordinal != lastStatement) {
      lastStatement = ordinal;
      lastWithYear = ordinal >= 1 && ordinal <= statements->count() &&
                     withYear.count(statements->statement(ordinal).account) > 0;
    }
    return lastWithYear;
  }
};

// day_statement(rowid, StmtElctrncSeqNb, BookgDt, ValDt, StmtCreDtTm): the row's
// new statement number; its old number when it has nowhere to go.
void dayStatementOf(sqlite3_context* context, int, sqlite3_value** row) {
  auto* renumbering = static_cast<Renumbering*>(sqlite3_user_data(context));
  ++renumbering->rows;
  const std::string_view valueDate = tallymar::db::valueText(row[3]);
  const std::string_view day =
      tallymar::rowDay(true, tallymar::db::valueText(row[2]), valueDate, tallymar::db::valueText(row[4]));
  std::string number;
  if (!day.empty()) {
    if (!tallymar::parseIsoDate(valueDate, true)) ++renumbering->onOtherDate;
    const bool withYear =
        !renumbering->withYear.empty() && renumbering->yearOf(renumbering->statements->statementOf(sqlite3_value_int64(row[0])));
    number = statementNumberOfDay(day, withYear);
  } else {
    tallymar::db::Statement& undated = *renumbering->undated;
    undated.reset();
    undated.bind(1, renumbering->statements->statementOf(sqlite3_value_int64(row[0])));
    if (undated.step()) number = statementNumberOfDay(undated.textView(0), renumbering->withYear.count(undated.text(1)) > 0);
    undated.reset();
  }
  if (number.empty()) {
    sqlite3_result_value(context, row[1]);
    return;
  }
  sqlite3_result_text(context, number.data(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
}

}  // namespace

DayStatementsDone mUPDATE_StmtElctrncSeqNb() {
  DayStatementsDone done;
  std::error_code ec;
  fs::path file = RIVIruFUNCT::DataSetFile();
  // Never create a data set that is not there.
  if (!fs::exists(file, ec)) return done;
  tallymar::db::Connection db;
  // A data set that cannot be read is a failure to report, never a renumbering done.
  if (!db.open(file, false)) throw tallymar::Failure("the data set cannot be opened: " + db.lastError());

  // A work table left by an interrupted run would mix its rows with the new ones.
  db.execute("DROP TABLE IF EXISTS BalansenTIJD");
  db.execute(tallymar::schema::kCreateBalansenTIJD);

  // The statements of the data set as every export sees them, their movements by
  // value day: the days are value days whatever date the exports go by, so an
  // entry booked before its value day stands on its value day only.
  tallymar::BalanceLookup balances(file, /*byValueDate=*/true);

  auto insert = db.prepare(
      "INSERT INTO BalansenTIJD (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId, StmtElctrncSeqNb) VALUES (?, ?, ?, "
      "?, ?, ?, '', ?)");
  auto addBalance = [&](const std::string& account, const DayParts& day, const char* type, double balance,
                        const std::string& date, const std::string& number) {
    insert.reset();
    insert.bind(1, account).bind(2, type).bind(3, std::fabs(balance)).bind(4, day.currency);
    insert.bind(5, balance > 0 ? "CRDT" : "DBIT").bind(6, date).bind(7, number);
    insert.run();
  };

  // A statement kept as it was keeps its own balances only: others may share its
  // account and number.
  auto numbered = db.prepare(
      "SELECT rowid FROM Balansen WHERE IFNULL(StmtIBAN,'') = ? AND IFNULL(StmtElctrncSeqNb,'') = ? ORDER BY rowid");
  auto keep = db.prepare(
      "INSERT INTO BalansenTIJD (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId, StmtElctrncSeqNb, FileName) SELECT "
      "StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId, StmtElctrncSeqNb, FileName FROM Balansen WHERE rowid = ?");
  // An account's days are put together from what each statement gives them, in a
  // scratch store rather than in memory: an account may have years of days.
  tallymar::db::Connection scratch = tallymar::db::OpenScratchDatabase();
  scratch.executeOrThrow(
      "CREATE TABLE scratch.part (seq INTEGER PRIMARY KEY, day TEXT, step REAL, movement REAL, rows INTEGER, "
      "currency TEXT, closes INTEGER, bankClosing REAL);"
      "CREATE TABLE scratch.undated (ordinal INTEGER PRIMARY KEY, day TEXT, account TEXT)");
  auto givePart = scratch.prepare(
      "INSERT INTO part (day, step, movement, rows, currency, closes, bankClosing) VALUES (?, ?, ?, ?, ?, ?, ?)");
  auto give = [&](const std::string& day, double step, double movement, bool rows, std::string_view currency,
                  bool closes, std::optional<double> bankClosing) {
    givePart.reset();
    givePart.bind(1, day).bind(2, step).bind(3, movement).bind(4, rows ? 1 : 0).bind(5, currency);
    givePart.bind(6, closes ? 1 : 0);
    if (bankClosing)
      givePart.bind(7, *bankClosing);
    else
      givePart.bindNull(7);
    givePart.run();
  };
  auto noteUndated = scratch.prepare("INSERT INTO undated (ordinal, day, account) VALUES (?, ?, ?)");
  auto undated = scratch.prepare("SELECT day, account FROM undated WHERE ordinal = ?");
  Renumbering renumbering;
  renumbering.statements = &balances;
  renumbering.undated = &undated;
  scratch.begin();
  tallymar::BalanceLookup::Walk statements = balances.walk();
  for (bool more = statements.next(); more;) {
    const std::string account = statements.statement().account;
    // The account's balance before any day is its first statement's opening; each
    // later statement opens where the one before it closed, or else takes a step
    // there (a statement the bank left out, a balance that does not follow), which
    // the day it starts on opens with. A day's entries may come from several
    // statements (pages of one, or an entry valued on a day another one books).
    scratch.executeOrThrow("DELETE FROM part");
    double before = statements.statement().opening;
    std::optional<double> closedBefore;  // where the statement before closed
    std::string lastDay;
    for (; more && statements.statement().account == account; more = statements.next()) {
      const tallymar::StatementBalances& s = statements.statement();
      const std::map<std::string, double> own = balances.days(s);
      const std::string firstDay = own.empty() ? (s.day.empty() ? lastDay : s.day) : own.begin()->first;
      if (!own.empty())
        lastDay = own.rbegin()->first;
      else if (!firstDay.empty())
        lastDay = firstDay;
      const double step = closedBefore ? s.opening - *closedBefore : 0;
      closedBefore = s.closing();
      if (firstDay.empty()) {
        // Nothing of it is dated, and no day came before it: it has no day to stand
        // on, so it stays the statement it was, its rows and balances as they are,
        // and what it holds stands in the balance before every day.
        before += step + s.movements;
        std::vector<int64_t> kept;
        numbered.reset();
        numbered.bind(1, s.account).bind(2, s.sequence);
        while (numbered.step())
          if (balances.statementOfBalance(numbered.integer(0)) == s.ordinal) kept.push_back(numbered.integer(0));
        for (const int64_t rowid : kept) {
          keep.reset();
          keep.bind(1, rowid);
          keep.run();
        }
        continue;
      }
      // A statement of balances only keeps its day.
      give(firstDay, step, 0, false, s.currency, false, std::nullopt);
      double dated = 0;
      for (const auto& [day, movement] : own) {
        give(day, 0, movement, true, s.currency, false, std::nullopt);
        dated += movement;
      }
      // Rows without any date close the statement's last day. A statement that does
      // not add up cannot close where the bank closed it: its last day closes at the
      // balance after its entries instead.
      give(lastDay, 0, s.movements - dated, s.rows > 0, "", s.hasClosing,
           s.hasClosing && !s.addsUp() ? std::optional<double>(s.storedClosing) : std::nullopt);
      noteUndated.reset();
      noteUndated.bind(1, s.ordinal).bind(2, lastDay).bind(3, account);
      noteUndated.run();
    }
    // The account's days in order, each what its statements gave it in their order.
    auto days = scratch.prepare(
        "SELECT day, step, movement, rows, currency, closes, bankClosing FROM part ORDER BY day, seq");
    auto span = scratch.prepare("SELECT MIN(day), MAX(day) FROM part");
    const bool withYear = span.step() && !span.isNull(0) && span.textView(0).substr(0, 4) != span.textView(1).substr(0, 4);
    if (withYear) renumbering.withYear.insert(account);
    double running = before;
    std::optional<std::pair<std::string, DayParts>> day;
    auto closeDay = [&] {
      if (!day) return;
      const auto& [date, parts] = *day;
      const std::string number = statementNumberOfDay(date, withYear);
      const double closedBefore = running;
      running += parts.step;
      if (tallymar::thousandths(running) != tallymar::thousandths(closedBefore))
        done.stepped.push_back({account, date, parts.currency, running, closedBefore, done.days});
      addBalance(account, parts, "PRCD", running, date, number);
      running += parts.movement;
      addBalance(account, parts, "CLBD", running, date, number);
      if (parts.bankClosing && tallymar::thousandths(*parts.bankClosing) != tallymar::thousandths(running))
        done.replaced.push_back({account, date, parts.currency, *parts.bankClosing, running, done.days});
      ++done.days;
      if (!parts.rows) ++done.balanceOnly;
    };
    bool anyDay = false;
    while (days.step()) {
      if (!day || days.textView(0) != day->first) {
        closeDay();
        day.emplace(std::string(days.textView(0)), DayParts());
        anyDay = true;
      }
      DayParts& parts = day->second;
      parts.step += days.real(1);
      parts.movement += days.real(2);
      if (days.integer(3) != 0) parts.rows = true;
      if (parts.currency.empty()) parts.currency.assign(days.textView(4));
      if (days.integer(5) != 0)
        parts.bankClosing = days.isNull(6) ? std::nullopt : std::optional<double>(days.real(6));
    }
    closeDay();
    if (anyDay) ++done.accounts;
  }
  scratch.commit();

  const int registered = sqlite3_create_function_v2(db.handle(), "day_statement", 5, SQLITE_UTF8, &renumbering,
                                                    &dayStatementOf, nullptr, nullptr, nullptr);
  if (registered != SQLITE_OK) throw tallymar::db::Error(sqlite3_errmsg(db.handle()), registered);

  // The swap runs as one transaction, so a failure cannot leave the data set
  // without balances.
  db.begin();
  try {
    db.executeOrThrow("DROP TABLE Balansen");
    db.executeOrThrow("ALTER TABLE BalansenTIJD RENAME TO Balansen");
    // The statements the import recorded are no more: the balances are made anew per day.
    tallymar::DropStatementRows(db);
    tallymar::db::updateInRowidRanges(db, "Transactions",
                                      "UPDATE Transactions SET StmtElctrncSeqNb = day_statement(rowid, "
                                      "StmtElctrncSeqNb, BookgDt, ValDt, StmtCreDtTm) WHERE rowid BETWEEN ?1 AND ?2");
    db.commit();
  } catch (...) {
    db.rollback();
    throw;
  }
  done.entries = renumbering.rows;
  done.onOtherDate = renumbering.onOtherDate;
  return done;
}

std::string DayStatementsMessage(const DayStatementsDone& done) {
  std::string text = RIVIruFUNCT::Tekst(kTextRenumbered);
  const std::pair<const char*, int64_t> counts[] = {{"XXX", done.entries},
                                                    {"YYY", done.accounts},
                                                    {"ZZZ", done.days},
                                                    {"VVV", done.balanceOnly},
                                                    {"WWW", done.onOtherDate}};
  for (const auto& [mark, count] : counts) text = tallymar::replaceAll(text, mark, std::to_string(count));
  text += " " + RIVIruFUNCT::Tekst(done.stepped.empty() ? kTextEveryDayChains : kTextSomeDaysStep);
  // Each day whose bank closing was replaced and each that opens elsewhere than at
  // the balance before it, with both figures, in the order of the days.
  const auto line = [](int64_t heading, const std::string& account, const std::string& day,
                       const std::string& currency, double first, double second) {
    const auto amount = [&currency](double value) {
      return tallymar::unitText(value, currency) + (currency.empty() ? "" : " " + currency);
    };
    std::string said = tallymar::replaceAll(RIVIruFUNCT::Tekst(heading), "XXX", account);
    said = tallymar::replaceAll(said, "YYY", day);
    said = tallymar::replaceAll(said, "ZZZ", amount(first));
    return "\n" + tallymar::replaceAll(said, "VVV", amount(second));
  };
  auto stepped = done.stepped.begin();
  for (const ReplacedClosing& r : done.replaced) {
    for (; stepped != done.stepped.end() && stepped->place <= r.place; ++stepped)
      text += line(kTextOpensElsewhere, stepped->account, stepped->day, stepped->currency, stepped->opening,
                   stepped->before);
    text += line(kTextClosingReplaced, r.account, r.day, r.currency, r.bank, r.written);
  }
  for (; stepped != done.stepped.end(); ++stepped)
    text += line(kTextOpensElsewhere, stepped->account, stepped->day, stepped->currency, stepped->opening,
                 stepped->before);
  return text;
}

}  // namespace CAMTMT940
