// The batch balance lookup of the exports against the single lookup dGetSaldo: both
// must give the same, hand-computed balance.
#include "store/balance_lookup.h"
#include "store/facade.h"
#include "store/modules.h"
#include "support/test_support.h"

using namespace tallymar::test;

namespace {
const char* A = "NL91ABNA0417164300";
const char* B = "NL20INGB0001234567";
const char* C = "NL39RABO0300065264";
}  // namespace

class BalanceLookupTest : public StoreTest {};

TEST_F(BalanceLookupTest, AgreesWithTheSingleLookup) {
  createDataSet();
  addBalance({{"StmtIBAN", A}, {"StmtElctrncSeqNb", "1"}, {"Tp", "PRCD"}, {"Dt", "2024-03-01"}, {"Amt", "100"},
              {"CdtDbtInd", "CRDT"}});
  addBalance({{"StmtIBAN", A}, {"StmtElctrncSeqNb", "2"}, {"Tp", "PRCD"}, {"Dt", "2024-03-05"}, {"Amt", "50"},
              {"CdtDbtInd", "DBIT"}});
  addBalance({{"StmtIBAN", B}, {"StmtElctrncSeqNb", "1"}, {"Tp", "PRCD"}, {"Dt", ""}, {"Amt", "10"}});
  // Two opening balances for one statement: the earlier date counts, not the first stored.
  addBalance({{"StmtIBAN", B}, {"StmtElctrncSeqNb", "2"}, {"Tp", "PRCD"}, {"Dt", "2024-03-09"}, {"Amt", "30"}});
  addBalance({{"StmtIBAN", B}, {"StmtElctrncSeqNb", "2"}, {"Tp", "PRCD"}, {"Dt", "2024-03-08"}, {"Amt", "40"}});
  // Only "PRCD" rows count once the data set has any.
  addBalance({{"StmtIBAN", C}, {"StmtElctrncSeqNb", "1"}, {"Tp", "OPBD"}, {"Dt", "2024-03-01"}, {"Amt", "999"},
              {"CdtDbtInd", "CRDT"}});
  const char* movements[][7] = {
      // account, seq, BookgDt, ValDt, CdtDbtInd, Details, amount (Amt, or AmtDtlsAmt for details)
      {A, "1", "2024-03-01", "2024-03-02", "CRDT", "false", "10"},
      {A, "1", "2024-03-03", "2024-03-06", "DBIT", "false", "5"},
      {A, "1", "2024-03-04", "2024-03-04", "crdt", "false", "1"},  // not exactly CRDT: a debit
      {A, "1", "2024-03-05", "2024-03-05", "CRDT", "true", "2.5"},
      {A, "2", "2024-03-01", "2024-03-01", "CRDT", "false", "20"},
      {A, "2", "2024-03-04", "2024-03-04", "DBIT", "false", "7"},
  };
  for (auto& m : movements) {
    const bool detail = std::string(m[5]) == "true";
    addTransaction({{"StmtIBAN", m[0]}, {"StmtElctrncSeqNb", m[1]}, {"BookgDt", m[2]}, {"ValDt", m[3]},
                    {"CdtDbtInd", m[4]}, {"Details", m[5]}, {"Amt", detail ? "999" : m[6]},
                    {"AmtDtlsAmt", detail ? m[6] : "888"}});
  }

  const struct {
    bool byValueDate;
    const char* account;
    const char* sequence;
    const char* date;
    double expected;
  } cases[] = {
      {false, A, "1", "2024-03-05", 104},          // 100 + 10 - 5 - 1
      {false, A, "1", "2024-03-01", 100},          // the opening row's own date
      {false, A, "1", "2024-03-06", 106.5},        // and the detail amount of 5 March
      {false, A, "2", "2024-03-01", -63},          // -50 - (20 - 7): opening row dated later
      {false, B, "1", "2024-03-09", 10},           // opening row without date
      {false, C, "1", "2024-03-02", 0},            // only an "OPBD" row
      {false, "NL91ABNA", "1", "2024-03-05", 100},  // prefix finds the row, not the movements
      {false, "NL91_BNA0417164300", "1", "2024-03-05", 0},  // "_" is no wildcard
      {false, "nl91abna0417164300", "1", "2024-03-01", 100},  // letter case of the account ignored
      {false, B, "2", "2024-03-08", 40},                      // the earliest opening balance
      {true, A, "1", "2024-03-05", 109},           // by value date: 100 + 10 - 1
      {true, A, "1", "2024-03-07", 106.5},         // 109 - 5 + 2.5
  };
  for (bool byValueDate : {false, true}) {
    RIVIruFUNCT::bUSEvalDT = byValueDate;
    tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), RIVIruFUNCT::bUSEvalDT);
    for (const auto& c : cases) {
      if (c.byValueDate != byValueDate) continue;
      SCOPED_TRACE(std::string(c.account) + " " + c.sequence + " " + c.date);
      EXPECT_DOUBLE_EQ(CAMTMT940class().dGetSaldo(c.account, c.sequence, c.date), c.expected);
      EXPECT_DOUBLE_EQ(lookup.at(c.account, c.sequence, c.date), c.expected);
    }
  }
}

TEST_F(BalanceLookupTest, WithoutDataSetEveryBalanceIsZero) {
  tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), RIVIruFUNCT::bUSEvalDT);
  EXPECT_EQ(lookup.at(A, "1", "2024-03-05"), 0);
}
