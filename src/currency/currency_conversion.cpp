#include "currency/currency_conversion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "currency/ecb_rates.h"
#include "platform/number_text.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/database/row_visit.h"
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

// What the update of Transactions needs: the conversion, the rates, and the
// detail amounts that were moved by a minor unit so that an entry's details add
// up to the converted entry (row id to the amount as stored, in minor units).
struct RowConversion {
  Converter converter;
  Rates rates;
  std::unordered_map<int64_t, int64_t> sharedDetails;
};

// converted(amount, BookgDt [, rowid]): the amount in the target currency,
// rounded to its minor unit; a detail amount the entry's rounding moved, as moved.
void convertedAmount(sqlite3_context* context, int count, sqlite3_value** arguments) {
  auto* conversion = static_cast<RowConversion*>(sqlite3_user_data(context));
  try {
    if (count == 3 && !conversion->sharedDetails.empty()) {
      auto it = conversion->sharedDetails.find(sqlite3_value_int64(arguments[2]));
      if (it != conversion->sharedDetails.end()) {
        sqlite3_result_double(context, conversion->converter.stored(it->second));
        return;
      }
    }
    const int64_t rate = conversion->rates.at(db::valueText(arguments[1]));
    const int64_t minor = conversion->converter.minor(micros(sqlite3_value_double(arguments[0])), rate);
    sqlite3_result_double(context, conversion->converter.stored(minor));
  } catch (const std::exception& e) {
    sqlite3_result_error(context, e.what(), -1);
  }
}

// The statements (account and sequence number) that have rows in the source
// currency.
struct SourceStatements {
  std::unordered_set<std::string> keys;
};

std::string statementKey(sqlite3_value* account, sqlite3_value* sequence) {
  std::string key(db::valueText(account));
  key += '\x1f';
  key += db::valueText(sequence);
  return key;
}

// source_statement(StmtIBAN, StmtElctrncSeqNb): 1 when that statement has rows in
// the source currency.
void isSourceStatement(sqlite3_context* context, int, sqlite3_value** arguments) {
  const auto* statements = static_cast<const SourceStatements*>(sqlite3_user_data(context));
  sqlite3_result_int(context, statements->keys.count(statementKey(arguments[0], arguments[1])) ? 1 : 0);
}

// The balances in the source currency (?1): those that name it, and those that
// name none while their statement has rows in it.
constexpr const char* kBalancesToConvert =
    "(Ccy = ?1 OR (IFNULL(TRIM(Ccy), '') = '' AND source_statement(StmtIBAN, StmtElctrncSeqNb)))";

// Every row of Transactions in stored order (one plain pass over the table), with
// whether it is of the source currency (?1). The statements are told apart over
// all rows, as the exports do; the same scan then converts the source's rows.
constexpr const char* kRowScan =
    "SELECT visit_rows(BookgDt, StmtIBAN, StmtElctrncSeqNb, StmtId, FileName, ValDt, StmtCreDtTm, CdtDbtInd, "
    "Details, Amt, AmtDtlsAmt, rowid, StmtCcy = ?1, NTRYcount) FROM Transactions";
enum RowColumn : int {
  kBookgDt,
  kStmtIBAN,
  kStmtElctrncSeqNb,
  kStmtId,
  kFileName,
  kValDt,
  kStmtCreDtTm,
  kCdtDbtInd,
  kDetails,
  kAmt,
  kAmtDtlsAmt,
  kRowid,
  kToConvert,
  kNTRYcount
};

// Where a scanned row says it belongs; the views live while the row is visited.
tallymar::StatementSource sourceOf(sqlite3_value** row) {
  return {db::valueText(row[kStmtIBAN]), db::valueText(row[kStmtElctrncSeqNb]), db::valueText(row[kStmtId]),
          db::valueText(row[kFileName])};
}

// ---- the statements' balances, derived from their converted movements ----

