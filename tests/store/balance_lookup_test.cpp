// The balances every export, the workbook and the chart use: each statement opens
// at the opening balance it has, whatever its type; without one, at its closing
// balance less its movements, else carried from a statement of its account, else at
// an assumed 0.00; inside a statement, movements count by one date kind, a row
// without a value date on its booking date.
#include <map>

#include "platform/number_locale.h"
#include "store/dataset/balance_lookup.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::OpeningSource;

namespace {

// A balance row: account, sequence number, type, signed amount, date.
void balance(const char* account, const char* seq, const char* type, double amount, const char* date) {
  addBalance({{"StmtIBAN", account}, {"StmtElctrncSeqNb", seq}, {"Tp", type},
              {"Amt", tallymar::formatFixed(amount < 0 ? -amount : amount, 2)},
              {"CdtDbtInd", amount < 0 ? "DBIT" : "CRDT"}, {"Dt", date}, {"StmtId", seq}});
}

// A row: account, sequence number, signed amount, booking and value date; its
// identification is its number, as the balances'.
void row(const char* account, const char* seq, double amount, const char* booked, const char* valued,
         bool detail = false) {
  const std::string text = tallymar::formatFixed(amount < 0 ? -amount : amount, 2);
  std::map<std::string, std::string> c = {{"StmtIBAN", account}, {"StmtElctrncSeqNb", seq}, {"StmtId", seq},
                                          {"CdtDbtInd", amount < 0 ? "DBIT" : "CRDT"}, {"BookgDt", booked},
                                          {"Details", detail ? "true" : "false"}, {"Amt", detail ? "999" : text}};
  if (detail) c["AmtDtlsAmt"] = text;
  if (*valued) c["ValDt"] = valued;
  addTransaction(c);
}

class BalanceLookupTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
    // An MT940 statement (PRCD) with a back-valued detail and a row without value date.
    balance("A", "1", "PRCD", 100, "2024-03-01");
    balance("A", "1", "CLBD", 108, "2024-03-04");
    row("A", "1", 10, "2024-03-01", "2024-03-02");
    row("A", "1", -5, "2024-03-03", "");
    row("A", "1", 3, "2024-03-04", "2024-02-28", true);
    // A CAMT.053 statement (OPBD) in the same data set.
    balance("B", "X", "OPBD", 500, "2024-03-01");
    balance("B", "X", "CLBD", 480, "2024-03-02");
    row("B", "X", -20, "2024-03-02", "2024-03-02");
    // Only a closing balance.
    balance("C", "c", "CLBD", -50, "2024-03-10");
    row("C", "c", 20, "2024-03-10", "2024-03-10");
    // No balance at all (an MT942 or JSON source): two statements.
    row("D", "1", 5, "2024-03-01", "2024-03-01");
    row("D", "2", -2, "2024-03-02", "2024-03-02");
    // A statement without balances before one of balances only.
    row("E", "a", 7, "2024-03-01", "2024-03-01");
    balance("E", "b", "OPBD", 100, "2024-03-02");
    balance("E", "b", "CLBD", 100, "2024-03-02");
    // Two statements on one day, the one with the higher number (12312 against 254)
    // stored first and first in their chain.
    balance("F", "12312", "OPBD", 18.15, "2014-12-30");
    balance("F", "12312", "CLBD", 27, "2014-12-31");
    row("F", "12312", 8.85, "2014-12-31", "2015-01-02");
    balance("F", "254EUR", "OPBD", 27, "2014-12-30");
    balance("F", "254EUR", "CLBD", 20, "2014-12-31");
    row("F", "254EUR", -7, "2014-12-31", "2015-01-02");
  }
};

}  // namespace

