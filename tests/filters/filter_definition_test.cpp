/*
 * Pins down the text forms of a filter: the title of a run, the JSON definition that is saved and
 * loaded, and the code it is stored under. toJson writes a FilterDefinition with all its keys,
 * while parseDefinition returns a LoadedDefinition whose members stay unset for absent keys.
 * Storing works on a settings connection holding the Filters table, and the codes already in it
 * decide the next one.
 */
#include "filters/filter_definition.h"

#include <gtest/gtest.h>

#include "store/database/schema.h"
#include "support/test_support.h"

namespace tallymar::filters {
namespace {

TEST(FilterRunTitle, FilterAndPivotTitles) {
  query::FilterDescription f;
  EXPECT_EQ(filterRunTitle(f), "Filter op tabel:  ");
  f.table = "Transactions";
  EXPECT_EQ(filterRunTitle(f), "Filter op tabel: Transactions ");
  f.conditions = {{"CdtDbtInd", "gelijk aan", "DBIT|CRDT"}, {"PartyNm", "bevat", "shop"}};
  // Each condition becomes [field|operator|{value}] plus a space. A bar inside the value is not
  // escaped; the braces show where the value begins and ends.
  EXPECT_EQ(filterRunTitle(f),
            "Filter op tabel: Transactions [CdtDbtInd|gelijk aan|{DBIT|CRDT}] [PartyNm|bevat|{shop}] ");
  f.pivot = true;
  f.colField = "CdtDbtInd";
  f.rowField = "PartyNm";
  f.aggregate = "Aantal";
  // A pivot title leaves the conditions out although they are still set. Its slots are column,
  // row, value and aggregate; the double bar is the value field, which was not filled in.
  EXPECT_EQ(filterRunTitle(f), "Draaitabel op tabel: Transactions|CdtDbtInd|PartyNm||Aantal");
}

TEST(FilterRunTitle, OneCellResultStillOpensTheGrid) {
  Dataset d;
  EXPECT_FALSE(opensResultGrid(nullptr));
  EXPECT_FALSE(opensResultGrid(&d));
  d.AddHead("Amt", kAmount);
  EXPECT_FALSE(opensResultGrid(&d));
  d.AppendCell("12.5");
  d.FinishBulk();
  EXPECT_TRUE(opensResultGrid(&d));

  // A selection whose rows stay in the data set: its heads and number of rows only.
  Dataset read;
  read.AddHead("Amt", kAmount);
  EXPECT_FALSE(opensResultGrid(&read));
  // Only the count is set, with no cell appended, so the decision has to accept rowcount as well
  // as stored cells.
  read.rowcount = 1;
  EXPECT_TRUE(opensResultGrid(&read));
}

TEST(FilterDefinitionJson, KeysInOrderEmptyListsAsObjectsAndRoundTrip) {
  FilterDefinition empty;
  // Numbers and booleans are written as quoted text, and an empty list as {} instead of []. The
  // reader has to accept both forms of emptiness.
  EXPECT_EQ(toJson(empty),
            R"({"FilterModes":"1","AmtAsSaldo":"true","TableName":"","filterDRAAIcolField":"",)"
            R"("filterDRAAIrowField":"","filterDRAAIvalueField":"","filterDRAAIbewerkingField":"",)"
            R"("FilterOptions":{},"SelectedFields":{},"UnselectedFields":{}})");
  FilterDefinition d;
  d.FilterModes = "2";
  d.TableName = "Transactions";
  d.filterDRAAIcolField = "CdtDbtInd";
  d.filterDRAAIbewerkingField = "Som";
  d.FilterOptions = {{"PartyNm", "bevat", "O'Brien \"Ltd\""}, {"CdtDbtInd", "equal to", "DBIT|CRDT"}};
  d.SelectedFields = {"BookgDt", "Amt"};
  const std::string text = toJson(d);
  EXPECT_NE(text.find(R"("FilterOptions":[{"Veld":"PartyNm","Conditie":"bevat","Waarde":"O'Brien \"Ltd\""},)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("SelectedFields":[{"FieldName":"BookgDt"},{"FieldName":"Amt"}],"UnselectedFields":{}})"),
            std::string::npos);
  const LoadedDefinition back = parseDefinition("  " + text + "\n");
  EXPECT_EQ(back.FilterModes, "2");
  EXPECT_EQ(back.TableName, "Transactions");
  // The key was present with an empty value, so this equals "". An absent key would leave the
  // member unset and the comparison would fail.
  EXPECT_EQ(back.filterDRAAIrowField, "");
  EXPECT_EQ(back.FilterOptions, d.FilterOptions);
  EXPECT_EQ(back.SelectedFields, d.SelectedFields);
  EXPECT_EQ(back.UnselectedFields, std::vector<std::string>{});
}

TEST(FilterDefinitionJson, MissingKeysStayUnsetAndScalarsReadAsText) {
  const LoadedDefinition d =
      parseDefinition(R"({"UnselectedFields":[],"FilterModes":1,"AmtAsSaldo":"TRUE","FilterOptions":{}})");
  EXPECT_EQ(d.FilterModes, "1");
  EXPECT_EQ(d.AmtAsSaldo, "TRUE");
  EXPECT_FALSE(d.TableName);
  EXPECT_FALSE(d.SelectedFields);
  ASSERT_TRUE(d.FilterOptions);
  EXPECT_TRUE(d.FilterOptions->empty());
  EXPECT_TRUE(d.UnselectedFields->empty());
  // Empty text is no error and just leaves the key unset, whereas a lone opening brace throws
  // DefinitionError.
  EXPECT_FALSE(parseDefinition("").FilterModes);
}

TEST(FilterDefinitionJson, BrokenDefinitionsAreReported) {
  for (const char* text : {"{", "[1,2]", "\"x\"", R"({"FilterOptions":"PartyNm"})", R"({"SelectedFields":[1]})",
                           R"({"TableName":{"a":1}})"}) {
    EXPECT_THROW(parseDefinition(text), DefinitionError) << text;
  }
}

TEST(FilterDefinitionJson, PopupIndexIgnoresCaseAndTakesTheFirst) {
  // Row 0 is the blank choice, so an empty name finds it instead of giving -1. "BALANSEN" matches
  // rows 2 and 3, and the lower index wins.
  const std::vector<std::string> rows = {"", "Transactions", "Balansen", "balansen"};
  EXPECT_EQ(ReturnIndexPopUP(rows, ""), 0);
  EXPECT_EQ(ReturnIndexPopUP(rows, "BALANSEN"), 2);
  EXPECT_EQ(ReturnIndexPopUP(rows, "Generiek"), -1);
  EXPECT_EQ(ReturnIndexPopUP({}, "x"), -1);
}

class FilterCodeTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(settings.open(home() / "main.sqlite", /*create=*/true));
    settings.executeOrThrow(schema::kCreateFilters);
  }
  db::Connection settings;
};

TEST_F(FilterCodeTest, CodesFromTheNameWithTheFirstFreeSerial) {
  struct Case {
    std::string name, code;
  };
  // The order of the cases matters, since all go into one table: "huur" gets 02 because HUUR01 is
  // taken. A code is up to four letters in upper case, punctuation skipped, then a serial padded
  // to six characters in total: "ab" gives AB0001.
  const Case cases[] = {
      {"Huur & energie", "HUUR01"}, {"huur", "HUUR02"}, {"O'B-r_i.en", "OBRI01"},
      {"ab", "AB0001"},             {"", "000001"},     {"  ", "000002"},
  };
  for (const auto& c : cases) {
    const std::string code = storeFilterDefinition(settings, c.name, "{}", "2026-12-14");
    EXPECT_EQ(code, c.code) << c.name;
  }
  // These 98 rows take ZOEK01 to ZOEK98. sUniekID only proposes a code and reserves nothing, so
  // the next store still gets ZOEK99. After that the serial grows to three digits and the code to
  // seven characters.
  for (int i = 0; i < 98; ++i) storeFilterDefinition(settings, "Zoek", "{}", "2026-12-14");
  EXPECT_EQ(sUniekID(settings, "zoek"), "ZOEK99");
  storeFilterDefinition(settings, "Zoek", "{}", "2026-12-14");
  EXPECT_EQ(sUniekID(settings, "zoek"), "ZOEK100");
  EXPECT_EQ(test::query("SELECT Naam, JSON, Datum FROM Filters WHERE Code = 'OBRI01'", home() / "main.sqlite"),
            (std::vector<std::vector<std::string>>{{"O'B-r_i.en", "{}", "2026-12-14"}}));
}

TEST_F(FilterCodeTest, FailingConnectionStoresNothing) {
  db::Connection closed;
  EXPECT_THROW(sUniekID(closed, "Huur"), db::Error);
  EXPECT_THROW(storeFilterDefinition(closed, "Huur", "{}", "2026-12-14"), db::Error);
  settings.executeOrThrow("DROP TABLE Filters");
  EXPECT_THROW(storeFilterDefinition(settings, "Huur", "{}", "2026-12-14"), db::Error);
  EXPECT_THROW(sUniekID(settings, "Huur", "Filters; DROP TABLE Swap"), db::Error);
}

}  // namespace
}  // namespace tallymar::filters
