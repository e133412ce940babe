/*
 * Exercises the conversion of stored amounts from one currency to another, from the check of the
 * dialog's values through the run itself to the message shown afterwards. The data set tests fill
 * a fresh SQLite file with transactions and balances, call the conversion with a fixed "today",
 * and read the tables back in stored order. Exchange rates come from a canned reply, so expected
 * amounts can be worked out by hand. Besides the amounts, the tests watch the currency record in
 * the data set and the source currency held in a static variable, because both must move to the
 * target after success and stay put after a failure.
 */
#include "currency/currency_conversion.h"

#include "currency/ecb_rates.h"
#include "jobs/format_registry.h"
#include "jobs/job_runner.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"
#include "store/values/currency_units.h"
#include "support/error_module.h"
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
  // Each requested address is kept, so a test can check both how often rates were asked for and
  // which series and period.
  std::vector<std::string> urls;
  // Read anew for each instance; a test can overwrite it before a run to play a failing service.
  tallymar::platform::HttpReply reply{true, 200, readFile(fixture("currency/usd_eur.xml")), ""};

 protected:
  // The address has no influence on the answer: the same USD rates come back whether the run goes
  // from the euro or to it.
  tallymar::platform::HttpReply fetch(const std::string& url) override {
    urls.push_back(url);
    return reply;
  }
};

// GoogleTest builds a new fixture object for each test, so recorded addresses or a replaced reply
// do not carry over to the next one.
class ConversionTest : public StoreTest {
 protected:
  // The base set-up has to come first and the data set must exist before the currency record can
  // be stored in it. Starting that record at EUR lets later checks tell a completed run (record at
  // the target) from a refused one (still EUR).
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
    CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  }
  // Adds one transaction. Empty detail arguments leave their columns out of the map instead of
  // storing an empty text, which is how a row without a detail amount shows up as '' in amounts().
  void row(const std::string& ccy, const std::string& date, const std::string& amt, const std::string& details = "",
           const std::string& detailAmt = "") {
    std::map<std::string, std::string> columns = {{"StmtCcy", ccy}, {"BookgDt", date}, {"Amt", amt}};
    if (!details.empty()) columns["Details"] = details;
    if (!detailAmt.empty()) columns["AmtDtlsAmt"] = detailAmt;
    addTransaction(columns);
  }
  // Amt, AmtDtlsAmt and StmtCcy of every row in stored order, amounts rounded to cents.
  std::vector<std::vector<std::string>> amounts() {
    // The detail amount needs the CASE because printf would turn NULL into 0.00, and a missing
    // detail amount could then not be told from a zero one. ROWID order lets the tests compare by
    // position.
    return query(
        "SELECT printf('%.2f', Amt), CASE WHEN AmtDtlsAmt IS NULL THEN '' ELSE printf('%.2f', AmtDtlsAmt) END, "
        "StmtCcy FROM Transactions ORDER BY ROWID");
  }
  // Adds a credit opening balance (PRCD) only; tests that need closing balances or debit ones
  // build their rows themselves.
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
    // A NULL currency reads as an empty text, so balances without a currency can be compared like
    // the others.
    return query("SELECT printf('%.2f', Amt), IFNULL(Ccy, '') FROM Balansen ORDER BY ROWID");
  }
  std::string currencyRecord() { return CAMTMT940::sGetBANKalgemeen("Currency"); }
  CannedEcb ecb;
};

