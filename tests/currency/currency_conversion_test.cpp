#include "currency/currency_conversion.h"

#include "currency/ecb_rates.h"
#include "store/modules.h"
#include "store/text_helpers.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::currency::CheckConversionDialog;
using tallymar::currency::ConversionChoice;
using tallymar::currency::ConversionResult;
using tallymar::currency::ConvertStoredAmounts;

namespace {

// Answers the rate request without a network, with the rates of the fixture reply.
class CannedEcb : public ECBfunctions {
 public:
  std::vector<std::string> urls;
  tallymar::platform::HttpReply reply{true, 200, readFile(fixture("currency/usd_eur.xml")), ""};

 protected:
  tallymar::platform::HttpReply fetch(const std::string& url) override {
    urls.push_back(url);
    return reply;
  }
};

class ConversionTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
    CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  }
  void row(const std::string& ccy, const std::string& date, const std::string& amt, const std::string& details = "",
           const std::string& detailAmt = "") {
    std::map<std::string, std::string> columns = {{"StmtCcy", ccy}, {"BookgDt", date}, {"Amt", amt}};
    if (!details.empty()) columns["Details"] = details;
    if (!detailAmt.empty()) columns["AmtDtlsAmt"] = detailAmt;
    addTransaction(columns);
  }
  // Amt, AmtDtlsAmt and StmtCcy of every row in stored order, amounts rounded to cents.
  std::vector<std::vector<std::string>> amounts() {
    return query(
        "SELECT printf('%.2f', Amt), CASE WHEN AmtDtlsAmt IS NULL THEN '' ELSE printf('%.2f', AmtDtlsAmt) END, "
        "StmtCcy FROM Transactions ORDER BY ROWID");
  }
  void balance(const std::string& account, const std::string& seq, const std::string& ccy, const std::string& date,
               const std::string& amt) {
    addBalance({{"StmtIBAN", account},
                {"StmtElctrncSeqNb", seq},
                {"Tp", "PRCD"},
                {"Ccy", ccy},
                {"Dt", date},
                {"Amt", amt},
                {"CdtDbtInd", "CRDT"}});
  }
  // Amt and Ccy of every balance in stored order, amounts rounded to cents.
  std::vector<std::vector<std::string>> balances() {
    return query("SELECT printf('%.2f', Amt), IFNULL(Ccy, '') FROM Balansen ORDER BY ROWID");
  }
  std::string currencyRecord() { return CAMTMT940::sGetBANKalgemeen("Currency"); }
  CannedEcb ecb;
};

TEST_F(ConversionTest, ManualRateMultipliesAmountsAndDetailAmountsOfTheWorkingCurrencyOnly) {
  row("EUR", "2024-01-02", "10.00");
  row("EUR", "2024-01-06", "5.00", "true", "2.50");
  row("GBP", "2024-01-02", "7.00");
  const auto outcome = ConvertStoredAmounts({"EUR", "usd", false, 2.0}, ecb, "2024-01-09");
  ASSERT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
  EXPECT_EQ(outcome.rows, 2);
  EXPECT_EQ(amounts(), (std::vector<std::vector<std::string>>{
                           {"20.00", "", "USD"}, {"10.00", "5.00", "USD"}, {"7.00", "", "GBP"}}));
  EXPECT_EQ(currencyRecord(), "USD");
  EXPECT_TRUE(ecb.urls.empty()) << "a manual rate asks no service";
}

