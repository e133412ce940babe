#include "currency/currency_conversion.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "currency/ecb_rates.h"
#include "platform/number_text.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/database/row_visit.h"
#include "store/database/scratch_database.h"
#include "store/dataset/balance_lookup.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"

namespace tallymar::currency {

namespace {

constexpr const char* kEuro = "EUR";

ConversionOutcome refuse(ConversionResult result, std::string message) {
  ConversionOutcome outcome;
  outcome.result = result;
  outcome.message = std::move(message);
  return outcome;
}

// The manual rate as typed: the first "," read as the decimal point, then the
// number the text begins with (0 when it begins with none).
double typedRate(const std::string& text) {
  std::string t = trim(text);
  size_t comma = t.find(',');
  if (comma != std::string::npos) t[comma] = '.';
  return leadingDouble(t);
}

// Rates are held in billionths, amounts read in millionths of their unit: both
// exact for what banks and the ECB write, so a converted amount is the decimal
// product rounded once, not a binary fraction that happens to fall below a half.
constexpr double kRateScale = 1e9;
constexpr int64_t kMicro = 1'000'000;

bool usableRate(double rate) { return std::isfinite(rate) && rate * kRateScale >= 1 && rate < 1e7; }

int64_t rateUnits(double rate) { return std::llround(rate * kRateScale); }

// An amount in millionths of its unit; larger amounts than any account holds are refused.
int64_t micros(double amount) {
  if (!std::isfinite(amount) || std::fabs(amount) >= 1e12)
    throw Failure("bedrag buiten bereik / amount out of range");
  return std::llround(amount * static_cast<double>(kMicro));
}

bool emptyAmount(sqlite3_value* value) {
  const int type = sqlite3_value_type(value);
  return type == SQLITE_NULL || (type == SQLITE_TEXT && sqlite3_value_bytes(value) == 0);
}

using Wide = __int128;

// numerator / denominator (positive) rounded half away from zero.
int64_t roundedQuotient(Wide numerator, Wide denominator) {
  const bool negative = numerator < 0;
  const Wide n = negative ? -numerator : numerator;
  const Wide q = (2 * n + denominator) / (2 * denominator);
  return static_cast<int64_t>(negative ? -q : q);
}

int64_t powerOfTen(int exponent) {
  int64_t p = 1;
  for (int i = 0; i < exponent; ++i) p *= 10;
  return p;
}

// Turns amounts of the source into whole minor units of the target at a rate.
struct Converter {
  bool divide = false;  // amounts are divided by the rate (to the euro), else multiplied
  int64_t unit = 100;   // minor units of the target in one unit

  int64_t minor(int64_t micro, int64_t rate) const {
    const Wide amount = micro;
    if (divide) return roundedQuotient(amount * unit * (static_cast<int64_t>(kRateScale) / kMicro), rate);
    return roundedQuotient(amount * rate * unit, Wide(kMicro) * static_cast<int64_t>(kRateScale));
  }
  // The same without rounding, to rank what rounding took from each share.
  long double exact(int64_t micro, int64_t rate) const {
    const long double amount = static_cast<long double>(micro) * static_cast<long double>(unit) / kMicro;
    return divide ? amount * kRateScale / static_cast<long double>(rate)
                  : amount * static_cast<long double>(rate) / kRateScale;
  }
  double stored(int64_t minorUnits) const {
    return static_cast<double>(minorUnits) / static_cast<double>(unit);
  }
};

// The rate of each date, and the last one looked up: rows come in runs of one
// date, so most rows need no look-up.
struct Rates {
  std::unordered_map<std::string, int64_t> byDate;
  std::string lastDate;
  int64_t lastRate = 0;
  bool hasLast = false;

