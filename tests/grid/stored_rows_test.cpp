// The transaction list read from the data set as it is shown: the same rows in the
// same order as the list read whole, under a condition too and both ways of
// ordering; a bounded number of blocks kept however far it is read; and the sums,
// search and quick filter asked of the data set giving what the list in memory gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyses/analyses_fixture.h"
#include "analyses/pelterix.h"
#include "grid/result_grid.h"
#include "grid/row_source.h"
#include "grid/stored_rows.h"

using namespace tallymar::test;
using tallymar::grid::DatasetRows;
using tallymar::grid::DerivedResult;
using tallymar::grid::RowSource;
using tallymar::grid::StoredRows;

namespace {

class StoredRowsTest : public AnalysesTest {
 protected:
  void SetUp() override {
    AnalysesTest::SetUp();
    fillTransactions();
    // Rows without a booking date and rows of one day met apart, so that the order
    // is neither the stored one nor one without ties.
    addTransaction({{"StmtIBAN", kAccountB}, {"Amt", "1.25"}, {"CdtDbtInd", "CRDT"}, {"Ustrd", "geen datum"}});
    addTransaction({{"StmtIBAN", kAccountA}, {"BookgDt", "2024-01-02"}, {"Amt", "7.10"}, {"CdtDbtInd", "CRDT"},
                    {"PartyNm", "Zoë Müller"}, {"Ustrd", "Café ZOË"}});
    addTransaction({{"StmtIBAN", kAccountB}, {"Amt", "3"}, {"CdtDbtInd", "DBIT"}, {"Ustrd", "ook geen datum"}});
  }
  void TearDown() override {
    tallymar::grid::storedDistinctValuesMost = 100000;
    tallymar::grid::storedSlicedFrom = 200000;
    AnalysesTest::TearDown();
  }
  static std::shared_ptr<StoredRows> loaded(const Pelterix::Condition& condition = {}) {
    auto rows = std::make_shared<StoredRows>(Pelterix::TransactionListParts(condition));
    rows->load();
    return rows;
  }
  // Every cell as the grid reads it, row by row.
  static std::vector<std::string> cellsOf(const RowSource& rows) {
    std::vector<std::string> cells;
    for (int64_t r = 0; r < rows.rowCount(); ++r)
      for (int64_t c = 0; c < rows.columnCount(); ++c) cells.push_back(rows.cell(r, c));
    return cells;
  }
  // Every cell as an export or a copy reads it.
  static std::vector<std::string> visited(const RowSource& rows) {
    std::vector<std::string> cells;
    rows.forEachRow([&](const std::vector<std::string_view>& row) {
      cells.insert(cells.end(), row.begin(), row.end());
      return true;
    });
    return cells;
  }
  static void expectSame(const DerivedResult& stored, const DerivedResult& inMemory) {
    EXPECT_EQ(stored.windowName, inMemory.windowName);
    EXPECT_EQ(stored.data->sHead, inMemory.data->sHead);
    EXPECT_EQ(stored.data->stype, inMemory.data->stype);
    EXPECT_EQ(stored.data->rowcount, inMemory.data->rowcount) << stored.windowName;
    const std::vector<std::string> cells = stored.rows ? cellsOf(*stored.rows) : stored.data->sData;
    EXPECT_EQ(cells, inMemory.data->sData) << stored.windowName;
  }
};

TEST_F(StoredRowsTest, TheSameRowsInTheSameOrderAsTheListReadWhole) {
  const Pelterix::Condition conditions[] = {
      {},
      {"StmtIBAN = ?", {kAccountB}},
      {"UPPER(PartyNm) = UPPER(?)", {"kas"}},
      {"PartyIBAN = ?", {"nobody"}},
  };
  // By the distinct days, in one slice or several, and by the data set's sorter
  // where there are too many.
  const struct {
    size_t most;
    int64_t slicedFrom;
  } ways[] = {{100000, 200000}, {100000, 1}, {0, 200000}, {0, 1}};
  // Without a scope, and within one account and period.
  const std::string scopes[] = {"", RIVIruFUNCT::MakeMainFilter({kAccountA}, false, true, "2024-01-01", "2024-03-31")};
  for (const auto& way : ways) {
    tallymar::grid::storedDistinctValuesMost = way.most;
    tallymar::grid::storedSlicedFrom = way.slicedFrom;
    for (const std::string& scope : scopes) {
      RIVIruFUNCT::sMainFilter = scope;
      for (const Pelterix::Condition& condition : conditions) {
        SCOPED_TRACE(condition.sql + " most " + std::to_string(way.most) + " sliced from " +
                     std::to_string(way.slicedFrom) + " scope " + scope);
        const Dataset whole = Pelterix::DSanalyse(Pelterix::kTransactionDetails, condition);
        const auto rows = loaded(condition);
        EXPECT_EQ(rows->heads().sHead, whole.sHead);
        EXPECT_EQ(rows->heads().stype, whole.stype);
        EXPECT_EQ(rows->heads().rowcount, whole.rowcount);
        EXPECT_EQ(rows->rowCount(), whole.rowcount);
        EXPECT_EQ(cellsOf(*rows), whole.sData);
        EXPECT_EQ(visited(*rows), whole.sData);
        EXPECT_TRUE(rows->readsTheDataSet());
      }
    }
  }
  RIVIruFUNCT::sMainFilter = std::string();
  // The rows without a booking date come first, in the order they were stored.
  const auto rows = loaded();
  EXPECT_EQ(rows->cell(0, 5), "geen datum");
  EXPECT_EQ(rows->cell(1, 5), "ook geen datum");
  EXPECT_EQ(rows->cell(0, 99), "");
  EXPECT_EQ(rows->cell(rows->rowCount(), 0), "");
}

TEST_F(StoredRowsTest, KeepsAFewBlocksHoweverFarItIsRead) {
  using tallymar::grid::kStoredBlockRows;
  using tallymar::grid::kStoredBlocksKept;
  const int64_t extra = kStoredBlockRows * static_cast<int64_t>(kStoredBlocksKept + 2);
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(RIVIruFUNCT::DataSetFile(), false));
    db.executeOrThrow(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(extra) +
        ") INSERT INTO Transactions (StmtIBAN, BookgDt, Amt, CdtDbtInd, Ustrd) "
        "SELECT 'NL91ABNA0417164300', printf('2030-%02d-%02d', 1 + i % 12, 1 + i % 28), i, 'CRDT', 'rij ' || i FROM n");
  }
  const Dataset whole = Pelterix::DSanalyse(Pelterix::kTransactionDetails);
  const auto rows = loaded();
  ASSERT_EQ(rows->rowCount(), whole.rowcount);
  EXPECT_EQ(rows->blocksRead(), 0);
  // Read from the first row to the last, one block read at a time.
  EXPECT_EQ(cellsOf(*rows), whole.sData);
  const int64_t blocks = (rows->rowCount() + kStoredBlockRows - 1) / kStoredBlockRows;
  EXPECT_EQ(rows->blocksRead(), blocks);
  // The last blocks are kept; the first is read again.
  rows->cell(rows->rowCount() - 1, 0);
  EXPECT_EQ(rows->blocksRead(), blocks);
  EXPECT_EQ(rows->cell(0, 5), whole.sData[5]);
  EXPECT_EQ(rows->blocksRead(), blocks + 1);
}

