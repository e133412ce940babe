/*
 * Checks what buildQuery makes of a FilterDescription (the SQL text, the values bound to it and a
 * letter for each result column) and what Uitvoeren then reads from a real data set. The TEST
 * cases need no database: plain or pivot fills a description, transactionColumns says which names
 * exist, and the outcome is compared as text or as a QueryError. The QueryRunTest cases first fill
 * a store, then mostly run a description through a grid::TaskRunner, so that status, total and
 * count can be checked beside the rows. The larger tables are there to compare ways of reading and
 * to look at or cancel a run that is under way.
 */
#include "query/query_builder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <map>
#include <thread>

#include "grid/task_runner.h"
#include "platform/number_text.h"
#include "store/database/schema.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"
#include "support/test_support.h"

namespace tallymar::query {
namespace {

// The columns as readKnownColumns gives them: the amounts and counts hold numbers.
KnownColumns transactionColumns() {
  // The second and third members run in parallel: numeric[i] tells whether columns[i] holds
  // numbers, so the loop has to push to both for each column.
  KnownColumns k{"Transactions", {}, {}};
  for (auto c : schema::kTransactionColumns) {
    k.columns.emplace_back(c);
    // This flag decides how a condition's value is bound: "7" against Amt becomes the integer 7,
    // while "00123" against PartyIBAN stays text and keeps its zeros.
    k.numeric.push_back(c == "Amt" || c == "AmtDtlsAmt" || c == "InstdAmt" || c == "XchgRate" || c == "BtchTtlAmt" ||
                        c == "NTRYcount" || c == "BtchNbOfTxs");
  }
  return k;
}

// Describes a selection without a pivot. The table is set to the one transactionColumns names; a
// test that wants another table overwrites it afterwards.
FilterDescription plain(std::vector<std::string> fields, std::vector<FilterCondition> conditions = {}) {
  FilterDescription f;
  f.table = "Transactions";
  f.fields = std::move(fields);
  f.conditions = std::move(conditions);
  return f;
}

// Describes a table with a row for each PartyNm and a column for each value of CdtDbtInd. Counting
// passes an empty valueField, since it adds 1 a row and reads no amount.
FilterDescription pivot(std::string aggregate, std::string valueField = "Amt") {
  FilterDescription f;
  f.table = "Transactions";
  f.pivot = true;
  f.rowField = "PartyNm";
  f.colField = "CdtDbtInd";
  f.valueField = std::move(valueField);
  f.aggregate = std::move(aggregate);
  return f;
}

TEST(QueryBuilder, PlainSelectionGivesTheExampleStatement) {
  const BuiltQuery q = buildQuery(
      plain({"BookgDt", "Amt"}, {{"CdtDbtInd", "gelijk aan", "DBIT|CRDT"}, {"PartyNm", "contains", "shop"}}),
      transactionColumns());
  // The bar in "DBIT|CRDT" splits an equality value into two placeholders, and "contains" puts the
  // percent signs in the bound value, not in the SQL. Values must therefore stay in placeholder
  // order: two for IN, then one for LIKE.
  EXPECT_EQ(q.sql, "SELECT BookgDt, Amt FROM Transactions WHERE CdtDbtInd IN (?, ?) AND PartyNm LIKE ?");
  EXPECT_EQ(q.values, (std::vector<db::Value>{"DBIT", "CRDT", "%shop%"}));
  // One letter for each selected column, in the order selected: BookgDt gives D and Amt gives R.
  // The types of the Dataset's columns follow from these letters.
  EXPECT_EQ(q.letters, "DR");
  EXPECT_EQ(buildQuery(plain({"AmtDtlsAmt", "CreDtTm", "PartyIBAN"}),
                       transactionColumns())
                .letters,
            "RDC");
}

// Operators are accepted in several languages and in either case, and each comes down to one SQL
// form. The condition's value goes into the bound values and leaves only question marks in the
// statement, even when it holds quotes or SQL.
TEST(QueryBuilder, ConditionTextsByOperatorAndValue) {
  struct Case {
    FilterCondition condition;
    std::string where;
    std::vector<db::Value> values;
  };
  // A bar separates values for equality only; "contains" searches for it literally. A trailing bar
  // adds an empty last value, so "29.260000000000002|7|" binds three: a double, an integer and an
  // empty text. "12,50" does not read as a number because of its comma, so it is bound as text
  // even against Amt.
  const Case cases[] = {
      {{"PartyNm", "bevat", "O'Brien"}, "PartyNm LIKE ?", {"%O'Brien%"}},
      {{"PartyNm", "EQUAL TO", "O'Brien"}, "PartyNm IN (?)", {"O'Brien"}},
      {{"Ustrd", "egal a", "a|b|c"}, "Ustrd IN (?, ?, ?)", {"a", "b", "c"}},
      {{"Ustrd", "enthalt", "a|b|c"}, "Ustrd LIKE ?", {"%a|b|c%"}},
      {{"CdtDbtInd", "ongelijk aan", "DBIT"}, "CdtDbtInd NOT IN (?)", {"DBIT"}},
      {{"Ustrd", "ne contient pas", "50%_x"}, "Ustrd NOT LIKE ?", {"%50%_x%"}},
      {{"BookgDt", "grosser als", "2024-01-01"}, "BookgDt > ?", {"2024-01-01"}},
      {{"Amt", "less than", "1' OR '1'='1"}, "Amt < ?", {"1' OR '1'='1"}},
      {{"Ustrd", "gleich zu", ""}, "Ustrd IN (?)", {""}},
      // Numbers against a column of numbers are bound as numbers, exactly as written.
      {{"Amt", "gelijk aan", "29.260000000000002|7|"}, "Amt IN (?, ?, ?)", {29.260000000000002, int64_t{7}, ""}},
      {{"NTRYcount", "groter dan", "12"}, "NTRYcount > ?", {int64_t{12}}},
      {{"AmtDtlsAmt", "kleiner dan", "-1e-07"}, "AmtDtlsAmt < ?", {-1e-07}},
      {{"Amt", "gelijk aan", "12,50"}, "Amt IN (?)", {"12,50"}},
      // Texts that look like numbers stay texts where the column holds texts.
      {{"PartyIBAN", "gelijk aan", "00123"}, "PartyIBAN IN (?)", {"00123"}},
  };
  for (const auto& c : cases) {
    const BuiltQuery q = buildQuery(plain({"Amt"}, {c.condition}), transactionColumns());
    EXPECT_EQ(q.sql, "SELECT Amt FROM Transactions WHERE " + c.where) << c.condition.op;
    EXPECT_EQ(q.values, c.values) << c.condition.value;
  }
}

// A row belonging to another pivot column must not influence the result. Zero does no harm in a
// sum, but AVG, MIN and MAX would take it in, whereas they skip NULL.
TEST(QueryBuilder, PivotGivesTheExampleStatementAndNullForAveragesAndExtremes) {
  const KnownColumns k = transactionColumns();
  // The amount of the transactions is each row's own: a detail's in AmtDtlsAmt.
  const std::string amount = tallymar::sqlRowAmount();
  // The third argument lists the pivot column values, and each becomes its own SUM with the value
  // as a quoted literal. The result columns keep the order of this list.
  const BuiltQuery som = buildQuery(pivot("Som"), k, {"CRDT", "DBIT"});
  EXPECT_EQ(som.sql, "SELECT PartyNm, SUM (CASE WHEN CdtDbtInd = 'CRDT' THEN " + amount +
                         " ELSE 0 END) AS \"CRDT\", SUM (CASE WHEN CdtDbtInd = 'DBIT' THEN " + amount +
                         " ELSE 0 END) AS \"DBIT\" FROM Transactions GROUP BY PartyNm");
  EXPECT_EQ(som.letters, "SRR");
  // Both the aggregate and the field are matched without regard to case: "amt" is still recognised
  // as the transaction amount and replaced by the row's own amount.
  EXPECT_EQ(buildQuery(pivot("gemiddeld", "amt"), k, {"CRDT"}).sql,
            "SELECT PartyNm, AVG (CASE WHEN CdtDbtInd = 'CRDT' THEN " + amount +
                " ELSE NULL END) AS \"CRDT\" FROM Transactions GROUP BY PartyNm");
  EXPECT_NE(buildQuery(pivot("Laagste"), k, {"CRDT"}).sql.find("MIN (CASE WHEN CdtDbtInd = 'CRDT' THEN " + amount +
                                                                " ELSE NULL END)"),
            std::string::npos);
  EXPECT_NE(buildQuery(pivot("HOOGSTE"), k, {"CRDT"}).sql.find("MAX (CASE WHEN CdtDbtInd = 'CRDT' THEN " + amount +
                                                                " ELSE NULL END)"),
            std::string::npos);
  // Other value fields, and the amount of the balances, are summed as stored.
  EXPECT_NE(buildQuery(pivot("Som", "InstdAmt"), k, {"CRDT"}).sql.find("THEN InstdAmt ELSE 0 END"), std::string::npos);
  FilterDescription balances = pivot("Som");
  balances.table = "Balansen";
  balances.rowField = "StmtIBAN";
  balances.colField = "Tp";
  EXPECT_NE(buildQuery(balances, KnownColumns{"Balansen", {"StmtIBAN", "Tp", "Amt"}, {false, false, true}}, {"CLBD"})
                .sql.find("THEN Amt ELSE 0 END"),
            std::string::npos);
  // The quote in O'Br is doubled inside the literal, so that it still matches the stored value,
  // but dropped from the alias, which is only a column head.
  const BuiltQuery count = buildQuery(pivot("Aantal", ""), k, {"O'Br"});
  EXPECT_EQ(count.sql,
            "SELECT PartyNm, SUM (CASE WHEN CdtDbtInd = 'O''Br' THEN 1 ELSE 0 END) AS \"OBr\" FROM Transactions "
            "GROUP BY PartyNm");
  EXPECT_EQ(count.letters, "SI");
  FilterDescription filtered = pivot("Som");
  filtered.conditions = {{"StmtCcy", "gelijk aan", "EUR"}};
  // Without column values only the row field is selected, yet the condition still applies and
  // stands before GROUP BY.
  EXPECT_EQ(buildQuery(filtered, k, {}).sql, "SELECT PartyNm FROM Transactions WHERE StmtCcy IN (?) GROUP BY PartyNm");
  // An aggregate that is not recognised adds no value columns and does not throw, unlike an
  // operator that is not recognised.
  EXPECT_EQ(buildQuery(pivot("median"), k, {"CRDT"}).sql, "SELECT PartyNm FROM Transactions GROUP BY PartyNm");
}

TEST(QueryBuilder, PivotValuesSortByPaddedKeysAndAliasesKeepSafeCharacters) {
  // Keys are padded to a common width before comparing, so shorter values come first: 9 before 10
  // before 100, and likewise "b" before "aa".
  EXPECT_EQ(pivotColumnValues({"100", "9", "10"}), (std::vector<std::string>{"9", "10", "100"}));
  EXPECT_EQ(pivotColumnValues({"aa", "b"}), (std::vector<std::string>{"b", "aa"}));
  EXPECT_EQ(pivotColumnValues({"B", "a", "A"}), (std::vector<std::string>{"a", "A", "B"}));  // equal keys keep order
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) many.push_back("v" + std::to_string(1000 + i));
  const auto kept = pivotColumnValues(many);
  ASSERT_EQ(kept.size(), 255u);
  // The values run from v1000 to v1299 and have equal length, so they keep their order. The first
  // 255 are kept, and the last of those is v1254.
  EXPECT_EQ(kept.back(), "v1254");

