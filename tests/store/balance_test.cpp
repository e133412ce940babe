// The balance of an account at the start of a day.
#include "support/test_support.h"

#include "store/job/facade.h"
#include "store/program/modules.h"

using namespace tallymar::test;

namespace {

class BalanceTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
    RIVIruFUNCT::bUSEvalDT = false;
  }
  double saldo(const std::string& account, const std::string& seq, const std::string& date) {
    CAMTMT940class facade;
    return facade.dGetSaldo(account, seq, date);
  }
  void opening(const std::string& type, const std::string& amount, const std::string& ind, const std::string& date,
               const std::string& account = "NL01", const std::string& seq = "1") {
    addBalance({{"StmtIBAN", account}, {"Tp", type}, {"Amt", amount}, {"CdtDbtInd", ind}, {"Dt", date},
                {"StmtElctrncSeqNb", seq}});
  }
  void move(const std::string& ind, const std::string& amount, const std::string& bookg, const std::string& val = "",
            const std::string& details = "", const std::string& detailAmt = "") {
    std::map<std::string, std::string> c = {{"StmtIBAN", "NL01"}, {"StmtElctrncSeqNb", "1"}, {"CdtDbtInd", ind},
                                            {"Amt", amount},      {"BookgDt", bookg}};
    if (!val.empty()) c["ValDt"] = val;
    if (!details.empty()) c["Details"] = details;
    if (!detailAmt.empty()) c["AmtDtlsAmt"] = detailAmt;
    addTransaction(c);
  }
};

TEST_F(BalanceTest, NoDataSetOrNoOpeningRowGivesZero) {
  fs::remove(dataSet());
  EXPECT_EQ(saldo("NL01", "1", "2024-03-01"), 0.0);
  EXPECT_FALSE(fs::exists(dataSet()));
  createDataSet();
  EXPECT_EQ(saldo("NL01", "1", "2024-03-01"), 0.0);
}

TEST_F(BalanceTest, MovementsBetweenOpeningDateAndAskedDay) {
  opening("OPBD", "100", "CRDT", "2024-03-01");
  move("CRDT", "10", "2024-03-01");
  move("DBIT", "3", "2024-03-04");
  move("crdt", "1", "2024-03-02");  // a credit in any letter case
  move("CRDT", "500", "2024-03-05");  // the asked day itself never counts
  move("CRDT", "99", "2024-03-03", "", "true", "7");  // detail row counts its detail amount
  EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-03-01"), 100.0);
  EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-03-05"), 100.0 + 10 - 3 + 1 + 7);
}

TEST_F(BalanceTest, TheOpeningBalancePrecedesEveryMovementOfItsStatement) {
  // However the bank dates it, the opening balance is the balance before the
  // statement's first movement.
  opening("OPBD", "100", "CRDT", "2024-03-05");
  move("CRDT", "10", "2024-03-01");
  move("DBIT", "4", "2024-03-04");
  move("CRDT", "1000", "2024-03-05");
  EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-03-01"), 100.0);
  EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-03-05"), 106.0);
}

TEST_F(BalanceTest, OpeningSignAndEitherType) {
  struct Case {
    const char* ind;
    double expected;
  } cases[] = {{"DBIT", -100}, {"D", -100}, {"dbit", -100}, {"CRDT", 100}, {"", 100}};
  for (const auto& c : cases) {
    fs::remove(dataSet());
    createDataSet();
    opening("OPBD", "100", c.ind, "2024-03-01");
    EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-03-09"), c.expected) << c.ind;
  }
  // A PRCD statement beside it leaves its OPBD opening as it is.
  opening("PRCD", "5", "CRDT", "2024-03-01", "NL02", "7");
  EXPECT_DOUBLE_EQ(saldo("NL02", "7", "2024-03-01"), 5.0);
  EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-03-01"), 100.0);
}

TEST_F(BalanceTest, EarliestRowEmptyDateExactAccountAndSequenceText) {
  opening("OPBD", "50", "CRDT", "2024-01-31");
  opening("OPBD", "20", "CRDT", "2024-01-01");
  move("CRDT", "5", "2024-01-10");
  EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-01-20"), 25.0);
  // The account matches exactly, not as a prefix.
  EXPECT_DOUBLE_EQ(saldo("NL0", "1", "2024-01-20"), 0.0);
  // 1 and 001 are different statements; wildcards in the account match literally.
  EXPECT_DOUBLE_EQ(saldo("NL01", "001", "2024-01-20"), 0.0);
  EXPECT_DOUBLE_EQ(saldo("%", "1", "2024-01-20"), 0.0);

  fs::remove(dataSet());
  createDataSet();
  opening("OPBD", "70", "DBIT", "");
  move("CRDT", "5", "2024-01-10");
  EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-01-10"), -70.0);
  EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-05-01"), -65.0);
}

TEST_F(BalanceTest, ValueDateSettingChoosesTheDateColumn) {
  opening("OPBD", "100", "CRDT", "2024-03-01");
  move("CRDT", "10", "2024-03-04", "2024-03-06");
  RIVIruFUNCT::bUSEvalDT = false;
  EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-03-05"), 110.0);
  RIVIruFUNCT::bUSEvalDT = true;
  EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-03-05"), 100.0);
  // A row without a value date counts on its booking date.
  move("DBIT", "1", "2024-03-02");
  EXPECT_DOUBLE_EQ(saldo("NL01", "1", "2024-03-05"), 99.0);
}

}  // namespace
