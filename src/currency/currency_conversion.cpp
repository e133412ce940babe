#include "currency/currency_conversion.h"

#include <algorithm>
#include <climits>
#include <cmath>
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
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/currency_units.h"
#include "store/dates.h"
#include "store/db.h"
#include "store/modules.h"
#include "store/row_visit.h"
#include "store/statements.h"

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
    throw std::range_error("bedrag buiten bereik / amount out of range");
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
      if (it == byDate.end()) throw std::runtime_error("no exchange rate for " + std::string(date));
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

// ---- the statements' balances, derived from their converted movements ----

// One stored balance of the source currency.
struct Balance {
  int64_t rowid = 0;
  std::string type;  // Tp, upper-cased
  std::string date;
  std::string indicator;  // CdtDbtInd as stored
  int64_t micro = 0;      // signed
  int64_t converted = 0;  // signed minor units of the target, once worked out
};

// The movements of one statement on one date: the source amounts (signed
// millionths) and their converted amounts (signed minor units of the target).
struct Movements {
  int64_t source = 0;
  int64_t converted = 0;
};

// What one file wrote under one account, sequence number and statement id: its
// balances in stored order and its movements by booking date.
struct StatementGroup {
  std::string account;
  int64_t firstBalance = INT64_MAX;
  int64_t firstRow = INT64_MAX;
  std::vector<Balance> balances;
  std::map<std::string, Movements> days;
};

std::string groupKey(std::string_view account, std::string_view sequence, std::string_view id,
                     std::string_view file) {
  std::string key(account);
  for (std::string_view part : {sequence, id, file}) {
    key += '\x1f';
    key += part;
  }
  return key;
}

// One statement: an opening and a closing balance at most, the other balances
// it holds, and its movements.
struct Statement {
  Balance* opening = nullptr;
  Balance* closing = nullptr;
  std::vector<Balance*> others;
  Movements movements;
  std::string start;  // the date it opens, for the account's order
  int64_t firstBalance = INT64_MAX;
  int64_t firstRow = INT64_MAX;
  size_t index = 0;  // its place in its group
};

// Splits a group into its statements. Usually a group is one statement; a file
// that numbers several statements of an account alike gives one group with a
// balance pair per statement: a second opening or closing balance starts the next
// one, and each date's movements go to the first statement that closes on or
// after it.
std::vector<Statement> statementsOf(StatementGroup& group) {
  std::vector<Statement> statements(1);
  for (Balance& b : group.balances) {
    Statement* current = &statements.back();
    const bool opening = tallymar::isOpeningBalance(b.type), closing = tallymar::isClosingBalance(b.type);
    if ((opening && current->opening) || (closing && current->closing)) {
      statements.emplace_back();
      current = &statements.back();
    }
    if (opening) current->opening = &b;
    else if (closing) current->closing = &b;
    else current->others.push_back(&b);
    current->firstBalance = std::min(current->firstBalance, b.rowid);
  }
  for (const auto& [date, moves] : group.days) {
    Statement* target = &statements.back();
    for (Statement& s : statements)
      if (s.closing && s.closing->date >= date) {
        target = &s;
        break;
      }
    target->movements.source += moves.source;
    target->movements.converted += moves.converted;
    if (target->start.empty() || date < target->start) target->start = date;
    target->firstRow = std::min(target->firstRow, group.firstRow);
  }
  for (size_t i = 0; i < statements.size(); ++i) {
    Statement& s = statements[i];
    s.index = i;
    if (s.opening) s.start = s.opening->date;
    else if (s.closing && (s.start.empty() || s.closing->date < s.start)) s.start = s.closing->date;
    if (s.firstBalance == INT64_MAX) s.firstBalance = group.firstBalance;
  }
  return statements;
}