  // A date without a rate cannot occur: every date read was given one before
  // anything is converted.
  int64_t at(std::string_view date) {
    if (!hasLast || date != lastDate) {
      auto it = byDate.find(std::string(date));
      if (it == byDate.end()) throw Failure("no exchange rate for " + std::string(date));
      lastDate.assign(date);
      lastRate = it->second;
      hasLast = true;
    }
    return lastRate;
  }
};

// What the conversion keeps while it works, in a scratch store of its own rather
// than in memory, as it reads every row and balance of the data set:
//   srcnum(account, sequence)   the account and number of each row of the source
//   moves(ordinal, source, converted)   what a statement's rows move, in parts as
//       they came: signed millionths of the source, signed minor units converted
//   moved(rowid, minor)   the detail amounts moved by a minor unit so that an
//       entry's details add up to the converted entry (signed minor units)
//   cbal(rowid, ordinal, type, date, indicator, micro, converted)   each balance to
//       convert, its statement's place, its signed amount and, once worked out, the
//       converted one
constexpr const char* kConversionSchema =
    "CREATE TABLE scratch.srcnum (account TEXT, sequence TEXT, PRIMARY KEY (account, sequence)) WITHOUT ROWID;"
    "CREATE TABLE scratch.moves (ordinal INTEGER, source INTEGER, converted INTEGER);"
    "CREATE TABLE scratch.moved (rowid INTEGER PRIMARY KEY, minor INTEGER);"
    "CREATE TABLE scratch.cbal (rowid INTEGER PRIMARY KEY, ordinal INTEGER, type TEXT, date TEXT, indicator TEXT, "
    "micro INTEGER, converted INTEGER)";

// What the update of Transactions needs: the conversion, the rates, and where the
// detail amounts moved by rounding are found.
struct RowConversion {
  Converter converter;
  Rates rates;
  db::Statement movedDetail;  // SELECT minor FROM moved WHERE rowid = ?
  bool anyMoved = false;
};

// converted(amount, BookgDt [, rowid]): the amount in the target currency,
// rounded to its minor unit; a detail amount the entry's rounding moved, as moved.
void convertedAmount(sqlite3_context* context, int count, sqlite3_value** arguments) {
  auto* conversion = static_cast<RowConversion*>(sqlite3_user_data(context));
  try {
    if (count == 3 && conversion->anyMoved) {
      db::Statement& moved = conversion->movedDetail;
      moved.reset();
      moved.bind(1, static_cast<int64_t>(sqlite3_value_int64(arguments[2])));
      if (moved.step()) {
        sqlite3_result_double(context, conversion->converter.stored(moved.integer(0)));
        moved.reset();
        return;
      }
      moved.reset();
    }
    const int64_t rate = conversion->rates.at(db::valueText(arguments[1]));
    const int64_t minor = conversion->converter.minor(micros(sqlite3_value_double(arguments[0])), rate);
    sqlite3_result_double(context, conversion->converter.stored(minor));
  } catch (const std::exception& e) {
    sqlite3_result_error(context, e.what(), -1);
  }
}

// The accounts and numbers that have rows in the source currency, as the scratch
// store holds them.
struct SourceStatements {
  db::Statement find;  // SELECT 1 FROM srcnum WHERE account = ? AND sequence = ?
};

// source_statement(StmtIBAN, StmtElctrncSeqNb): 1 when that statement has rows in
// the source currency.
void isSourceStatement(sqlite3_context* context, int, sqlite3_value** arguments) {
  auto* statements = static_cast<SourceStatements*>(sqlite3_user_data(context));
  try {
    db::Statement& find = statements->find;
    find.reset();
    // A missing account or number reads as the empty text, as the rows' were noted.
    find.bind(1, std::string(db::valueText(arguments[0]))).bind(2, std::string(db::valueText(arguments[1])));
    const bool found = find.step();
    find.reset();
    sqlite3_result_int(context, found ? 1 : 0);
  } catch (const std::exception& e) {
    sqlite3_result_error(context, e.what(), -1);
  }
}

// The balances in the source currency (?1): those that name it, and those that
// name none while their statement has rows in it.
constexpr const char* kBalancesToConvert =
    "(Ccy = ?1 OR (IFNULL(TRIM(Ccy), '') = '' AND source_statement(StmtIBAN, StmtElctrncSeqNb)))";

// The rows of the source currency (?1), in stored order.
constexpr const char* kRowScan =
    "SELECT visit_rows(BookgDt, StmtIBAN, StmtElctrncSeqNb, StmtId, FileName, CdtDbtInd, Details, Amt, AmtDtlsAmt, "
    "rowid, NTRYcount) FROM Transactions WHERE StmtCcy = ?1";
enum RowColumn : int {
  kBookgDt,
  kStmtIBAN,
  kStmtElctrncSeqNb,
  kStmtId,
  kFileName,
  kCdtDbtInd,
  kDetails,
  kAmt,
  kAmtDtlsAmt,
  kRowid,
  kNTRYcount
};

// ---- the statements' balances, derived from their converted movements ----

// One stored balance of the source currency.
struct Balance {
  int64_t rowid = 0;
  std::string type;  // Tp as stored
  std::string date;
  int64_t micro = 0;      // signed
  int64_t converted = 0;  // signed minor units of the target, once worked out
};

// One statement as the balances and every export tell it apart: an opening and a
// closing balance at most, the other balances it holds, and its movements in the
// source (signed millionths) and converted (signed minor units of the target).
struct Statement {
  std::vector<Balance> balances;  // in stored order
  Balance* opening = nullptr;
  Balance* closing = nullptr;
  std::vector<Balance*> others;
  int64_t sourceMoves = 0, convertedMoves = 0;