TEST_F(ConversionTest, EcbRatesMultiplyFromTheEuroAndDivideToIt) {
  row("EUR", "2024-01-03", "100.00");
  row("EUR", "2024-01-06", "100.00");  // Saturday: Friday's rate
  row("EUR", "2024-01-06", "200.00");
  row("EUR", "2024-01-03", "300.00");  // back to an earlier date's rate
  auto outcome = ConvertStoredAmounts({"EUR", " usd", true, 0}, ecb, "2024-01-09");
  ASSERT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
  EXPECT_EQ(amounts(), (std::vector<std::vector<std::string>>{{"109.19", "", "USD"},
                                                              {"109.21", "", "USD"},
                                                              {"218.42", "", "USD"},
                                                              {"327.57", "", "USD"}}));
  ASSERT_EQ(ecb.urls.size(), 1u) << "one request per run, not one per row or date";
  EXPECT_NE(ecb.urls[0].find("/D.USD.EUR.SP00.A?startPeriod=2019-01-01&endPeriod=2024-01-09"), std::string::npos)
      << ecb.urls[0];

  CannedEcb back;
  outcome = ConvertStoredAmounts({"USD", "EUR", true, 0}, back, "2024-01-09");
  ASSERT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
  EXPECT_EQ(amounts(), (std::vector<std::vector<std::string>>{{"100.00", "", "EUR"},
                                                              {"100.00", "", "EUR"},
                                                              {"200.00", "", "EUR"},
                                                              {"300.00", "", "EUR"}}));
  EXPECT_NE(back.urls.at(0).find("/D.USD.EUR."), std::string::npos) << "the source's series when going to the euro";
  EXPECT_EQ(currencyRecord(), "EUR");
}

TEST_F(ConversionTest, BalancesAreConvertedWithTheirRowsEachAtTheRateOfItsOwnDate) {
  row("EUR", "2024-01-03", "100.00");
  addTransaction({{"StmtIBAN", "NL02"},
                  {"StmtElctrncSeqNb", "7"},
                  {"StmtCcy", "EUR"},
                  {"BookgDt", "2024-01-03"},
                  {"Amt", "1.00"}});
  addTransaction({{"StmtIBAN", "NL03"},
                  {"StmtElctrncSeqNb", "1"},
                  {"StmtCcy", "GBP"},
                  {"BookgDt", "2024-01-03"},
                  {"Amt", "1.00"}});
  balance("NL01", "1", "EUR", "2024-01-02", "1000.00");  // before the first row's date: its own rate
  balance("NL01", "1", "EUR", "2024-01-06", "100.00");   // Saturday: Friday's rate
  balance("NL02", "7", "", "2024-01-03", "10.00");       // no currency of its own, a statement in euros
  balance("NL03", "1", "", "2024-01-03", "10.00");       // no currency of its own, a statement in pounds
  balance("NL04", "1", "GBP", "2024-01-03", "10.00");    // another currency
  const auto outcome = ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-01-09");
  ASSERT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
  EXPECT_EQ(balances(), (std::vector<std::vector<std::string>>{
                            {"1095.60", "USD"}, {"109.21", "USD"}, {"10.92", "USD"}, {"10.00", ""}, {"10.00", "GBP"}}));

  // A manual rate turns the balances the same way, and a balance dated before the
  // ECB series is no longer a problem for it.
  ASSERT_EQ(ConvertStoredAmounts({"USD", "CHF", false, 2.0}, ecb, "2024-01-09").result, ConversionResult::Converted);
  EXPECT_EQ(balances(), (std::vector<std::vector<std::string>>{
                            {"2191.20", "CHF"}, {"218.42", "CHF"}, {"21.84", "CHF"}, {"10.00", ""}, {"10.00", "GBP"}}));
}

TEST_F(ConversionTest, ABalanceDateWithoutRateRefusesTheRun) {
  row("EUR", "2024-01-03", "100.00");
  balance("NL01", "1", "EUR", "2018-05-10", "1000.00");
  const auto outcome = ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-01-09");
  EXPECT_EQ(outcome.result, ConversionResult::MissingRate);
  EXPECT_NE(outcome.message.find("2018-05-10"), std::string::npos) << outcome.message;
  EXPECT_EQ(balances(), (std::vector<std::vector<std::string>>{{"1000.00", "EUR"}}));
  EXPECT_EQ(amounts(), (std::vector<std::vector<std::string>>{{"100.00", "", "EUR"}}));
}