  EXPECT_EQ(sColnaam("NL-91 €x\"y"), "NL91 xy");
  // Values with nothing to show or with the same alias still get a column each: the empty text is
  // headed LEEG, and "a-b" and "ab" both become ab. Hence five R letters after the S.
  const BuiltQuery q = buildQuery(pivot("Som"), transactionColumns(), {"", "€-", "  ", "a-b", "ab"});
  for (const char* alias : {"AS \"LEEG\", SUM", "AS \"  \"", "AS \"ab\", SUM"}) {
    EXPECT_NE(q.sql.find(alias), std::string::npos) << alias;
  }
  EXPECT_EQ(q.letters, "SRRRRR");
}

// Names cannot be bound as values, so they must match a known column or table before they enter
// the SQL. The match ignores case, which is why "partynm" passes.
TEST(QueryBuilder, UnknownNamesAndOperatorsAreRefused) {
  const KnownColumns k = transactionColumns();
  EXPECT_NO_THROW(buildQuery(plain({"partynm"}), k));
  EXPECT_THROW(buildQuery(plain({"Amt; DROP TABLE Transactions"}), k), QueryError);
  EXPECT_THROW(buildQuery(plain({"NoSuchColumn"}), k), QueryError);
  EXPECT_THROW(buildQuery(plain({}), k), QueryError);
  EXPECT_THROW(buildQuery(plain({"Amt"}, {{"1=1 OR Amt", "gelijk aan", "x"}}), k), QueryError);
  EXPECT_THROW(buildQuery(plain({"Amt"}, {{"Amt", "lijkt op", "x"}}), k), QueryError);
  FilterDescription other = plain({"Amt"});
  other.table = "sqlite_master";
  EXPECT_THROW(buildQuery(other, k), QueryError);
  FilterDescription p = pivot("Som");
  p.rowField = "PartyNm FROM Transactions --";
  EXPECT_THROW(buildQuery(p, k, {"x"}), QueryError);
  // A sum needs a value field, so an empty one is refused here, though "Aantal" accepts it.
  EXPECT_THROW(buildQuery(pivot("Som", ""), k, {"x"}), QueryError);
  // The list holds only Amt, so the pivot's own fields are unknown and the query for its column
  // values is refused as well.
  EXPECT_THROW(distinctValuesSql(pivot("Som"), KnownColumns{"Transactions", {"Amt"}, {}}), QueryError);
}

class QueryRunTest : public test::StoreTest {
 protected:
  // Jansen has two debits, 10 and 30, and one credit, 5; O'Brien has one credit, 7. The averages,
  // minimum and counts expected below come from these four rows.
  void fill() {
    test::createDataSet();
    test::addTransaction({{"PartyNm", "Jansen"}, {"CdtDbtInd", "DBIT"}, {"Amt", "10"}, {"BookgDt", "2024-01-02"}});
    test::addTransaction({{"PartyNm", "Jansen"}, {"CdtDbtInd", "DBIT"}, {"Amt", "30"}, {"BookgDt", "2024-01-03"}});
    test::addTransaction({{"PartyNm", "Jansen"}, {"CdtDbtInd", "CRDT"}, {"Amt", "5"}, {"BookgDt", "2024-01-04"}});
    test::addTransaction({{"PartyNm", "O'Brien"}, {"CdtDbtInd", "CRDT"}, {"Amt", "7"}, {"BookgDt", "2024-02-01"}});
  }
  // Runs the description as a task and waits for it. The wait must come before the status and
  // result are read, and it also keeps f and runner alive for as long as the task refers to them.
  std::shared_ptr<Dataset> run(const FilterDescription& f) {
    grid::TaskRunner runner;
    runner.start([&](grid::TaskContext& ctx) { return Uitvoeren(f, ctx); });
    runner.wait();
    lastStatus = runner.status();
    lastTotal = runner.total();
    lastCount = runner.count();
    return runner.result();
  }
  // Outcome of the latest run only: a test has to check these before it calls run again.
  grid::TaskStatus lastStatus = grid::TaskStatus::Running;
  int64_t lastTotal = -1, lastCount = -1;
};

TEST_F(QueryRunTest, PlainSelectionReadsRowsWithTypesFromLetters) {
  fill();
  auto d = run(plain({"PartyNm", "Amt", "BookgDt"}, {{"PartyNm", "contains", "o'b"}}));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->rowcount, 1);
  EXPECT_EQ(d->GetHead(1), "PartyNm");
  EXPECT_EQ(d->GetType(1), kCode);
  EXPECT_EQ(d->GetType(2), kAmount);
  EXPECT_EQ(d->GetType(3), kDate);
  EXPECT_EQ(d->GetCell(1, 1), "O'Brien");
  EXPECT_EQ(lastTotal, 1);
  EXPECT_EQ(lastCount, 1);