TEST_F(BalanceLookupTest, StatementsOpenAtTheirOwnBalanceOfEitherTypeAndCountByOneDateKind) {
  const struct {
    bool byValueDate;
    const char* account;
    const char* sequence;
    const char* date;
    double expected;
  } cases[] = {
      {false, "A", "1", "2024-03-01", 100},  // PRCD opening
      {false, "A", "1", "2024-03-04", 105},  // + 10 - 5
      {false, "A", "1", "2024-03-05", 108},  // + the detail amount
      {false, "B", "X", "2024-03-02", 500},  // OPBD opening although PRCD rows exist
      {false, "B", "X", "2024-03-03", 480},
      {false, "C", "c", "2024-03-10", -70},  // the closing less the statement's movements
      {false, "D", "1", "2024-03-01", 0},    // assumed
      {false, "D", "2", "2024-03-02", 5},    // carried from the statement before
      {false, "E", "a", "2024-03-01", 93},   // carried back from the statement after
      {false, "A", "2", "2024-03-01", 0},    // a statement the data set does not hold
      {false, "a", "1", "2024-03-05", 0},    // accounts match exactly
      {true, "A", "1", "2024-03-01", 103},   // the back-valued detail lies before the day
      {true, "A", "1", "2024-03-03", 113},   // and the row valued 2 March
      {true, "A", "1", "2024-03-04", 108},   // a row without value date counts on its booking date
  };
  for (bool byValueDate : {false, true}) {
    RIVIruFUNCT::bUSEvalDT = byValueDate;
    tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), byValueDate);
    for (const auto& c : cases) {
      if (c.byValueDate != byValueDate) continue;
      SCOPED_TRACE(std::string(c.account) + " " + c.sequence + " " + c.date + (byValueDate ? " value" : ""));
      EXPECT_NEAR(lookup.at(c.account, c.sequence, c.date), c.expected, 1e-9);
      EXPECT_NEAR(CAMTMT940class().dGetSaldo(c.account, c.sequence, c.date), c.expected, 1e-9);
    }
  }
}

TEST_F(BalanceLookupTest, StatementsComeByAccountDayAndChainWithTheirSources) {
  tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), false);
  std::vector<std::string> order;
  for (const tallymar::StatementBalances& s : lookup.statements()) order.push_back(s.account + "/" + s.sequence);
  EXPECT_EQ(order, (std::vector<std::string>{"A/1", "B/X", "C/c", "D/1", "D/2", "E/a", "E/b", "F/12312",
                                             "F/254EUR"}));
  const struct {
    const char* account;
    const char* sequence;
    OpeningSource source;
    double closing;
  } cases[] = {
      {"A", "1", OpeningSource::Stored, 108},        {"C", "c", OpeningSource::FromClosing, -50},
      {"D", "1", OpeningSource::Assumed, 5},         {"D", "2", OpeningSource::Assumed, 3},
      {"E", "a", OpeningSource::Carried, 100},       {"F", "254EUR", OpeningSource::Stored, 20},
  };
  for (const auto& c : cases) {
    const tallymar::StatementBalances* s = lookup.find(c.account, c.sequence);
    ASSERT_NE(s, nullptr) << c.account;
    EXPECT_EQ(s->source, c.source) << c.account;
    EXPECT_NEAR(s->closing(), c.closing, 1e-9) << c.account;
  }
}

// An account that holds several currencies (a multi-currency account, pain
// payments in a second currency) chains the balances of each currency on their
// own: a statement without balances carries on from the last of its currency,
// never from another currency's, and a currency without any balance is assumed
// to open at 0.00.
TEST_F(BalanceLookupTest, AnAccountOfSeveralCurrenciesChainsEachCurrencyOnItsOwn) {
  const auto entry = [](const char* seq, const char* currency, double amount, const char* day) {
    addTransaction({{"StmtIBAN", "G"}, {"StmtElctrncSeqNb", seq}, {"StmtCcy", currency},
                    {"CdtDbtInd", amount < 0 ? "DBIT" : "CRDT"},
                    {"Amt", tallymar::formatFixed(amount < 0 ? -amount : amount, 2)}, {"BookgDt", day}});
  };
  addBalance({{"StmtIBAN", "G"}, {"StmtElctrncSeqNb", "1"}, {"Tp", "OPBD"}, {"Amt", "100"}, {"CdtDbtInd", "CRDT"},
              {"Dt", "2024-03-01"}, {"Ccy", "EUR"}});
  entry("1", "EUR", 10, "2024-03-01");
  entry("2", "USD", 5, "2024-03-02");
  entry("3", "EUR", 1, "2024-03-03");
  entry("4", "USD", -2, "2024-03-04");
  tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), false);
  const struct {
    const char* sequence;
    const char* currency;
    OpeningSource source;
    double opening, closing;
  } cases[] = {
      {"1", "EUR", OpeningSource::Stored, 100, 110},
      {"2", "USD", OpeningSource::Assumed, 0, 5},
      {"3", "EUR", OpeningSource::Carried, 110, 111},
      {"4", "USD", OpeningSource::Assumed, 5, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    const tallymar::StatementBalances* s = lookup.find("G", c.sequence);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->currency, c.currency) << "its rows name it";
    EXPECT_EQ(s->source, c.source);
    EXPECT_NEAR(s->opening, c.opening, 1e-9);
    EXPECT_NEAR(s->closing(), c.closing, 1e-9);
  }
}

