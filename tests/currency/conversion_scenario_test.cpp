// A user's path across features: a euro statement file imported, the data set
// converted to dollars at a rate typed by hand, exported as MT940 and CAMT.053 and
// each export read back. Every step must keep the money in one currency: the
// balances travel with the movements, and each statement still adds up.
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

#include "charts/chart_series.h"
#include "currency/currency_conversion.h"
#include "currency/ecb_rates.h"
#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/day_statements.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"
#include "store/values/dates.h"
#include "support/day_rates.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"

using namespace tallymar::test;

namespace {

using Rows = std::vector<std::vector<std::string>>;

class ConversionScenarioTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    RIVIruFUNCT::bUSEvalDT = false;  // booking dates date the exports
  }

  // A fresh data set in `folder` holding `file`, read as the import job reads it.
  static void importFile(const fs::path& folder, const fs::path& file, bool camt) {
    FormatCalls job;
    job.fDatabase = FreshDataSetForReading(folder);
    job.fFile = file;
    camt ? job.ReadCAMT053() : job.ReadMT940(false);
  }

  static void exportTo(const fs::path& out, bool camt) {
    CAMTMT940::fBankFiles = std::vector<fs::path>{out};
    RIVIruFUNCT::sMainFilter = std::string();
    ErrorModule::bIsError = false;
    ErrorModule::sErrorData.set({});
    camt ? FormatCalls().WriteCAMT053(99) : FormatCalls().WriteMT940(1);
    ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  }

  // Signed row amounts in booking order, and the currencies of rows and balances.
  static Rows movements(const fs::path& folder) {
    return query(
        "SELECT BookgDt, printf('%.2f', CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE -Amt END) FROM Transactions "
        "ORDER BY BookgDt, rowid",
        folder / "data.sqlite");
  }
  static Rows currencies(const fs::path& folder) {
    return query("SELECT DISTINCT StmtCcy FROM Transactions UNION SELECT DISTINCT Ccy FROM Balansen ORDER BY 1",
                 folder / "data.sqlite");
  }
};