  // A selection that matches nothing is a success: it gives a Dataset with its column and no rows,
  // not a null pointer as a failure does.
  auto none = run(plain({"PartyNm"}, {{"PartyNm", "gelijk aan", "nobody"}}));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->colcount, 1);
  EXPECT_EQ(none->rowcount, 0);
}

TEST_F(QueryRunTest, PivotAveragesAreNotDilutedByOtherColumns) {
  fill();
  auto avg = run(pivot("Gemiddeld"));
  ASSERT_TRUE(avg);
  // The row field plus the two values found in CdtDbtInd, sorted, so column 2 is CRDT and column 3
  // is DBIT. Columns and rows of a Dataset count from 1.
  ASSERT_EQ(avg->colcount, 3);
  EXPECT_EQ(avg->GetHead(2), "CRDT");
  EXPECT_EQ(avg->GetHead(3), "DBIT");
  const int64_t jansen = avg->SearchRow("Jansen", 1);
  ASSERT_GT(jansen, 0);
  EXPECT_DOUBLE_EQ(leadingDouble(avg->GetCell(jansen, 3)), 20.0);  // (10 + 30) / 2, not / 3
  EXPECT_DOUBLE_EQ(leadingDouble(avg->GetCell(jansen, 2)), 5.0);
  auto low = run(pivot("Laagste"));
  EXPECT_DOUBLE_EQ(leadingDouble(low->GetCell(low->SearchRow("Jansen", 1), 3)), 10.0);  // not 0
  auto count = run(pivot("Aantal", ""));
  EXPECT_EQ(count->GetType(2), kWholeNumber);
  EXPECT_EQ(count->GetCell(count->SearchRow("Jansen", 1), 3), "2");
}