  // Its balances in stored order: of several openings the earliest opens it (the
  // first stored of equal days), as it does in the balances the exports write.
  void settle() {
    for (Balance& b : balances) {
      if (tallymar::isOpeningBalance(b.type)) {
        if (!opening) {
          opening = &b;
          continue;
        }
        if (std::string_view(b.date).substr(0, 10) < std::string_view(opening->date).substr(0, 10)) {
          others.push_back(opening);
          opening = &b;
          continue;
        }
      } else if (tallymar::isClosingBalance(b.type) && !closing) {
        closing = &b;
        continue;
      }
      others.push_back(&b);
    }
  }
};

// Works out the converted balances of one account's statements after another, in
// the order every export writes them (the balance lookup's: by day, the statements
// of one day in the chain of the bank's balances, the account's chain kept across
// days). Every statement that has a balance of its own opens at the bank's
// opening (or its closing less its movements) converted at the rate of that
// balance's date, and closes at that opening plus its converted movements, so each
// statement adds up; what the bank's own figures leave inside a statement that does
// not add up is converted at its closing balance's date and kept. The rate's move
// between two days shows as the step from one day's last closing balance to the
// next day's first opening, and an opening is never carried on from another day's
// closing: a carried rate difference would pile up over the days and could turn a
// small balance's sign. Statements of one day that follow one another in the bank's
// balances (one opens where the one before closes) each open where the one before
// closed, converted, at whatever rates either opened and closed: the converted
// balances chain as the bank's did, so the day's order, decided on the bank's
// balances, stays, and the day closes where its last statement's converted closing
// is. A statement without a balance of its own opens where the one before closed.
// The statement's other balances keep their difference to its closing balance
// (else its opening balance), converted at their own dates' rates.
class DerivedBalances {
 public:
  DerivedBalances(const Converter& converter, Rates& rates) : converter_(converter), rates_(rates) {}
  // The account's next statement that converts, standing at `day`.
  void next(Statement& s, const std::string& day) {
    bool known = true;
    int64_t sourceOpen = 0, convertedOpen = 0;
    if (s.opening || s.closing) {
      const Balance& from = s.opening ? *s.opening : *s.closing;
      std::optional<int64_t> opening, closing;
      if (s.opening) opening = s.opening->micro;
      if (s.closing) closing = s.closing->micro;
      completeBalances(opening, closing, s.sourceMoves);
      sourceOpen = *opening;
      if (carried_ && sourceOpen == sourceEnd_ && day == endDay_)
        convertedOpen = convertedEnd_;
      else
        convertedOpen = convert(sourceOpen, from.date);
    } else if (carried_) {
      sourceOpen = sourceEnd_;
      convertedOpen = convertedEnd_;
    } else {
      known = false;
    }
    int64_t convertedClose = convertedOpen + s.convertedMoves, sourceClose = sourceOpen + s.sourceMoves;
    if (s.closing) {
      convertedClose += convert(s.closing->micro - sourceClose, s.closing->date);
      sourceClose = s.closing->micro;
    }
    if (s.opening) s.opening->converted = convertedOpen;
    if (s.closing) s.closing->converted = convertedClose;
    for (Balance* b : s.others) {
      if (s.closing) b->converted = convertedClose + convert(b->micro - s.closing->micro, b->date);
      else if (s.opening) b->converted = convertedOpen + convert(b->micro - s.opening->micro, b->date);
      else b->converted = convert(b->micro, b->date);
    }
    if (known) {
      carried_ = true;
      sourceEnd_ = sourceClose;
      convertedEnd_ = convertedClose;
      endDay_ = day;
    }
  }