// One stored balance of the source currency.
struct Balance {
  int64_t rowid = 0;
  size_t statement = 0;  // as the divider tells it
  std::string type;      // Tp as stored
  std::string date;
  std::string indicator;  // CdtDbtInd as stored
  int64_t micro = 0;      // signed
  int64_t converted = 0;  // signed minor units of the target, once worked out
};

// One statement as the balances and every export tell it apart (StatementDivider):
// an opening and a closing balance at most, the other balances it holds, and its
// movements in the source (signed millionths) and converted (signed minor units of
// the target).
struct Statement {
  std::string account, sequence;
  Balance* opening = nullptr;
  Balance* closing = nullptr;
  std::vector<Balance*> others;
  int64_t sourceMoves = 0, convertedMoves = 0;
  bool converts = false;  // it has rows or balances of the source currency
  bool moved = false;
  std::string start;  // the date it opens, for the account's order
  int64_t firstBalance = INT64_MAX;
  int64_t firstRow = INT64_MAX;
  size_t index = 0;  // the divider's number

  void move(std::string_view date, int64_t source, int64_t converted) {
    if (!moved || date < start) start.assign(date);
    moved = true;
    sourceMoves += source;
    convertedMoves += converted;
  }
  // Its balances in stored order: of several openings the earliest opens it (the
  // first stored of equal days), as it does in the balances the exports write.
  void add(Balance& b) {
    firstBalance = std::min(firstBalance, b.rowid);
    if (tallymar::isOpeningBalance(b.type)) {
      if (!opening) {
        opening = &b;
        return;
      }
      if (std::string_view(b.date).substr(0, 10) < std::string_view(opening->date).substr(0, 10)) {
        others.push_back(opening);
        opening = &b;
        return;
      }
    } else if (tallymar::isClosingBalance(b.type) && !closing) {
      closing = &b;
      return;
    }
    others.push_back(&b);
  }
  // The date it stands at among its account's statements: its opening's, else
  // its first movement's or its closing's, whichever is earlier.
  void settleStart() {
    if (opening)
      start = opening->date;
    else if (closing && (start.empty() || closing->date < start))
      start = closing->date;
  }
};