TEST_F(BalanceLookupTest, AnAccountsBalanceAtADayComesFromTheStatementThatHoldsIt) {
  tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), false);
  const struct {
    const char* account;
    const char* date;
    double expected;
  } cases[] = {
      {"A", "2024-02-01", 100}, {"A", "2024-03-04", 105}, {"A", "2024-04-01", 108},  // after its last movement
      {"D", "2024-03-02", 5},   {"E", "2024-03-05", 100}, {"F", "2015-01-02", 20},   {"Z", "2024-03-01", 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(lookup.accountAt(c.account, c.date), c.expected, 1e-9) << c.account << c.date;
}

TEST_F(BalanceLookupTest, AStatementsDaysSumItsRowsPerDayWhateverOrderTheyAreStoredIn) {
  // Rows stored out of day order, days met again after others, one row without
  // a value date and one without any date.
  balance("G", "1", "OPBD", 1000, "2024-05-01");
  row("G", "1", 1, "2024-05-05", "2024-05-01");
  row("G", "1", 2, "2024-05-01", "2024-05-03");
  row("G", "1", 4, "2024-05-05", "");
  row("G", "1", 8, "2024-05-03", "2024-05-01");
  row("G", "1", 16, "2024-05-01", "2024-05-05");
  row("G", "1", 32, "2024-05-03", "2024-05-01");
  row("G", "1", 64, "", "");
  const struct {
    bool byValueDate;
    std::map<std::string, double> days;
    std::vector<std::pair<const char*, double>> at;  // the balance at the start of each day
  } cases[] = {
      {false,
       {{"2024-05-01", 18}, {"2024-05-03", 40}, {"2024-05-05", 5}},
       {{"2024-05-01", 1000}, {"2024-05-02", 1018}, {"2024-05-04", 1058}, {"2024-05-06", 1063},
        // Dates compare as texts: a time after the day, a day not written out.
        {"2024-05-03T12:00", 1058}, {"2024-5-4", 1063}}},
      {true,
       {{"2024-05-01", 41}, {"2024-05-03", 2}, {"2024-05-05", 20}},
       {{"2024-05-01", 1000}, {"2024-05-03", 1041}, {"2024-05-05", 1043}, {"2024-05-06", 1063},
        {"2024-05-03T12:00", 1043}, {"", 1000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byValueDate ? "by value date" : "by booking date");
    tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), c.byValueDate);
    const tallymar::StatementBalances* s = lookup.find("G", "1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(lookup.days(*s), c.days);
    EXPECT_EQ(s->day, c.days.rbegin()->first);  // no closing balance: its latest day
    EXPECT_NEAR(s->movements, 127, 1e-9);       // the undated row too
    for (const auto& [date, expected] : c.at) EXPECT_NEAR(lookup.at(*s, date), expected, 1e-9) << date;
  }
}

TEST(BalanceLookupWithoutData, EveryBalanceIsZero) {
  tallymar::BalanceLookup lookup("/nonexistent/data.sqlite", false);
  EXPECT_EQ(lookup.at("A", "1", "2024-03-05"), 0);
  EXPECT_TRUE(lookup.statements().empty());
}
