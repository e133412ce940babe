#include "support/test_support.h"

#include "store/modules.h"

using namespace tallymar::test;

namespace {

class ScopeFilterTest : public StoreTest {};

TEST_F(ScopeFilterTest, KindsByScope) {
  createDataSet();
  CAMTMT940::SetBANKalgemeen("IBAN", "A | B | C | D");
  const std::string acc = "StmtIBAN IN ('A','B')";
  const std::string date = "(BookgDt BETWEEN '2024-01-01' AND '2024-06-30')";
  struct Case {
    std::string filter;
    std::string kind1, kind2, kind3;
  } cases[] = {
      {"", "", "A | B | C | D", ""},
      {"|", "", "A | B | C | D", ""},
      {acc + "|" + date, " WHERE " + acc + " AND " + date, "A | B", " AND " + date},
      {"StmtIBAN IN ('A')|", " WHERE StmtIBAN IN ('A')", "A", ""},
      {"|" + date, " WHERE " + date, "A | B | C | D", " AND " + date},
      {"StmtIBAN IN ('A','B','C')|", " WHERE StmtIBAN IN ('A','B','C')", "A | B | C", ""},
  };
  for (const auto& c : cases) {
    RIVIruFUNCT::sMainFilter = c.filter;
    EXPECT_EQ(RIVIruFUNCT::sGetFilter(1), c.kind1) << c.filter;
    EXPECT_EQ(RIVIruFUNCT::sGetFilter(2), c.kind2) << c.filter;
    EXPECT_EQ(RIVIruFUNCT::sGetFilter(3), c.kind3) << c.filter;
    for (int other : {0, 4, -1}) EXPECT_EQ(RIVIruFUNCT::sGetFilter(other), "");
  }
}

TEST_F(ScopeFilterTest, KindTwoWithoutDataSetAndForPainData) {
  RIVIruFUNCT::sMainFilter = std::string();
  EXPECT_EQ(RIVIruFUNCT::sGetFilter(2), "");
  createDataSet();
  EXPECT_EQ(RIVIruFUNCT::sGetFilter(2), "");
  CAMTMT940::SetBANKalgemeen("IBAN", "PAIN001");
  EXPECT_EQ(RIVIruFUNCT::sGetFilter(2), "PAIN001");
}

TEST_F(ScopeFilterTest, AQuoteInAnAccountCannotChangeTheQuery) {
  createDataSet();
  addTransaction({{"StmtIBAN", "O'Brien"}, {"BookgDt", "2024-02-01"}});
  addTransaction({{"StmtIBAN", "X"}, {"BookgDt", "2024-02-01"}});
  RIVIruFUNCT::sMainFilter =
      RIVIruFUNCT::MakeMainFilter({" O'Brien ", "Z') OR ('1'='1"}, false, true, "2024-12-31", "2024-01-01");
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(),
            "StmtIBAN IN ('O''Brien','Z'') OR (''1''=''1')|(BookgDt BETWEEN '2024-01-01' AND '2024-12-31')");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions" + RIVIruFUNCT::sGetFilter(1)), "1");
  EXPECT_EQ(RIVIruFUNCT::sGetFilter(2), "O'Brien | Z') OR ('1'='1");
  EXPECT_EQ(RIVIruFUNCT::MakeMainFilter({"A", "B"}, true, false, "", ""), "|");
}

}  // namespace
