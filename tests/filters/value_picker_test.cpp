#include "filters/value_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "grid/task_runner.h"
#include "platform/number_text.h"
#include "query/query_builder.h"
#include "store/program/modules.h"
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
  // Read in parts, each of which meets more values than the list takes: names met
  // out of order with NULL and empty ones, amounts (REAL), whole numbers below and
  // above zero, a text that differs in every row stored highest first, a REAL column
  // that also holds texts, and columns that mix whole and real numbers or hold a
  // blob, which SQLite alone orders.
  test::query(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 260000) "
      "INSERT INTO Transactions (PartyNm, Amt, NTRYcount, Ustrd, AmtDtlsAmt, BtchNbOfTxs, StmtId) SELECT "
      "CASE x % 1000 WHEN 7 THEN NULL WHEN 8 THEN '' ELSE 'n' || (x * 7919 % 40000) END, x % 977 * 0.5, "
      "x * 7919 % 50000 - 25000, 'u' || (1000000 - x), "
      "CASE x % 3 WHEN 0 THEN 'n/a' WHEN 1 THEN x % 100 * 0.25 END, "
      "CASE x % 4 WHEN 0 THEN x % 9 + 0.5 ELSE x % 7 END, "
      "CASE x % 5000 WHEN 3 THEN x'00ff' ELSE 's' || (x % 100) END FROM n");
  for (const char* column : {"PartyNm", "Amt", "NTRYcount", "Ustrd", "AmtDtlsAmt", "BtchNbOfTxs", "StmtId"}) {
    SCOPED_TRACE(column);
    std::vector<std::string> expected;
    for (const auto& row : test::query(std::string("SELECT DISTINCT ") + column + " FROM Transactions ORDER BY " +
                                       column + " LIMIT 30000")) {
      expected.push_back(row.at(0));
    }
    EXPECT_EQ(distinctColumnValues("Transactions", column), expected);
  }
}

// With amounts a conversion left unrounded, every amount the picker offers, handed
// back to the filter as the picker hands it, selects exactly the rows that hold
// it; all of them together select every row with an amount.
TEST_F(ValuePickerTest, EveryPickedAmountSelectsItsRowsAfterAConversion) {
  test::createDataSet();
  test::query(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 400) "
      "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, StmtCcy, BookgDt, CdtDbtInd, Amt, Details, AmtDtlsAmt) "
      "SELECT 'NL01', '1', 'EUR', '2024-01-0' || (x % 9 + 1), CASE x % 3 WHEN 0 THEN 'CRDT' ELSE 'DBIT' END, "
      "(x % 157) * 0.37 + 14.63, CASE WHEN x % 5 = 0 THEN 'true' END, CASE WHEN x % 5 = 0 THEN (x % 61) * 0.1 END "
      "FROM n");
  test::query(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 9) "
      "INSERT INTO Balansen (StmtIBAN, StmtElctrncSeqNb, Tp, Ccy, Dt, Amt, CdtDbtInd) "
      "SELECT 'NL01', '1', 'CLBD', 'EUR', '2024-01-0' || x, x * 123.45 + 0.07, 'CRDT' FROM n");
  test::query("UPDATE Transactions SET Amt = Amt * 1.0837, AmtDtlsAmt = AmtDtlsAmt * 1.0837");
  test::query("UPDATE Balansen SET Amt = Amt * 1.0837");

  db::Connection connection;
  ASSERT_TRUE(connection.open(RIVIruFUNCT::DataSetFile(), /*create=*/false));
  for (const auto& [table, column] : {std::pair<std::string, std::string>{"Transactions", "Amt"},
                                      {"Transactions", "AmtDtlsAmt"},
                                      {"Balansen", "Amt"}}) {
    SCOPED_TRACE(table + "." + column);
    // How many rows hold each stored number.
    std::map<double, int64_t> held;
    int64_t withAmount = 0;
    db::Statement all = connection.prepare("SELECT " + column + " FROM " + table + " WHERE " + column + " IS NOT NULL");
    while (all.step()) {
      ++held[all.real(0)];
      ++withAmount;
    }
    const std::vector<std::string> offered = distinctColumnValues(table, column);
    // The case this guards: numbers that SQLite's own text does not give back.
    const auto sqliteTexts = test::query("SELECT DISTINCT " + column + " FROM " + table + " ORDER BY 1");
    int notExact = 0;
    for (const auto& row : sqliteTexts) {
      const auto number = parseDouble(row[0]);
      if (number && !held.count(*number)) ++notExact;
    }
    ASSERT_GT(notExact, 0) << "no amount in this fixture needs more than SQLite's digits";

    std::vector<std::string> amounts;
    for (const std::string& value : offered) {
      if (value.empty()) continue;  // the NULL row
      amounts.push_back(value);
      query::FilterDescription f;
      f.table = table;
      f.fields = {column};
      f.conditions = {{column, "gelijk aan", value}};
      grid::TaskContext context;
      const auto rows = query::Uitvoeren(f, connection, context);
      const auto number = parseDouble(value);
      ASSERT_TRUE(number) << value;
      const auto holding = held.find(*number);
      ASSERT_NE(holding, held.end()) << value << " is no amount the column holds";
      EXPECT_EQ(rows->rowcount, holding->second) << value;
    }
    EXPECT_EQ(amounts.size(), held.size());
    query::FilterDescription f;
    f.table = table;
    f.fields = {column};
    f.conditions = {{column, "gelijk aan", pickedText(amounts, amounts, {})}};
    grid::TaskContext context;
    EXPECT_EQ(query::Uitvoeren(f, connection, context)->rowcount, withAmount);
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