// The factor 2.0 applies to both amount columns of a row: 5.00 with detail 2.50 becomes 10.00 with
// 5.00. The GBP row shows that the source currency selects the rows.
TEST_F(ConversionTest, ManualRateMultipliesAmountsAndDetailAmountsOfTheWorkingCurrencyOnly) {
  row("EUR", "2024-01-02", "10.00");
  row("EUR", "2024-01-06", "5.00", "true", "2.50");
  row("GBP", "2024-01-02", "7.00");
  const auto outcome = ConvertStoredAmounts({"EUR", "usd", false, 2.0}, ecb, "2024-01-09");
  ASSERT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
  // Counts converted rows, not amounts: the second row has two amounts changed but counts once,
  // and the GBP row does not count.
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
  // The target has a leading blank and is in lower case, yet USD is what gets stored. The rate of
  // 0 does no harm here, since with ECB rates the manual rate is not used.
  auto outcome = ConvertStoredAmounts({"EUR", " usd", true, 0}, ecb, "2024-01-09");
  ASSERT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
  // With 1.0919 for 3 January and 1.0921 for the Saturday: 100.00 gives 109.19 and 109.21, 200.00
  // gives 218.42 and 300.00 gives 327.57. The last row returns to an earlier date, so a lookup
  // that could only move forward through the rates would fail here.
  EXPECT_EQ(amounts(), (std::vector<std::vector<std::string>>{{"109.19", "", "USD"},
                                                              {"109.21", "", "USD"},
                                                              {"218.42", "", "USD"},
                                                              {"327.57", "", "USD"}}));
  ASSERT_EQ(ecb.urls.size(), 1u) << "one request per run, not one per row or date";
  // The period starts at the usual first date, as no row is older, and ends at the day passed in
  // as today.
  EXPECT_NE(ecb.urls[0].find("/D.USD.EUR.SP00.A?startPeriod=2019-01-01&endPeriod=2024-01-09"), std::string::npos)
      << ecb.urls[0];

  // A second instance starts with an empty address list, so the check on its first address
  // concerns the way back only.
  CannedEcb back;
  // The rows kept their booking dates, so each is divided by the same rate it was multiplied by:
  // 109.19 / 1.0919 is 100.00 again.
  outcome = ConvertStoredAmounts({"USD", "EUR", true, 0}, back, "2024-01-09");
  ASSERT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
  EXPECT_EQ(amounts(), (std::vector<std::vector<std::string>>{{"100.00", "", "EUR"},
                                                              {"100.00", "", "EUR"},
                                                              {"200.00", "", "EUR"},
                                                              {"300.00", "", "EUR"}}));
  EXPECT_NE(back.urls.at(0).find("/D.USD.EUR."), std::string::npos) << "the source's series when going to the euro";
  EXPECT_EQ(currencyRecord(), "EUR");
}