TEST_F(QueryRunTest, PivotSumsCountAnEntryWithDetailsOnce) {
  test::createDataSet();
  // An entry of 1500 in two details (1000 and 500), each row carrying the entry's
  // amount; an entry of 2000 without details; a debit, and a small credit the
  // condition leaves out.
  const std::vector<std::map<std::string, std::string>> rows = {
      {{"StmtIBAN", "BE1"}, {"CdtDbtInd", "CRDT"}, {"Amt", "1500"}, {"Details", "true"}, {"AmtDtlsAmt", "1000"}},
      {{"StmtIBAN", "BE1"}, {"CdtDbtInd", "CRDT"}, {"Amt", "1500"}, {"Details", "true"}, {"AmtDtlsAmt", "500"}},
      {{"StmtIBAN", "BE1"}, {"CdtDbtInd", "CRDT"}, {"Amt", "2000"}},
      {{"StmtIBAN", "BE1"}, {"CdtDbtInd", "DBIT"}, {"Amt", "1200.5"}},
      {{"StmtIBAN", "BE1"}, {"CdtDbtInd", "CRDT"}, {"Amt", "10"}},
  };
  for (const auto& row : rows) test::addTransaction(row);
  FilterDescription f = pivot("Som");
  f.rowField = "StmtIBAN";
  // The condition looks at the entry's Amt, not the detail's amount, so the detail of 500 passes
  // with its entry of 1500. The credits then sum to 1000 + 500 + 2000 = 3500; adding up Amt itself
  // would give 5000.
  f.conditions = {{"Amt", "groter dan", "1000"}};
  struct Case {
    std::string aggregate;
    std::string credit, debit;
  } cases[] = {
      {"Som", "3500.0", "1200.5"},
      {"Gemiddeld", "1166.66666666667", "1200.5"},  // over the three rows of the credits
      {"Hoogste", "2000.0", "1200.5"},
  };
  // The one pass, and the statement the pass leaves the query to once the table has
  // an index, give the same.
  for (bool indexed : {false, true}) {
    // The index is added after the first round and the rows stay the same, so any difference
    // between the rounds comes from the way of reading.
    if (indexed) test::query("CREATE INDEX byAccount ON Transactions (StmtIBAN)");
    for (const auto& c : cases) {
      f.aggregate = c.aggregate;
      auto d = run(f);
      ASSERT_TRUE(d) << c.aggregate;
      ASSERT_EQ(d->rowcount, 1);
      EXPECT_EQ(d->GetCell(1, 2), c.credit) << c.aggregate << " indexed " << indexed;
      EXPECT_EQ(d->GetCell(1, 3), c.debit) << c.aggregate << " indexed " << indexed;
    }
  }
}