TEST_F(StoredRowsTest, SumsSearchAndQuickFilterAskedOfTheDataSetGiveWhatTheListInMemoryGives) {
  const Dataset whole = Pelterix::DSanalyse(Pelterix::kTransactionDetails);
  const DatasetRows inMemory(std::make_shared<Dataset>(whole));
  const auto rows = loaded();
  expectSame(rows->sums(), inMemory.sums());
  for (const char* text : {"jansen", "ZOË", "zoë", "-100", "2024-03", "", "nothing like it"}) {
    SCOPED_TRACE(text);
    const DerivedResult found = rows->search(text);
    ASSERT_TRUE(found.rows);
    expectSame(found, inMemory.search(text));
    // What a search gives is searched and summed again the same way.
    expectSame(found.rows->search("opname"), DatasetRows(inMemory.search(text).data).search("opname"));
    expectSame(found.rows->sums(), DatasetRows(inMemory.search(text).data).sums());
  }
  const int64_t party = whole.SearchCol("PartyNm"), amount = whole.SearchCol("Amount"),
                booked = whole.SearchCol("BookgDt");
  const struct {
    const char* value;
    int64_t column;
  } filters[] = {{" jansen b.v. ", party}, {"kas", party}, {"zoë müller", party}, {"-100.0", amount},
                 {"-100", amount},        {"", booked},   {"2024-04-01", booked}, {"kas", 99}};
  for (const auto& f : filters) {
    SCOPED_TRACE(std::string(f.value) + " in " + std::to_string(f.column));
    expectSame(rows->quickFilter(f.value, f.column), inMemory.quickFilter(f.value, f.column));
  }
}

}  // namespace
