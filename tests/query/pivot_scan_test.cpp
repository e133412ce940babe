/*
 * Holds the one-pass pivot to the result of the SQL statement built for the same description. Each
 * test fills Transactions, asks pivotInOnePass whether it takes the query, and runs Uitvoeren for
 * the outcome a caller gets. The reference comes from byStatement, which reads the column values,
 * builds the statement and copies its rows into a Dataset. A null from pivotInOnePass means
 * refusal, and Uitvoeren must then still match the statement or report its error.
 */
#include "query/pivot_scan.h"

#include <gtest/gtest.h>

#include "grid/task_runner.h"
#include "store/program/modules.h"
#include "support/test_support.h"

namespace tallymar::query {
namespace {

struct PivotCase {
  const char* name;
  const char* rowField;
  const char* colField;
  const char* valueField;
  const char* aggregate;
  std::vector<FilterCondition> conditions;
  bool onePass;  // false: the one pass must leave the query to the statement
};

FilterDescription describe(const PivotCase& c) {
  FilterDescription f;
  f.table = "Transactions";
  f.pivot = true;
  f.rowField = c.rowField;
  f.colField = c.colField;
  f.valueField = c.valueField;
  f.aggregate = c.aggregate;
  f.conditions = c.conditions;
  return f;
}

// The pivot as the built statement gives it.
Dataset byStatement(const FilterDescription& f, db::Connection& connection) {
  const KnownColumns known = readKnownColumns(connection, f.table);
  // The column values have to be read first, because the pivot statement is built from them. At
  // most 255 are taken; the size is tested before step(), so no further row is fetched.
  db::Statement distinct = connection.prepare(distinctValuesSql(f, known));
  std::vector<std::string> values;
  while (values.size() < 255 && distinct.step()) values.push_back(distinct.text(0));
  const BuiltQuery q = buildQuery(f, known, pivotColumnValues(values));
  db::Statement st = connection.prepare(q.sql);
  db::bindAll(st, q.values);
  Dataset d;
  for (int i = 0; i < st.columnCount(); ++i) {
    // There may be fewer type letters than result columns; the bounds check gives the remaining
    // columns 'S' instead of reading past the end.
    d.AddHead(st.columnName(i), ColumnTypeFromLetter(static_cast<size_t>(i) < q.letters.size() ? q.letters[i] : 'S'));
  }
  while (st.step()) {
    for (int i = 0; i < st.columnCount(); ++i) d.AppendCell(st.text(i));
  }
  d.FinishBulk();
  return d;
}

class PivotScanTest : public test::StoreTest {
 protected:
  // The moduli 7, 5 and 11 share no factor, so any 385 consecutive x take each of the 35 name and
  // direction pairs through all eleven Amt cases. Every group thus mixes NULL, 1e16, -1e16 and
  // small amounts. For example, x = 1 gives an empty name, CRDT, 1e16, -997 and 'u119'.
  void SetUp() override {
    test::StoreTest::SetUp();
    test::createDataSet();
    // Sums that depend on the order of adding (1e16 next to cents), NULL and empty
    // names and directions, names that differ in letter case and in bytes above
    // ASCII, whole numbers with gaps, and 300 descriptions first met out of order;
    // an empty description appears only after the first 255 values.
    test::query(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
        "INSERT INTO Transactions (PartyNm, CdtDbtInd, Amt, NTRYcount, Ustrd) SELECT "
        "CASE x % 7 WHEN 0 THEN NULL WHEN 1 THEN '' WHEN 2 THEN 'Jansen' WHEN 3 THEN 'jansen' "
        "  WHEN 4 THEN 'O''Brien' WHEN 5 THEN 'Ålesund' ELSE 'Zeeman' END, "
        "CASE x % 5 WHEN 0 THEN 'DBIT' WHEN 1 THEN 'CRDT' WHEN 2 THEN NULL WHEN 3 THEN '' ELSE 'X''Y' END, "
        "CASE x % 11 WHEN 0 THEN NULL WHEN 1 THEN 1e16 WHEN 2 THEN -1e16 ELSE (x % 97) * 0.37 + 0.1 END, "
        "CASE x % 13 WHEN 0 THEN NULL ELSE x * 3 - 1000 END, "
        "CASE WHEN x % 50 = 0 THEN NULL WHEN x > 1500 AND x % 50 = 1 THEN '' ELSE 'u' || ((x * 7919) % 300) END "
        "FROM n");
    // Opened once the rows are in place. A fatal failure here keeps the test body from running on
    // a closed connection.
    ASSERT_TRUE(connection.open(RIVIruFUNCT::DataSetFile(), /*create=*/false));
  }
  void TearDown() override {
    connection.close();
    test::StoreTest::TearDown();
  }
  db::Connection connection;
  grid::TaskContext context;
};

TEST_F(PivotScanTest, OnePassGivesTheStatementsResultCellForCell) {
  const std::vector<PivotCase> cases = {
      {"sum", "PartyNm", "CdtDbtInd", "Amt", "Som", {}, true},
      {"average", "PartyNm", "CdtDbtInd", "Amt", "Gemiddeld", {}, true},
      {"lowest", "PartyNm", "CdtDbtInd", "Amt", "Laagste", {}, true},
      {"highest", "PartyNm", "CdtDbtInd", "Amt", "hoogste", {}, true},
      {"count", "PartyNm", "CdtDbtInd", "", "Aantal", {}, true},
      {"no aggregate", "PartyNm", "CdtDbtInd", "Amt", "Mediaan", {}, true},
      {"whole numbers", "PartyNm", "CdtDbtInd", "NTRYcount", "Som", {}, true},
      {"255 of 300 columns", "PartyNm", "Ustrd", "Amt", "Som", {}, true},
      {"conditions", "CdtDbtInd", "partynm", "NTRYcount", "Laagste",
       {{"Amt", "groter dan", "1"}, {"PartyNm", "ongelijk aan", "Zeeman|"}}, true},
      {"condition on the columns' field", "PartyNm", "CdtDbtInd", "Amt", "Gemiddeld",
       {{"CdtDbtInd", "gelijk aan", "DBIT"}, {"Ustrd", "bevat", "u1"}}, true},
      {"text values", "PartyNm", "CdtDbtInd", "Ustrd", "Som", {}, false},
      {"real row field", "Amt", "CdtDbtInd", "NTRYcount", "Som", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FilterDescription f = describe(c);
    const Dataset expected = byStatement(f, connection);
    const auto onePass = pivotInOnePass(f, readKnownColumns(connection, "Transactions"), connection, context);
    // Checked apart from the cells: a pass that refused every query would otherwise go unnoticed,
    // since Uitvoeren could still return the statement's result.
    EXPECT_EQ(onePass != nullptr, c.onePass);
    const auto result = Uitvoeren(f, connection, context);
    ASSERT_TRUE(result);
    // Two results without rows would also compare equal, so some data is required.
    EXPECT_GT(result->rowcount, 1);
    EXPECT_EQ(result->sHead, expected.sHead);
    EXPECT_EQ(result->stype, expected.stype);
    // Compared exactly, without tolerance, so the order of adding counts: in plain doubles 1e16 +
    // 0.47 stays 1e16, while 1e16 - 1e16 + 0.47 gives 0.47.
    EXPECT_EQ(result->sData, expected.sData);
  }
}

TEST_F(PivotScanTest, AnIntegerOverflowIsReportedNotSummedAsReals) {
  // The value is 807 below the largest 64-bit integer, so two such rows in one group already
  // overflow the sum.
  test::query("UPDATE Transactions SET NTRYcount = 9223372036854775000 WHERE PartyNm = 'Zeeman'");
  const FilterDescription f = describe({"overflow", "PartyNm", "CdtDbtInd", "NTRYcount", "Som", {}, false});
  // The pass gives up by returning null; the error reaches the caller through Uitvoeren.
  EXPECT_FALSE(pivotInOnePass(f, readKnownColumns(connection, "Transactions"), connection, context));
  EXPECT_THROW(Uitvoeren(f, connection, context), db::Error);
}

TEST_F(PivotScanTest, AnIndexLeavesTheQueryToTheStatement) {
  // An index on the row field can give the statement another order to read rows in, and the Amt
  // sums depend on that order.
  test::query("CREATE INDEX ByName ON Transactions (PartyNm)");
  const FilterDescription f = describe({"index", "PartyNm", "CdtDbtInd", "Amt", "Som", {}, false});
  EXPECT_FALSE(pivotInOnePass(f, readKnownColumns(connection, "Transactions"), connection, context));
  EXPECT_EQ(Uitvoeren(f, connection, context)->sData, byStatement(f, connection).sData);
}

}  // namespace
}  // namespace tallymar::query
