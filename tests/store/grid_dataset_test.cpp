/*
 * Checks a grid that keeps its cells in one flat list, with rows and columns counted from 1 in
 * cell access. Headings come first, since their number fixes where each cell lands; the row count
 * then follows from the length of the list. Most tests start from the same three headings and fill
 * cells by position, while one appends them in bulk.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "store/values/grid_dataset.h"

namespace {

Dataset threeColumns() {
  Dataset d;
  d.AddHead("Naam", kText);
  d.AddHead("Bedrag", kAmount);
  d.AddHead("Datum", kDate);
  return d;
}

TEST(DatasetTest, NewDatasetIsEmptyAndSearchesFindNothing) {
  Dataset d;
  EXPECT_EQ(d.colcount, 0);
  EXPECT_EQ(d.rowcount, 0);
  EXPECT_EQ(d.SearchRow("x", 1), -1);
  EXPECT_EQ(d.SearchCol("x"), -1);
  EXPECT_THROW(d.AddCell("x", 1, 1), std::logic_error);
  EXPECT_TRUE(d.sData.empty());
}

TEST(DatasetTest, CellsAreRowMajorAndRowCountRounds) {
  Dataset d = threeColumns();
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) d.AddCell(std::to_string(r) + std::to_string(c), r, c);
  EXPECT_EQ(d.rowcount, 2);
  // Row 2, column 3 of three columns lands at (2 - 1) * 3 + (3 - 1) = 5.
  EXPECT_EQ(d.GetCell(2, 3), d.sData[5]);
  d.AddCell("again", 2, 3);
  EXPECT_EQ(d.rowcount, 2);
  EXPECT_EQ(d.GetCell(2, 3), "again");

  Dataset sparse = threeColumns();
  // The cell lands at index 6, so six empty cells come before it and row 3 stays outside the
  // rounded count.
  sparse.AddCell("x", 3, 1);
  EXPECT_EQ(sparse.sData.size(), 7u);
  EXPECT_EQ(sparse.rowcount, 2);  // 7 / 3 rounded
  EXPECT_EQ(sparse.GetCell(1, 2), "");
}

TEST(DatasetTest, SearchesIgnoreCaseAndFindTheFirst) {
  Dataset d = threeColumns();
  d.AddCell("Jansen", 1, 1);
  d.AddCell("de Vries", 2, 1);
  d.AddCell("DE VRIES", 3, 1);
  // Fills the last row to nine cells, so that the row count reaches 3.
  d.AddCell("", 3, 3);
  EXPECT_EQ(d.SearchRow("De Vries", 1), 2);
  EXPECT_EQ(d.SearchRow("nobody", 1), -1);
  // Column searches count from 0, unlike row searches and GetHead, so -1 alone means not found.
  EXPECT_EQ(d.SearchCol("Naam"), 0);
  EXPECT_EQ(d.SearchCol("datum"), 2);
  EXPECT_EQ(d.SearchCol("Saldo"), -1);
}

TEST(DatasetTest, OutOfRangeAccessThrowsAndChangesNothing) {
  Dataset d = threeColumns();
  d.AddCell("a", 1, 1);
  d.AddCell("b", 1, 2);
  d.AddCell("c", 1, 3);
  const auto before = d.sData;
  EXPECT_THROW(d.GetType(0), std::out_of_range);
  EXPECT_THROW(d.GetHead(4), std::out_of_range);
  // Only three cells are stored, and row 2 would begin at index 3.
  EXPECT_THROW(d.GetCell(2, 1), std::out_of_range);
  EXPECT_THROW(d.GetCell(1, 0), std::out_of_range);
  EXPECT_THROW(d.AddCell("x", 0, 1), std::out_of_range);
  EXPECT_EQ(d.sData, before);
}

TEST(DatasetTest, ClearStartsAgainAndBulkFillingCountsOnce) {
  Dataset d = threeColumns();
  d.AddCell("a", 1, 1);
  d.clear();
  d.AddHead("Rekening", kCode);
  EXPECT_EQ(d.colcount, 1);
  EXPECT_EQ(d.GetHead(1), "Rekening");
  EXPECT_EQ(d.GetType(1), kCode);
  for (const char* v : {"A", "B", "C"}) d.AppendCell(v);
  // The row count is read only after this call: three cells in one column make 3.
  d.FinishBulk();
  EXPECT_EQ(d.rowcount, 3);
  EXPECT_EQ(d.GetCell(3, 1), "C");
}

TEST(DatasetTest, ColumnLetters) {
  EXPECT_EQ(ColumnTypeFromLetter('R'), kAmount);
  EXPECT_EQ(ColumnTypeFromLetter('I'), kWholeNumber);
  EXPECT_EQ(ColumnTypeFromLetter('D'), kDate);
  EXPECT_EQ(ColumnTypeFromLetter('C'), kCode);
  EXPECT_EQ(ColumnTypeFromLetter('S'), kText);
  EXPECT_EQ(ColumnTypeFromLetter('x'), kText);
}

}  // namespace