TEST_F(ConversionScenarioTest, ImportConvertExportAndReadBackKeepsOneCurrencyAndBalancedStatements) {
  const fs::path source = home();
  importFile(source, fixture("currency/two_statements.sta"), false);
  ASSERT_EQ(movements(source), (Rows{{"2023-01-02", "-14.63"}, {"2023-01-02", "250.00"}, {"2023-01-03", "-2573.69"}}));
  expectStatementsBalance(source / "data.sqlite");

  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  ECBfunctions ecb;  // a manual rate asks no service
  const auto outcome = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", false, 2.0}, ecb, "2023-02-01");
  ASSERT_EQ(outcome.result, tallymar::currency::ConversionResult::Converted) << outcome.message;
  const Rows converted = {{"2023-01-02", "-29.26"}, {"2023-01-02", "500.00"}, {"2023-01-03", "-5147.38"}};
  EXPECT_EQ(movements(source), converted);
  EXPECT_EQ(currencies(source), (Rows{{"USD"}}));
  expectStatementsBalance(source / "data.sqlite");

  // The daily chart ends at the converted closing balance.
  CAMTMT940::SetBANKalgemeen("IBAN", "NL69INGB0123456789");
  RIVIruFUNCT::sMainFilter = std::string();
  const auto daily = tallymar::charts::DailyBalanceSeries();
  ASSERT_FALSE(daily.points.empty()) << daily.error;
  EXPECT_EQ(daily.points.front().balance, 2000.0);
  EXPECT_NEAR(daily.points.back().balance, -2676.64, 0.005);

  // MT940: every balance and the account line name the dollar, with doubled amounts.
  const fs::path mt940 = source / "export.sta";
  exportTo(mt940, false);
  const std::string text = readFile(mt940);
  EXPECT_EQ(text.find("EUR"), std::string::npos) << text;
  for (const char* line : {":25:NL69INGB0123456789USD", ":60F:C230101USD2000,00", ":62F:C230102USD2470,74",
                           ":60F:C230102USD2470,74", ":62F:D230103USD2676,64", "D29,26", "C500,00", "D5147,38"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

  // CAMT.053: every amount in dollars; the balances those of the converted data set.
  const fs::path camt = source / "export.xml";
  RIVIruFUNCT::fappDATA = source;
  exportTo(camt, true);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(camt.c_str()));
  int amounts = 0;
  for (const auto& found : doc.select_nodes("//*[local-name()='Amt']")) {
    ++amounts;
    EXPECT_STREQ(found.node().attribute("Ccy").value(), "USD") << found.node().child_value();
  }
  EXPECT_GE(amounts, 7);  // three entries and four balances at least

  // Read back, each export gives the converted movements, in dollars only, and
  // every statement adds up.
  for (const bool isCamt : {false, true}) {
    SCOPED_TRACE(isCamt ? "CAMT.053" : "MT940");
    TempDir again;
    importFile(again.path(), isCamt ? camt : mt940, isCamt);
    EXPECT_EQ(movements(again.path()), converted);
    EXPECT_EQ(currencies(again.path()), (Rows{{"USD"}}));
    expectStatementsBalance(again.path() / "data.sqlite");
    const Rows balances = query(
        "SELECT printf('%.2f', CASE WHEN CdtDbtInd = 'DBIT' THEN -Amt ELSE Amt END) FROM Balansen WHERE Tp = 'PRCD' "
        "ORDER BY Dt, rowid",
        again.path() / "data.sqlite");
    EXPECT_EQ(balances, (Rows{{"2000.00"}, {"2470.74"}}));
    RIVIruFUNCT::fappDATA = source;
  }
}

// The signed balance of a statement line such as ":62F:D230103USD1574,80".
double mt940Balance(const std::string& line) {
  std::string amount = line.substr(15);
  std::replace(amount.begin(), amount.end(), ',', '.');
  return (line[5] == 'D' ? -1 : 1) * std::stod(amount);
}

TEST_F(ConversionScenarioTest, DayRatesGiveStatementsThatAddUpAndEndAtOneValueEverywhere) {
  struct Case {
    const char* fixture;
    bool camt;
    const char* account;
    const char* target;
    std::vector<std::pair<std::string, std::string>> rates;  // Friday before the first balance, then both days
    Rows movements;  // converted, rounded to the target's unit; a detail's own amount
    Rows balances;   // every balance, in stored order
    double end;
  };
  const Case cases[] = {
      // 1000.00 at 1.14; -14.63 and 250.00 at 1.15 (-16.8245 is -16.82); the second
      // statement opens at the bank's 1235.37 at its own date's 1.15; -2573.69 at 1.16.
      {"currency/two_statements.sta",
       false,
       "NL69INGB0123456789",
       "USD",
       {{"2022-12-30", "1.14"}, {"2023-01-02", "1.15"}, {"2023-01-03", "1.16"}},
       {{"2023-01-02", "-16.82"}, {"2023-01-02", "287.50"}, {"2023-01-03", "-2985.48"}},
       {{"PRCD", "1140.00"}, {"CLBD", "1410.68"}, {"PRCD", "1420.68"}, {"CLBD", "-1564.80"}},
       -1564.80},
      // The yen has no minor unit: -2065.756 is -2066.
      {"currency/two_statements.sta",
       false,
       "NL69INGB0123456789",
       "JPY",
       {{"2022-12-30", "140.66"}, {"2023-01-02", "141.2"}, {"2023-01-03", "140.35"}},
       {{"2023-01-02", "-2066.00"}, {"2023-01-02", "35300.00"}, {"2023-01-03", "-361217.00"}},
       {{"PRCD", "140660.00"}, {"CLBD", "173894.00"}, {"PRCD", "174434.00"}, {"CLBD", "-186783.00"}},
       -186783},
      // Entries with details: 500.00 at 1.15; -14.63 and 125.00 twice at 1.15; on
      // 01-03 three details of one entry of -100.00 at 1.16 (38.66, 38.66, 38.67 by
      // themselves) shared so that they add up to the entry's -116.00.
      {"currency/two_statements_details.xml",
       true,
       "NL91ABNA0417164300",
       "USD",
       {{"2022-12-30", "1.14"}, {"2023-01-02", "1.15"}, {"2023-01-03", "1.16"}},
       {{"2023-01-02", "-16.82"},
        {"2023-01-02", "143.75"},
        {"2023-01-02", "143.75"},
        {"2023-01-03", "-38.66"},
        {"2023-01-03", "-38.66"},
        {"2023-01-03", "-38.68"}},
       {{"OPBD", "575.00"}, {"CLBD", "845.68"}, {"OPBD", "853.03"}, {"CLBD", "737.03"}, {"CLAV", "737.03"}},
       737.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " to " + c.target);
    const fs::path source = home();
    importFile(source, fixture(c.fixture), c.camt);
    CAMTMT940::SetBANKalgemeen("Currency", "EUR");
    DayRates ecb(c.rates);
    const auto outcome = tallymar::currency::ConvertStoredAmounts({"EUR", c.target, true, 0}, ecb, "2023-02-01");
    ASSERT_EQ(outcome.result, tallymar::currency::ConversionResult::Converted) << outcome.message;

    // Every movement rounded to the unit, every statement adds up.
    const fs::path data = source / "data.sqlite";
    EXPECT_EQ(query("SELECT BookgDt, printf('%.6f', (CASE WHEN CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END) * "
                    "(CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END)) FROM Transactions "
                    "ORDER BY BookgDt, rowid",
                    data),
              [&] {
                Rows six;
                for (const auto& m : c.movements) six.push_back({m[0], m[1] + "0000"});
                return six;
              }());
    EXPECT_EQ(query("SELECT Tp, printf('%.2f', CASE WHEN CdtDbtInd = 'DBIT' THEN -Amt ELSE Amt END) FROM Balansen "
                    "ORDER BY rowid",
                    data),
              c.balances);
    expectStatementsBalance(data);
    EXPECT_EQ(query("SELECT NTRYcount FROM Transactions WHERE Details = 'true' GROUP BY NTRYcount "
                    "HAVING ABS(SUM(AmtDtlsAmt) - MAX(Amt)) > 0.000001",
                    data),
              Rows{})
        << "every entry's details add up to it";

    // The data set, the MT940 and CAMT.053 exports and the daily chart end at one value.
    CAMTMT940::SetBANKalgemeen("IBAN", c.account);
    RIVIruFUNCT::sMainFilter = std::string();
    const auto daily = tallymar::charts::DailyBalanceSeries();
    ASSERT_FALSE(daily.points.empty()) << daily.error;
    EXPECT_NEAR(daily.points.back().balance, c.end, 0.001);

    const fs::path mt940 = source / "export.sta";
    exportTo(mt940, false);
    const std::string text = readFile(mt940);
    const size_t closing = text.rfind(":62F:");
    ASSERT_NE(closing, std::string::npos) << text;
    EXPECT_NEAR(mt940Balance(text.substr(closing, text.find_first_of("\r\n", closing) - closing)), c.end, 0.001)
        << text;

    const fs::path camt = source / "export.xml";
    RIVIruFUNCT::fappDATA = source;
    exportTo(camt, true);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(camt.c_str()));
    const auto closings = doc.select_nodes("//*[local-name()='Bal'][*[local-name()='Tp']//*[local-name()='Cd']='CLBD']");
    ASSERT_FALSE(closings.empty());
    const pugi::xml_node last = closings[closings.size() - 1].node();
    const double amount = std::stod(last.select_node("*[local-name()='Amt']").node().child_value());
    const std::string direction = last.select_node("*[local-name()='CdtDbtInd']").node().child_value();
    EXPECT_NEAR(direction == "DBIT" ? -amount : amount, c.end, 0.001);

    // Each export adds up too: in the MT940 export every statement's opening plus
    // its entries is its closing (its statements all carry one number, so they are
    // checked on the lines); the CAMT.053 export read back adds up.
    int64_t running = 0, statements = 0;
    for (const std::string& line : tallymar::split(text, "\r\n")) {
      const auto cents = [](double v) { return std::llround(v * 100); };
      if (line.rfind(":60F:", 0) == 0) running = cents(mt940Balance(line));
      if (line.rfind(":61:", 0) == 0) {
        size_t mark = 14;  // tag, YYMMDD, MMDD
        if (line[mark] == 'R') ++mark;
        std::string amount = line.substr(mark + 1, line.find('N', mark) - mark - 1);
        std::replace(amount.begin(), amount.end(), ',', '.');
        running += (line[mark] == 'D' ? -1 : 1) * cents(std::stod(amount));
      }
      if (line.rfind(":62F:", 0) == 0) {
        EXPECT_EQ(running, cents(mt940Balance(line))) << line;
        ++statements;
      }
    }
    EXPECT_EQ(statements, 2);
    TempDir again;
    importFile(again.path(), camt, true);
    expectStatementsBalance(again.path() / "data.sqlite");
    RIVIruFUNCT::fappDATA = source;
  }
}