 private:
  int64_t convert(int64_t micro, const std::string& date) { return converter_.minor(micro, rates_.at(date)); }
  const Converter& converter_;
  Rates& rates_;
  bool carried_ = false;
  int64_t sourceEnd_ = 0, convertedEnd_ = 0;
  std::string endDay_;  // the day the statement before stands at
};

// ---- the entries' details ----

// One detail row of an entry: its amount as stored (millionths), its direction and
// its statement.
struct Detail {
  int64_t rowid = 0;
  int64_t stored = 0;  // AmtDtlsAmt as stored
  int direction = 1;   // +1 for a credit
  int64_t statement = 0;  // its place in export order
};

// The details of one entry, read one after the other.
struct OpenEntry {
  std::string key;  // where it was read from, entry number and booking date
  std::string date;
  bool hasEntryAmount = false;
  int64_t entryAmount = 0;  // Amt as stored (millionths)
  std::vector<Detail> details;
};

// Rounds each detail of an entry to the target's unit. When the details add up to
// the entry in the source currency, they are made to add up to the converted
// entry too: what rounding leaves over goes, one minor unit at a time, to the
// details rounding took most from (or gave most to), never turning a detail's
// direction. Returns the details' signed converted amounts in order.
std::vector<int64_t> shareEntry(const OpenEntry& entry, const RowConversion& conversion, int64_t rate,
                                int64_t sourceHalfUnit, db::Statement& addMoved) {
  const Converter& c = conversion.converter;
  const size_t n = entry.details.size();
  std::vector<int64_t> rounded(n);
  std::vector<long double> left(n);  // exact minus rounded
  int64_t sourceSum = 0, roundedSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const Detail& d = entry.details[i];
    const int64_t signedMicro = d.direction * d.stored;
    rounded[i] = c.minor(signedMicro, rate);
    left[i] = c.exact(signedMicro, rate) - static_cast<long double>(rounded[i]);
    sourceSum += signedMicro;
    roundedSum += rounded[i];
  }
  const int64_t entryMagnitude = entry.entryAmount < 0 ? -entry.entryAmount : entry.entryAmount;
  const int64_t sumMagnitude = sourceSum < 0 ? -sourceSum : sourceSum;
  const bool addsUp = entry.hasEntryAmount && n > 0 &&
                      (sumMagnitude > entryMagnitude ? sumMagnitude - entryMagnitude
                                                     : entryMagnitude - sumMagnitude) < sourceHalfUnit;
  if (addsUp) {
    const int64_t total = (sourceSum < 0 ? -1 : 1) * c.minor(entryMagnitude, rate);
    int64_t rest = total - roundedSum;
    while (rest != 0) {
      const int64_t step = rest > 0 ? 1 : -1;
      size_t best = n;
      for (size_t i = 0; i < n; ++i) {
        const int64_t sign = entry.details[i].direction * entry.details[i].stored;
        const int64_t next = rounded[i] + step;
        if ((sign >= 0 && next < 0) || (sign <= 0 && next > 0)) continue;
        if (best == n || (step > 0 ? left[i] > left[best] : left[i] < left[best])) best = i;
      }
      if (best == n) break;
      rounded[best] += step;
      left[best] -= static_cast<long double>(step);
      rest -= step;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const Detail& d = entry.details[i];
    const int64_t storedMinor = d.direction * rounded[i];
    if (storedMinor != c.minor(d.stored, rate)) {
      addMoved.reset();
      addMoved.bind(1, d.rowid).bind(2, storedMinor);
      addMoved.run();
    }
  }
  return rounded;
}

// ---- the steps of a conversion, in the order it takes them ----

// The dates that need a rate, ascending; a missing date reads as "". Collected
// while reading rather than grouped in SQL: rows come in runs of one date, and a
// set of a few thousand dates beats sorting a million rows.
class RateDates {
 public:
  void add(std::string_view date) {
    if (any_ && date == last_) return;
    any_ = true;
    last_.assign(date);
    seen_.insert(last_);
  }
  bool empty() const { return seen_.empty(); }
  const std::set<std::string, std::less<>>& all() const { return seen_; }

