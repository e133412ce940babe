/*
 * Exercises the result grid without a window: paging through large data sets, display and
 * clipboard texts, derived results (sums, search, quick filter), the context menu, column widths
 * and drill-downs. The tests build small data sets in memory, call the grid functions on them and
 * compare texts, counts or recorded calls. Stored cell values and displayed texts are kept apart
 * throughout: display and copying format by column type and locale, whereas filtering and drilling
 * down work on what is stored. Tests that expect numbered UI texts such as T322 depend on the
 * fixture that installs them.
 */
#include "grid/result_grid.h"

#include <gtest/gtest.h>

#include "store/program/modules.h"
#include "support/dataset_builders.h"
#include "support/fake_drill_downs.h"
#include "support/test_support.h"

namespace tallymar::grid {
namespace {

using tallymar::test::makeData;
using tallymar::test::numberedRows;
using tallymar::test::FakeDrillDowns;

// Decimal separator first, then the thousands separator: 1234.5 shows as 1.234,50 here and as
// 1,234.50 with the English one.
const NumberLocale kDutch{",", "."};
const NumberLocale kEnglish{".", ","};

// UI text n reads "T<n>", so names and captions show which text they used.
class GridTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    test::UseNumberedTexts();
  }
};

// Dataset counts rows and columns from 1, while the returned vectors count from 0, so [0][1] is
// the second cell of the first row. The drill-down, copy and quick filter functions below take
// positions counted from 0.
std::vector<std::vector<std::string>> rowsOf(const Dataset& d) {
  std::vector<std::vector<std::string>> out;
  for (int64_t r = 1; r <= d.rowcount; ++r) {
    out.emplace_back();
    for (int64_t c = 1; c <= d.colcount; ++c) out.back().push_back(d.GetCell(r, c));
  }
  return out;
}