// An opening balance is converted at the rate of its own date; a closing balance is then the
// converted opening balance plus the converted entries. Converting each balance on its own would
// leave statements that no longer add up, as the rate differs from day to day.
TEST_F(ConversionTest, BalancesOpenAtTheirOwnDatesRateAndFollowTheConvertedMovements) {
  auto entry = [](const std::string& account, const std::string& seq, const std::string& ccy, const std::string& date,
                  const std::string& amt, const std::string& direction) {
    addTransaction({{"StmtIBAN", account},
                    {"StmtElctrncSeqNb", seq},
                    {"StmtId", seq},
                    {"StmtCcy", ccy},
                    {"BookgDt", date},
                    {"Amt", amt},
                    {"CdtDbtInd", direction},
                    {"Details", "false"}});
  };
  // Takes the balance type and direction as arguments, which the fixture's balance() fixes,
  // because this test needs closing and available balances and a debit one.
  auto bal = [](const std::string& account, const std::string& seq, const std::string& tp, const std::string& ccy,
                const std::string& date, const std::string& amt, const std::string& direction) {
    addBalance({{"StmtIBAN", account},
                {"StmtElctrncSeqNb", seq},
                {"StmtId", seq},
                {"Tp", tp},
                {"Ccy", ccy},
                {"Dt", date},
                {"Amt", amt},
                {"CdtDbtInd", direction}});
  };
  // Two chained statements: rates 1.0956 (01-02), 1.0919 (01-03), 1.0921 (01-05, for the Saturday).
  bal("NL01", "1", "PRCD", "EUR", "2024-01-02", "1000.00", "CRDT");
  entry("NL01", "1", "EUR", "2024-01-03", "100.00", "CRDT");
  // Adds up in euros as well: 1000.00 + 100.00. The conversion can therefore follow the entries
  // from the opening balance.
  bal("NL01", "1", "CLBD", "EUR", "2024-01-03", "1100.00", "CRDT");
  // Differs from the closing balance by 10.00, and only that difference is converted at the date's
  // rate: 1204.79 - 10.92 = 1193.87.
  bal("NL01", "1", "CLAV", "EUR", "2024-01-03", "1090.00", "CRDT");
  // Opens at the 1100.00 the previous statement closed with, but at 1.0919 this gives 1201.09 and
  // not that statement's converted 1204.79. The chain between the two statements shows the
  // movement of the rate.
  bal("NL01", "2", "PRCD", "EUR", "2024-01-03", "1100.00", "CRDT");
  entry("NL01", "2", "EUR", "2024-01-06", "50.00", "DBIT");
  entry("NL01", "2", "EUR", "2024-01-06", "1200.00", "DBIT");
  // The amount is stored without a sign, the direction carries it: 1100.00 - 50.00 - 1200.00 is
  // 150.00 debit.
  bal("NL01", "2", "CLBD", "EUR", "2024-01-06", "150.00", "DBIT");
  // Balances without a currency of their own go with their statement's rows.
  bal("NL02", "7", "PRCD", "", "2024-01-03", "10.00", "CRDT");
  // This row's EUR is what brings both NL02 balances into the run; afterwards they carry USD
  // themselves, with 10.92 + 1.09 = 12.01 as the closing amount.
  entry("NL02", "7", "EUR", "2024-01-03", "1.00", "CRDT");
  bal("NL02", "7", "CLBD", "", "2024-01-03", "11.00", "CRDT");
  // Balance-only statements with a gap between them: the gap at its own date's rate.
  bal("NL05", "1", "PRCD", "EUR", "2024-01-02", "100.00", "CRDT");
  bal("NL05", "1", "CLBD", "EUR", "2024-01-02", "100.00", "CRDT");
  // Opens 20.00 higher than the previous statement closed, with no entries to explain it.
  bal("NL05", "2", "PRCD", "EUR", "2024-01-05", "120.00", "CRDT");
  bal("NL05", "2", "CLBD", "EUR", "2024-01-05", "120.00", "CRDT");
  // Another currency, named or taken from its statement, stays as it is.
  entry("NL03", "1", "GBP", "2024-01-03", "1.00", "CRDT");
  // Has no currency, and its statement's only row is in GBP, so neither its amount nor its empty
  // currency may change.
  bal("NL03", "1", "PRCD", "", "2024-01-03", "10.00", "CRDT");
  bal("NL04", "1", "PRCD", "GBP", "2024-01-03", "10.00", "CRDT");

  // Passing 2024-01-09 instead of reading the clock keeps the requested period the same on every
  // day the test is run.
  const auto outcome = ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-01-09");
  ASSERT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
  const std::vector<std::vector<std::string>> expected = {
      {"1095.60", "USD"},  // the first opening balance at its own date's rate
      {"1204.79", "USD"},  // + 109.19, not 1100.00 at 1.0919 (1201.09)
      {"1193.87", "USD"},  // 10.00 under the closing balance, at its date's rate
      {"1201.09", "USD"},  // the bank's 1100.00 at its own date's rate; the rate's move is the step
      {"164.04", "USD"},   // 1201.09 - 54.61 - 1310.52: a debit balance
      {"10.92", "USD"},   {"12.01", "USD"},  {"109.56", "USD"},
      {"109.56", "USD"},  {"131.05", "USD"},  // 120.00 at 1.0921: the gap goes with the rate of its date
      {"131.05", "USD"},  {"10.00", ""},     {"10.00", "GBP"}};
  EXPECT_EQ(balances(), expected);
  // After conversion the second closing balance must still be a debit: 1201.09 - 54.61 - 1310.52 =
  // -164.04. Comparing amounts alone would not notice a lost sign.
  EXPECT_EQ(query("SELECT CdtDbtInd FROM Balansen WHERE StmtIBAN = 'NL01' AND Tp = 'CLBD' ORDER BY ROWID"),
            (std::vector<std::vector<std::string>>{{"CRDT"}, {"DBIT"}}));
  expectStatementsBalance(dataSet());

  // A manual rate derives the balances the same way.
  ASSERT_EQ(ConvertStoredAmounts({"USD", "CHF", false, 2.0}, ecb, "2024-01-09").result, ConversionResult::Converted);
  // Positions 1 and 4 are the two NL01 closing balances. The first follows from 2191.20 + 218.38 =
  // 2409.58, the second from 2402.18 - 109.22 - 2621.04 = -328.08, stored as a debit.
  EXPECT_EQ(balances()[1], (std::vector<std::string>{"2409.58", "CHF"}));
  EXPECT_EQ(balances()[4], (std::vector<std::string>{"328.08", "CHF"}));
}

