#include "currency/currency_conversion.h"

#include <cmath>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "currency/ecb_rates.h"
#include "store/dates.h"
#include "store/db.h"
#include "store/modules.h"
#include "store/row_visit.h"
#include "store/text_helpers.h"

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

bool usableRate(double rate) { return std::isfinite(rate) && rate > 0; }

// The factor of each booking date, and the last one looked up: rows come in runs
// of one date, so most rows need no look-up.
struct Factors {
  std::unordered_map<std::string, double> byDate;
  std::string lastDate;
  double lastFactor = 0;
  bool hasLast = false;
};

// conversion_factor(BookgDt): the factor of the row's booking date (a missing date
// reads as ""). A date without one fails the statement, so no row is ever written
// with a made-up factor.
void factorOf(sqlite3_context* context, int, sqlite3_value** arguments) {
  auto* factors = static_cast<Factors*>(sqlite3_user_data(context));
  const std::string_view date = db::valueText(arguments[0]);
  if (!factors->hasLast || date != factors->lastDate) {
    auto it = factors->byDate.find(std::string(date));
    if (it == factors->byDate.end()) {
      sqlite3_result_error(context, ("no exchange rate for " + std::string(date)).c_str(), -1);
      return;
    }
    factors->lastDate.assign(date);
    factors->lastFactor = it->second;
    factors->hasLast = true;
  }
  sqlite3_result_double(context, factors->lastFactor);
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

      // The balances go with the rows, each at the rate of its own date.
      const int registered =
          sqlite3_create_function_v2(db.handle(), "source_statement", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                     &statements, &isSourceStatement, nullptr, nullptr, nullptr);
      if (registered != SQLITE_OK) throw db::Error(sqlite3_errmsg(db.handle()), registered);
      any = false;
      db::visitRows(db, std::string("SELECT visit_rows(Dt) FROM Balansen WHERE ") + kBalancesToConvert, collect,
                    [&](db::Statement& st) { st.bind(1, source); });
      dates.assign(seen.begin(), seen.end());
    }

    bool divide = false;
    if (choice.useEcb) {
      divide = textEqualsIgnoreCase(target, kEuro);
      const std::string series = divide ? toUpperAscii(source) : target;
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
    std::vector<double> factors;
    factors.reserve(dates.size());
    for (const std::string& d : dates) {
      double rate = choice.useEcb ? ecb.GetRateForDate(d) : choice.manualRate;
      if (!usableRate(rate)) {
        const std::string shown = d.empty() ? "(geen datum / no date)" : d;
        return refuse(ConversionResult::MissingRate,
                      "Geen wisselkoers voor " + shown + " / No exchange rate for " + shown + ".");
      }
      factors.push_back(divide ? 1.0 / rate : rate);
    }

    // The factor of each booking date, handed to the update as an SQL function: one
    // hash look-up per run of one date instead of a query per row.
    Factors factorByDate;
    for (size_t i = 0; i < dates.size(); ++i) factorByDate.byDate.emplace(dates[i], factors[i]);
    const int registered = sqlite3_create_function_v2(
        db.handle(), "conversion_factor", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &factorByDate, &factorOf, nullptr,
        nullptr, nullptr);
    if (registered != SQLITE_OK) throw db::Error(sqlite3_errmsg(db.handle()), registered);

    db.begin();
    try {
      // The balances first: which of them have no currency of their own but a
      // statement in the source currency is read from the rows before they change.
      auto balances = db.prepare(std::string("UPDATE Balansen SET "
                                             "Amt = CASE WHEN Amt IS NULL OR Amt = '' THEN Amt "
                                             "ELSE Amt * conversion_factor(Dt) END, Ccy = ?2 WHERE ") +
                                 kBalancesToConvert);
      balances.bind(1, source).bind(2, target);
      balances.run();

      // An empty amount stays empty: multiplying it would store 0.
      auto update = db.prepare(
          "UPDATE Transactions SET "
          "Amt = CASE WHEN Amt IS NULL OR Amt = '' THEN Amt ELSE Amt * conversion_factor(BookgDt) END, "
          "AmtDtlsAmt = CASE WHEN AmtDtlsAmt IS NULL OR AmtDtlsAmt = '' THEN AmtDtlsAmt "
          "ELSE AmtDtlsAmt * conversion_factor(BookgDt) END, "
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
