/*
 * Exercises the ECB exchange-rate client from XML reply to date lookup. Parsing tests hand XML
 * straight to GetExchangeRatesFromXML; fetch tests point sBaseAddress at a local HTTP server, so
 * they need no outside network. One ECBfunctions object carries the state between calls:
 * ExchangeRates holds the table that GetRateForDate reads, while bError, sError and failure
 * describe the last fetch. A table must therefore be fetched or assigned before a lookup can find
 * a rate.
 */
#include "currency/ecb_rates.h"

#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/program/modules.h"
#include "support/local_http_server.h"
#include "support/test_support.h"

using namespace tallymar::test;

namespace {

// The tests rely on this fixture having rates for 2, 3, 5 and 8 January 2024 and none for the days
// between; the gaps drive the fallback cases.
std::string usdReply() { return readFile(fixture("currency/usd_eur.xml")); }

TEST(EcbReply, ObservationsAreReadByLocalName) {
  const auto rates = ECBfunctions::GetExchangeRatesFromXML(usdReply());
  ASSERT_TRUE(rates);
  // Map equality compares the doubles without tolerance, so the parser has to produce the very
  // double the literal gives.
  const std::map<std::string, double> expected = {
      {"2024-01-02", 1.0956}, {"2024-01-03", 1.0919}, {"2024-01-05", 1.0921}, {"2024-01-08", 1.0946}};
  EXPECT_EQ(*rates, expected);

  // Another prefix for the same namespace reads the same.
  std::string renamed = tallymar::replaceAll(usdReply(), "generic:", "g:");
  // The declaration has an equals sign after the prefix, not a colon, so the first replacement
  // misses it. Without this second one the g: prefix would be undeclared.
  renamed = tallymar::replaceAll(renamed, "xmlns:generic=", "xmlns:g=");
  EXPECT_EQ(ECBfunctions::GetExchangeRatesFromXML(renamed), rates);
}

TEST(EcbReply, RepliesThatAreNoRateTable) {
  // The namespace addresses are just "m" and "g", yet the cases built on them must parse, so
  // reading cannot hinge on particular namespace addresses.
  const std::string open = "<message:GenericData xmlns:message=\"m\" xmlns:generic=\"g\"><message:DataSet>";
  const std::string close = "</message:DataSet></message:GenericData>";
  struct Case {
    const char* what;
    std::string reply;
    // An empty map means a valid reply without rates; nullopt means the reply was refused as a
    // whole. The two compare unequal, so the cases keep them apart.
    std::optional<std::map<std::string, double>> expected;
  };
  const Case cases[] = {
      {"no observations", open + close, std::map<std::string, double>{}},
      {"a later observation of a date wins",
       open + "<generic:Obs><generic:ObsDimension value=\"2024-01-02\"/><generic:ObsValue value=\"1.1\"/></generic:Obs>"
              "<generic:Obs><generic:ObsDimension value=\"2024-01-02\"/><generic:ObsValue value=\"1.2\"/></generic:Obs>" +
           close,
       std::map<std::string, double>{{"2024-01-02", 1.2}}},
      {"an observation without its value",
       open + "<generic:Obs><generic:ObsDimension value=\"2024-01-02\"/></generic:Obs>" + close, std::nullopt},
      {"not XML", "<html><body>Service unavailable<br></body>", std::nullopt},
      {"a well-formed page that is not SDMX", "<html><body><p>Error</p></body></html>", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ECBfunctions::GetExchangeRatesFromXML(c.reply), c.expected) << c.what;
}

TEST(EcbRates, RateForADateFallsBackToTheLatestEarlierRate) {
  ECBfunctions ecb;
  // -1 is the answer for "no rate", both without a table and for a date before the first entry, so
  // callers must test for it before calculating.
  EXPECT_EQ(ecb.GetRateForDate("2024-01-02"), -1) << "no table yet";
  ecb.ExchangeRates = ECBfunctions::GetExchangeRatesFromXML(usdReply());
  // ISO dates sort as text in calendar order, so the rate wanted is the one at the greatest key
  // not after the date: 2024-01-07 lies between 2024-01-05 and 2024-01-08 and gets 1.0921.
  const std::pair<const char*, double> cases[] = {
      {"2024-01-03", 1.0919},  // a published day
      {"2024-01-04", 1.0919},  // an unpublished weekday takes the day before
      {"2024-01-06", 1.0921},  // Saturday takes Friday
      {"2024-01-07", 1.0921},  // Sunday too
      {"2024-01-01", -1},      // before the first rate
      {"2023-12-29", -1},
      {"2024-03-01", 1.0946},  // after the last rate: the last one
  };
  for (const auto& [date, rate] : cases) EXPECT_EQ(ecb.GetRateForDate(date), rate) << date;
}

TEST(EcbRates, ReferenceCurrencies) {
  // Case is ignored but spaces are not: " USD" is unknown here, although bGetExchangeRates trims
  // its codes before building the request.
  const std::pair<const char*, bool> cases[] = {
      {"USD", true}, {"usd", true}, {"ZAR", true}, {"EUR", false}, {" USD", false}, {"XXX", false}, {"", false}};
  for (const auto& [code, known] : cases) EXPECT_EQ(ECBfunctions::bCheckRefCurrencyExists(code), known) << code;
}

TEST(EcbRates, RequestGoesToTheConfiguredServiceWithTrimmedCodes) {
  LocalHttpServer server([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply{200, usdReply()}; });
  ECBfunctions ecb;
  // The extra slash must not end up doubled: the expected target still starts with a single one.
  // Other tests leave the slash off, so both forms have to work.
  ecb.sBaseAddress = server.baseUrl() + "/";
  ASSERT_TRUE(ecb.bGetExchangeRates(" usd ", "eur", "2024-01-01", "2024-01-09")) << ecb.sError;
  EXPECT_FALSE(ecb.bError);
  EXPECT_EQ(ecb.sError, "");
  EXPECT_EQ(ecb.GetRateForDate("2024-01-06"), 1.0921);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/service/data/EXR/D.USD.EUR.SP00.A?startPeriod=2024-01-01&endPeriod=2024-01-09");
  EXPECT_EQ(requests[0].accept, "application/xml");

  // A value that would change the address is encoded, not pasted.
  ASSERT_TRUE(ecb.bGetExchangeRates("USD/../X", "EUR", "2024-01-01&x=1", "2024-01-09"));
  // The slash, ampersand and equals sign become %2F, %26 and %3D. The code thus stays one path
  // segment and "&x=1" stays part of startPeriod instead of becoming a parameter of its own.
  EXPECT_EQ(server.requests().back().target,
            "/service/data/EXR/D.USD%2F..%2FX.EUR.SP00.A?startPeriod=2024-01-01%26x%3D1&endPeriod=2024-01-09");
}

TEST(EcbRates, FailedRepliesKeepOrDropTheTableAsTheyShould) {
  using Failure = ECBfunctions::Failure;
  struct Case {
    const char* what;
    LocalHttpServer::Reply reply;
    std::string error;
    bool tableKept;  // else: absent
    Failure failure;
  };
  // The first three replies leave the earlier table usable; the truncated XML leaves no table at
  // all. NoResults is kept apart from Unusable because the user gets a different message for it.
  const Case cases[] = {
      {"no results", {404, "No results found.", "text/plain"}, "No results found. ", true, Failure::NoResults},
      {"empty reply", {200, ""}, "No response from the ECB API", true, Failure::Unusable},
      {"error page", {500, "<html><body><h1>Internal error</h1></body></html>", "text/html"},
       "Error fetching or parsing exchange rates: HTTP status 500", true, Failure::Unusable},
      {"unreadable reply", {200, "<message:GenericData"}, "Failed to parse exchange rates.", false, Failure::Unusable},
  };
  for (const auto& c : cases) {
    // The handler captures the case by reference, which holds because the server is destroyed at
    // the end of each round, before the case goes away.
    LocalHttpServer server([&](const LocalHttpServer::Request&) { return c.reply; });
    ECBfunctions ecb;
    ecb.sBaseAddress = server.baseUrl();
    // Seeding a table makes "kept" and "dropped" distinguishable; on a fresh object ExchangeRates
    // would be absent in either case.
    ecb.ExchangeRates = std::map<std::string, double>{{"2020-01-01", 2.0}};
    EXPECT_FALSE(ecb.bGetExchangeRates("USD", "EUR", "2024-01-01", "2024-01-09")) << c.what;
    EXPECT_TRUE(ecb.bError) << c.what;
    EXPECT_EQ(ecb.sError, c.error) << c.what;
    EXPECT_EQ(ecb.failure, c.failure) << c.what;
    EXPECT_EQ(ecb.ExchangeRates.has_value(), c.tableKept) << c.what;
  }
}

TEST(EcbRates, ARefusedConnectionIsNoConnection) {
  std::string closed;
  {
    // The server lives only in this inner block. Its address outlives it, so the fetch below meets
    // a port where nothing listens any more.
    LocalHttpServer server([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply{200, usdReply()}; });
    closed = server.baseUrl();
  }
  ECBfunctions ecb;
  ecb.sBaseAddress = closed;
  EXPECT_FALSE(ecb.bGetExchangeRates("USD", "EUR", "2024-01-01", "2024-01-09"));
  EXPECT_EQ(ecb.failure, ECBfunctions::Failure::NoConnection);
  EXPECT_TRUE(tallymar::startsWithIgnoreCase(ecb.sError, "Error fetching or parsing exchange rates: ")) << ecb.sError;
  // A later success forgets the failure.
  LocalHttpServer server([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply{200, usdReply()}; });
  ecb.sBaseAddress = server.baseUrl();
  EXPECT_TRUE(ecb.bGetExchangeRates("USD", "EUR", "2024-01-01", "2024-01-09"));
  EXPECT_EQ(ecb.failure, ECBfunctions::Failure::None);
}

// What the user is told names what went wrong and what to do, in the language in
// force, never the service's own English.
class EcbMessageTest : public StoreTest {};

TEST_F(EcbMessageTest, TheUserIsToldInTheLanguageInForce) {
  using Failure = ECBfunctions::Failure;
  const struct {
    const char* language;
    Failure failure;
    const char* begins;
  } cases[] = {
      {"DE", Failure::NoConnection, "Die Wechselkurse der EZB konnten nicht abgerufen werden"},
      {"NL", Failure::NoConnection, "De wisselkoersen van de ECB konden niet worden opgehaald"},
      {"EN", Failure::TimedOut, "The ECB did not answer in time."},
      {"FR", Failure::Unusable, "La BCE n'a pas fourni de taux de change utilisables."},
      {"DE", Failure::NoResults, "Die EZB hat keine Wechselkurse"},
  };
  for (const auto& c : cases) {
    // LoadTexts switches the language that EcbFailureMessage uses, so it has to come first. A
    // failed load ends the test, as the message would otherwise be judged in the wrong language.
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(c.language));
    const std::string message = tallymar::currency::EcbFailureMessage(c.failure);
    EXPECT_TRUE(tallymar::startsWithIgnoreCase(message, c.begins)) << c.language << ": " << message;
  }
  // Each names what to do instead: the rate of one's own.
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("DE"));
  for (Failure f : {Failure::NoConnection, Failure::TimedOut, Failure::Unusable, Failure::NoResults})
    EXPECT_NE(tallymar::currency::EcbFailureMessage(f).find("Wechselkurs ein"), std::string::npos);
}

TEST(EcbRates, StalledServiceTimesOut) {
  LocalHttpServer server([](const LocalHttpServer::Request&) {
    LocalHttpServer::Reply reply{200, usdReply()};
    // The reply itself is valid and only late: 4 seconds against a timeout of 1, a margin wide
    // enough that a slow machine does not change the outcome.
    reply.stallMilliseconds = 4000;
    return reply;
  });
  ECBfunctions ecb;
  ecb.sBaseAddress = server.baseUrl();
  ecb.iTimeoutSeconds = 1;
  EXPECT_FALSE(ecb.bGetExchangeRates("USD", "EUR", "2024-01-01", "2024-01-09"));
  EXPECT_TRUE(tallymar::startsWithIgnoreCase(ecb.sError, "Error fetching or parsing exchange rates: ")) << ecb.sError;
  EXPECT_FALSE(ecb.ExchangeRates.has_value());
}

}  // namespace