// Each day's statement opens at the bank's opening at its own date's rate: a rate
// difference carried on from the day before would turn 0.05 EUR into a debit.
TEST_F(ConversionScenarioTest, EveryStatementOpensAtItsOwnDatesRateSoDriftNeverTurnsTheSign) {
  createDataSet();
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  auto balance = [](const char* seq, const char* type, const char* date, const char* amount, const char* direction) {
    addBalance({{"StmtIBAN", "NL01"},
                {"StmtElctrncSeqNb", seq},
                {"StmtId", seq},
                {"Tp", type},
                {"Ccy", "EUR"},
                {"Dt", date},
                {"Amt", amount},
                {"CdtDbtInd", direction}});
  };
  auto entry = [](const char* seq, const char* date, const char* amount, const char* direction) {
    addTransaction({{"StmtIBAN", "NL01"},
                    {"StmtElctrncSeqNb", seq},
                    {"StmtId", seq},
                    {"StmtCcy", "EUR"},
                    {"BookgDt", date},
                    {"Amt", amount},
                    {"CdtDbtInd", direction},
                    {"Details", "false"}});
  };
  balance("1", "PRCD", "2024-03-03", "100.00", "CRDT");
  entry("1", "2024-03-04", "200.00", "DBIT");
  balance("1", "CLBD", "2024-03-04", "100.00", "DBIT");
  balance("2", "PRCD", "2024-03-05", "100.00", "DBIT");
  entry("2", "2024-03-05", "100.05", "CRDT");
  balance("2", "CLBD", "2024-03-05", "0.05", "CRDT");
  balance("3", "PRCD", "2024-03-06", "0.05", "CRDT");
  balance("3", "CLBD", "2024-03-06", "0.05", "CRDT");
  DayRates ecb(
      {{"2024-03-03", "1.105"}, {"2024-03-04", "1.115"}, {"2024-03-05", "1.115"}, {"2024-03-06", "1.135"}});
  const auto outcome = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-03-08");
  ASSERT_EQ(outcome.result, tallymar::currency::ConversionResult::Converted) << outcome.message;
  // 110.50 - 223.00; -111.50 (not the -112.50 before it) + 111.56; 0.05 at 1.135.
  EXPECT_EQ(query("SELECT StmtElctrncSeqNb, Tp, printf('%.2f', CASE WHEN CdtDbtInd = 'DBIT' THEN -Amt ELSE Amt END) "
                  "FROM Balansen ORDER BY rowid"),
            (Rows{{"1", "PRCD", "110.50"},
                  {"1", "CLBD", "-112.50"},
                  {"2", "PRCD", "-111.50"},
                  {"2", "CLBD", "0.06"},
                  {"3", "PRCD", "0.06"},
                  {"3", "CLBD", "0.06"}}));
  expectStatementsBalance(dataSet());
}

