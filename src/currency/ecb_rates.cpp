/*
 * Fetches a currency's daily rates from the ECB data service over HTTP, turns the XML reply into a
 * table from date to rate and answers look-ups in it. A fetch resets the error state, builds the
 * address, and either files the reply under a failure kind or passes its body to the parser.
 * Look-ups by date read that table, so they need a fetch first; the check of currency codes uses a
 * fixed list instead. Failures go through one helper that sets flag, kind and text together.
 */
#include "currency/ecb_rates.h"

#include <pugixml.hpp>

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/debug.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/program/modules.h"

namespace tallymar::currency {

std::string EcbFailureMessage(ECBfunctions::Failure failure) {
  switch (failure) {
    case ECBfunctions::Failure::NoConnection: return RIVIruFUNCT::Tekst(491);
    case ECBfunctions::Failure::TimedOut: return RIVIruFUNCT::Tekst(492);
    case ECBfunctions::Failure::NoResults: return RIVIruFUNCT::Tekst(494);
    // Both leave the switch for text 493, so a kind without a text of its own still gives the user
    // a message.
    case ECBfunctions::Failure::Unusable:
    case ECBfunctions::Failure::None: break;
  }
  return RIVIruFUNCT::Tekst(493);
}

std::string EcbBaseAddress() {
  const char* fromEnvironment = std::getenv("TALLYMAR_ECB_URL");
  // getenv returns null for an unset variable, hence the test before the dereference; a variable
  // set to empty text also falls back to the default.
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  return "https://data-api.ecb.europa.eu";
}

}  // namespace tallymar::currency

namespace {

struct ReferenceCurrency {
  std::string_view code;
  std::string_view name;
};

// The currencies the ECB publishes daily reference rates for (the euro is the base,
// not one of them).
constexpr std::array<ReferenceCurrency, 30> kReferenceCurrencies = {{
    {"USD", "US dollar"},        {"JPY", "Japanese yen"},          {"BGN", "Bulgarian lev"},
    {"CZK", "Czech koruna"},     {"DKK", "Danish krone"},          {"GBP", "Pound sterling"},
    {"HUF", "Hungarian forint"}, {"PLN", "Polish zloty"},          {"RON", "Romanian leu"},
    {"SEK", "Swedish krona"},    {"CHF", "Swiss franc"},           {"ISK", "Icelandic krona"},
    {"NOK", "Norwegian krone"},  {"TRY", "Turkish lira"},          {"AUD", "Australian dollar"},
    {"BRL", "Brazilian real"},   {"CAD", "Canadian dollar"},       {"CNY", "Chinese yuan renminbi"},
    {"HKD", "Hong Kong dollar"}, {"IDR", "Indonesian rupiah"},     {"ILS", "Israeli shekel"},
    {"INR", "Indian rupee"},     {"KRW", "South Korean won"},      {"MXN", "Mexican peso"},
    {"MYR", "Malaysian ringgit"}, {"NZD", "New Zealand dollar"},   {"PHP", "Philippine peso"},
    {"SGD", "Singapore dollar"}, {"THB", "Thai baht"},             {"ZAR", "South African rand"},
}};

// Drops a namespace prefix: "generic:Obs" gives "Obs", and a name without a colon comes back
// whole. The result is a view into the caller's text and must not outlive it.
std::string_view localName(const char* name) {
  std::string_view n(name);
  size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node childByLocalName(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node child : parent.children())
    if (child.type() == pugi::node_element && localName(child.name()) == name) return child;
  return {};
}

}  // namespace

ECBfunctions::ECBfunctions() : sBaseAddress(tallymar::currency::EcbBaseAddress()) {}

// Returns false so that a caller can record the failure and leave in one statement.
bool ECBfunctions::fail(Failure why, std::string message) {
  bError = true;
  failure = why;
  sError = std::move(message);
  // The technical reason stays in the debug output; the user reads EcbFailureMessage.
  tallymar::platform::debugLog("ECB rates: " + sError);
  return false;
}

tallymar::platform::HttpReply ECBfunctions::fetch(const std::string& url) {
  return tallymar::platform::httpGet(url, {"Accept: application/xml"}, iTimeoutSeconds);
}

