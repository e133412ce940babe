// A user's path across features: a euro statement file imported, the data set
// converted to dollars at a rate typed by hand, exported as MT940 and CAMT.053 and
// each export read back. Every step must keep the money in one currency: the
// balances travel with the movements, and each statement still adds up.
#include <pugixml.hpp>

#include "charts/chart_series.h"
#include "currency/currency_conversion.h"
#include "currency/ecb_rates.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/text_helpers.h"
#include "support/error_module.h"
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
    CAMTMT940class job;
    job.fDatabase = FreshDataSetForReading(folder);
    job.fFile = file;
    camt ? job.ReadCAMT053() : job.ReadMT940(false);
    CAMTMT940::DBbf.close();
  }

  static void exportTo(const fs::path& out, bool camt) {
    CAMTMT940::fBankFiles = std::vector<fs::path>{out};
    RIVIruFUNCT::sMainFilter = std::string();
    ErrorModule::bIsError = false;
    ErrorModule::sErrorData.set({});
    camt ? CAMTMT940class().WriteCAMT053(99) : CAMTMT940class().WriteMT940(1);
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

}  // namespace