// A load happens once the top row is more than 20000 rows past that of the previous load. With
// 75000 rows, 20001 loads up to 60000; 40001 is exactly 20000 further and loads nothing; 40002
// loads the remaining 15000. The return value reports that the threshold was passed, not that rows
// were added: with 30000 rows, 20001 gives true though the counter stays the same.
TEST(GridPaging, PagesOf30000AsTheTopRowPassesEach20000Rows) {
  struct Step {
    int64_t scroll;
    bool loads;
    std::string counter;
  };
  struct Case {
    int64_t rows;
    std::string first;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {0, " 0 / 0", {{25000, true, " 0 / 0"}}},
      {30000, "30000 / 30000", {{20000, false, "30000 / 30000"}, {20001, true, "30000 / 30000"}}},
      {30001, "30000 / 30001", {{20000, false, "30000 / 30001"}, {20001, true, "30001 / 30001"}}},
      {75000,
       "30000 / 75000",
       {{20001, true, "60000 / 75000"}, {40001, false, "60000 / 75000"}, {40002, true, "75000 / 75000"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    GridPager pager(numberedRows(c.rows));
    pager.Showdata(0);
    EXPECT_EQ(pager.counterText(), c.first);
    // The steps of a case share one pager, so their order matters: each threshold depends on the
    // loads before it.
    for (const auto& step : c.steps) {
      EXPECT_EQ(pager.onScroll(step.scroll), step.loads) << step.scroll;
      EXPECT_EQ(pager.counterText(), step.counter) << step.scroll;
    }
    // This position counts cells, not rows. The numbered rows have two columns, so 60000 shown
    // rows end at cell 120000.
    EXPECT_EQ(pager.iLastdata(), std::min<int64_t>(pager.iRowShowCount() * 2, c.rows * 2));
  }
}

TEST(GridPaging, DatasetWithoutColumnsOrCellsKeepsTheLayoutCounter) {
  GridPager none(std::make_shared<Dataset>());
  none.Showdata();
  EXPECT_EQ(none.counterText(), " 0 / 0");
  // Headings alone make no row, so the shown count stays 0.
  GridPager headsOnly(makeData({{"A", kText}}, {}));
  headsOnly.Showdata();
  EXPECT_EQ(headsOnly.counterText(), " 0 / 0");
  EXPECT_EQ(headsOnly.iRowShowCount(), 0);
}

// The column type decides the formatting, not the look of the text: 1234.5 is regrouped as an
// amount but left alone as text. An amount that is empty or no number shows as zero, so the
// display can't tell it from a stored 0.
TEST(GridDisplay, NumbersFollowTheLocaleOtherTypesShowAsStored) {
  struct Case {
    std::string stored;
    int64_t type;
    std::string dutch, english;
  };
  const Case cases[] = {
      {"1234.5", kAmount, "1.234,50", "1,234.50"},
      {"-1234.5", kAmount, "-1.234,50", "-1,234.50"},
      {"", kAmount, "0,00", "0.00"},
      {"abc", kAmount, "0,00", "0.00"},
      {"1234567", kWholeNumber, "1.234.567", "1,234,567"},
      {"1234.5", kText, "1234.5", "1234.5"},
      {"2024-03-31", kDate, "2024-03-31", "2024-03-31"},
      {"DBIT", kCode, "DBIT", "DBIT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(displayText(c.stored, c.type, kDutch), c.dutch) << c.stored;
    EXPECT_EQ(displayText(c.stored, c.type, kEnglish), c.english) << c.stored;
  }
  EXPECT_EQ(columnLayout(kText).width, 250);
  EXPECT_TRUE(columnLayout(kAmount).alignRight);
  EXPECT_EQ(columnLayout(kAmount).width, 100);
  EXPECT_EQ(columnLayout(kDate).width, 70);
  EXPECT_FALSE(columnLayout(kCode).alignRight);
}

// An empty scope adds no dangling dash. Filter and pivot results are recognised by the wording of
// the title itself, so changing those words changes whether the scope is appended.
TEST(GridTitle, ScopeSuffixExceptForFilterAndPivotResults) {
  EXPECT_EQ(gridTitle("Benford", ""), "Details - Benford");
  EXPECT_EQ(gridTitle("Benford", "NL91 2024"), "Details - Benford - NL91 2024");
  EXPECT_EQ(gridTitle("resultaat FILTER OP Transactions", "NL91"), "Details - resultaat FILTER OP Transactions");
  EXPECT_EQ(gridTitle("Draaitabel op Balansen", "NL91"), "Details - Draaitabel op Balansen");
}

// The two sizes stand or fall together: with width 0 the valid height 500 is dropped too, and the
// default 754 by 400 applies. Reading stops at the first character that doesn't belong to the
// number and drops the fraction, so 900.7px gives 900.
TEST(GridSize, StoredSizeOnlyWhenBothArePositiveNumbers) {
  EXPECT_EQ(storedWindowSize("900", "500").width, 900);
  EXPECT_EQ(storedWindowSize("900", "500").height, 500);
  EXPECT_EQ(storedWindowSize("900.7px", "500").width, 900);
  EXPECT_EQ(storedWindowSize("", "").width, 754);
  EXPECT_EQ(storedWindowSize("0", "500").height, 400);
  EXPECT_EQ(storedWindowSize("wide", "500").width, 754);
}

TEST_F(GridTest, SumsTotalTheAmountAndWholeNumberColumnsOverEveryRow) {
  // Cells that are empty or no number add nothing, and exponents are read: 12.50 - 2.5 + 0 = 10, 2
  // + 3 + 0 = 5 and 0.1 + 0.2 + 1000 = 1000.3. The text column gets no line in the result.
  auto d = makeData({{"Nm", kText}, {"Amount", kAmount}, {"Count", kWholeNumber}, {"Balance", kAmount}},
                    {{"a", "12.50", "2", "0.1"}, {"b", "-2.5", "3", "0.2"}, {"c", "abc", "", "1e3"}});
  DerivedResult r = sumCols(*d);
  EXPECT_EQ(r.windowName, "T322");
  ASSERT_EQ(r.data->colcount, 2);
  EXPECT_EQ(r.data->GetHead(1), "T212");
  EXPECT_EQ(r.data->GetType(2), kAmount);
  EXPECT_EQ(rowsOf(*r.data), (std::vector<std::vector<std::string>>{
                                 {"Amount", "10"}, {"Count", "5"}, {"Balance", "1000.3"}}));
  // Without a column to total, the result is still a data set, just one with no rows.
  auto texts = makeData({{"Nm", kText}}, {{"x"}});
  EXPECT_EQ(sumCols(*texts).data->rowcount, 0);
}

TEST_F(GridTest, SearchTakesEachMatchingRowOnceIgnoringCase) {
  auto d = makeData({{"Nm", kText}, {"Ustrd", kText}, {"Amt", kAmount}},
                    {{"Jansen", "jan 2024", "1"},    // two matching cells: taken once
                     {"janssen", "x", "2"},          // follows a matched row, matches in its first cell
                     {"Pieters", "y", "3"},
                     {"Bonjan", "z", "4"},
                     {"Müller", "Ölpreis", "5"},
                     {"Klaas", "w", "JAN"}});        // only the last cell of the last row
  // The match is on part of a cell in any column, whatever its type, which is why Bonjan and the
  // JAN in the amount column are found. Columns and types carry over to the result, and its name
  // keeps the search text as typed.
  DerivedResult r = SearchINdataSet(*d, "JAN");
  EXPECT_EQ(r.windowName, "T332 JAN");
  EXPECT_EQ(r.data->colcount, 3);
  EXPECT_EQ(r.data->GetType(3), kAmount);
  EXPECT_EQ(rowsOf(*r.data), (std::vector<std::vector<std::string>>{{"Jansen", "jan 2024", "1"},
                                                                     {"janssen", "x", "2"},
                                                                     {"Bonjan", "z", "4"},
                                                                     {"Klaas", "w", "JAN"}}));
  // Ignoring case must reach beyond ASCII: the lower-case ö has to find Ölpreis.
  EXPECT_EQ(rowsOf(*SearchINdataSet(*d, "ölp").data), (std::vector<std::vector<std::string>>{
                                                          {"Müller", "Ölpreis", "5"}}));
  EXPECT_EQ(SearchINdataSet(*d, "nothing").data->rowcount, 0);
  EXPECT_EQ(d->rowcount, 6);  // the grid below keeps its own rows
}

TEST_F(GridTest, QuickFilterComparesTrimmedStoredTextsOfOneColumn) {
  auto d = makeData({{"PartyCtry", kCode}, {"Amt", kAmount}},
                    {{"NL", "1234.5"}, {"nl ", "3"}, {"NLD", "4"}, {"BE", "NL"}});
  // Both sides are trimmed and compared without regard to case, but as whole texts, so NLD is left
  // out. The result name keeps the untrimmed input, hence the double space in it, and the matching
  // row keeps its stored trailing space.
  DerivedResult r = QuickFilterdataSet(*d, " nl ", 0);
  EXPECT_EQ(r.windowName, "T330 PartyCtry T331  nl ");
  EXPECT_EQ(rowsOf(*r.data), (std::vector<std::vector<std::string>>{{"NL", "1234.5"}, {"nl ", "3"}}));
  EXPECT_EQ(QuickFilterdataSet(*d, "1234.5", 1).data->rowcount, 1);
  // The filter sees the stored 1234.5, so the amount typed as the Dutch grid displays it finds
  // nothing.
  EXPECT_EQ(QuickFilterdataSet(*d, "1.234,50", 1).data->rowcount, 0);
  EXPECT_EQ(QuickFilterdataSet(*d, "NL", 1).data->rowcount, 1);  // the last row, by its last column
  // A column index past the last one gives an empty result rather than an error.
  EXPECT_EQ(QuickFilterdataSet(*d, "NL", 7).data->rowcount, 0);
}

TEST_F(GridTest, DerivedResultsCoverRowsBeyondTheLoadedPage) {
  auto d = numberedRows(75000);
  EXPECT_EQ(SearchINdataSet(*d, "7499").data->rowcount, 17);  // 7499 ... 67499, 74990 ... 74999
  // The numbers run from 0 to 74999, so the sum is 75000 * 74999 / 2 = 2812462500. Summing just
  // the first page of 30000 would fall far short.
  EXPECT_EQ(rowsOf(*sumCols(*d).data)[0][1], "2812462500");
}

TEST(GridClipboard, GridRowAndCellTexts) {
  auto d = makeData({{"A", kText}, {"Bé", kAmount}}, {{"1", "1234.5"}, {"é", "-2"}});
  EXPECT_EQ(copyGridText(*d, kDutch), "A\tBé\r\n1\t1.234,50\r\n  \t-2,00\r\n");
  // A copied row ends in a tab and has no line break, unlike the lines of the whole-grid text,
  // which end in CR LF without a closing tab.
  EXPECT_EQ(copyRowText(*d, 0, kEnglish), "1\t1,234.50\t");
  EXPECT_EQ(copyCellText(*d, 1, 0, kDutch), "é");
  EXPECT_EQ(copyCellText(*d, 0, 1, kDutch), "1.234,50");
  // A row or column outside the data gives no text at all, as does a grid with headings but no
  // rows, so callers must test the result before using it.
  EXPECT_FALSE(copyRowText(*d, 2, kDutch));
  EXPECT_FALSE(copyCellText(*d, 0, 2, kDutch));
  EXPECT_FALSE(copyGridText(*makeData({{"A", kText}}, {}), kDutch));
}

TEST(GridClipboard, CopyGridTakesEveryRowNotOnlyTheLoadedPage) {
  auto d = numberedRows(30001);
  const std::string text = *copyGridText(*d, kEnglish);
  // One heading line plus 30001 rows. The value 30,000 checked next sits in the last row, the
  // first one beyond the initial page.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30002);
  EXPECT_NE(text.find("\r\n30,000\trow\r\n"), std::string::npos);
}

TEST_F(GridTest, ContextMenuByHeadingDispatchedByData) {
  auto actions = [](std::string_view heading) {
    std::vector<int> ids;
    for (const auto& e : contextMenu(heading)) ids.push_back(static_cast<int>(e.action));
    return ids;
  };
  // The numbers are action values and also the numbers of the UI texts used as captions; 0 is the
  // separator line. Headings are matched without regard to case, and the extra entries follow the
  // base ones.
  const std::vector<int> base = {317, 318, 319, 0, 320, 321, 322};
  auto with = [&](std::vector<int> extra) {
    auto v = base;
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  EXPECT_EQ(actions("ustrd"), with({324, 325}));
  EXPECT_EQ(actions("AddtlNtryInf"), with({324, 325}));
  EXPECT_EQ(actions("RmtInfRef"), with({325}));
  EXPECT_EQ(actions("PARTYIBAN"), with({323}));
  EXPECT_EQ(actions("PartyNm"), base);
  EXPECT_EQ(contextMenu("x")[3].caption, "-");

  // Two equal captions still carry their own actions.
  {
    // The current texts are copied, changed and set again as a whole list. Giving 317 and 318 the
    // same caption shows that a choice must be resolved by the entry's value, since the caption no
    // longer tells the two apart.
    std::vector<std::string> texts = *RIVIruFUNCT::sTeksten.get();
    texts[318] = texts[317] = "Kopieer";
    RIVIruFUNCT::sTeksten.set(std::move(texts));
  }
  const auto menu = contextMenu("x");
  EXPECT_EQ(menu[0].caption, menu[1].caption);
  EXPECT_EQ(actionFromData(static_cast<int>(menu[1].action)), GridAction::CopyRow);
  // The separator's 0 and 326, one past the highest action used here, both resolve to no action.
  EXPECT_EQ(actionFromData(0), GridAction::None);
  EXPECT_EQ(actionFromData(326), GridAction::None);
  EXPECT_EQ(quickFilterPrompt("BookgDt"), "Geef filter voor veld BookgDt:");
}

TEST(GridContextMenu, IbanAndTaxReferenceMessages) {
  auto d = makeData({{"PartyIBAN", kCode}, {"Ustrd", kText}, {"partyiban", kCode}},
                    {{"NL91ABNA0417164300", "x", "NL91 ABNA 0417 1643 00"}});
  // The row yields one message per IBAN column, with headings matched in either case. The check
  // takes the cell as stored, so the number written with spaces is refused, while the search in
  // free text below joins the groups before reporting.
  EXPECT_EQ(ibanCheckMessages(*d, 0), (std::vector<std::string>{"NL91ABNA0417164300 is een geldige IBAN nummer.",
                                                                "Geen geldige IBAN nummer!"}));
  EXPECT_TRUE(ibanCheckMessages(*d, 1).empty());
  EXPECT_EQ(findIbanMessage("betaling aan NL91 ABNA 0417 1643 00 dank"), "NL91ABNA0417164300 is gevonden.");
  EXPECT_EQ(findIbanMessage("geen nummer"), "Geen IBAN in tekst gevonden.");
  EXPECT_FALSE(taxReferenceReport("gewone omschrijving"));
}

// A column whose natural and least widths are equal can't shrink. For 300, 200 and 100 in a room
// of 400, the fixed 100 leaves 300, so the two texts get 150 each. In a room of 200 the least
// widths win and the total of 340 exceeds the room.
TEST(ColumnWidths, FreeTextsGiveWayWidestFirstDownToTheirLeast) {
  struct Case {
    const char* what;
    std::vector<int> natural, least;
    int room;
    std::vector<int> widths;
  } cases[] = {
      {"everything fits", {170, 300, 60, 90}, {170, 120, 60, 90}, 700, {170, 300, 60, 90}},
      {"exactly", {170, 300, 60, 90}, {170, 120, 60, 90}, 620, {170, 300, 60, 90}},
      {"the name gives way", {170, 400, 60, 90}, {170, 120, 60, 90}, 600, {170, 280, 60, 90}},
      // Two long texts: the widest narrows first, then both share one width.
      {"widest first", {300, 200, 100}, {120, 120, 100}, 550, {250, 200, 100}},
      {"one common width", {300, 200, 100}, {120, 120, 100}, 400, {150, 150, 100}},
      {"not below the least", {300, 200, 100}, {120, 120, 100}, 200, {120, 120, 100}},
      {"a text narrower than the others' cap stays", {80, 500, 100}, {80, 120, 100}, 400, {80, 220, 100}},
      {"no columns", {}, {}, 100, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sharedColumnWidths(c.natural, c.least, c.room), c.widths) << c.what;
}

// The fake records the query each click asks for, which shows both the chosen drill-down and the
// exact values passed. The choice rests on the headings, and for month columns also on the title
// T368. From a weekday cell such as "3 woensdag" just the leading number is passed on.
TEST_F(GridTest, DrillDownsPassStoredCellValues) {
  auto perParty = makeData({{"PartyIBAN", kCode}, {"PartyNm", kText}, {"Amt", kAmount}},
                           {{"NL02ABNA0123456789", "O'Brien", "1234.5"}});
  auto doubles = makeData({{"Amt", kAmount}, {"Dir", kCode}, {"PartyIBAN", kCode}, {"Nm", kText},
                           {"CountDouble", kWholeNumber}},
                          {{"1", "DBIT", "X", "a", "2"}, {"1234.5", "CRDT", "", "Jansen", "3"}});
  auto weekdays = makeData({{"T328", kText}, {"BookgDt", kWholeNumber}, {"ValDt", kWholeNumber}},
                           {{"3 woensdag", "12", "11"}});
  auto transactions = makeData({{"StmtIBAN", kCode}, {"BookgDt", kDate}}, {{"NL91", "2024-01-02"}});
  auto months = makeData({{"PartyIBAN", kCode}, {"Nm", kText}, {"Dir", kCode}, {"2024-03", kAmount}},
                         {{"NL02", "x", "DBIT", "-5"}, {"", "ZO VITAL", "DBIT", "-1"}});
  auto benford = makeData({{"T329", kText}, {"n", kWholeNumber}}, {{"3", "9"}, {"", "1"}});
  auto amounts = makeData({{"amnt", kText}, {"LinesCount", kWholeNumber}}, {{"1234.50", "2"}});
  struct Case {
    std::shared_ptr<Dataset> data;
    int64_t row, column, selected;
    std::string title;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {perParty, 0, 0, 0, "", {"IBAN NL02ABNA0123456789"}},
      {perParty, 0, 1, 0, "", {"NM O'Brien"}},
      {perParty, 0, 2, 0, "", {}},
      {doubles, 0, 4, 1, "", {"Doubles 1234.5|CRDT||Jansen"}},  // the selected row, amount as stored
      {weekdays, 0, 1, 0, "", {"Weekday 3|BookgDt"}},
      {weekdays, 0, 2, 0, "", {"Weekday 3|ValDt"}},
      {transactions, 0, 1, 0, "", {}},
      {months, 0, 3, 0, "T368", {"Period 2024-03|DBIT|NL02"}},
      {months, 1, 3, 1, "T368", {"Period 2024-03|DBIT|"}},  // no account: the rows without one
      {months, 0, 3, 0, "other", {}},
      {benford, 0, 0, 0, "", {"Digit 3|false"}},
      {benford, 1, 0, 1, "", {}},
      {amounts, 0, 0, 0, "", {"AMNT 1234.50"}},
      {perParty, 1, 0, 0, "", {}},   // no such row
      {perParty, 0, -1, 0, "", {}},  // no column under the pointer
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // A new fake for every case keeps earlier calls out of the comparison.
    FakeDrillDowns fake;
    auto opened = drillDown(*c.data, c.row, c.column, c.selected, c.title, fake);
    EXPECT_EQ(fake.calls, c.calls) << "case " << i;
    // Each recorded call opens one result, so a cell without a drill-down must open none.
    EXPECT_EQ(opened.size(), c.calls.size()) << "case " << i;
  }
}

// Some headings qualify by themselves, others need their surroundings: ValDt counts as a weekday
// column only beside T328, and 2024-03 as a month only under the title T368. These rules must
// agree with the drill-down cases above, or a highlighted cell would open nothing.
TEST_F(GridTest, HighlightGroupsAndTooltipColumns) {
  EXPECT_EQ(drillGroup("partynm", "x", ""), DrillGroup::FixedHeading);
  EXPECT_EQ(drillGroup("T329", "x", ""), DrillGroup::FixedHeading);
  EXPECT_EQ(drillGroup("ValDt", "T328", ""), DrillGroup::WeekdayCount);
  EXPECT_EQ(drillGroup("ValDt", "StmtIBAN", ""), DrillGroup::None);
  EXPECT_EQ(drillGroup("2024-03", "PartyIBAN", "T368"), DrillGroup::Month);
  EXPECT_EQ(drillGroup("2024-03", "PartyIBAN", "T367"), DrillGroup::None);
  EXPECT_EQ(tooltipKind("PartyCtry"), TooltipKind::Country);
  EXPECT_EQ(tooltipKind("DbtrCountry"), TooltipKind::Country);
  EXPECT_EQ(tooltipKind("StmtCcy"), TooltipKind::Currency);
  EXPECT_EQ(tooltipKind("Amt"), TooltipKind::None);
}

}  // namespace
}  // namespace tallymar::grid
