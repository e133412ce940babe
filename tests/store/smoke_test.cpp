/*
 * Checks that a newly created data set holds exactly three tables, in a fixed order.
 */
#include "support/test_support.h"

#include "store/facade.h"
#include "store/modules.h"

using namespace tallymar::test;

class SmokeTest : public StoreTest {};

TEST_F(SmokeTest, CreateDatabaseMakesThreeTables) {
  createDataSet();
  // Rowid follows the order of creation here; the sqlite_sequence table that AUTOINCREMENT adds
  // would count as a fourth.
  auto tables = query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid");
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0][0], "Generiek");
  EXPECT_EQ(tables[1][0], "Transactions");
  EXPECT_EQ(tables[2][0], "Balansen");
}