// Two statements of one file under one number and identification, told apart by
// their balance pairs. The bank dates the second statement's entry before that
// statement's own opening day, on the first statement's day: the amounts, not the
// date, put it in the second statement, as the balances and every export count it.
// Counted in the first statement instead, the first would close 0.07 above its
// opening plus its own entry and the second 0.07 below.
TEST_F(ConversionScenarioTest, StatementsSharingANumberInOneFileConvertAsTheExportsTellThemApart) {
  createDataSet();
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  auto balance = [](const char* type, const char* date, const char* amount) {
    addBalance({{"StmtIBAN", "NL01"},
                {"StmtElctrncSeqNb", "1"},
                {"StmtId", "S"},
                {"FileName", "one.sta"},
                {"Tp", type},
                {"Ccy", "EUR"},
                {"Dt", date},
                {"Amt", amount},
                {"CdtDbtInd", "CRDT"}});
  };
  auto entry = [](const char* date, const char* amount) {
    addTransaction({{"StmtIBAN", "NL01"},
                    {"StmtElctrncSeqNb", "1"},
                    {"StmtId", "S"},
                    {"FileName", "one.sta"},
                    {"StmtCcy", "EUR"},
                    {"BookgDt", date},
                    {"Amt", amount},
                    {"CdtDbtInd", "CRDT"},
                    {"Details", "false"}});
  };
  balance("OPBD", "2024-01-02", "100.00");
  entry("2024-01-02", "10.00");
  balance("CLBD", "2024-01-03", "110.00");
  balance("OPBD", "2024-01-03", "110.00");
  entry("2024-01-02", "20.00");
  balance("CLBD", "2024-01-05", "130.00");
  DayRates ecb({{"2024-01-02", "1.0956"}, {"2024-01-03", "1.0919"}, {"2024-01-05", "1.0921"}});
  const auto outcome = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-01-09");
  ASSERT_EQ(outcome.result, tallymar::currency::ConversionResult::Converted) << outcome.message;
  // 109.56 + 10.96; 110.00 at 1.0919 + 21.91 (20.00 at its own day's 1.0956).
  EXPECT_EQ(query("SELECT Tp, printf('%.2f', Amt) FROM Balansen ORDER BY rowid"),
            (Rows{{"OPBD", "109.56"}, {"CLBD", "120.52"}, {"OPBD", "120.11"}, {"CLBD", "142.02"}}));
  tallymar::BalanceLookup lookup(dataSet(), false);
  ASSERT_EQ(lookup.statements().size(), 2u);
  for (const tallymar::StatementBalances& s : lookup.statements()) {
    SCOPED_TRACE(s.openingDate);
    EXPECT_EQ(std::llround((s.storedOpening + s.movements) * 100), std::llround(s.storedClosing * 100));
    EXPECT_EQ(s.rows, 1);
  }
}