bool ECBfunctions::bGetExchangeRates(const std::string& currency, const std::string& base,
                                     const std::string& firstDate, const std::string& lastDate) {
  using tallymar::platform::urlEncode;
  bError = false;
  sError.clear();
  failure = Failure::None;
  std::string address = sBaseAddress;
  while (!address.empty() && address.back() == '/') address.pop_back();
  address += "/service/data/EXR/D." + urlEncode(tallymar::toUpperAscii(tallymar::trim(currency))) + "." +
             urlEncode(tallymar::toUpperAscii(tallymar::trim(base))) + ".SP00.A?startPeriod=" +
             urlEncode(firstDate) + "&endPeriod=" + urlEncode(lastDate);

  const tallymar::platform::HttpReply reply = fetch(address);
  if (!reply.transferred)
    return fail(reply.timedOut ? Failure::TimedOut : Failure::NoConnection,
                "Error fetching or parsing exchange rates: " + reply.error);
  if (reply.body.empty()) return fail(Failure::Unusable, "No response from the ECB API");
  // Tested before the status: sent with status 404, this text would otherwise be reported as
  // Unusable instead of NoResults.
  if (tallymar::textEqualsIgnoreCase(tallymar::trimView(reply.body), "No results found."))
    return fail(Failure::NoResults, "No results found. ");
  // An error page (a proxy's, or the service's own) is not a rate table, even
  // when it happens to be well-formed XML.
  if (reply.status < 200 || reply.status > 299)
    return fail(Failure::Unusable, "Error fetching or parsing exchange rates: HTTP status " + std::to_string(reply.status));
  // Assigned before the check, so a reply that cannot be parsed also drops the table of an earlier
  // fetch. A reply without observations gives an empty table and counts as success; look-ups in it
  // return -1.
  ExchangeRates = GetExchangeRatesFromXML(reply.body);
  if (!ExchangeRates) return fail(Failure::Unusable, "Failed to parse exchange rates.");
  return true;
}

std::optional<std::map<std::string, double>> ECBfunctions::GetExchangeRatesFromXML(const std::string& reply) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(reply.data(), reply.size());
  if (!parsed) {
    tallymar::platform::debugLog(std::string("Error parsing XML: ") + parsed.description());
    return std::nullopt;
  }
  if (localName(doc.document_element().name()) != "GenericData") {
    tallymar::platform::debugLog("Error parsing XML: not an SDMX generic data reply");
    return std::nullopt;
  }
  std::map<std::string, double> rates;
  // Depth-first over every element: observations sit inside series inside the data set.
  std::vector<pugi::xml_node> pending{doc.document_element()};
  std::vector<pugi::xml_node> observations;
  while (!pending.empty()) {
    pugi::xml_node node = pending.back();
    pending.pop_back();
    if (localName(node.name()) == "Obs") {
      observations.push_back(node);
      continue;
    }
    // Children are pushed last to first so that they are popped in document order, which decides
    // which of two observations of one date wins.
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
      if (child.type() == pugi::node_element) pending.push_back(child);
  }
  for (const pugi::xml_node& obs : observations) {
    const pugi::xml_node dimension = childByLocalName(obs, "ObsDimension");
    const pugi::xml_node value = childByLocalName(obs, "ObsValue");
    // One incomplete observation rejects the whole reply; skipping it would leave a gap that
    // GetRateForDate fills with an older rate.
    if (!dimension || !value) {
      tallymar::platform::debugLog("Error parsing XML: an observation lacks its date or value");
      return std::nullopt;
    }
    // A later observation of the same date replaces an earlier one.
    rates[dimension.attribute("value").value()] = tallymar::leadingDouble(value.attribute("value").value());
  }
  return rates;
}

double ECBfunctions::GetRateForDate(const std::string& date) const {
  if (!ExchangeRates) {
    tallymar::platform::debugLog("Error retrieving rate: no exchange rates fetched");
    return -1;
  }
  // upper_bound finds the first date after the one asked for, and the entry before it is the
  // answer. With rates for 2024-03-28 and 2024-04-02, 2024-04-01 gets the rate of 03-28, while
  // 2024-03-27 lands on begin() and gives -1, as does an empty table. Comparing as text works
  // because YYYY-MM-DD sorts by date.
  auto after = ExchangeRates->upper_bound(date);
  if (after == ExchangeRates->begin()) return -1;
  return std::prev(after)->second;
}

// The code is not trimmed here, so " USD" is not found; neither is EUR.
bool ECBfunctions::bCheckRefCurrencyExists(const std::string& code) {
  const std::string upper = tallymar::toUpperAscii(code);
  for (const auto& currency : kReferenceCurrencies)
    if (currency.code == upper) return true;
  return false;
}
