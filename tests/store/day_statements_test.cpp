// Renumbering the data set into day statements.
#include "support/test_support.h"

#include "platform/outcome.h"
#include "store/modules.h"

using namespace tallymar::test;

namespace {

class DayStatementsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
  }
  void tx(const std::string& account, const std::string& seq, const std::string& ind, const std::string& amount,
          const std::string& valDt) {
    addTransaction({{"StmtIBAN", account}, {"StmtElctrncSeqNb", seq}, {"CdtDbtInd", ind}, {"Amt", amount},
                    {"ValDt", valDt}, {"BookgDt", valDt}, {"StmtCcy", "EUR"}});
  }
  // Balansen as "account|type|amount|indicator|date|seq" rows in insertion order.
  std::vector<std::string> balances() {
    std::vector<std::string> out;
    for (auto& r : query("SELECT StmtIBAN, Tp, Amt, CdtDbtInd, Dt, StmtElctrncSeqNb, StmtId, FileName IS NULL "
                         "FROM Balansen ORDER BY rowid")) {
      EXPECT_EQ(r[6], "");
      EXPECT_EQ(r[7], "1");
      out.push_back(r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3] + "|" + r[4] + "|" + r[5]);
    }
    return out;
  }
};

TEST_F(DayStatementsTest, EmptyDataSetEndsWithEmptyBalances) {
  addBalance({{"StmtIBAN", "NL01"}, {"Tp", "PRCD"}, {"Amt", "1"}});
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_TRUE(balances().empty());
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM sqlite_master WHERE name='BalansenTIJD'"), "0");
}

TEST_F(DayStatementsTest, DaysChainFromTheOpeningBalanceAndRunningTwiceChangesNothing) {
  addBalance({{"StmtIBAN", "NL01"}, {"Tp", "PRCD"}, {"Amt", "100"}, {"CdtDbtInd", "CRDT"}, {"Dt", "2024-03-03"},
              {"StmtElctrncSeqNb", "1"}});
  tx("NL01", "1", "CRDT", "10", "2024-03-03");
  tx("NL01", "1", "DBIT", "4", "2024-03-04");
  tx("NL01", "1", "dbit", "1000", "2024-03-04");  // neither credit nor debit in the day sums
  tx("NL01", "1", "CRDT", "6", "2024-03-06");
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  const std::vector<std::string> expected = {
      "NL01|PRCD|100.0|CRDT|2024-03-03|063", "NL01|CLBD|110.0|CRDT|2024-03-03|063",
      "NL01|PRCD|110.0|CRDT|2024-03-04|064", "NL01|CLBD|106.0|CRDT|2024-03-04|064",
      "NL01|PRCD|106.0|CRDT|2024-03-06|066", "NL01|CLBD|112.0|CRDT|2024-03-06|066"};
  EXPECT_EQ(balances(), expected);
  EXPECT_EQ(query("SELECT DISTINCT StmtElctrncSeqNb FROM Transactions ORDER BY 1"),
            (std::vector<std::vector<std::string>>{{"063"}, {"064"}, {"066"}}));

  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_EQ(balances(), expected);
}

// Days are value days, so the first day opens at the balance before any value day,
// whichever date the exports go by: an entry booked before its value day counts on
// its value day only, not in the opening too.
TEST_F(DayStatementsTest, TheFirstDayOpensBeforeEveryValueDayInEitherDateMode) {
  for (const bool byValueDate : {false, true}) {
    SCOPED_TRACE(byValueDate ? "by value date" : "by booking date");
    TearDown();
    SetUp();
    RIVIruFUNCT::bUSEvalDT = byValueDate;
    addBalance({{"StmtIBAN", "NL01"}, {"Tp", "PRCD"}, {"Amt", "100"}, {"CdtDbtInd", "CRDT"}, {"Dt", "2024-03-01"},
                {"StmtElctrncSeqNb", "1"}});
    addTransaction({{"StmtIBAN", "NL01"}, {"StmtElctrncSeqNb", "1"}, {"CdtDbtInd", "CRDT"}, {"Amt", "10"},
                    {"BookgDt", "2024-03-01"}, {"ValDt", "2024-03-05"}, {"StmtCcy", "EUR"}});
    tx("NL01", "1", "DBIT", "4", "2024-03-03");
    CAMTMT940::mUPDATE_StmtElctrncSeqNb();
    EXPECT_EQ(balances(), (std::vector<std::string>{
                              "NL01|PRCD|100.0|CRDT|2024-03-03|063", "NL01|CLBD|96.0|CRDT|2024-03-03|063",
                              "NL01|PRCD|96.0|CRDT|2024-03-05|065", "NL01|CLBD|106.0|CRDT|2024-03-05|065"}));
  }
}