 private:
  std::set<std::string, std::less<>> seen_;
  std::string last_;
  bool any_ = false;
};

// The source's rows: their booking dates, and the accounts and numbers they stand
// under (in the scratch store's srcnum).
void readSourceRows(db::Connection& db, db::Connection& scratch, const std::string& source, RateDates& dates) {
  auto note = scratch.prepare("INSERT OR IGNORE INTO srcnum (account, sequence) VALUES (?, ?)");
  std::string account, sequence;
  bool any = false;
  auto visit = [&](sqlite3_value** row) {
    dates.add(db::valueText(row[0]));
    const std::string_view a = db::valueText(row[1]), n = db::valueText(row[2]);
    if (any && a == account && n == sequence) return;
    any = true;
    account.assign(a);
    sequence.assign(n);
    note.reset();
    note.bind(1, account).bind(2, sequence);
    note.run();
  };
  db::visitRows(db, "SELECT visit_rows(BookgDt, StmtIBAN, StmtElctrncSeqNb) FROM Transactions WHERE StmtCcy = ?1",
                visit, [&](db::Statement& st) { st.bind(1, source); });
}

// The dates of the balances to convert, which need rates too. Registers
// source_statement over `statements`, which the balances' statements are told by
// until the conversion ends.
void addBalanceDates(db::Connection& db, const std::string& source, SourceStatements& statements, RateDates& dates) {
  const int registered =
      sqlite3_create_function_v2(db.handle(), "source_statement", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &statements,
                                 &isSourceStatement, nullptr, nullptr, nullptr);
  if (registered != SQLITE_OK) throw db::Error(sqlite3_errmsg(db.handle()), registered);
  auto collect = [&](sqlite3_value** row) { dates.add(db::valueText(row[0])); };
  db::visitRows(db, std::string("SELECT visit_rows(Dt) FROM Balansen WHERE ") + kBalancesToConvert, collect,
                [&](db::Statement& st) { st.bind(1, source); });
}

// The rate of every date, before anything is written: the ECB's series fetched
// once for the whole run, else the typed rate. Returns the refusal when the series
// cannot be had or one date has no usable rate.
std::optional<ConversionOutcome> takeRates(const ConversionChoice& choice, const std::string& source,
                                           const std::string& target, const RateDates& dates, ECBfunctions& ecb,
                                           const std::string& today, RowConversion& conversion) {
  conversion.converter.unit = powerOfTen(CurrencyDecimals(target));
  if (choice.useEcb) {
    conversion.converter.divide = textEqualsIgnoreCase(target, kEuro);
    const std::string series = conversion.converter.divide ? toUpperAscii(source) : target;
    std::string first = kFirstRateDate;
    for (const std::string& d : dates.all()) {
      if (auto date = parseIsoDate(d, true)) {
        const std::string weekBefore = formatIsoDate(addDays(*date, -7));
        if (weekBefore < first) first = weekBefore;
        break;
      }
    }
    if (!ecb.bGetExchangeRates(series, kEuro, first, today))
      return refuse(ConversionResult::RatesUnavailable, ecb.sError);
  }
  for (const std::string& d : dates.all()) {
    const double rate = choice.useEcb ? ecb.GetRateForDate(d) : choice.manualRate;
    if (!usableRate(rate)) {
      const std::string shown = d.empty() ? "(geen datum / no date)" : d;
      return refuse(ConversionResult::MissingRate,
                    "Geen wisselkoers voor " + shown + " / No exchange rate for " + shown + ".");
    }
    conversion.rates.byDate.emplace(d, rateUnits(rate));
  }
  return std::nullopt;
}

// The movements of every statement, converted and rounded as they will be stored
// (in the scratch store's moves); the details of each entry shared out so that
// they add up to the converted entry (the moved ones in moved). Rows come in stored
// order, an entry's details one after the other, each in the statement every
// export counts it in.
void convertMovements(db::Connection& db, db::Connection& scratch, const std::string& source,
                      tallymar::BalanceLookup& statements, int64_t sourceHalfUnit, RowConversion& conversion) {
  auto addMoves = scratch.prepare("INSERT INTO moves (ordinal, source, converted) VALUES (?, ?, ?)");
  auto addMoved = scratch.prepare("INSERT INTO moved (rowid, minor) VALUES (?, ?)");
  // What the statement of the rows last read moves so far.
  int64_t statement = -1, sourceMoves = 0, convertedMoves = 0;
  auto move = [&](int64_t ordinal, int64_t source, int64_t converted) {
    if (ordinal != statement) {
      if (statement >= 0) {
        addMoves.reset();
        addMoves.bind(1, statement).bind(2, sourceMoves).bind(3, convertedMoves);
        addMoves.run();
      }
      statement = ordinal;
      sourceMoves = convertedMoves = 0;
    }
    sourceMoves += source;
    convertedMoves += converted;
  };
  OpenEntry entry;
  auto closeEntry = [&] {
    if (entry.details.empty()) return;
    const int64_t rate = conversion.rates.at(entry.date);
    const std::vector<int64_t> shares =
        shareEntry(entry, conversion, rate, std::max<int64_t>(sourceHalfUnit, 1), addMoved);
    for (size_t i = 0; i < shares.size(); ++i) {
      const Detail& d = entry.details[i];
      move(d.statement, d.direction * d.stored, shares[i]);
    }
    entry.details.clear();
    entry.key.clear();
  };
  auto visit = [&](sqlite3_value** row) {
    const int64_t rowid = sqlite3_value_int64(row[kRowid]);
    const int64_t ordinal = statements.statementOf(rowid);
    const std::string_view date = db::valueText(row[kBookgDt]);
    const int direction = tallymar::isDebit(db::valueText(row[kCdtDbtInd])) ? -1 : 1;
    if (!tallymar::isDetailRow(db::valueText(row[kDetails]))) {
      closeEntry();
      // A row without an amount still belongs to its statement.
      if (emptyAmount(row[kAmt])) {
        move(ordinal, 0, 0);
        return;
      }
      const int64_t amount = micros(sqlite3_value_double(row[kAmt]));
      const int64_t converted = conversion.converter.minor(amount, conversion.rates.at(date));
      move(ordinal, direction * amount, direction * converted);
      return;
    }
    std::string entryKey;
    for (int column : {kStmtIBAN, kStmtElctrncSeqNb, kStmtId, kFileName, kNTRYcount}) {
      entryKey += db::valueText(row[column]);
      entryKey += '\x1f';
    }
    entryKey += date;
    if (entryKey != entry.key) {
      closeEntry();
      entry.key = std::move(entryKey);
      entry.date.assign(date);
      entry.hasEntryAmount = !emptyAmount(row[kAmt]);
      entry.entryAmount = entry.hasEntryAmount ? micros(sqlite3_value_double(row[kAmt])) : 0;
    }
    if (emptyAmount(row[kAmtDtlsAmt])) {
      move(ordinal, 0, 0);
      return;
    }
    entry.details.push_back({rowid, micros(sqlite3_value_double(row[kAmtDtlsAmt])), direction, ordinal});
  };
  db::visitRows(db, kRowScan, visit, [&](db::Statement& st) { st.bind(1, source); });
  closeEntry();
  move(-1, 0, 0);
  scratch.executeOrThrow("CREATE INDEX scratch.movesOf ON moves (ordinal)");
}

// The balances to convert (in the scratch store's cbal), each with its statement's
// place; one without an amount only takes the target's code.
void readBalances(db::Connection& db, db::Connection& scratch, const std::string& source,
                  tallymar::BalanceLookup& statements) {
  auto read = db.prepare(std::string("SELECT rowid, IFNULL(Tp, ''), IFNULL(Dt, ''), Amt, IFNULL(CdtDbtInd, ''), "
                                     "Amt IS NULL OR Amt = '' FROM Balansen WHERE ") +
                         kBalancesToConvert + " ORDER BY rowid");
  read.bind(1, source);
  auto add = scratch.prepare(
      "INSERT INTO cbal (rowid, ordinal, type, date, indicator, micro) VALUES (?, ?, ?, ?, ?, ?)");
  while (read.step()) {
    if (read.integer(5) != 0) continue;
    int64_t micro = micros(read.real(3));
    if (tallymar::isDebit(read.textView(4))) micro = -micro;
    add.reset();
    add.bind(1, read.integer(0)).bind(2, statements.statementOfBalance(read.integer(0))).bind(3, read.textView(1));
    add.bind(4, read.textView(2)).bind(5, read.textView(4)).bind(6, micro);
    add.run();
  }
  scratch.executeOrThrow("CREATE INDEX scratch.balancesOf ON cbal (ordinal, rowid)");
}

// Gives each balance its converted amount: each account's statements that convert
// (that have rows or balances of the source currency) are worked out in the order
// every export writes them.
void convertBalances(db::Connection& scratch, tallymar::BalanceLookup& statements, RowConversion& conversion) {
  auto balancesOf = scratch.prepare("SELECT rowid, type, date, micro FROM cbal WHERE ordinal = ? ORDER BY rowid");
  auto movesOf = scratch.prepare("SELECT COUNT(*), IFNULL(SUM(source), 0), IFNULL(SUM(converted), 0) FROM moves "
                                 "WHERE ordinal = ?");
  auto settle = scratch.prepare("UPDATE cbal SET converted = ? WHERE rowid = ?");
  std::string account;
  std::optional<DerivedBalances> derived;
  for (tallymar::BalanceLookup::Walk walk = statements.walk(); walk.next();) {
    const tallymar::StatementBalances& at = walk.statement();
    if (!derived || at.account != account) {
      account = at.account;
      derived.emplace(conversion.converter, conversion.rates);
    }
    Statement s;
    balancesOf.reset();
    balancesOf.bind(1, at.ordinal);
    while (balancesOf.step())
      s.balances.push_back({balancesOf.integer(0), balancesOf.text(1), balancesOf.text(2), balancesOf.integer(3), 0});
    movesOf.reset();
    movesOf.bind(1, at.ordinal);
    const bool moves = movesOf.step() && movesOf.integer(0) > 0;
    if (moves) {
      s.sourceMoves = movesOf.integer(1);
      s.convertedMoves = movesOf.integer(2);
    }
    movesOf.reset();
    if (!moves && s.balances.empty()) continue;
    s.settle();
    derived->next(s, at.day);
    for (const Balance& b : s.balances) {
      settle.reset();
      settle.bind(1, b.converted).bind(2, b.rowid);
      settle.run();
    }
  }
}

// Writes the conversion in one transaction: the balances, the rows (through
// converted()), their currency codes and the data set's Currency record, or none
// of them. Returns the number of rows converted.
int64_t storeConversion(db::Connection& db, db::Connection& scratch, const std::string& source,
                        const std::string& target, RowConversion& conversion) {
  const int registered = sqlite3_create_function_v2(db.handle(), "converted", -1, SQLITE_UTF8, &conversion,
                                                    &convertedAmount, nullptr, nullptr, nullptr);
  if (registered != SQLITE_OK) throw db::Error(sqlite3_errmsg(db.handle()), registered);
  conversion.movedDetail = scratch.prepare("SELECT minor FROM moved WHERE rowid = ?");
  {
    auto any = scratch.prepare("SELECT 1 FROM moved LIMIT 1");
    conversion.anyMoved = any.step();
  }

  db.begin();
  try {
    // The balances first: which of them have no currency of their own but a
    // statement in the source currency is read from the rows before they change.
    auto currency = db.prepare(std::string("UPDATE Balansen SET Ccy = ?2 WHERE ") + kBalancesToConvert);
    currency.bind(1, source).bind(2, target);
    currency.run();
    auto amount = db.prepare("UPDATE Balansen SET Amt = ?, CdtDbtInd = ? WHERE rowid = ?");
    auto balances = scratch.prepare("SELECT rowid, indicator, micro, converted FROM cbal ORDER BY rowid");
    while (balances.step()) {
      const int64_t micro = balances.integer(2), converted = balances.integer(3);
      // The direction as stored unless the amount changed sides.
      std::string indicator(balances.textView(1));
      if (converted < 0 && micro >= 0) indicator = "DBIT";
      if (converted > 0 && micro <= 0) indicator = "CRDT";
      amount.reset();
      amount.bind(1, conversion.converter.stored(converted < 0 ? -converted : converted))
          .bind(2, indicator)
          .bind(3, balances.integer(0));
      amount.run();
    }

    // An empty amount stays empty: multiplying it would store 0.
    const int64_t converted = db::updateInRowidRanges(
        db, "Transactions",
        "UPDATE Transactions SET "
        "Amt = CASE WHEN Amt IS NULL OR Amt = '' THEN Amt ELSE converted(Amt, BookgDt) END, "
        "AmtDtlsAmt = CASE WHEN AmtDtlsAmt IS NULL OR AmtDtlsAmt = '' THEN AmtDtlsAmt "
        "ELSE converted(AmtDtlsAmt, BookgDt, rowid) END, "
        "StmtCcy = ?1 WHERE StmtCcy = ?2 AND rowid BETWEEN ?3 AND ?4",
        {target, source});
    // The data set's currency follows its rows, unless it named another currency.
    auto count = db.prepare("SELECT COUNT(*) FROM Generiek WHERE veld = 'Currency'");
    const bool hasCurrency = count.step() && count.integer(0) > 0;
    if (hasCurrency) {
      auto set = db.prepare(
          "UPDATE Generiek SET info = ? WHERE veld = 'Currency' AND (IFNULL(info, '') = '' OR UPPER(info) = ?)");
      set.bind(1, target).bind(2, toUpperAscii(source));
      set.run();
    } else {
      auto add = db.prepare("INSERT INTO Generiek (veld, info) VALUES ('Currency', ?)");
      add.bind(1, target);
      add.run();
    }
    db.commit();
    return converted;
  } catch (...) {
    db.rollback();
    throw;
  }
}

// The UI text of the conversion's done message.
constexpr int64_t kTextDone = 358;

}  // namespace

std::string ConversionDoneText(const ConversionOutcome& outcome) {
  if (outcome.result != ConversionResult::Converted) return outcome.message;
  return RIVIruFUNCT::Tekst(kTextDone);
}

DialogAnswer CheckConversionDialog(const std::string& source, const std::string& targetText, bool useEcb,
                                   const std::string& rateText) {
  DialogAnswer answer;
  const std::string target = toUpperAscii(trim(targetText));
  const std::string from = toUpperAscii(trim(source));
  if (target.empty()) {
    answer.message = "Geef een doelvaluta op / Enter a target currency.";
    return answer;
  }
  answer.choice.source = source;
  answer.choice.target = target;
  answer.choice.useEcb = useEcb;
  if (!useEcb) {
    const double rate = typedRate(rateText);
    if (!usableRate(rate)) {
      answer.message = "De wisselkoers moet een positief getal zijn / The exchange rate must be a positive number.";
      return answer;
    }
    answer.choice.manualRate = rate;
    answer.accepted = true;
    return answer;
  }
  if (from != kEuro && target != kEuro) {
    answer.messageText = 357;
    return answer;
  }
  const std::string code = from == kEuro ? target : from;
  if (!ECBfunctions::bCheckRefCurrencyExists(code)) {
    answer.messageText = 356;
    answer.code = code;
    return answer;
  }
  answer.accepted = true;
  return answer;
}

ConversionOutcome ConvertStoredAmounts(const ConversionChoice& choice, ECBfunctions& ecb, const std::string& today) {
  const std::string target = toUpperAscii(trim(choice.target));
  const std::string source = trim(choice.source);
  if (target.empty()) return refuse(ConversionResult::InvalidChoice, "Geen doelvaluta / No target currency.");
  if (!choice.useEcb && !usableRate(choice.manualRate))
    return refuse(ConversionResult::InvalidChoice,
                  "De wisselkoers moet een positief getal zijn / The exchange rate must be a positive number.");

  const auto file = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  db::Connection db;
  if (!std::filesystem::exists(file, ec) || !db.open(file, false))
    return refuse(ConversionResult::NoConnection, "Kan geen verbinding maken met de database / Can't connect to database.");

  try {
    // What it sorts or groups (the reach, every row) spills to temporary files
    // rather than grow in memory.
    db::boundSortMemory(db);
    // The statements as every export tells them apart, orders them and opens and
    // closes them; only the source currency's rows and balances convert.
    tallymar::BalanceLookup statements(file, /*byValueDate=*/false);
    db::Connection scratch = db::OpenScratchDatabase();
    scratch.executeOrThrow(kConversionSchema);
    scratch.begin();
    SourceStatements numbers{scratch.prepare("SELECT 1 FROM srcnum WHERE account = ? AND sequence = ?")};
    RateDates dates;
    readSourceRows(db, scratch, source, dates);
    if (dates.empty()) return refuse(ConversionResult::NoRows, "Geen records gevonden voor conversie / no records found.");
    addBalanceDates(db, source, numbers, dates);

    RowConversion conversion;
    if (auto refused = takeRates(choice, source, target, dates, ecb, today, conversion)) return *refused;

    const int64_t sourceHalfUnit = kMicro / powerOfTen(CurrencyDecimals(source)) / 2;
    convertMovements(db, scratch, source, statements, sourceHalfUnit, conversion);
    readBalances(db, scratch, source, statements);
    convertBalances(scratch, statements, conversion);

    ConversionOutcome outcome;
    outcome.rows = storeConversion(db, scratch, source, target, conversion);
    return outcome;
  } catch (const std::exception& e) {
    // The data set refused a statement, or an amount beyond any account's was found
    // before anything was written.
    return refuse(ConversionResult::DatabaseError, std::string("Databasefout: ") + e.what());
  }
}

void RunCurrencyConversion(const std::function<std::optional<ConversionChoice>(const std::string& source)>& dialog,
                           const std::function<void(const std::string& message)>& showMessage, ECBfunctions& ecb,
                           const std::string& today) {
  const std::string source = RIVIruFUNCT::sValuta;
  const std::optional<ConversionChoice> choice = dialog(source);
  if (!choice) return;
  RIVIruFUNCT::sValuta = choice->target;
  ConversionChoice run = *choice;
  run.source = source;
  const ConversionOutcome outcome = ConvertStoredAmounts(run, ecb, today);
  // A failed run changed nothing: the next one starts from the data set's currency.
  if (outcome.result != ConversionResult::Converted) RIVIruFUNCT::sValuta = source;
  showMessage(ConversionDoneText(outcome));
}

}  // namespace tallymar::currency