// Works out the converted balances of one account's statements, in the order of
// their dates. Every statement that has a balance of its own opens at the bank's
// opening (or its closing less its movements) converted at the rate of that
// balance's date, and closes at that opening plus its converted movements, so each
// statement adds up; what the bank's own figures leave inside a statement that does
// not add up is converted at its closing balance's date and kept. The rate's move
// between two statements shows as the step from one closing balance to the next
// opening, and an opening is never carried on from a closing at an older rate: a
// carried rate difference would pile up over the statements and could turn a small
// balance's sign. A statement without a balance of its own opens where the one
// before closed. The statement's other balances keep their difference to its
// closing balance (else its opening balance), converted at their own dates' rates.
void deriveBalances(std::vector<Statement*>& statements, const Converter& converter, Rates& rates) {
  std::sort(statements.begin(), statements.end(), [](const Statement* a, const Statement* b) {
    if (a->start != b->start) return a->start < b->start;
    if (a->firstBalance != b->firstBalance) return a->firstBalance < b->firstBalance;
    if (a->firstRow != b->firstRow) return a->firstRow < b->firstRow;
    return a->index < b->index;
  });
  auto convert = [&](int64_t micro, const std::string& date) { return converter.minor(micro, rates.at(date)); };
  bool carried = false;
  int64_t sourceEnd = 0, convertedEnd = 0;
  for (Statement* s : statements) {
    const Movements& m = s->movements;
    bool known = true;
    int64_t sourceOpen = 0, convertedOpen = 0;
    if (s->opening || s->closing) {
      const Balance& from = s->opening ? *s->opening : *s->closing;
      sourceOpen = s->opening ? from.micro : from.micro - m.source;
      convertedOpen = convert(sourceOpen, from.date);
    } else if (carried) {
      sourceOpen = sourceEnd;
      convertedOpen = convertedEnd;
    } else {
      known = false;
    }
    int64_t convertedClose = convertedOpen + m.converted, sourceClose = sourceOpen + m.source;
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
    }
  }
}

// ---- the entries' details ----

// One detail row of an entry: its amount as stored (millionths) and its direction.
struct Detail {
  int64_t rowid = 0;
  int64_t stored = 0;  // AmtDtlsAmt as stored
  int direction = 1;   // +1 for a credit
};