TEST_F(ConversionTest, ADateWithoutRateRefusesTheWholeRunNamingIt) {
  row("EUR", "2024-01-03", "100.00");
  row("EUR", "2024-01-01", "50.00");  // before the first published rate
  row("EUR", "2018-05-10", "50.00");
  const auto before = amounts();
  const auto outcome = ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-01-09");
  EXPECT_EQ(outcome.result, ConversionResult::MissingRate);
  EXPECT_NE(outcome.message.find("2018-05-10"), std::string::npos) << outcome.message;
  EXPECT_EQ(amounts(), before);
  EXPECT_EQ(currencyRecord(), "EUR");
  // Rows from before the usual first rate date widen the period asked for.
  EXPECT_NE(ecb.urls.at(0).find("startPeriod=2018-05-03&"), std::string::npos) << ecb.urls[0];
}

TEST_F(ConversionTest, ADatabaseErrorMidwayLeavesEveryRowUnchanged) {
  for (int i = 0; i < 5; ++i) row("EUR", "2024-01-0" + std::to_string(2 + i), "10.00", "true", "4.00");
  balance("NL01", "1", "EUR", "2024-01-02", "1000.00");
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), false));
    db.executeOrThrow(
        "CREATE TRIGGER fail_fourth BEFORE UPDATE ON Transactions WHEN old.ROWID = 4 "
        "BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
  }
  const auto before = amounts();
  const auto outcome = ConvertStoredAmounts({"EUR", "USD", false, 3.0}, ecb, "2024-01-09");
  EXPECT_EQ(outcome.result, ConversionResult::DatabaseError);
  EXPECT_TRUE(tallymar::startsWithIgnoreCase(outcome.message, "Databasefout: ")) << outcome.message;
  EXPECT_NE(outcome.message.find("disk on fire"), std::string::npos);
  EXPECT_EQ(amounts(), before);
  EXPECT_EQ(balances(), (std::vector<std::vector<std::string>>{{"1000.00", "EUR"}}));
  EXPECT_EQ(currencyRecord(), "EUR");
}

TEST_F(ConversionTest, RunsThatConvertNothing) {
  row("EUR", "2024-01-03", "100.00");
  const auto before = amounts();

  auto outcome = ConvertStoredAmounts({"GBP", "USD", false, 2.0}, ecb, "2024-01-09");
  EXPECT_EQ(outcome.result, ConversionResult::NoRows);
  EXPECT_EQ(outcome.message, "Geen records gevonden voor conversie / no records found.");

  ecb.reply = {true, 404, "No results found.", ""};
  outcome = ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-01-09");
  EXPECT_EQ(outcome.result, ConversionResult::RatesUnavailable);
  EXPECT_EQ(outcome.message, "No results found. ");

  for (double rate : {0.0, -1.5}) {
    outcome = ConvertStoredAmounts({"EUR", "USD", false, rate}, ecb, "2024-01-09");
    EXPECT_EQ(outcome.result, ConversionResult::InvalidChoice) << rate;
  }
  EXPECT_EQ(amounts(), before);

  fs::remove(dataSet());
  outcome = ConvertStoredAmounts({"EUR", "USD", false, 2.0}, ecb, "2024-01-09");
  EXPECT_EQ(outcome.result, ConversionResult::NoConnection);
  EXPECT_FALSE(fs::exists(dataSet())) << "the conversion never creates a data set";
}