TEST_F(QueryRunTest, ThreeHundredDistinctValuesGive255Columns) {
  test::createDataSet();
  for (int i = 0; i < 300; ++i) test::addTransaction({{"PartyNm", "p"}, {"Ustrd", std::to_string(i)}});
  FilterDescription f = pivot("Aantal", "");
  f.colField = "Ustrd";
  auto d = run(f);
  ASSERT_TRUE(d);
  // The 255 values that are kept, plus the column of the row field. The rows share one PartyNm, so
  // they form a single group.
  EXPECT_EQ(d->colcount, 256);
  EXPECT_EQ(d->rowcount, 1);
}

TEST_F(QueryRunTest, FailuresHandOverNothing) {
  auto missing = run(plain({"Amt"}));  // no data set
  EXPECT_EQ(lastStatus, grid::TaskStatus::Failed);
  EXPECT_FALSE(missing);
  fill();
  FilterDescription noTable = plain({"Amt"});
  noTable.table = "";
  EXPECT_FALSE(run(noTable));
  EXPECT_EQ(lastStatus, grid::TaskStatus::Failed);
  EXPECT_FALSE(run(plain({"Bogus"})));
  // The refused runs left the table as it was: the four rows of fill are still there.
  EXPECT_EQ(test::queryValue("SELECT COUNT(*) FROM Transactions"), "4");
}

