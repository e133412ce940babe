#pragma once
// ECBfunctions: the client of the European Central Bank's statistical data service.
// It fetches the daily reference rates of one currency against another for a
// period, keeps them as a table from date to rate, and answers the rate that
// applies on a date (the latest published rate on or before it).
#include <map>
#include <optional>
#include <string>

#include "platform/http.h"

namespace tallymar::currency {
// The service's base address: $TALLYMAR_ECB_URL, else https://data-api.ecb.europa.eu.
std::string EcbBaseAddress();
}  // namespace tallymar::currency

class ECBfunctions {
 public:
  ECBfunctions();
  virtual ~ECBfunctions() = default;

  // Why the last fetch failed, for the user's message.
  enum class Failure {
    None,
    NoConnection,  // the service could not be reached
    TimedOut,      // it did not answer in time
    NoResults,     // it has no rates for the currency and period
    Unusable,      // its answer was empty, an error page or unreadable
  };

  bool bError = false;
  std::string sError;  // English failure text of the last fetch, "" after a success
  Failure failure = Failure::None;
  // Date (YYYY-MM-DD as the service gives it) to units of the first currency per
  // unit of the second; absent until a fetch parsed a reply.
  std::optional<std::map<std::string, double>> ExchangeRates;

  // Where requests go, and how long one may take in all.
  std::string sBaseAddress;
  long iTimeoutSeconds = 30;

  // Fetches the rates of `currency` against `base` from `firstDate` to `lastDate`
  // (YYYY-MM-DD). The codes are trimmed and upper-cased; every value is
  // percent-encoded into the address. True when a rate table was obtained.
  bool bGetExchangeRates(const std::string& currency, const std::string& base, const std::string& firstDate,
                         const std::string& lastDate);
  // The rate on `date`, else on the latest earlier date with one; -1 without either.
  double GetRateForDate(const std::string& date) const;
  // True when the code, upper-cased, is one of the 30 ECB reference currencies.
  static bool bCheckRefCurrencyExists(const std::string& code);
  // The rates of an SDMX-ML generic data reply, elements matched by local name;
  // nothing when the text is not such a reply or an observation lacks its date or value.
  static std::optional<std::map<std::string, double>> GetExchangeRatesFromXML(const std::string& reply);

 protected:
  // The one network call; a test or benchmark may answer it without a network.
  virtual tallymar::platform::HttpReply fetch(const std::string& url);

 private:
  bool fail(Failure why, std::string message);
};

namespace tallymar::currency {
// What the user is told when the ECB rates could not be had: what went wrong and
// what to do, in the language in force.
std::string EcbFailureMessage(ECBfunctions::Failure failure);
}  // namespace tallymar::currency