// Works out the converted balances of one account's statements, in the order of
// their dates. Every statement that has a balance of its own opens at the bank's
// opening (or its closing less its movements) converted at the rate of that
// balance's date, and closes at that opening plus its converted movements, so each
// statement adds up; what the bank's own figures leave inside a statement that does
// not add up is converted at its closing balance's date and kept. The rate's move
// between two days shows as the step from one day's last closing balance to the
// next day's first opening, and an opening is never carried on from another day's
// closing: a carried rate difference would pile up over the days and could turn a
// small balance's sign. Statements of one day that follow one another in the bank's
// balances (one opens where the one before closes) are taken in that chain, and
// each opens where the one before closed, converted, at whatever rates either
// opened and closed: the converted balances chain as the bank's did, so the day's
// order, decided on the bank's balances, stays, and the day closes where its last
// statement's converted closing is.
// A statement without a balance of its own opens where the one before closed. The
// statement's other balances keep their difference to its closing balance (else
// its opening balance), converted at their own dates' rates.
void deriveBalances(std::vector<Statement*>& statements, const Converter& converter, Rates& rates) {
  // The day a statement stands at among its account's: its closing balance's, else
  // the day it opens.
  auto dayOf = [](const Statement* s) {
    return std::string_view(s->closing ? s->closing->date : s->start).substr(0, 10);
  };
  std::sort(statements.begin(), statements.end(), [&dayOf](const Statement* a, const Statement* b) {
    if (dayOf(a) != dayOf(b)) return dayOf(a) < dayOf(b);
    if (a->start != b->start) return a->start < b->start;
    if (a->firstBalance != b->firstBalance) return a->firstBalance < b->firstBalance;
    if (a->firstRow != b->firstRow) return a->firstRow < b->firstRow;
    return a->index < b->index;
  });
  // Where a statement opens and closes in the bank's figures (millionths), as far
  // as its balances tell.
  auto bankEnds = [](const Statement& s) {
    tallymar::DayStatement d;
    d.sequence = s.sequence;
    d.movements = s.sourceMoves;
    if (s.opening) d.opening = s.opening->micro;
    if (s.closing) d.closing = s.closing->micro;
    completeBalances(d.opening, d.closing, d.movements);
    return d;
  };
  // The statements of one day, in their chain.
  std::optional<int64_t> carry;
  std::vector<tallymar::DayStatement> day;
  for (size_t begin = 0; begin < statements.size();) {
    size_t end = begin + 1;
    while (end < statements.size() && dayOf(statements[end]) == dayOf(statements[begin])) ++end;
    if (end - begin > 1) {
      day.clear();
      for (size_t k = begin; k < end; ++k) day.push_back(bankEnds(*statements[k]));
      const std::vector<size_t> chained = tallymar::chainOrder(day, carry);
      std::vector<Statement*> placed;
      for (size_t k : chained) placed.push_back(statements[begin + k]);
      std::copy(placed.begin(), placed.end(), statements.begin() + static_cast<std::ptrdiff_t>(begin));
    } else {
      const tallymar::DayStatement d = bankEnds(*statements[begin]);
      if (d.closing) carry = d.closing;
      else if (carry) *carry += d.movements;
    }
    begin = end;
  }
  auto convert = [&](int64_t micro, const std::string& date) { return converter.minor(micro, rates.at(date)); };
  bool carried = false;
  int64_t sourceEnd = 0, convertedEnd = 0;
  std::string_view endDay;  // the day the statement before stands at
  for (Statement* s : statements) {
    bool known = true;
    int64_t sourceOpen = 0, convertedOpen = 0;
    if (s->opening || s->closing) {
      const Balance& from = s->opening ? *s->opening : *s->closing;
      sourceOpen = s->opening ? from.micro : from.micro - s->sourceMoves;
      // The next of its day where the bank's balances chain opens where that one
      // closed, converted, whatever rates the two opened and closed at: a rate
      // difference shows between days, never inside a day's chain, so the day's
      // statements keep the order of the bank's balances.
      if (carried && sourceOpen == sourceEnd && dayOf(s) == endDay)
        convertedOpen = convertedEnd;
      else
        convertedOpen = convert(sourceOpen, from.date);
    } else if (carried) {
      sourceOpen = sourceEnd;
      convertedOpen = convertedEnd;
    } else {
      known = false;
    }
    int64_t convertedClose = convertedOpen + s->convertedMoves, sourceClose = sourceOpen + s->sourceMoves;
    if (s->closing) {
      convertedClose += convert(s->closing->micro - sourceClose, s->closing->date);
      sourceClose = s->closing->micro;
    }
    if (s->opening) s->opening->converted = convertedOpen;
    if (s->closing) s->closing->converted = convertedClose;
    for (Balance* b : s->others) {
      if (s->closing) b->converted = convertedClose + convert(b->micro - s->closing->micro, b->date);
      else if (s->opening) b->converted = convertedOpen + convert(b->micro - s->opening->micro, b->date);
      else b->converted = convert(b->micro, b->date);
    }
    if (known) {
      carried = true;
      sourceEnd = sourceClose;
      convertedEnd = convertedClose;
      endDay = dayOf(s);
    }
  }
}

// ---- the entries' details ----

// One detail row of an entry: its amount as stored (millionths), its direction and
// its statement.
struct Detail {
  int64_t rowid = 0;
  int64_t stored = 0;  // AmtDtlsAmt as stored
  int direction = 1;   // +1 for a credit
  size_t statement = 0;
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
                                int64_t sourceHalfUnit, std::unordered_map<int64_t, int64_t>& moved) {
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
    if (storedMinor != c.minor(d.stored, rate)) moved[d.rowid] = storedMinor;
  }
  return rounded;
}