// Two statements of one day that chain in the bank's balances, numbered against
// their chain ("10" opens at 100.00 and closes at 100.06, "9" opens there):
// converted, two entries of 0.03 at 1.15 round to 0.06 where 100.06 rounds to
// 115.07, yet the second still opens where the first closed, so the day keeps its
// order, and the chart and the day statements end where the converted bank closing is.
TEST_F(ConversionScenarioTest, AConversionKeepsTheChainOfADaysStatements) {
  createDataSet();
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  auto balance = [](const char* seq, const char* type, const char* amount) {
    addBalance({{"StmtIBAN", "NL01"}, {"StmtElctrncSeqNb", seq}, {"StmtId", seq}, {"FileName", "day.sta"},
                {"Tp", type}, {"Ccy", "EUR"}, {"Dt", "2024-03-01"}, {"Amt", amount}, {"CdtDbtInd", "CRDT"}});
  };
  auto entry = [](const char* seq, const char* amount) {
    addTransaction({{"StmtIBAN", "NL01"}, {"StmtElctrncSeqNb", seq}, {"StmtId", seq}, {"FileName", "day.sta"},
                    {"StmtCcy", "EUR"}, {"BookgDt", "2024-03-01"}, {"ValDt", "2024-03-01"}, {"Amt", amount},
                    {"CdtDbtInd", "CRDT"}, {"Details", "false"}});
  };
  balance("10", "PRCD", "100.00");
  entry("10", "0.03");
  entry("10", "0.03");
  balance("10", "CLBD", "100.06");
  balance("9", "PRCD", "100.06");
  entry("9", "5.00");
  balance("9", "CLBD", "105.06");
  DayRates ecb({{"2024-02-29", "1.15"}, {"2024-03-01", "1.15"}});
  const auto outcome = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-03-04");
  ASSERT_EQ(outcome.result, tallymar::currency::ConversionResult::Converted) << outcome.message;
  EXPECT_EQ(query("SELECT StmtElctrncSeqNb, Tp, printf('%.2f', Amt) FROM Balansen ORDER BY rowid"),
            (Rows{{"10", "PRCD", "115.00"}, {"10", "CLBD", "115.06"}, {"9", "PRCD", "115.06"}, {"9", "CLBD", "120.81"}}));
  {
    tallymar::BalanceLookup lookup(dataSet(), false);
    std::vector<std::string> order;
    for (const tallymar::StatementBalances& s : lookup.statements()) order.push_back(s.sequence);
    EXPECT_EQ(order, (std::vector<std::string>{"10", "9"}));
  }
  CAMTMT940::SetBANKalgemeen("IBAN", "NL01");
  RIVIruFUNCT::sMainFilter = std::string();
  const auto daily = tallymar::charts::DailyBalanceSeries();
  ASSERT_FALSE(daily.points.empty()) << daily.error;
  EXPECT_NEAR(daily.points.front().balance, 115.00, 0.001);
  EXPECT_NEAR(daily.points.back().balance, 120.81, 0.001);
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_EQ(query("SELECT Tp, printf('%.2f', Amt) FROM Balansen ORDER BY rowid"),
            (Rows{{"PRCD", "115.00"}, {"CLBD", "120.81"}}));
}