// A direction counts as the balances and every export count it: a debit in any
// letter case, anything else (an empty one too) a credit. Counted otherwise, the
// statement would seem not to add up and part of its movements would be converted
// at its closing date's rate instead of their own.
TEST_F(ConversionTest, EntriesCountByTheDirectionTheExportsCountThemBy) {
  // The balance types are in lower case here, so they too must be recognised in any letter case.
  addBalance({{"StmtIBAN", "A"},
              {"StmtElctrncSeqNb", "1"},
              {"Tp", "opbd"},
              {"Ccy", "EUR"},
              {"Dt", "2024-01-03"},
              {"Amt", "100"},
              {"CdtDbtInd", "CRDT"}});
  // Dated two days after the entries on purpose. Taken whole at this date's 1.0921 the balance
  // would be 1201.31, so a conversion that does not follow the entries gives a visibly different
  // result.
  addBalance({{"StmtIBAN", "A"},
              {"StmtElctrncSeqNb", "1"},
              {"Tp", "clbd"},
              {"Ccy", "EUR"},
              {"Dt", "2024-01-05"},
              {"Amt", "1100"},
              {"CdtDbtInd", "CRDT"}});
  // Signed as the test expects, these add 1000 to the opening 100 and reach the closing 1100
  // exactly. Any other reading of the empty or lower-case directions breaks that sum.
  for (const auto& [indicator, amount] : std::vector<std::pair<std::string, std::string>>{
           {"crdt", "1000"}, {"", "500"}, {"dbit", "300"}, {"DBIT", "200"}})
    addTransaction({{"StmtIBAN", "A"},
                    {"StmtElctrncSeqNb", "1"},
                    {"StmtCcy", "EUR"},
                    {"BookgDt", "2024-01-03"},
                    {"Amt", amount},
                    {"CdtDbtInd", indicator}});
  const auto outcome = ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-01-09");
  ASSERT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
  // 100.00 and the entries (+1000 +500 -300 -200) at 2024-01-03's 1.0919.
  EXPECT_EQ(balances(), (std::vector<std::vector<std::string>>{{"109.19", "USD"}, {"1201.09", "USD"}}));
}