TEST_F(ConversionTest, TheMenuCommandHandsTheChoiceOverAndReportsTheOutcome) {
  row("EUR", "2024-01-03", "10.00");
  std::vector<std::string> texts = *RIVIruFUNCT::sTeksten.get();
  texts[358] = "Conversie gereed";
  RIVIruFUNCT::sTeksten.set(std::move(texts));
  RIVIruFUNCT::sValuta = "EUR";
  std::vector<std::string> shown;
  auto show = [&](const std::string& m) { shown.push_back(m); };

  std::string offered;
  tallymar::currency::RunCurrencyConversion(
      [&](const std::string& source) -> std::optional<ConversionChoice> {
        offered = source;
        return std::nullopt;
      },
      show, ecb, "2024-01-09");
  EXPECT_EQ(offered, "EUR");
  EXPECT_TRUE(shown.empty()) << "a cancelled dialog shows nothing";
  EXPECT_EQ(RIVIruFUNCT::sValuta, "EUR");

  auto manual = [](const std::string&) -> std::optional<ConversionChoice> {
    return ConversionChoice{"", "GBP", false, 0.5};
  };
  tallymar::currency::RunCurrencyConversion(manual, show, ecb, "2024-01-09");
  EXPECT_EQ(shown, (std::vector<std::string>{"Conversie gereed"}));
  EXPECT_EQ(RIVIruFUNCT::sValuta, "GBP");
  EXPECT_FALSE(RIVIruFUNCT::bECBkoers);
  EXPECT_EQ(amounts(), (std::vector<std::vector<std::string>>{{"5.00", "", "GBP"}}));

  // A failed run reports why (no rows are left in euros) and leaves the source the
  // next run is offered where it was, not at the failed run's target.
  RIVIruFUNCT::sValuta = "EUR";
  tallymar::currency::RunCurrencyConversion(manual, show, ecb, "2024-01-09");
  EXPECT_EQ(shown.back(), "Geen records gevonden voor conversie / no records found.");
  EXPECT_EQ(RIVIruFUNCT::sValuta, "EUR");
  tallymar::currency::RunCurrencyConversion(
      [&](const std::string& source) -> std::optional<ConversionChoice> {
        offered = source;
        return std::nullopt;
      },
      show, ecb, "2024-01-09");
  EXPECT_EQ(offered, "EUR");
}

TEST(ConversionDialog, ValuesAreCheckedBeforeTheyAreHandedOver) {
  struct Case {
    const char* source;
    const char* target;
    bool ecb;
    const char* rate;
    bool accepted;
    int64_t text;       // UI text of the refusal, 0 for a fixed text or none
    const char* code;   // for "XXX" in text 356
    double manualRate;  // when accepted without ECB
    const char* handedTarget;
  };
  const Case cases[] = {
      {"EUR", "USD", true, "1,0", true, 0, "", 0, "USD"},
      {"EUR", " usd ", true, "1,0", true, 0, "", 0, "USD"},
      {"usd", "EUR", true, "1,0", true, 0, "", 0, "EUR"},
      {"EUR", "EUR", true, "1,0", false, 356, "EUR", 0, ""},
      {"EUR", "XYZ", true, "1,0", false, 356, "XYZ", 0, ""},
      {"SEK", "EUR", true, "1,0", true, 0, "", 0, "EUR"},
      {"USD", "GBP", true, "1,0", false, 357, "", 0, ""},
      {"EUR", "USD", false, "1,0", true, 0, "", 1.0, "USD"},
      {"EUR", "USD", false, "1,1", true, 0, "", 1.1, "USD"},
      {"EUR", "USD", false, "1.1", true, 0, "", 1.1, "USD"},
      {"EUR", "USD", false, "0", false, 0, "", 0, ""},
      {"EUR", "USD", false, "-2", false, 0, "", 0, ""},
      {"EUR", "USD", false, "abc", false, 0, "", 0, ""},
      {"EUR", "  ", false, "2", false, 0, "", 0, ""},
  };
  for (const auto& c : cases) {
    const auto answer = CheckConversionDialog(c.source, c.target, c.ecb, c.rate);
    const std::string label = std::string(c.source) + ">" + c.target + " " + c.rate;
    EXPECT_EQ(answer.accepted, c.accepted) << label;
    EXPECT_EQ(answer.messageText, c.text) << label;
    EXPECT_EQ(answer.code, c.code) << label;
    if (!c.accepted) {
      EXPECT_EQ(answer.messageText == 0, !answer.message.empty()) << label << ": a refusal always says why";
      continue;
    }
    EXPECT_EQ(answer.choice.target, c.handedTarget) << label;
    EXPECT_EQ(answer.choice.useEcb, c.ecb) << label;
    if (!c.ecb) {
      EXPECT_DOUBLE_EQ(answer.choice.manualRate, c.manualRate) << label;
    }
  }
}

}  // namespace