// ---- the steps of a conversion, in the order it takes them ----

// The balances' statements, as the divider tells them apart: every balance of the
// data set goes to it in stored order (row id to statement).
std::unordered_map<int64_t, size_t> divideBalances(db::Connection& db, tallymar::StatementDivider& divider) {
  std::unordered_map<int64_t, size_t> balanceStatements;
  auto read = db.prepare(
      "SELECT rowid, IFNULL(StmtIBAN,''), IFNULL(StmtElctrncSeqNb,''), IFNULL(StmtId,''), IFNULL(FileName,''), "
      "IFNULL(Tp,''), IFNULL(Dt,''), Amt, IFNULL(CdtDbtInd,'') FROM Balansen ORDER BY rowid");
  while (read.step()) {
    const double amount = tallymar::signedAmount(read.textView(8), read.isNull(7) ? 0.0 : read.real(7));
    balanceStatements.emplace(read.integer(0),
                              divider.addBalance({read.textView(1), read.textView(2), read.textView(3), read.textView(4)},
                                                 read.textView(5), read.textView(6), amount));
  }
  return balanceStatements;
}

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

// Every row of the data set goes to the divider, in stored order, so that a
// statement here is the one the exports open and close. Returns the statement of
// each row to convert, in stored order; notes the statements with such rows and
// the rows' booking dates.
std::vector<size_t> divideRows(db::Connection& db, const std::string& source, tallymar::StatementDivider& divider,
                               SourceStatements& statements, RateDates& dates) {
  std::vector<size_t> rowStatements;
  std::string lastStatement;
  bool anyStatement = false;
  // Of each row whose statement the rows after it settle: its place in
  // rowStatements, or none for a row of another currency.
  constexpr size_t kOther = std::numeric_limits<size_t>::max();
  std::vector<size_t> pending;
  auto divide = [&](sqlite3_value** row) {
    const bool toConvert = sqlite3_value_int(row[kToConvert]) != 0;
    const std::string_view booked = db::valueText(row[kBookgDt]), valued = db::valueText(row[kValDt]),
                           created = db::valueText(row[kStmtCreDtTm]);
    const double amount =
        tallymar::signedAmount(db::valueText(row[kCdtDbtInd]),
                               tallymar::rowAmount(db::valueText(row[kDetails]), sqlite3_value_double(row[kAmt]),
                                                   sqlite3_value_double(row[kAmtDtlsAmt])));
    const size_t statement = divider.addRow(sourceOf(row), sqlite3_value_int64(row[kRowid]),
                                            tallymar::rowDay(false, booked, valued, created),
                                            tallymar::rowDay(true, booked, valued, created), amount);
    if (toConvert) {
      dates.add(booked);
      rowStatements.push_back(statement);
      const std::string key = statementKey(row[kStmtIBAN], row[kStmtElctrncSeqNb]);
      if (!anyStatement || key != lastStatement) {
        anyStatement = true;
        lastStatement = key;
        statements.keys.insert(key);
      }
    }
    if (statement == tallymar::StatementDivider::kPending)
      pending.push_back(toConvert ? rowStatements.size() - 1 : kOther);
  };
  db::visitRows(db, kRowScan, divide, [&](db::Statement& st) { st.bind(1, source); });
  const std::vector<tallymar::StatementDivider::Settled> settled = divider.settle();
  for (size_t k = 0; k < settled.size() && k < pending.size(); ++k)
    if (pending[k] != kOther) rowStatements[pending[k]] = settled[k].statement;
  return rowStatements;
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

// The movements of every statement, converted and rounded as they will be stored;
// the details of each entry shared out so that they add up to the converted entry
// (kept in `conversion` for the update). Rows come in stored order, an entry's
// details one after the other; the scan is the divider's, so the rows meet their
// statements (`rowStatements`) in order.
void convertMovements(db::Connection& db, const std::string& source, const std::vector<size_t>& rowStatements,
                      int64_t sourceHalfUnit, RowConversion& conversion, std::vector<Statement>& split) {
  OpenEntry entry;
  size_t next = 0;
  auto closeEntry = [&] {
    if (entry.details.empty()) return;
    const int64_t rate = conversion.rates.at(entry.date);
    const std::vector<int64_t> shares =
        shareEntry(entry, conversion, rate, std::max<int64_t>(sourceHalfUnit, 1), conversion.sharedDetails);
    for (size_t i = 0; i < shares.size(); ++i) {
      const Detail& d = entry.details[i];
      split[d.statement].move(entry.date, d.direction * d.stored, shares[i]);
    }
    entry.details.clear();
    entry.key.clear();
  };
  auto visit = [&](sqlite3_value** row) {
    if (sqlite3_value_int(row[kToConvert]) == 0) return;
    if (next >= rowStatements.size()) throw Failure("the rows changed while they were read");
    const size_t statement = rowStatements[next++];
    Statement& s = split.at(statement);
    s.converts = true;
    const int64_t rowid = sqlite3_value_int64(row[kRowid]);
    s.firstRow = std::min(s.firstRow, rowid);
    const std::string_view date = db::valueText(row[kBookgDt]);
    const int direction = tallymar::isDebit(db::valueText(row[kCdtDbtInd])) ? -1 : 1;
    if (!tallymar::isDetailRow(db::valueText(row[kDetails]))) {
      closeEntry();
      if (emptyAmount(row[kAmt])) return;
      const int64_t amount = micros(sqlite3_value_double(row[kAmt]));
      const int64_t converted = conversion.converter.minor(amount, conversion.rates.at(date));
      s.move(date, direction * amount, direction * converted);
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
    if (emptyAmount(row[kAmtDtlsAmt])) return;
    entry.details.push_back({rowid, micros(sqlite3_value_double(row[kAmtDtlsAmt])), direction, statement});
  };
  db::visitRows(db, kRowScan, visit, [&](db::Statement& st) { st.bind(1, source); });
  closeEntry();
}

// The balances to convert, each in its statement; one without an amount only
// takes the target's code.
std::vector<Balance> readBalances(db::Connection& db, const std::string& source,
                                  const std::unordered_map<int64_t, size_t>& balanceStatements) {
  std::vector<Balance> balances;
  auto read = db.prepare(std::string("SELECT rowid, IFNULL(Tp, ''), IFNULL(Dt, ''), Amt, IFNULL(CdtDbtInd, ''), "
                                     "Amt IS NULL OR Amt = '' FROM Balansen WHERE ") +
                         kBalancesToConvert + " ORDER BY rowid");
  read.bind(1, source);
  while (read.step()) {
    if (read.integer(5) != 0) continue;
    Balance b;
    b.rowid = read.integer(0);
    b.statement = balanceStatements.at(b.rowid);
    b.type = read.text(1);
    b.date = read.text(2);
    b.indicator = read.text(4);
    b.micro = micros(read.real(3));
    if (tallymar::isDebit(b.indicator)) b.micro = -b.micro;
    balances.push_back(std::move(b));
  }
  return balances;
}

// Gives each balance its converted amount: the balances join their statements,
// and each account's statements are worked out in the order of their dates.
void convertBalances(std::vector<Balance>& balances, std::vector<Statement>& split, RowConversion& conversion) {
  for (Balance& b : balances) {
    Statement& s = split.at(b.statement);
    s.converts = true;
    s.add(b);
  }
  std::map<std::string, std::vector<Statement*>> accounts;
  for (Statement& s : split) {
    if (!s.converts) continue;
    s.settleStart();
    accounts[s.account].push_back(&s);
  }
  for (auto& [account, list] : accounts) deriveBalances(list, conversion.converter, conversion.rates);
}

// Writes the conversion in one transaction: the balances, the rows (through
// converted()), their currency codes and the data set's Currency record, or none
// of them. Returns the number of rows converted.
int64_t storeConversion(db::Connection& db, const std::string& source, const std::string& target,
                        const std::vector<Balance>& balances, RowConversion& conversion) {
  const int registered = sqlite3_create_function_v2(db.handle(), "converted", -1, SQLITE_UTF8, &conversion,
                                                    &convertedAmount, nullptr, nullptr, nullptr);
  if (registered != SQLITE_OK) throw db::Error(sqlite3_errmsg(db.handle()), registered);

  db.begin();
  try {
    // The balances first: which of them have no currency of their own but a
    // statement in the source currency is read from the rows before they change.
    auto currency = db.prepare(std::string("UPDATE Balansen SET Ccy = ?2 WHERE ") + kBalancesToConvert);
    currency.bind(1, source).bind(2, target);
    currency.run();
    auto amount = db.prepare("UPDATE Balansen SET Amt = ?, CdtDbtInd = ? WHERE rowid = ?");
    for (const Balance& b : balances) {
      // The direction as stored unless the amount changed sides.
      std::string indicator = b.indicator;
      if (b.converted < 0 && b.micro >= 0) indicator = "DBIT";
      if (b.converted > 0 && b.micro <= 0) indicator = "CRDT";
      amount.reset();
      amount.bind(1, conversion.converter.stored(b.converted < 0 ? -b.converted : b.converted))
          .bind(2, indicator)
          .bind(3, b.rowid);
      amount.run();
    }

    // An empty amount stays empty: multiplying it would store 0.
    auto update = db.prepare(
        "UPDATE Transactions SET "
        "Amt = CASE WHEN Amt IS NULL OR Amt = '' THEN Amt ELSE converted(Amt, BookgDt) END, "
        "AmtDtlsAmt = CASE WHEN AmtDtlsAmt IS NULL OR AmtDtlsAmt = '' THEN AmtDtlsAmt "
        "ELSE converted(AmtDtlsAmt, BookgDt, rowid) END, "
        "StmtCcy = ? WHERE StmtCcy = ?");
    update.bind(1, target).bind(2, source);
    update.run();
    const int64_t converted = db.changes();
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

// The UI texts of the conversion's reach and of its done message (358 heads the latter).
constexpr int64_t kTextConverts = 495;
constexpr int64_t kTextLeaves = 496;
constexpr int64_t kTextNothingToConvert = 497;
constexpr int64_t kTextDone = 358;
constexpr int64_t kTextConverted = 498;
constexpr int64_t kTextLeft = 499;
constexpr int64_t kTextWithoutAccount = 383;

// Rows by currency and account, each pair once, in the order first stored; the rows
// of `source` matched as the conversion's update matches them.
ConversionReach reachOf(db::Connection& db, const std::string& source) {
  ConversionReach reach;
  reach.converted.currency = source;
  auto st = db.prepare(
      "SELECT IFNULL(StmtCcy, ''), IFNULL(StmtIBAN, ''), COUNT(*), MAX(IFNULL(StmtCcy = ?1, 0)) FROM Transactions "
      "GROUP BY IFNULL(StmtCcy, ''), IFNULL(StmtIBAN, '') ORDER BY MIN(rowid)");
  st.bind(1, source);
  while (st.step()) {
    CurrencyAccounts* into = &reach.converted;
    if (st.integer(3) == 0) {
      const std::string currency = st.text(0);
      auto it = std::find_if(reach.untouched.begin(), reach.untouched.end(),
                             [&](const CurrencyAccounts& c) { return c.currency == currency; });
      if (it == reach.untouched.end()) it = reach.untouched.insert(reach.untouched.end(), {currency, {}, 0});
      into = &*it;
    }
    into->accounts.push_back(st.text(1));
    into->rows += st.integer(2);
  }
  return reach;
}

// The accounts joined by ", "; an account written in groups ("12300 004 ...") keeps
// them together on one line (no-break spaces), so that a line breaks between accounts.
std::string accountList(const std::vector<std::string>& accounts) {
  std::string list;
  for (const std::string& account : accounts) {
    if (!list.empty()) list += ", ";
    list += account.empty() ? RIVIruFUNCT::Tekst(kTextWithoutAccount) : replaceAll(account, " ", "\u00A0");
  }
  return list;
}

// A text with XXX standing for a currency and YYY for its accounts.
std::string currencyLine(int64_t text, const CurrencyAccounts& rows) {
  return replaceAll(replaceAll(RIVIruFUNCT::Tekst(text), "XXX", rows.currency), "YYY", accountList(rows.accounts));
}

}  // namespace

ConversionReach ReachOfConversion(const std::string& source) {
  const auto file = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  db::Connection db;
  if (!std::filesystem::exists(file, ec) || !db.open(file, false)) return {{trim(source), {}, 0}, {}};
  try {
    return reachOf(db, trim(source));
  } catch (const std::exception&) {
    // A data set that cannot be read is reported by the conversion itself.
    return {{trim(source), {}, 0}, {}};
  }
}

std::string ConversionReachText(const ConversionReach& reach) {
  std::string text = reach.converted.rows == 0
                         ? replaceAll(RIVIruFUNCT::Tekst(kTextNothingToConvert), "XXX", reach.converted.currency)
                         : currencyLine(kTextConverts, reach.converted);
  for (const CurrencyAccounts& other : reach.untouched) text += "\n" + currencyLine(kTextLeaves, other);
  return text;
}

std::string ConversionDoneText(const ConversionOutcome& outcome) {
  if (outcome.result != ConversionResult::Converted) return outcome.message;
  std::string text = replaceAll(replaceAll(replaceAll(RIVIruFUNCT::Tekst(kTextDone), "XXX", std::to_string(outcome.rows)),
                                           "YYY", outcome.reach.converted.currency),
                                "ZZZ", outcome.target);
  text += "\n" + replaceAll(RIVIruFUNCT::Tekst(kTextConverted), "XXX", accountList(outcome.reach.converted.accounts));
  for (const CurrencyAccounts& other : outcome.reach.untouched) text += "\n" + currencyLine(kTextLeft, other);
  return text;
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
    // The statements as the balances and every export tell them apart; only the
    // source currency's rows and balances convert.
    tallymar::StatementDivider divider;
    const std::unordered_map<int64_t, size_t> balanceStatements = divideBalances(db, divider);
    SourceStatements statements;
    RateDates dates;
    const std::vector<size_t> rowStatements = divideRows(db, source, divider, statements, dates);
    if (dates.empty()) return refuse(ConversionResult::NoRows, "Geen records gevonden voor conversie / no records found.");
    addBalanceDates(db, source, statements, dates);

    RowConversion conversion;
    if (auto refused = takeRates(choice, source, target, dates, ecb, today, conversion)) return *refused;

    std::vector<Statement> split(divider.count());
    for (size_t i = 0; i < split.size(); ++i) {
      split[i].account = divider.key(i).account;
      split[i].sequence = divider.key(i).sequence;
      split[i].index = i;
    }
    const int64_t sourceHalfUnit = kMicro / powerOfTen(CurrencyDecimals(source)) / 2;
    convertMovements(db, source, rowStatements, sourceHalfUnit, conversion, split);
    std::vector<Balance> balances = readBalances(db, source, balanceStatements);
    convertBalances(balances, split, conversion);

    ConversionOutcome outcome;
    outcome.target = target;
    outcome.reach = reachOf(db, source);
    outcome.rows = storeConversion(db, source, target, balances, conversion);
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