// Rounding each detail separately can leave their total a unit away from the rounded entry. When
// the details added up before the run, that unit is put into one of them.
TEST_F(ConversionTest, EntryDetailsAreRoundedToTheTargetUnitAndStillAddUpToTheirEntry) {
  // The direction belongs to the detail, not to the entry, so a refund can count against the other
  // details.
  struct Detail {
    const char* amount;
    const char* direction;
  };
  struct Case {
    const char* label;
    const char* target;
    double rate;
    const char* entryAmount;
    std::vector<Detail> details;
    std::vector<std::string> convertedDetails;  // AmtDtlsAmt after, in stored order
    const char* convertedEntry;
  };
  // First case: 36.39 + 36.39 + 36.40 is 109.18, a cent short of 109.19, so the last detail
  // becomes 36.41. Refund: 65.51 - 10.92 is 54.59, so the debit rises to 65.52 to meet 54.60.
  // First yen case: two times 78.5 would round to 79 + 79 = 158, one too many for 157. Dinar:
  // three times 0.337 is 1.011 against 1.010, so one drops to 0.336. The other yen case already
  // adds up: 1575 + 3151 + 4726 = 9452.
  const Case cases[] = {
      {"three thirds", "USD", 1.0919, "100.00", {{"33.33", "CRDT"}, {"33.33", "CRDT"}, {"33.34", "CRDT"}},
       {"36.39", "36.39", "36.41"}, "109.19"},
      {"a refund netted in the entry", "USD", 1.0919, "50.00", {{"60.00", "DBIT"}, {"10.00", "CRDT"}},
       {"65.52", "10.92"}, "54.60"},
      {"details that do not add up keep their own rounding", "USD", 1.0919, "100.00",
       {{"30.00", "CRDT"}, {"30.00", "CRDT"}}, {"32.76", "32.76"}, "109.19"},
      {"yen: no decimals", "JPY", 157, "1.00", {{"0.50", "CRDT"}, {"0.50", "CRDT"}}, {"78", "79"}, "157"},
      {"yen: shares that round alike", "JPY", 157.37, "60.06", {{"10.01", "DBIT"}, {"20.02", "DBIT"}, {"30.03", "DBIT"}},
       {"1575", "3151", "4726"}, "9452"},
      {"dinar: three decimals", "KWD", 0.3333, "3.03", {{"1.01", "CRDT"}, {"1.01", "CRDT"}, {"1.01", "CRDT"}},
       {"0.336", "0.337", "0.337"}, "1.010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starting from a new file keeps rows of the previous case, already in another currency, out
    // of the query below.
    fs::remove(dataSet());
    createDataSet();
    // A neighbouring entry in the same statement, told apart by its NTRYcount only. Its 2.00 must
    // not be counted with the details of the entry under test.
    addTransaction({{"StmtIBAN", "NL01"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"}, {"BookgDt", "2024-01-03"},
                    {"NTRYcount", "1"}, {"Amt", "2.00"}, {"CdtDbtInd", "CRDT"}, {"Details", "false"}});
    // Every detail row repeats the full amount of the entry and shares NTRYcount 2, which ties the
    // rows together. Adding up Amt over these rows would count the entry several times.
    for (const Detail& d : c.details)
      addTransaction({{"StmtIBAN", "NL01"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"}, {"BookgDt", "2024-01-03"},
                      {"NTRYcount", "2"}, {"Amt", c.entryAmount}, {"AmtDtlsAmt", d.amount},
                      {"CdtDbtInd", d.direction}, {"Details", "true"}});
    ASSERT_EQ(ConvertStoredAmounts({"EUR", c.target, false, c.rate}, ecb, "2024-01-09").result,
              ConversionResult::Converted);
    // Six decimals show an amount that was not rounded to the unit.
    const auto rows = query(
        "SELECT printf('%.6f', Amt), printf('%.6f', AmtDtlsAmt) FROM Transactions WHERE Details = 'true' "
        "ORDER BY ROWID");
    // Must stop the test on a mismatch, because the loop below uses the row number as index into
    // the expected details.
    ASSERT_EQ(rows.size(), c.convertedDetails.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // Compared as numbers, since the query prints 157.000000 where the table of cases says 157.
      EXPECT_EQ(std::stod(rows[i][0]), std::stod(c.convertedEntry)) << i;
      EXPECT_EQ(std::stod(rows[i][1]), std::stod(c.convertedDetails[i])) << i;
    }
  }
}

TEST(CurrencyUnits, DecimalsOfTheMinorUnit) {
  // Blanks around a code and its letter case do not matter. An empty, unknown or incomplete code
  // counts as two decimals.
  const std::pair<const char*, int> cases[] = {{"EUR", 2}, {"usd", 2}, {"JPY", 0}, {" krw ", 0}, {"ISK", 0},
                                               {"KWD", 3}, {"BHD", 3}, {"TND", 3}, {"CLF", 4}, {"", 2},
                                               {"XYZ", 2}, {"JP", 2}};
  for (const auto& [code, decimals] : cases) EXPECT_EQ(tallymar::CurrencyDecimals(code), decimals) << code;
}

TEST_F(ConversionTest, ABalanceDateWithoutRateRefusesTheRun) {
  row("EUR", "2024-01-03", "100.00");
  // The transaction's date does have a rate, so the refusal can come from this balance alone. It
  // must also hold back the transaction, or the data set would be left partly in USD.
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
  // Lies before the usual start of 2019-01-01, so the request has to start earlier: at 2018-05-03,
  // a week before this row. The canned reply still has no rate for it, and this is the date the
  // message must name.
  row("EUR", "2018-05-10", "50.00");
  const auto before = amounts();
  const auto outcome = ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-01-09");
  EXPECT_EQ(outcome.result, ConversionResult::MissingRate);
  EXPECT_NE(outcome.message.find("2018-05-10"), std::string::npos) << outcome.message;
  EXPECT_EQ(amounts(), before);
  // The record describes the currency of the stored amounts, so it may not move when these stay in
  // euros.
  EXPECT_EQ(currencyRecord(), "EUR");
  // Rows from before the usual first rate date widen the period asked for.
  EXPECT_NE(ecb.urls.at(0).find("startPeriod=2018-05-03&"), std::string::npos) << ecb.urls[0];
}

TEST_F(ConversionTest, ADatabaseErrorMidwayLeavesEveryRowUnchanged) {
  // Gives rows 1 to 5, dated 2 to 6 January, so that the failing fourth row has others on both
  // sides of it.
  for (int i = 0; i < 5; ++i) row("EUR", "2024-01-0" + std::to_string(2 + i), "10.00", "true", "4.00");
  balance("NL01", "1", "EUR", "2024-01-02", "1000.00");
  {
    // The inner block closes this connection before the conversion opens the same file.
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), false));
    // RAISE(ABORT) undoes only the statement that fails and leaves earlier ones in the transaction
    // standing. Rows already updated get their old amounts back only when the conversion rolls
    // back the run as a whole.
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

  // The data set holds euros only, so a valid choice with GBP as source finds nothing to convert.
  auto outcome = ConvertStoredAmounts({"GBP", "USD", false, 2.0}, ecb, "2024-01-09");
  EXPECT_EQ(outcome.result, ConversionResult::NoRows);
  EXPECT_EQ(outcome.message, "Geen records gevonden voor conversie / no records found.");

  // The text of the service's answer has to reach the user, here with a trailing blank that is
  // part of the comparison.
  ecb.reply = {true, 404, "No results found.", ""};
  outcome = ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-01-09");
  EXPECT_EQ(outcome.result, ConversionResult::RatesUnavailable);
  EXPECT_EQ(outcome.message, "No results found. ");

  // A rate of zero would wipe out every amount and a negative one would turn its sign, so both are
  // refused before anything is written.
  for (double rate : {0.0, -1.5}) {
    outcome = ConvertStoredAmounts({"EUR", "USD", false, rate}, ecb, "2024-01-09");
    EXPECT_EQ(outcome.result, ConversionResult::InvalidChoice) << rate;
  }
  EXPECT_EQ(amounts(), before);

  // Comes last, because amounts() above still needs the file.
  fs::remove(dataSet());
  outcome = ConvertStoredAmounts({"EUR", "USD", false, 2.0}, ecb, "2024-01-09");
  EXPECT_EQ(outcome.result, ConversionResult::NoConnection);
  EXPECT_FALSE(fs::exists(dataSet())) << "the conversion never creates a data set";
}

// A data set of several currencies: only the working currency's rows are converted,
// and the message after the run is text 358 as it stands.
TEST_F(ConversionTest, OnlyTheWorkingCurrencyIsConvertedAndTheDoneMessageIsItsText) {
  // The expected wording of text 358 further down is the English one, so these texts must be
  // loaded first.
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
  // One account has rows in both EUR and GBP and one row has no account at all, so only the
  // currency of the row can decide what is converted.
  const struct {
    const char* account;
    const char* currency;
    const char* amount;
  } rows[] = {{"12300 004 435000000080", "CAD", "100.00"}, {"NL91ABNA0417164300", "EUR", "20.00"},
              {"12300 004 435000000080", "CAD", "50.00"},  {"NL20INGB0001234567", "EUR", "7.50"},
              {"NL91ABNA0417164300", "GBP", "3.00"},       {"", "EUR", "1.00"}};
  for (const auto& r : rows)
    addTransaction({{"StmtIBAN", r.account}, {"StmtCcy", r.currency}, {"BookgDt", "2024-03-01"}, {"Amt", r.amount}});

  const auto outcome = ConvertStoredAmounts({"CAD", "usd", false, 1.1}, ecb, "2024-03-09");
  ASSERT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
  EXPECT_EQ(tallymar::currency::ConversionDoneText(outcome), "The amounts have been converted.");
  EXPECT_EQ(amounts(), (std::vector<std::vector<std::string>>{{"110.00", "", "USD"},
                                                              {"20.00", "", "EUR"},
                                                              {"55.00", "", "USD"},
                                                              {"7.50", "", "EUR"},
                                                              {"3.00", "", "GBP"},
                                                              {"1.00", "", "EUR"}}));
  // A refused run's message is its own.
  const auto refused = ConvertStoredAmounts({"CAD", "USD", false, 1.1}, ecb, "2024-03-09");
  // The first run left no CAD rows, so the same choice now finds nothing and text 358 would be
  // untrue.
  EXPECT_EQ(tallymar::currency::ConversionDoneText(refused), refused.message);
}

TEST_F(ConversionTest, TheMenuCommandHandsTheChoiceOverAndReportsTheOutcome) {
  row("EUR", "2024-01-03", "10.00");
  // Works on a copy of the whole list, as set() replaces all texts at once and the others must
  // remain available.
  std::vector<std::string> texts = *RIVIruFUNCT::sTeksten.get();
  // Shown as it stands: nothing in it is filled in.
  texts[358] = "XXX omgerekend naar YYY";
  RIVIruFUNCT::sTeksten.set(std::move(texts));
  RIVIruFUNCT::sValuta = "EUR";
  std::vector<std::string> shown;
  auto show = [&](const std::string& m) { shown.push_back(m); };

  std::string offered;
  // The callback stands in for the dialog: it receives the source currency and returns a choice,
  // or nullopt when the user cancels.
  tallymar::currency::RunCurrencyConversion(
      [&](const std::string& source) -> std::optional<ConversionChoice> {
        offered = source;
        return std::nullopt;
      },
      show, ecb, "2024-01-09");
  EXPECT_EQ(offered, "EUR");
  EXPECT_TRUE(shown.empty()) << "a cancelled dialog shows nothing";
  EXPECT_EQ(RIVIruFUNCT::sValuta, "EUR");

  // Leaves the source empty. The euro row is converted all the same, so the command supplies the
  // source itself from the currency it offered.
  auto manual = [](const std::string&) -> std::optional<ConversionChoice> {
    return ConversionChoice{"", "GBP", false, 0.5};
  };
  tallymar::currency::RunCurrencyConversion(manual, show, ecb, "2024-01-09");
  EXPECT_EQ(shown, (std::vector<std::string>{"XXX omgerekend naar YYY"}));
  // The target of a successful run becomes the source offered the next time.
  EXPECT_EQ(RIVIruFUNCT::sValuta, "GBP");
  EXPECT_EQ(amounts(), (std::vector<std::vector<std::string>>{{"5.00", "", "GBP"}}));

  // A failed run reports why (no rows are left in euros) and leaves the source the
  // next run is offered where it was, not at the failed run's target.
  RIVIruFUNCT::sValuta = "EUR";
  // The row is in GBP since the previous run, so with EUR as source this one finds no rows.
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

// ECB rates are quoted against the euro, so such a conversion needs the euro on one side: USD to
// GBP is refused with text 357. Text 356 covers a target equal to the source and an unknown code,
// and names the code.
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
  // With ECB rates the rate field may hold anything acceptable or not without effect on the choice
  // checked here. For a manual rate both "1,1" and "1.1" mean 1.1, while zero, negative and
  // non-numeric input are refused, as is a target of blanks only.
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
      // A refusal carries either a text number or a message of its own, not both and not neither;
      // the caller can rely on one of them being there.
      EXPECT_EQ(answer.messageText == 0, !answer.message.empty()) << label << ": a refusal always says why";
      continue;
    }
    EXPECT_EQ(answer.choice.target, c.handedTarget) << label;
    EXPECT_EQ(answer.choice.useEcb, c.ecb) << label;
    // The manual rate is compared only where it is used.
    if (!c.ecb) {
      EXPECT_DOUBLE_EQ(answer.choice.manualRate, c.manualRate) << label;
    }
  }
}

}  // namespace
