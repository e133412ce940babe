// A filter selection's result read from the data set as it is shown: the same heads,
// rows and order as the selection read whole (a small table in one statement, a
// large one in parts, a table with an index in the order its query gives, rowids
// past 32 bits, the balances), a selection of nothing, a page boundary with a
// bounded number of blocks kept, the sums, search and quick filter giving what the
// result in memory gives, and a cancel handing nothing over.
#include "query/selection_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "grid/task_runner.h"
#include "query/query_builder.h"
#include "store/program/modules.h"
#include "support/test_support.h"

namespace tallymar::query {
namespace {

using grid::DatasetRows;
using grid::DerivedResult;
using grid::RowSource;

FilterDescription plain(std::vector<std::string> fields, std::vector<FilterCondition> conditions = {},
                        std::string table = "Transactions") {
  FilterDescription f;
  f.table = std::move(table);
  f.fields = std::move(fields);
  f.conditions = std::move(conditions);
  return f;
}

// Every cell as the grid reads it, row by row.
std::vector<std::string> cellsOf(const RowSource& rows) {
  std::vector<std::string> cells;
  for (int64_t r = 0; r < rows.rowCount(); ++r)
    for (int64_t c = 0; c < rows.columnCount(); ++c) cells.push_back(rows.cell(r, c));
  return cells;
}

// Every cell as an export or a copy reads it.
std::vector<std::string> visited(const RowSource& rows) {
  std::vector<std::string> cells;
  rows.forEachRow([&](const std::vector<std::string_view>& row) {
    cells.insert(cells.end(), row.begin(), row.end());
    return true;
  });
  return cells;
}

void expectSame(const DerivedResult& read, const DerivedResult& inMemory) {
  EXPECT_EQ(read.windowName, inMemory.windowName);
  EXPECT_EQ(read.data->sHead, inMemory.data->sHead);
  EXPECT_EQ(read.data->stype, inMemory.data->stype);
  EXPECT_EQ(read.data->rowcount, inMemory.data->rowcount) << read.windowName;
  const std::vector<std::string> cells = read.rows ? cellsOf(*read.rows) : read.data->sData;
  EXPECT_EQ(cells, inMemory.data->sData) << read.windowName;
}

class SelectionRowsTest : public test::StoreTest {
 protected:
  void SetUp() override {
    test::StoreTest::SetUp();
    test::createDataSet();
    test::addTransaction({{"PartyNm", "Jansen"}, {"CdtDbtInd", "DBIT"}, {"Amt", "10.1"}, {"BookgDt", "2024-01-02"}});
    test::addTransaction({{"PartyNm", "Zoë Müller"}, {"CdtDbtInd", "CRDT"}, {"Amt", "0.2"}, {"BookgDt", "2024-01-03"},
                          {"Ustrd", "Café ZOË"}});
    test::addTransaction({{"CdtDbtInd", "DBIT"}, {"Amt", "30"}, {"BookgDt", "2024-01-03"}});  // no name
    test::addTransaction({{"PartyNm", "O'Brien"}, {"CdtDbtInd", "CRDT"}, {"Amt", "7"}, {"BookgDt", "2024-02-01"},
                          {"Details", "true"}, {"AmtDtlsAmt", "3.5"}});
    test::addTransaction({{"PartyNm", "jansen "}, {"CdtDbtInd", "DBIT"}, {"Amt", "0.1"}, {"BookgDt", "2024-01-01"}});
    test::addBalance({{"Tp", "OPBD"}, {"Amt", "100"}, {"Dt", "2024-01-01"}});
    test::addBalance({{"Tp", "CLBD"}, {"Amt", "62.3"}, {"Dt", "2024-02-01"}});
  }
  static std::shared_ptr<Dataset> whole(const FilterDescription& f) {
    grid::TaskContext context;
    return Uitvoeren(f, context);
  }
  static FilterResult read(const FilterDescription& f) {
    grid::TaskContext context;
    return RunFilter(f, context);
  }
  // The run as the task window runs it: its status, total and result.
  struct Run {
    grid::TaskStatus status = grid::TaskStatus::Running;
    int64_t total = -1;
    std::shared_ptr<Dataset> data;
    std::shared_ptr<RowSource> rows;
  };
  static Run run(const FilterDescription& f, bool cancelled = false) {
    auto rows = std::make_shared<std::shared_ptr<RowSource>>();
    grid::TaskRunner runner;
    if (cancelled) runner.requestCancel();
    runner.start([&f, rows](grid::TaskContext& context) {
      FilterResult result = RunFilter(f, context);
      *rows = result.rows;
      return result.data;
    });
    runner.wait();
    return {runner.status(), runner.total(), runner.result(), *rows};
  }
};

TEST_F(SelectionRowsTest, TheSameHeadsRowsAndOrderAsTheSelectionReadWhole) {
  const FilterDescription selections[] = {
      plain({"PartyNm", "Amt", "BookgDt"}),
      plain({"Amt", "partynm"}, {{"CdtDbtInd", "gelijk aan", "DBIT"}}),
      plain({"PartyNm", "AmtDtlsAmt", "Ustrd"}, {{"PartyNm", "gelijk aan", "Jansen|O'Brien"}, {"Amt", "groter dan", "6"}}),
      plain({"PartyNm", "Amt"}, {{"PartyNm", "bevat", "zoë"}}),
      plain({"PartyNm", "Amt"}, {{"PartyNm", "gelijk aan", "nobody"}}),  // nothing
      plain({"Tp", "Amt", "Dt"}, {}, "Balansen"),
  };
  // The table as filled; with an index, which its query may follow; with a rowid
  // past 32 bits (the rowids' span read in parts side by side); grown past what is
  // read in one statement, with a gap in its rowids (in parts, its rowids in 32 bits).
  struct Way {
    const char* name;
    std::function<void()> change;
    std::vector<size_t> selections;  // of those above
  };
  const std::vector<size_t> all = {0, 1, 2, 3, 4, 5};
  const Way ways[] = {
      {"as filled", [] {}, all},
      {"indexed", [] { test::query("CREATE INDEX byParty ON Transactions (PartyNm)"); }, all},
      {"wide rowids",
       [] {
         test::query("DROP INDEX byParty");
         test::query("INSERT INTO Transactions (rowid, PartyNm, Amt, CdtDbtInd) VALUES (5000000000, 'Jansen', 99, 'DBIT')");
       },
       all},
      {"large",
       [] {
         test::query("DELETE FROM Transactions WHERE rowid = 5000000000");
         test::query(
             "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 120000) "
             "INSERT INTO Transactions (PartyNm, Amt, CdtDbtInd, BookgDt) "
             "SELECT CASE x % 5 WHEN 0 THEN 'Jansen' WHEN 1 THEN 'O''Brien' ELSE 'p' || (x % 97) END, x % 977 * 0.01, "
             "CASE x % 3 WHEN 0 THEN 'CRDT' ELSE 'DBIT' END, printf('2025-%02d-01', 1 + x % 12) FROM n");
         test::query("DELETE FROM Transactions WHERE rowid BETWEEN 30000 AND 50000");
       },
       {2, 4}},
  };
  for (const Way& way : ways) {
    way.change();
    for (const size_t k : way.selections) {
      const FilterDescription& f = selections[k];
      SCOPED_TRACE(std::string(way.name) + ", selection " + std::to_string(k));
      const auto inMemory = whole(f);
      ASSERT_TRUE(inMemory);
      const Run r = run(f);
      ASSERT_EQ(r.status, grid::TaskStatus::Done);
      ASSERT_TRUE(r.data && r.rows);
      EXPECT_TRUE(r.data->sData.empty());
      EXPECT_EQ(r.data->sHead, inMemory->sHead);
      EXPECT_EQ(r.data->stype, inMemory->stype);
      EXPECT_EQ(r.data->colcount, inMemory->colcount);
      EXPECT_EQ(r.data->rowcount, inMemory->rowcount);
      EXPECT_EQ(r.total, inMemory->rowcount);
      EXPECT_EQ(r.rows->heads().sHead, inMemory->sHead);
      EXPECT_EQ(r.rows->rowCount(), inMemory->rowcount);
      EXPECT_TRUE(r.rows->readsTheDataSet());
      EXPECT_EQ(cellsOf(*r.rows), inMemory->sData);
      EXPECT_EQ(visited(*r.rows), inMemory->sData);
    }
  }
}

TEST_F(SelectionRowsTest, ASelectionOfNothingHasItsHeadsAndNoRows) {
  const FilterResult none = read(plain({"PartyNm", "Amt"}, {{"Amt", "groter dan", "1000000"}}));
  ASSERT_TRUE(none.rows);
  EXPECT_EQ(none.data->sHead, (std::vector<std::string>{"PartyNm", "Amt"}));
  EXPECT_EQ(none.data->rowcount, 0);
  EXPECT_EQ(none.rows->rowCount(), 0);
  EXPECT_EQ(none.rows->cell(0, 0), "");
  EXPECT_TRUE(visited(*none.rows).empty());
  // Its sums are 0; a search or quick filter of it finds nothing.
  EXPECT_EQ(none.rows->sums().data->sData, (std::vector<std::string>{"Amt", "0"}));
  EXPECT_EQ(none.rows->search("").data->rowcount, 0);
  EXPECT_EQ(none.rows->quickFilter("", 0).data->rowcount, 0);
}

// Rows on both sides of a block's edge come from their own blocks, and however far
// the result is read only a few blocks are kept.
TEST_F(SelectionRowsTest, RowsAcrossABlocksEdgeAndAFewBlocksKept) {
  const int64_t block = kSelectionBlockRows;
  const int64_t selected = block * static_cast<int64_t>(kSelectionBlocksKept + 2) + 1;
  // Every other row selected, so that the selection's rowids are not the table's.
  test::query("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
              std::to_string(2 * selected) +
              ") INSERT INTO Transactions (PartyNm, Amt, CdtDbtInd) "
              "SELECT 'rij ' || x, x, CASE x % 2 WHEN 0 THEN 'CRDT' ELSE 'DBIT' END FROM n");
  const FilterDescription f = plain({"PartyNm", "Amt"}, {{"CdtDbtInd", "gelijk aan", "CRDT"}, {"PartyNm", "bevat", "rij "}});
  const auto inMemory = whole(f);
  ASSERT_EQ(inMemory->rowcount, selected);
  const auto expected = [&](int64_t row, int64_t column) { return inMemory->GetCell(row + 1, column + 1); };
  {
    const FilterResult r = read(f);
    const auto& rows = dynamic_cast<const SelectionRows&>(*r.rows);
    ASSERT_EQ(rows.rowCount(), selected);
    EXPECT_EQ(rows.blocksRead(), 0);
    for (const int64_t row : {block - 1, block, 2 * block - 1, 2 * block, selected - 1}) {
      SCOPED_TRACE(row);
      EXPECT_EQ(rows.cell(row, 0), expected(row, 0));
      EXPECT_EQ(rows.cell(row, 1), expected(row, 1));
    }
    EXPECT_EQ(rows.blocksRead(), 4);  // the first three, and the last
    EXPECT_EQ(rows.cell(selected, 0), "");
    EXPECT_EQ(rows.cell(0, 2), "");
  }
  // Read from the first row to the last, one block read at a time; the last blocks
  // are kept, the first is read again.
  const FilterResult r = read(f);
  const auto& rows = dynamic_cast<const SelectionRows&>(*r.rows);
  EXPECT_EQ(cellsOf(rows), inMemory->sData);
  const int64_t blocks = (selected + block - 1) / block;
  EXPECT_EQ(rows.blocksRead(), blocks);
  rows.cell(selected - 1, 0);
  rows.cell(selected - 1 - block * static_cast<int64_t>(kSelectionBlocksKept - 1), 0);
  EXPECT_EQ(rows.blocksRead(), blocks);
  rows.cell(0, 0);
  EXPECT_EQ(rows.blocksRead(), blocks + 1);
  // A row deleted since the run shows no cells once its block is read again (the
  // fifth block, the least recently used, is no longer kept); the others stay.
  test::query("DELETE FROM Transactions WHERE PartyNm = '" + expected(4 * block, 0) + "'");
  EXPECT_EQ(rows.cell(4 * block, 0), "");
  EXPECT_EQ(rows.cell(4 * block + 1, 0), expected(4 * block + 1, 0));
  EXPECT_EQ(rows.blocksRead(), blocks + 2);
}

TEST_F(SelectionRowsTest, SumsSearchAndQuickFilterAskedOfTheDataSetGiveWhatTheResultInMemoryGives) {
  const FilterDescription selections[] = {
      plain({"PartyNm", "Amt", "AmtDtlsAmt", "Ustrd", "BookgDt"}),
      plain({"PartyNm", "Amt"}, {{"CdtDbtInd", "gelijk aan", "DBIT"}}),
  };
  for (const FilterDescription& f : selections) {
    SCOPED_TRACE(f.conditions.size());
    const auto inMemoryData = whole(f);
    const DatasetRows inMemory(inMemoryData);
    const FilterResult r = read(f);
    expectSame(r.rows->sums(), inMemory.sums());
    for (const char* text : {"jansen", "o'b", "ZOË", "0.1", "2024-01-03", "", "nothing like it"}) {
      SCOPED_TRACE(text);
      const DerivedResult found = r.rows->search(text);
      ASSERT_TRUE(found.rows);
      expectSame(found, inMemory.search(text));
      // What a search gives is searched, filtered and summed again the same way.
      const DatasetRows foundInMemory(inMemory.search(text).data);
      expectSame(found.rows->search("n"), foundInMemory.search("n"));
      expectSame(found.rows->quickFilter("jansen", 0), foundInMemory.quickFilter("jansen", 0));
      expectSame(found.rows->sums(), foundInMemory.sums());
    }
    const struct {
      const char* value;
      int64_t column;
    } filters[] = {{" JANSEN ", 0}, {"o'brien", 0}, {"", 0}, {"7.0", 1}, {"7", 1}, {"0.1", 1}, {"jansen", 9}};
    for (const auto& q : filters) {
      SCOPED_TRACE(std::string(q.value) + " in " + std::to_string(q.column));
      expectSame(r.rows->quickFilter(q.value, q.column), inMemory.quickFilter(q.value, q.column));
    }
  }
}

// A pivot's table, one row a group, is held whole, as before; a run that fails or
// is cancelled hands nothing over.
TEST_F(SelectionRowsTest, APivotIsHeldWholeAndAFailedOrCancelledRunHandsNothingOver) {
  FilterDescription p;
  p.table = "Transactions";
  p.pivot = true;
  p.rowField = "PartyNm";
  p.colField = "CdtDbtInd";
  p.valueField = "Amt";
  p.aggregate = "Som";
  const FilterResult pivot = read(p);
  EXPECT_FALSE(pivot.rows);
  ASSERT_TRUE(pivot.data);
  EXPECT_EQ(pivot.data->sData, whole(p)->sData);

  EXPECT_THROW(read(plain({"Bogus"})), QueryError);
  EXPECT_THROW(read(plain({"Amt"}, {{"Amt", "lijkt op", "1"}})), QueryError);

  test::query(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 120000) "
      "INSERT INTO Transactions (PartyNm, Amt) SELECT 'p' || x, x FROM n");
  // Every row, or a search for a name nobody has that runs inside one step, in parts
  // and, with an index, in one statement.
  for (const bool indexed : {false, true}) {
    if (indexed) test::query("CREATE INDEX byAmount ON Transactions (Amt)");
    for (const FilterDescription& f : {plain({"PartyNm"}), plain({"Amt"}, {{"PartyNm", "gelijk aan", "nobody"}})}) {
      const Run cancelled = run(f, /*cancelled=*/true);
      EXPECT_EQ(cancelled.status, grid::TaskStatus::Cancelled) << indexed;
      EXPECT_FALSE(cancelled.data);
    }
  }
  std::filesystem::remove(RIVIruFUNCT::DataSetFile());
  const Run missing = run(plain({"Amt"}));
  EXPECT_EQ(missing.status, grid::TaskStatus::Failed);
  EXPECT_FALSE(missing.data);
}

}  // namespace
}  // namespace tallymar::query