// The details of one entry, read one after the other.
struct OpenEntry {
  std::string key;    // group key, entry number and booking date
  std::string group;  // group key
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

}  // namespace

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
    // The booking dates of the rows to convert, ascending; a missing date reads as "".
    // Collected while reading rather than grouped in SQL: rows come in runs of one
    // date, and a set of a few thousand dates beats sorting a million rows.
    std::vector<std::string> dates;
    SourceStatements statements;
    {
      std::set<std::string, std::less<>> seen;
      std::string last, lastStatement;
      bool any = false, anyStatement = false;
      auto collect = [&](sqlite3_value** row) {
        const std::string_view date = db::valueText(row[0]);
        if (any && date == last) return;
        any = true;
        last.assign(date);
        seen.insert(last);
      };
      auto collectRow = [&](sqlite3_value** row) {
        collect(row);
        const std::string key = statementKey(row[1], row[2]);
        if (anyStatement && key == lastStatement) return;
        anyStatement = true;
        lastStatement = key;
        statements.keys.insert(key);
      };
      db::visitRows(db, "SELECT visit_rows(BookgDt, StmtIBAN, StmtElctrncSeqNb) FROM Transactions WHERE StmtCcy = ?",
                    collectRow, [&](db::Statement& st) { st.bind(1, source); });
      if (seen.empty())
        return refuse(ConversionResult::NoRows, "Geen records gevonden voor conversie / no records found.");

      // The balances go with the rows; their dates need rates too.
      const int registered =
          sqlite3_create_function_v2(db.handle(), "source_statement", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                     &statements, &isSourceStatement, nullptr, nullptr, nullptr);
      if (registered != SQLITE_OK) throw db::Error(sqlite3_errmsg(db.handle()), registered);
      any = false;
      db::visitRows(db, std::string("SELECT visit_rows(Dt) FROM Balansen WHERE ") + kBalancesToConvert, collect,
                    [&](db::Statement& st) { st.bind(1, source); });
      dates.assign(seen.begin(), seen.end());
    }

    RowConversion conversion;
    conversion.converter.unit = powerOfTen(CurrencyDecimals(target));
    if (choice.useEcb) {
      conversion.converter.divide = textEqualsIgnoreCase(target, kEuro);
      const std::string series = conversion.converter.divide ? toUpperAscii(source) : target;
      std::string first = kFirstRateDate;
      for (const std::string& d : dates) {
        if (auto date = parseIsoDate(d, true)) {
          const std::string weekBefore = formatIsoDate(addDays(*date, -7));
          if (weekBefore < first) first = weekBefore;
          break;
        }
      }
      if (!ecb.bGetExchangeRates(series, kEuro, first, today))
        return refuse(ConversionResult::RatesUnavailable, ecb.sError);
    }

    // Every rate before any write: one date without a usable rate refuses the run.
    for (const std::string& d : dates) {
      const double rate = choice.useEcb ? ecb.GetRateForDate(d) : choice.manualRate;
      if (!usableRate(rate)) {
        const std::string shown = d.empty() ? "(geen datum / no date)" : d;
        return refuse(ConversionResult::MissingRate,
                      "Geen wisselkoers voor " + shown + " / No exchange rate for " + shown + ".");
      }
      conversion.rates.byDate.emplace(d, rateUnits(rate));
    }

    // The movements of every statement, converted and rounded as they will be
    // stored, by booking date; the details of each entry shared out so that they
    // add up to the converted entry. Rows come in stored order, an entry's
    // details one after the other.
    std::unordered_map<std::string, StatementGroup> groups;
    const int64_t sourceHalfUnit = kMicro / powerOfTen(CurrencyDecimals(source)) / 2;
    {
      StatementGroup* group = nullptr;
      std::string lastGroup;
      OpenEntry entry;
      // The day of the row before: rows come in runs of one statement and date.
      Movements* day = nullptr;
      const StatementGroup* dayGroup = nullptr;
      std::string dayDate;
      auto groupOf = [&](const std::string& key, sqlite3_value* account) -> StatementGroup& {
        if (!group || key != lastGroup) {
          group = &groups[key];
          if (group->account.empty()) group->account.assign(db::valueText(account));
          lastGroup = key;
        }
        return *group;
      };
      auto addMovement = [&](const std::string& key, const std::string& date, int64_t sourceMicro,
                             int64_t converted) {
        Movements& m = groups[key].days[date];
        m.source += sourceMicro;
        m.converted += converted;
      };
      auto closeEntry = [&] {
        if (entry.details.empty()) return;
        const int64_t rate = conversion.rates.at(entry.date);
        const std::vector<int64_t> shares =
            shareEntry(entry, conversion, rate, std::max<int64_t>(sourceHalfUnit, 1), conversion.sharedDetails);
        for (size_t i = 0; i < shares.size(); ++i)
          addMovement(entry.group, entry.date, entry.details[i].direction * entry.details[i].stored, shares[i]);
        entry.details.clear();
        entry.key.clear();
      };
      // Columns: 0 BookgDt, 1 StmtIBAN, 2 StmtElctrncSeqNb, 3 StmtId, 4 FileName,
      // 5 NTRYcount, 6 Amt, 7 AmtDtlsAmt, 8 CdtDbtInd, 9 Details, 10 rowid.
      auto visit = [&](sqlite3_value** row) {
        const std::string key = groupKey(db::valueText(row[1]), db::valueText(row[2]), db::valueText(row[3]),
                                         db::valueText(row[4]));
        StatementGroup& g = groupOf(key, row[1]);
        const int64_t rowid = sqlite3_value_int64(row[10]);
        g.firstRow = std::min(g.firstRow, rowid);
        const std::string_view date = db::valueText(row[0]);
        const int direction = tallymar::isDebit(db::valueText(row[8])) ? -1 : 1;
        if (!tallymar::isDetailRow(db::valueText(row[9]))) {
          closeEntry();
          if (emptyAmount(row[6])) return;
          const int64_t amount = micros(sqlite3_value_double(row[6]));
          const int64_t converted = conversion.converter.minor(amount, conversion.rates.at(date));
          if (!day || dayGroup != &g || date != dayDate) {
            day = &g.days[std::string(date)];
            dayGroup = &g;
            dayDate.assign(date);
          }
          day->source += direction * amount;
          day->converted += direction * converted;
          return;
        }
        std::string entryKey = key;
        entryKey += '\x1f';
        entryKey += db::valueText(row[5]);
        entryKey += '\x1f';
        entryKey += date;
        if (entryKey != entry.key) {
          closeEntry();
          entry.key = std::move(entryKey);
          entry.group = key;
          entry.date.assign(date);
          entry.hasEntryAmount = !emptyAmount(row[6]);
          entry.entryAmount = entry.hasEntryAmount ? micros(sqlite3_value_double(row[6])) : 0;
        }
        if (emptyAmount(row[7])) return;
        entry.details.push_back({rowid, micros(sqlite3_value_double(row[7])), direction});
      };
      db::visitRows(db,
                    "SELECT visit_rows(BookgDt, StmtIBAN, StmtElctrncSeqNb, StmtId, FileName, NTRYcount, Amt, "
                    "AmtDtlsAmt, CdtDbtInd, Details, rowid) FROM Transactions WHERE StmtCcy = ?",
                    visit, [&](db::Statement& st) { st.bind(1, source); });
      closeEntry();
    }

    // The balances to convert, by statement; one without an amount only takes the
    // target's code.
    {
      auto read = db.prepare(
          std::string("SELECT rowid, IFNULL(StmtIBAN, ''), IFNULL(StmtElctrncSeqNb, ''), IFNULL(StmtId, ''), "
                      "IFNULL(FileName, ''), UPPER(TRIM(IFNULL(Tp, ''))), IFNULL(Dt, ''), Amt, "
                      "IFNULL(CdtDbtInd, ''), Amt IS NULL OR Amt = '' FROM Balansen WHERE ") +
          kBalancesToConvert + " ORDER BY rowid");
      read.bind(1, source);
      while (read.step()) {
        if (read.integer(9) != 0) continue;
        StatementGroup& g = groups[groupKey(read.textView(1), read.textView(2), read.textView(3), read.textView(4))];
        if (g.account.empty()) g.account = read.text(1);
        Balance b;
        b.rowid = read.integer(0);
        b.type = read.text(5);
        b.date = read.text(6);
        b.indicator = read.text(8);
        b.micro = micros(read.real(7));
        if (tallymar::isDebit(b.indicator)) b.micro = -b.micro;
        g.firstBalance = std::min(g.firstBalance, b.rowid);
        g.balances.push_back(std::move(b));
      }
    }

    // Each account's statements, in the order of their dates.
    std::vector<std::vector<Statement>> split;
    split.reserve(groups.size());
    std::map<std::string, std::vector<Statement*>> accounts;
    for (auto& [key, group] : groups) split.push_back(statementsOf(group));
    {
      size_t i = 0;
      for (auto& [key, group] : groups) {
        for (Statement& s : split[i]) accounts[group.account].push_back(&s);
        ++i;
      }
    }
    for (auto& [account, list] : accounts) deriveBalances(list, conversion.converter, conversion.rates);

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
      for (const auto& [key, group] : groups) {
        for (const Balance& b : group.balances) {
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
      ConversionOutcome outcome;
      outcome.rows = converted;
      return outcome;
    } catch (...) {
      db.rollback();
      throw;
    }
  } catch (const db::Error& e) {
    return refuse(ConversionResult::DatabaseError, std::string("Databasefout: ") + e.what());
  } catch (const std::exception& e) {
    // An amount beyond any account's, found before anything was written.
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
  RIVIruFUNCT::bECBkoers = choice->useEcb;
  if (!choice->useEcb) RIVIruFUNCT::dExchangeRate = choice->manualRate;
  ConversionChoice run = *choice;
  run.source = source;
  const ConversionOutcome outcome = ConvertStoredAmounts(run, ecb, today);
  // A failed run changed nothing: the next one starts from the data set's currency.
  if (outcome.result != ConversionResult::Converted) RIVIruFUNCT::sValuta = source;
  showMessage(outcome.result == ConversionResult::Converted ? RIVIruFUNCT::Tekst(358) : outcome.message);
}

}  // namespace tallymar::currency