TEST_F(QueryRunTest, ALargeSelectionReadInPartsKeepsTableOrder) {
  fill();
  // Enough rows to be read in parts, with a gap in the rowids.
  test::query(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 160000) "
      "INSERT INTO Transactions (PartyNm, Amt, CdtDbtInd) "
      "SELECT 'p' || (x * 7919 % 1000), x % 977 * 0.01, CASE x % 3 WHEN 0 THEN 'CRDT' ELSE 'DBIT' END FROM n");
  test::query("DELETE FROM Transactions WHERE rowid BETWEEN 40000 AND 60000");
  // The parts' range placeholders come before the condition's, text and number.
  const FilterDescription f =
      plain({"PartyNm", "Amt", "BookgDt"}, {{"CdtDbtInd", "gelijk aan", "DBIT"}, {"Amt", "kleiner dan", "5.5"}});
  const auto inParts = run(f);
  db::Connection connection;
  ASSERT_TRUE(connection.open(RIVIruFUNCT::DataSetFile(), /*create=*/false));
  grid::TaskContext context;
  // This overload reads over the connection it is given and serves as the yardstick: the run
  // without one must give the same heads, cells and row order.
  const auto oneStatement = Uitvoeren(f, connection, context);
  ASSERT_TRUE(inParts);
  EXPECT_EQ(inParts->rowcount, oneStatement->rowcount);
  // The same conditions written out as literals give an independent count, which would differ if a
  // bound value landed in the wrong placeholder.
  EXPECT_EQ(std::to_string(inParts->rowcount),
            test::queryValue("SELECT COUNT(*) FROM Transactions WHERE CdtDbtInd = 'DBIT' AND Amt < 5.5"));
  EXPECT_EQ(lastTotal, oneStatement->rowcount);
  EXPECT_EQ(inParts->sHead, oneStatement->sHead);
  EXPECT_EQ(inParts->sData, oneStatement->sData);

  grid::TaskRunner runner;
  // The cancel is requested before the start, so the outcome does not depend on timing. Starting
  // must not clear the request.
  runner.requestCancel();
  runner.start([&](grid::TaskContext& ctx) { return Uitvoeren(f, ctx); });
  runner.wait();
  EXPECT_EQ(runner.status(), grid::TaskStatus::Cancelled) << runner.message();
  EXPECT_FALSE(runner.result());
}

