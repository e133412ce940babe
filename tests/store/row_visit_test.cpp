// Reading rows through the visit_rows aggregate: every selected row in order, with
// bound parameters, and a failing visitor ending the scan as a database error.
#include "store/database/row_visit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tallymar::db::Connection;

class RowVisitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(":memory:", true)) << db.lastError();
    // The third row is NULL in both columns, and the fourth gives its amount as text, which the
    // REAL column stores as the number 12.25.
    db.executeOrThrow(
        "CREATE TABLE T (Ccy TEXT, Dt TEXT, Amt REAL);"
        "INSERT INTO T VALUES ('EUR', '2024-01-03', 10.5), ('USD', '2024-01-04', 7), ('EUR', NULL, NULL),"
        "('EUR', '2024-01-02', '12.25')");
  }
  Connection db;
};

TEST_F(RowVisitTest, EverySelectedRowInOrderWithBoundParameters) {
  std::vector<std::string> seen;
  auto visit = [&](sqlite3_value** row) {
    seen.push_back(std::string(tallymar::db::valueText(row[0])) + "|" + std::to_string(sqlite3_value_double(row[1])));
  };
  // The last argument binds the query's parameter before the scan; the call further down has no
  // parameter and leaves it out.
  tallymar::db::visitRows(db, "SELECT visit_rows(Dt, Amt) FROM T WHERE Ccy = ?", visit,
                          [](tallymar::db::Statement& st) { st.bind(1, "EUR"); });
  // The USD row is kept out by the bound value. The row of NULLs still reaches the visitor:
  // valueText gives empty text for it and sqlite3_value_double gives 0, hence "|0.000000".
  EXPECT_EQ(seen, (std::vector<std::string>{"2024-01-03|10.500000", "|0.000000", "2024-01-02|12.250000"}));

  seen.clear();
  tallymar::db::visitRows(db, "SELECT visit_rows(Dt, Amt) FROM T WHERE Ccy = 'GBP'", visit);
  EXPECT_TRUE(seen.empty());
  EXPECT_THROW(db.prepare("SELECT visit_rows(Dt) FROM T"), tallymar::db::Error)
      << "no query after the scan reaches the visitor";
}

TEST_F(RowVisitTest, AFailingVisitorEndsTheScanAsADatabaseError) {
  int visited = 0;
  auto visit = [&](sqlite3_value**) {
    // Throws on the second of four rows, so a scan that went on would leave the count above 2.
    if (++visited == 2) throw std::runtime_error("visitor gave up");
  };
  try {
    tallymar::db::visitRows(db, "SELECT visit_rows(Dt) FROM T", visit);
    FAIL() << "the scan succeeded";
  } catch (const tallymar::db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("visitor gave up"), std::string::npos) << e.what();
  }
  EXPECT_EQ(visited, 2) << "no row after the failure is visited";
}

}  // namespace
