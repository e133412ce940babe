// The amount drill-downs of the result grid on a data set whose amounts are no
// longer whole cents (as a conversion that did not round them left them): a
// double click on a listed amount opens exactly the rows the list counted for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "analyses/pelterix.h"
#include "grid/result_grid.h"
#include "platform/number_text.h"
#include "store/database/db.h"
#include "store/program/modules.h"
#include "support/test_support.h"

namespace tallymar::grid {
namespace {

class AmountDrillDownTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    test::UseNumberedTexts();
    test::createDataSet();
    // Amounts that repeat, per direction and counter-party, some as detail rows.
    test::query(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300) "
        "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, StmtCcy, BookgDt, CdtDbtInd, Amt, Details, "
        "AmtDtlsAmt, PartyIBAN, PartyNm) "
        "SELECT 'NL01', '1', 'EUR', '2024-01-' || (10 + x % 19), CASE x % 4 WHEN 0 THEN 'CRDT' ELSE 'DBIT' END, "
        "(x % 11) * 0.37 + 14.63, CASE WHEN x % 7 = 0 THEN 'true' END, CASE WHEN x % 7 = 0 THEN (x % 5) * 0.1 + 0.2 "
        "END, "
        "'NL02BANK000000000' || (x % 3), 'Party ' || (x % 3) FROM n");
    test::query("UPDATE Transactions SET Amt = Amt * 1.0837, AmtDtlsAmt = AmtDtlsAmt * 1.0837");
  }
  // Listed amounts written with more digits than SQLite gives a number: the
  // fixture does reach the case the drill-downs must handle.
  static int longAmounts(const Dataset& list) {
    int count = 0;
    for (int64_t r = 1; r <= list.rowcount; ++r) count += list.GetCell(r, 1).size() > 16 ? 1 : 0;
    return count;
  }
  PelterixDrillDowns module;
};

TEST_F(AmountDrillDownTest, AnAmountOfTheFirstDigitListOpensTheRowsItCounted) {
  int listed = 0, long_ = 0;
  for (int digit = 1; digit <= 9; ++digit) {
    CAMTMT940::getal = digit;
    const Dataset list = Pelterix::DSanalyse(Pelterix::kAmountsOfFirstDigit);
    ASSERT_EQ(list.GetHead(1), "amnt");
    long_ += longAmounts(list);
    for (int64_t r = 1; r <= list.rowcount; ++r) {
      ++listed;
      const auto opened = drillDown(list, r - 1, 0, r - 1, "", module);
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(std::to_string(opened[0].Dshare->rowcount), list.GetCell(r, 2)) << list.GetCell(r, 1);
    }
  }
  EXPECT_GT(listed, 10);
  EXPECT_GT(long_, 0);
}

// A duplicate group is formed on the entry amount and opens the rows of the amount
// it shows: every row of a group whose rows carry one amount of their own, and
// exactly the rows of the shown amount where its details carry other amounts.
TEST_F(AmountDrillDownTest, ADuplicateOpensTheRowsOfTheAmountItShows) {
  // Direction, counter-account and own amount of every row, the amount exact.
  struct Row {
    std::string direction, iban;
    double amount;
  };
  std::vector<Row> rows;
  {
    db::Connection db;
    ASSERT_TRUE(db.open(RIVIruFUNCT::DataSetFile(), false));
    auto st = db.prepare(
        "SELECT CdtDbtInd, PartyIBAN, CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END FROM Transactions");
    while (st.step()) rows.push_back({st.text(0), st.text(1), st.real(2)});
  }
  for (const char* direction : {"DBIT", "CRDT"}) {
    SCOPED_TRACE(direction);
    const Dataset list = Pelterix::DSdubbeleTransacties(direction, 3, Pelterix::DisplayLocale::C());
    ASSERT_GT(list.rowcount, 5);
    ASSERT_EQ(list.GetHead(5), "CountDouble");
    EXPECT_GT(longAmounts(list), 0);
    int whole = 0, part = 0;
    for (int64_t r = 1; r <= list.rowcount; ++r) {
      const std::optional<double> shown = parseDouble(list.GetCell(r, 1));
      ASSERT_TRUE(shown) << list.GetCell(r, 1);
      const auto expected = std::count_if(rows.begin(), rows.end(), [&](const Row& row) {
        return row.direction == direction && row.iban == list.GetCell(r, 3) && row.amount == *shown;
      });
      const auto opened = drillDown(list, r - 1, 4, r - 1, "", module);
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_GT(opened[0].Dshare->rowcount, 0) << list.GetCell(r, 1);
      EXPECT_EQ(opened[0].Dshare->rowcount, expected) << list.GetCell(r, 1);
      (std::to_string(opened[0].Dshare->rowcount) == list.GetCell(r, 5) ? whole : part) += 1;
    }
    // The fixture reaches both kinds of group.
    EXPECT_GT(whole, 0);
    EXPECT_GT(part, 0);
  }
}

}  // namespace
}  // namespace tallymar::grid