TEST_F(QueryRunTest, TheCountClimbsAsRowsAreRead) {
  fill();
  // Rows enough that reading them takes far longer than a look at the count.
  test::query(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300000) "
      "INSERT INTO Transactions (PartyNm, Amt) SELECT 'p' || x, x FROM n");
  db::Connection connection;
  ASSERT_TRUE(connection.open(RIVIruFUNCT::DataSetFile(), /*create=*/false));
  grid::TaskRunner runner;
  runner.start([&](grid::TaskContext& ctx) { return Uitvoeren(plain({"PartyNm", "Amt"}), connection, ctx); });
  // Long before the last row: the rows read so far, their number not known yet.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits until 1000 rows are counted, with two ways out so that the test cannot hang: the run is
  // done, or twenty seconds have passed.
  while (runner.count() < 1000 && runner.phase() != grid::kPhaseDone && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const grid::TimerView view = runner.tick();
  // The view is already taken, so the remaining rows need not be read.
  runner.requestCancel();
  runner.wait();
  EXPECT_TRUE(view.update);
  // A slash would mean that a total is shown beside the count, and the total is not known while
  // rows are still being read.
  EXPECT_EQ(view.label.find('/'), std::string::npos) << view.label;
  int64_t shown = 0;
  // Reads the digits at the start of the label and stops at the first other character, so text
  // after the number does no harm.
  EXPECT_TRUE(std::from_chars(view.label.data(), view.label.data() + view.label.size(), shown).ec == std::errc());
  EXPECT_GE(shown, 1000);
  // Done is accepted as well as Cancelled, because the run may finish just before the cancel
  // reaches it.
  EXPECT_NE(runner.status(), grid::TaskStatus::Failed) << runner.message();
}

TEST_F(QueryRunTest, ACancelStopsAStatementInsideItsStep) {
  fill();
  // Enough rows that the search for a name nobody has runs long inside one step.
  test::query(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000) "
      "INSERT INTO Transactions (PartyNm, Amt) SELECT 'p' || x, x FROM n");
  grid::TaskRunner runner;
  runner.requestCancel();
  // No row matches, so none comes back before the whole table has been searched. A check made only
  // between rows would come too late; the statement itself has to be interrupted.
  runner.start([](grid::TaskContext& ctx) { return Uitvoeren(plain({"Amt"}, {{"PartyNm", "gelijk aan", "nobody"}}), ctx); });
  runner.wait();
  EXPECT_EQ(runner.status(), grid::TaskStatus::Cancelled) << runner.message();
  EXPECT_FALSE(runner.result());
}

}  // namespace
}  // namespace tallymar::query