// Two statements of one day that chain in the bank's balances, each opening on the
// day before at one rate and closing at another, stored against their chain (the
// second first) and numbered against it: "12312" opens at 18.15 and closes at
// 27.00, "254" opens there and closes at 20.00. Converted, "254" opens where
// "12312" closed (28.25), not at its own opening at its date's rate (28.24), so
// the day keeps the bank's order and ends at the last statement's converted
// closing, in the balances, the chart and the day statements alike.
TEST_F(ConversionScenarioTest, AConversionAtTwoDayRatesKeepsTheBanksChainOfADay) {
  createDataSet();
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  auto statement = [](const char* seq, const char* opening, const char* amount, const char* direction,
                      const char* closing) {
    auto balance = [seq](const char* type, const char* date, const char* value) {
      addBalance({{"StmtIBAN", "NL26VAYB8060476890"}, {"StmtElctrncSeqNb", seq}, {"StmtId", seq},
                  {"FileName", "multi.xml"}, {"Tp", type}, {"Ccy", "EUR"}, {"Dt", date}, {"Amt", value},
                  {"CdtDbtInd", "CRDT"}});
    };
    balance("OPBD", "2014-12-30", opening);
    balance("CLBD", "2014-12-31", closing);
    addTransaction({{"StmtIBAN", "NL26VAYB8060476890"}, {"StmtElctrncSeqNb", seq}, {"StmtId", seq},
                    {"FileName", "multi.xml"}, {"StmtCcy", "EUR"}, {"BookgDt", "2014-12-31"},
                    {"ValDt", "2014-12-31"}, {"Amt", amount}, {"CdtDbtInd", direction}, {"Details", "false"}});
  };
  statement("254", "27.00", "7.00", "DBIT", "20.00");
  statement("12312", "18.15", "8.85", "CRDT", "27.00");
  DayRates ecb({{"2014-12-29", "1.0450"}, {"2014-12-30", "1.0460"}, {"2014-12-31", "1.0470"}, {"2015-01-01", "1.0480"}});
  const auto outcome = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2015-01-05");
  ASSERT_EQ(outcome.result, tallymar::currency::ConversionResult::Converted) << outcome.message;
  // 18.15 at 1.0460, + 8.85 at 1.0470 (9.27); then - 7.00 at 1.0470 (7.33).
  EXPECT_EQ(query("SELECT StmtElctrncSeqNb, Tp, printf('%.2f', Amt) FROM Balansen ORDER BY rowid"),
            (Rows{{"254", "OPBD", "28.25"}, {"254", "CLBD", "20.92"}, {"12312", "OPBD", "18.98"},
                  {"12312", "CLBD", "28.25"}}));
  {
    tallymar::BalanceLookup lookup(dataSet(), false);
    std::vector<std::string> order;
    for (const tallymar::StatementBalances& s : lookup.statements()) order.push_back(s.sequence);
    EXPECT_EQ(order, (std::vector<std::string>{"12312", "254"}));
  }
  CAMTMT940::SetBANKalgemeen("IBAN", "NL26VAYB8060476890");
  RIVIruFUNCT::sMainFilter = std::string();
  const auto daily = tallymar::charts::DailyBalanceSeries();
  ASSERT_FALSE(daily.points.empty()) << daily.error;
  EXPECT_NEAR(daily.points.back().balance, 20.92, 0.001);
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_EQ(query("SELECT Tp, printf('%.2f', Amt) FROM Balansen ORDER BY rowid"),
            (Rows{{"PRCD", "18.98"}, {"CLBD", "20.92"}}));
}