TEST_F(DayStatementsTest, AccountsAndOldStatementsStartAfreshAndSignsFollowTheBalance) {
  addBalance({{"StmtIBAN", "A"}, {"Tp", "PRCD"}, {"Amt", "0"}, {"CdtDbtInd", "CRDT"}, {"Dt", "2024-03-09"},
              {"StmtElctrncSeqNb", "1"}});
  addBalance({{"StmtIBAN", "A"}, {"Tp", "PRCD"}, {"Amt", "500"}, {"CdtDbtInd", "CRDT"}, {"Dt", "2024-03-10"},
              {"StmtElctrncSeqNb", "2"}});
  addBalance({{"StmtIBAN", "B"}, {"Tp", "PRCD"}, {"Amt", "50"}, {"CdtDbtInd", "DBIT"}, {"Dt", "2024-03-09"},
              {"StmtElctrncSeqNb", "1"}});
  tx("A", "1", "DBIT", "250.5", "2024-03-09");
  tx("A", "2", "CRDT", "1", "2024-03-10");
  tx("B", "1", "CRDT", "50", "2024-03-09");
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_EQ(balances(), (std::vector<std::string>{
                            "A|PRCD|0.0|DBIT|2024-03-09|069", "A|CLBD|250.5|DBIT|2024-03-09|069",
                            // a new old statement: its own opening balance, not the day before's close
                            "A|PRCD|500.0|CRDT|2024-03-10|070", "A|CLBD|501.0|CRDT|2024-03-10|070",
                            "B|PRCD|50.0|DBIT|2024-03-09|069", "B|CLBD|0.0|DBIT|2024-03-09|069"}));
}

TEST_F(DayStatementsTest, SameDayNumberInTwoYearsStaysTwoDays) {
  tx("A", "1", "CRDT", "1", "2023-03-01");
  tx("A", "1", "CRDT", "2", "2024-02-29");
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  auto rows = query("SELECT Dt, Amt, StmtElctrncSeqNb FROM Balansen WHERE Tp='CLBD' ORDER BY Dt");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"2023-03-01", "1.0", "060"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2024-02-29", "3.0", "060"}));
}

TEST_F(DayStatementsTest, RowsWithoutAValueDateKeepTheirNumberAndLeftoverWorkTableIsIgnored) {
  {
    tallymar::db::Connection c;
    ASSERT_TRUE(c.open(dataSet(), false));
    c.executeOrThrow(
        "CREATE TABLE BalansenTIJD (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT, StmtId "
        "TEXT, StmtElctrncSeqNb TEXT, FileName TEXT)");
    c.executeOrThrow("INSERT INTO BalansenTIJD (StmtIBAN, Tp) VALUES ('stale', 'PRCD')");
  }
  tx("A", "7", "CRDT", "1", "");
  tx("A", "7", "CRDT", "2", "2024-12-31");
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_EQ(query("SELECT StmtElctrncSeqNb FROM Transactions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"7"}, {"366"}}));
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE StmtIBAN='stale'"), "0");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen"), "2");
}

TEST_F(DayStatementsTest, ADataSetThatCannotBeReadIsAFailureAndStaysAsItWas) {
  const std::string noise(5000, 'x');
  writeFile(dataSet(), noise);
  EXPECT_THROW(CAMTMT940::mUPDATE_StmtElctrncSeqNb(), tallymar::Failure);
  EXPECT_TRUE(readFile(dataSet()) == noise);
}

TEST_F(DayStatementsTest, MissingDataSetIsNotCreated) {
  fs::remove(dataSet());
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_FALSE(fs::exists(dataSet()));
}

}  // namespace
