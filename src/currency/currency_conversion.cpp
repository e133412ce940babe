#include "currency/currency_conversion.h"

#include <cmath>
#include <system_error>
#include <utility>
#include <vector>

#include "currency/ecb_rates.h"
#include "store/dates.h"
#include "store/db.h"
#include "store/modules.h"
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
    std::vector<std::string> dates;
    {
      auto st = db.prepare(
          "SELECT IFNULL(BookgDt, '') AS d FROM Transactions WHERE StmtCcy = ? GROUP BY d ORDER BY d");
      st.bind(1, source);
      while (st.step()) dates.push_back(st.text(0));
    }
    if (dates.empty())
      return refuse(ConversionResult::NoRows, "Geen records gevonden voor conversie / no records found.");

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

    db.begin();
    try {
      db.executeOrThrow("CREATE TEMP TABLE IF NOT EXISTS conversion_rates (d TEXT PRIMARY KEY, f REAL)");
      db.executeOrThrow("DELETE FROM temp.conversion_rates");
      auto insert = db.prepare("INSERT INTO temp.conversion_rates (d, f) VALUES (?, ?)");
      for (size_t i = 0; i < dates.size(); ++i) {
        insert.bind(1, dates[i]).bind(2, factors[i]);
        insert.run();
        insert.reset();
      }
      // An empty amount stays empty: multiplying it would store 0.
      auto update = db.prepare(
          "UPDATE Transactions SET "
          "Amt = CASE WHEN Amt IS NULL OR Amt = '' THEN Amt ELSE Amt * "
          "(SELECT f FROM temp.conversion_rates WHERE d = IFNULL(BookgDt, '')) END, "
          "AmtDtlsAmt = CASE WHEN AmtDtlsAmt IS NULL OR AmtDtlsAmt = '' THEN AmtDtlsAmt ELSE AmtDtlsAmt * "
          "(SELECT f FROM temp.conversion_rates WHERE d = IFNULL(BookgDt, '')) END, "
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
  showMessage(outcome.result == ConversionResult::Converted ? RIVIruFUNCT::Tekst(358) : outcome.message);
}

}  // namespace tallymar::currency