// Two statements of one day that do not chain in the bank's balances ("254"
// 200.00 -> 193.00, "12312" 18.15 -> 27.00), each opening on 30 December and
// closing on 31 December, stored in either order: converted, each opens at its own
// opening at its date's rate, never where the other closed.
TEST_F(ConversionScenarioTest, StatementsOfADayThatDoNotChainEachOpenAtTheirOwnConvertedOpening) {
  struct Statement {
    const char* seq;
    const char* opening;
    const char* amount;
    const char* direction;
    const char* closing;
  };
  const Statement s254 = {"254", "200.00", "7.00", "DBIT", "193.00"};
  const Statement s12312 = {"12312", "18.15", "8.85", "CRDT", "27.00"};
  const struct {
    const char* label;
    Statement first, second;
  } cases[] = {{"254 stored first", s254, s12312}, {"12312 stored first", s12312, s254}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(dataSet());
    createDataSet();
    CAMTMT940::SetBANKalgemeen("Currency", "EUR");
    for (const Statement& s : {c.first, c.second}) {
      auto balance = [&s](const char* type, const char* date, const char* value) {
        addBalance({{"StmtIBAN", "NL26VAYB8060476890"}, {"StmtElctrncSeqNb", s.seq}, {"StmtId", s.seq},
                    {"FileName", "multi.xml"}, {"Tp", type}, {"Ccy", "EUR"}, {"Dt", date}, {"Amt", value},
                    {"CdtDbtInd", "CRDT"}});
      };
      balance("OPBD", "2014-12-30", s.opening);
      balance("CLBD", "2014-12-31", s.closing);
      addTransaction({{"StmtIBAN", "NL26VAYB8060476890"}, {"StmtElctrncSeqNb", s.seq}, {"StmtId", s.seq},
                      {"FileName", "multi.xml"}, {"StmtCcy", "EUR"}, {"BookgDt", "2014-12-31"},
                      {"ValDt", "2014-12-31"}, {"Amt", s.amount}, {"CdtDbtInd", s.direction}, {"Details", "false"}});
    }
    DayRates ecb({{"2014-12-29", "1.0450"}, {"2014-12-30", "1.0460"}, {"2014-12-31", "1.0470"}, {"2015-01-01", "1.0480"}});
    const auto outcome = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2015-01-05");
    ASSERT_EQ(outcome.result, tallymar::currency::ConversionResult::Converted) << outcome.message;
    // 200.00 at 1.0460, - 7.00 at 1.0470 (7.33); 18.15 at 1.0460, + 8.85 at 1.0470 (9.27).
    EXPECT_EQ(query("SELECT StmtElctrncSeqNb, Tp, printf('%.2f', Amt) FROM Balansen ORDER BY StmtElctrncSeqNb, rowid"),
              (Rows{{"12312", "OPBD", "18.98"}, {"12312", "CLBD", "28.25"}, {"254", "OPBD", "209.20"},
                    {"254", "CLBD", "201.87"}}));
  }
}

