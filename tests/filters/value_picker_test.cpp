#include "filters/value_picker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "query/query_builder.h"
#include "support/test_support.h"

namespace tallymar::filters {
namespace {

class ValuePickerTest : public test::StoreTest {};

TEST_F(ValuePickerTest, DistinctValuesOfACheckedColumnAscending) {
  EXPECT_TRUE(distinctColumnValues("Transactions", "PartyNm").empty());  // no data set
  test::createDataSet();
  for (const char* name : {"Jansen", "O'Brien", "Albert", "Jansen"}) test::addTransaction({{"PartyNm", name}});
  test::addTransaction({{"Amt", "1"}});  // no name: NULL first
  test::addBalance({{"Tp", "OPBD"}});
  EXPECT_EQ(distinctColumnValues("Transactions", "partynm"),
            (std::vector<std::string>{"", "Albert", "Jansen", "O'Brien"}));
  EXPECT_EQ(distinctColumnValues("Balansen", "Tp"), std::vector<std::string>{"OPBD"});
  EXPECT_THROW(distinctColumnValues("Transactions", "PartyNm FROM Balansen --"), query::QueryError);
  EXPECT_THROW(distinctColumnValues("Generiek", "info"), query::QueryError);
}

TEST_F(ValuePickerTest, TheLimitTakesTheLowestValuesNotTheFirstFound) {
  test::createDataSet();
  // 30005 names stored highest first.
  test::query(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 30005) "
      "INSERT INTO Transactions (PartyNm) SELECT 'n' || (100000 - x) FROM n");
  const auto values = distinctColumnValues("Transactions", "PartyNm");
  ASSERT_EQ(values.size(), static_cast<size_t>(kPickerLimit));
  EXPECT_EQ(values.front(), "n69995");
  EXPECT_EQ(values.back(), "n99994");
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST_F(ValuePickerTest, ALargeTableGivesTheValuesOfOneQuery) {
  test::createDataSet();
  // Read in parts: 40000 names (more than the list takes) first met out of order,
  // NULL and empty names, and amounts, which are no texts.
  test::query(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 120000) "
      "INSERT INTO Transactions (PartyNm, Amt) SELECT "
      "CASE x % 1000 WHEN 7 THEN NULL WHEN 8 THEN '' ELSE 'n' || (x * 7919 % 40000) END, x % 977 * 0.5 FROM n");
  for (const char* column : {"PartyNm", "Amt"}) {
    SCOPED_TRACE(column);
    std::vector<std::string> expected;
    for (const auto& row : test::query(std::string("SELECT DISTINCT ") + column + " FROM Transactions ORDER BY " +
                                       column + " LIMIT 30000")) {
      expected.push_back(row.at(0));
    }
    EXPECT_EQ(distinctColumnValues("Transactions", column), expected);
  }
}

TEST(ValuePicker, MovesAndHandOver) {
  std::vector<std::string> values = {"A", "B", "C", "D", "E"};
  std::vector<std::string> chosen;
  moveSelected(values, chosen, {3, 0, 2});
  EXPECT_EQ(chosen, (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(values, (std::vector<std::string>{"B", "E"}));
  moveSelected(chosen, values, {1});
  EXPECT_EQ(values, (std::vector<std::string>{"B", "E", "C"}));
  moveSelected(values, chosen, {});
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(pickedText({"A", "B", "C"}, values, {0}), "A|B|C");
  EXPECT_EQ(pickedText({}, values, {2, 1}), "E");
  EXPECT_EQ(pickedText({""}, values, {0}), "B");
  EXPECT_EQ(pickedText({}, values, {}), "");
}

}  // namespace
}  // namespace tallymar::filters