// Over the corpus: a euro file converted at a rate that moves every day. Every
// statement that adds up in euros opens at the bank's opening at its own date's
// rate, or where it follows another statement of its day in the bank's balances
// where that one closes, converted; and still adds up in dollars. Skips without the
// corpus.
TEST_F(ConversionScenarioTest, CorpusStatementsConvertedAtDayRatesOpenAtTheirOwnRateAndAddUp) {
  auto cents = [](double v) { return std::llround(v * 100); };
  // 1.10 to 1.22 by the day, four decimals.
  auto rateOf = [](const tallymar::CivilDate& d) {
    return 1.1 + static_cast<double>(tallymar::daysFromCivil(d) % 13) / 100;
  };
  int checked = 0;
  for (const CorpusFormat& format : CorpusFormats()) {
    const auto dir = corpusDir(format.folder);
    if (!dir) continue;
    for (const fs::path& file : filesIn(*dir)) {
      SCOPED_TRACE(std::string(format.folder) + "/" + file.filename().string());
      const fs::path source = home();
      const fs::path data = source / "data.sqlite";
      {
        FormatCalls job;
        job.fDatabase = FreshDataSetForReading(source);
        job.fFile = file;
        bool read = true;
        try {
          format.read(job);
        } catch (const std::exception&) {
          read = false;
        }
        const bool failed = ErrorModule::bIsError;
        ErrorModule::bIsError = false;
        ErrorModule::sErrorData.set({});
        if (!read || failed) continue;
      }
      if (queryValue("SELECT COUNT(*) FROM Transactions WHERE TRIM(StmtCcy) = 'EUR'", data) == "0" ||
          queryValue("SELECT COUNT(*) FROM Transactions WHERE TRIM(IFNULL(StmtCcy, '')) <> 'EUR'", data) != "0")
        continue;
      // The statements with one opening and one closing balance in euros that add up.
      struct Bank {
        std::string account, sequence, openingDate;
        double opening;
        // The statement of its day it follows in the bank's chain, if any.
        std::optional<std::string> follows;
      };
      std::vector<Bank> sound;
      {
        tallymar::BalanceLookup lookup(data, false);
        const tallymar::StatementBalances* before = nullptr;
        for (const tallymar::StatementBalances& s : lookup.statements()) {
          const tallymar::StatementBalances* previous = before;
          before = &s;
          if (!s.hasOpening || !s.hasClosing || s.openingDate.empty() || (s.currency != "EUR" && !s.currency.empty()) ||
              cents(s.storedOpening) + cents(s.movements) != cents(s.storedClosing))
            continue;
          const std::string pairs = queryValue("SELECT COUNT(*) FROM Balansen WHERE IFNULL(StmtIBAN, '') = '" +
                                                   s.account + "' AND IFNULL(StmtElctrncSeqNb, '') = '" + s.sequence +
                                                   "' AND UPPER(Tp) IN ('OPBD', 'PRCD', 'CLBD')",
                                               data);
          if (pairs != "2") continue;
          Bank bank{s.account, s.sequence, s.openingDate, s.storedOpening, std::nullopt};
          if (previous && previous->account == s.account && previous->day == s.day) {
            if (!previous->hasClosing) continue;
            if (cents(previous->storedClosing) == cents(s.storedOpening)) bank.follows = previous->sequence;
          }
          sound.push_back(bank);
        }
      }
      if (sound.empty()) continue;
      // A rate for every day from a week before the first date to the last.
      const auto span = query(
          "SELECT MIN(d), MAX(d) FROM (SELECT substr(BookgDt, 1, 10) AS d FROM Transactions UNION ALL SELECT "
          "substr(Dt, 1, 10) FROM Balansen) WHERE d <> ''",
          data);
      const auto first = tallymar::parseIsoDate(span.at(0).at(0)), last = tallymar::parseIsoDate(span.at(0).at(1));
      ASSERT_TRUE(first && last);
      std::vector<std::pair<std::string, std::string>> rates;
      for (tallymar::CivilDate d = tallymar::addDays(*first, -7); d <= *last; d = tallymar::addDays(d, 1))
        rates.emplace_back(tallymar::formatIsoDate(d), tallymar::formatFixed(rateOf(d), 4));
      DayRates ecb(rates);
      CAMTMT940::SetBANKalgemeen("Currency", "EUR");
      const auto outcome =
          tallymar::currency::ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, tallymar::formatIsoDate(*last));
      ASSERT_EQ(outcome.result, tallymar::currency::ConversionResult::Converted) << outcome.message;

      tallymar::BalanceLookup converted(data, false);
      for (const Bank& b : sound) {
        SCOPED_TRACE(b.account + " / " + b.sequence);
        const tallymar::StatementBalances* s = converted.find(b.account, b.sequence);
        ASSERT_NE(s, nullptr);
        if (b.follows) {
          const tallymar::StatementBalances* previous = converted.find(b.account, *b.follows);
          ASSERT_NE(previous, nullptr);
          EXPECT_EQ(cents(s->storedOpening), cents(previous->storedClosing));
        } else {
          EXPECT_NEAR(cents(s->storedOpening), cents(b.opening * rateOf(*tallymar::parseIsoDate(b.openingDate))), 1);
        }
        EXPECT_EQ(cents(s->storedOpening) + cents(s->movements), cents(s->storedClosing));
        ++checked;
      }
    }
  }
  if (checked == 0) GTEST_SKIP() << "no euro statement in the corpus";
}

}  // namespace
