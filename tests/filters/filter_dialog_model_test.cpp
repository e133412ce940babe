/*
 * Drives the state behind the filter dialog through its whole life: choose a table, edit
 * conditions, fields and pivot, then run, close or save. changeTable comes first, because it fills
 * the column lists from the data set and discards earlier conditions. Static CAMTMT940 members
 * carry the choices to a run and from one model to the next, so they outlast any single model.
 * definition and apply carry the same choices as a saved definition.
 */
#include "filters/filter_dialog_model.h"

#include <gtest/gtest.h>

#include "store/program/modules.h"
#include "support/test_support.h"

namespace tallymar::filters {
namespace {

using Names = std::vector<std::string>;
// The columns of Balansen in table order. The field moves below use positions in this list, so 0
// is StmtIBAN and 2 is Amt.
const Names kBalansen = {"StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId", "StmtElctrncSeqNb", "FileName"};

class FilterDialogModelTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    test::createDataSet();
    model = FilterDialogModel(dataSet());
  }
  // Starts with an empty path only because the constructor wants one; SetUp replaces the model
  // once the data set has been created.
  FilterDialogModel model{std::filesystem::path()};
};

TEST_F(FilterDialogModelTest, TableChangeRefillsColumnsAndDiscardsRows) {
  model.changeTable(1);
  EXPECT_EQ(model.state().sTabel, "Transactions");
  EXPECT_FALSE(model.state().fieldsOn.empty());
  model.addCondition("Amt", "groter dan", "10");
  model.moveFields(/*toOff=*/true, {0});
  model.setPivotRows(0, 1, 2, 1);

  model.changeTable(2);
  const auto& s = model.state();
  EXPECT_EQ(s.sTabel, "Balansen");
  EXPECT_EQ(s.fieldsOn, kBalansen);  // table order
  EXPECT_TRUE(s.fieldsOff.empty());
  EXPECT_TRUE(s.conditions.empty());
  // The pivot popups list the columns sorted, the field list keeps table order. An index into one
  // therefore does not fit the other.
  Names sorted = kBalansen;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(s.sSelVelden, sorted);
  EXPECT_EQ(s.colIndex, -1);
  EXPECT_EQ(s.rowIndex, -1);
  EXPECT_EQ(s.valueIndex, -1);
  EXPECT_EQ(s.aggregateIndex, 1);  // the aggregate popup keeps its rows and choice

  model.changeTable(0);
  EXPECT_EQ(model.state().sTabel, "");
  EXPECT_TRUE(model.state().fieldsOn.empty());
  EXPECT_TRUE(model.state().sSelVelden.empty());
}

TEST_F(FilterDialogModelTest, WithoutADataSetOnlyThePopupRowChanges) {
  model.changeTable(2);
  model.addCondition("Tp", "gelijk aan", "OPBD");
  // With the file gone the columns of the new table cannot be read. The popup index moves to 1,
  // but table name, fields and condition stay those of Balansen, so the two disagree from here on.
  std::filesystem::remove(dataSet());
  model.changeTable(1);
  EXPECT_EQ(model.state().tableIndex, 1);
  EXPECT_EQ(model.state().sTabel, "Balansen");
  EXPECT_EQ(model.state().fieldsOn, kBalansen);
  EXPECT_EQ(model.state().conditions.size(), 1u);
}

TEST_F(FilterDialogModelTest, FieldMoves) {
  model.changeTable(2);
  // Both indexes refer to the list as it was before the move, and the moved fields keep list
  // order, not the order of the indexes: {2, 0} gives StmtIBAN, then Amt.
  model.moveFields(true, {2, 0});
  EXPECT_EQ(model.state().fieldsOff, (Names{"StmtIBAN", "Amt"}));
  EXPECT_EQ(model.state().fieldsOn.front(), "Tp");
  model.moveFields(false, {1});
  EXPECT_EQ(model.state().fieldsOn.back(), "Amt");  // appended, not put back in place
  model.moveAllFields(true);
  EXPECT_TRUE(model.state().fieldsOn.empty());
  model.moveAllFields(false);
  EXPECT_EQ(model.state().fieldsOn.size(), kBalansen.size());
  // A new order has to hold the same fields as the current selection; a shorter list is refused,
  // so reordering cannot lose a column.
  EXPECT_FALSE(model.reorderSelectedFields({"Tp"}));
  Names reversed(model.state().fieldsOn.rbegin(), model.state().fieldsOn.rend());
  EXPECT_TRUE(model.reorderSelectedFields(reversed));
  EXPECT_EQ(model.state().fieldsOn, reversed);
}

TEST_F(FilterDialogModelTest, ConditionEditsRefuseEmptyValuesAndMissingRows) {
  // The blank condition is kept as row 0, which puts "Nm" at row 1. Row 0 then refuses even a
  // proper value.
  model.addCondition("", "", "");
  model.addCondition("Nm", "bevat", "shop");
  struct Case {
    int row;
    std::string value;
    bool changed;
  } cases[] = {{0, "x", false}, {1, "", false}, {5, "x", false}, {-1, "x", false}, {1, "bakker", true}};
  for (const auto& c : cases) EXPECT_EQ(model.editConditionValue(c.row, c.value), c.changed) << c.row;
  EXPECT_EQ(model.state().conditions[1].Waarde, "bakker");
  // There is no row 7, so this does nothing; the next call still finds the blank condition at row
  // 0.
  model.removeCondition(7);
  model.removeCondition(0);
  EXPECT_EQ(model.state().conditions, (std::vector<ConditionRow>{{"Nm", "bevat", "bakker"}}));
}

TEST_F(FilterDialogModelTest, RunHandOverAndTitles) {
  // A leftover from an earlier run, to show that filling the hand-over replaces the lists instead
  // of adding to them.
  CAMTMT940::filterVELD = {"old"};
  model.changeTable(2);
  model.addCondition("Tp", "gelijk aan", "OPBD|CLBD");
  model.addCondition("Amt", "groter dan", "100");
  model.moveFields(true, {0, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(model.fillHandOverForRun(),
            "Filter op tabel: Balansen [Tp|gelijk aan|{OPBD|CLBD}] [Amt|groter dan|{100}] ");
  EXPECT_EQ(CAMTMT940::filterVELD, (Names{"Tp", "Amt"}));
  EXPECT_EQ(CAMTMT940::filterWAARDE, (Names{"OPBD|CLBD", "100"}));
  EXPECT_EQ(CAMTMT940::filterveldenAAN, (Names{"StmtElctrncSeqNb", "FileName"}));
  // The order is column, row, value, aggregate. The first three start unchosen at -1, the
  // aggregate at its first row, 0.
  EXPECT_EQ(CAMTMT940::filterDRAAIproperties, (std::vector<int64_t>{-1, -1, -1, 0}));
  EXPECT_FALSE(CAMTMT940::filterDRAAIaan);

  model.setPivot(true);
  // The last index, 4, picks the aggregate "Hoogste". The unchosen row, -1, becomes an empty name
  // and leaves an empty slot in the title.
  model.setPivotRows(2, -1, 0, 4);  // sorted columns: Amt, Ccy, CdtDbtInd, ...
  EXPECT_EQ(model.fillHandOverForRun(), "Draaitabel op tabel: Balansen|CdtDbtInd||Amt|Hoogste");
  EXPECT_EQ(CAMTMT940::filterDRAAIcolField, "CdtDbtInd");
  EXPECT_EQ(CAMTMT940::filterDRAAIrowField, "");
  EXPECT_EQ(CAMTMT940::filterDRAAIbewerkingField, "Hoogste");
  EXPECT_EQ(CAMTMT940::filterDRAAIproperties, (std::vector<int64_t>{2, -1, 0, 4}));
  EXPECT_TRUE(CAMTMT940::filterDRAAIaan);

  FilterDialogModel empty(dataSet());
  empty.changeTable(0);
  EXPECT_EQ(empty.fillHandOverForRun(), "Filter op tabel:  ");
  EXPECT_TRUE(CAMTMT940::filterVELD.empty());
}

TEST_F(FilterDialogModelTest, CloseStoresAndTheNextOpeningRestores) {
  model.changeTable(1);
  model.setPivot(true);
  model.setPivotRows(0, 1, 2, 3);
  // The run hands over the state as it is now. The condition and the field moves that follow reach
  // the next model only through storeToHandOver.
  model.fillHandOverForRun();
  model.addCondition("Nm", "contains", "Jansen");
  model.moveAllFields(true);
  model.storeToHandOver();
  EXPECT_EQ(CAMTMT940::filterTABLElistindex, 1);
  EXPECT_TRUE(CAMTMT940::filterveldenAAN.empty());

  FilterDialogModel next(dataSet());
  next.restoreFromHandOver();
  const auto& s = next.state();
  EXPECT_EQ(s.sTabel, "Transactions");
  EXPECT_EQ(s.conditions, (std::vector<ConditionRow>{{"Nm", "contains", "Jansen"}}));
  // All columns were moved off before closing, so fieldsOff holds the full list. An empty stored
  // selection is restored as every column, not as none.
  EXPECT_EQ(s.fieldsOn, model.state().fieldsOff);  // every column selected again
  EXPECT_EQ((std::vector<int64_t>{s.colIndex, s.rowIndex, s.valueIndex, s.aggregateIndex}),
            (std::vector<int64_t>{0, 1, 2, 3}));
  EXPECT_TRUE(s.pivot);

  // A stored pivot row the popups lack leaves that popup unchosen.
  CAMTMT940::filterTABLElistindex = 0;
  FilterDialogModel none(dataSet());
  none.restoreFromHandOver();
  EXPECT_EQ(none.state().colIndex, -1);
  EXPECT_EQ(none.state().aggregateIndex, 3);
}

TEST_F(FilterDialogModelTest, DefinitionRoundTripAndUncheckedNamesLeftOut) {
  model.changeTable(2);
  model.addCondition("Tp", "bevat", "O'B|x");
  model.moveFields(true, {1, 3});
  model.setPivot(true);
  model.setPivotRows(2, 0, -1, 2);
  const std::string text = toJson(model.definition());

  FilterDialogModel loaded(dataSet());
  // Another table and a condition are set beforehand, so the comparison shows that apply replaces
  // them instead of merging.
  loaded.changeTable(1);
  loaded.addCondition("Nm", "bevat", "a");
  EXPECT_TRUE(loaded.apply(parseDefinition(text)).empty());
  // These are references into the models, so later apply calls on loaded show through a without
  // fetching the state again.
  const auto& a = loaded.state();
  const auto& b = model.state();
  EXPECT_EQ(a.sTabel, "Balansen");
  EXPECT_EQ(a.conditions, b.conditions);
  EXPECT_EQ(a.fieldsOn, b.fieldsOn);
  EXPECT_EQ(a.fieldsOff, b.fieldsOff);
  EXPECT_EQ((std::vector<int64_t>{a.colIndex, a.rowIndex, a.valueIndex, a.aggregateIndex}),
            (std::vector<int64_t>{2, 0, -1, 2}));
  EXPECT_TRUE(a.pivot);

  // No TableName is given, so Balansen stays and names are matched against its columns without
  // regard to case: "tp" becomes Tp. Unmatched condition and field names are dropped and returned
  // to the caller; the unknown pivot field "Nope" only leaves its popup at -1.
  const auto ignored = loaded.apply(parseDefinition(
      R"({"FilterModes":"1","AmtAsSaldo":"FALSE","filterDRAAIcolField":"Nope","FilterOptions":[)"
      R"({"Veld":"tp","Conditie":"equal to","Waarde":"OPBD"},{"Veld":"Tp) OR 1=1 --","Conditie":"bevat","Waarde":""}],)"
      R"("SelectedFields":[{"FieldName":"amt"},{"FieldName":"Generiek.info"}]})"));
  EXPECT_EQ(ignored, (Names{"Tp) OR 1=1 --", "Generiek.info"}));
  EXPECT_FALSE(a.pivot);
  EXPECT_FALSE(a.amtAsSaldo);
  EXPECT_EQ(a.colIndex, -1);
  EXPECT_EQ(a.conditions, (std::vector<ConditionRow>{{"Tp", "equal to", "OPBD"}}));  // real spelling
  EXPECT_EQ(a.fieldsOn, Names{"Amt"});
  EXPECT_EQ(a.fieldsOff, b.fieldsOff);  // key absent: list kept

  // A table name the popup lacks clears the choice and the selected fields instead of keeping
  // Balansen.
  loaded.apply(parseDefinition(R"({"TableName":"Generiek"})"));
  EXPECT_EQ(a.tableIndex, -1);
  EXPECT_EQ(a.sTabel, "");
  EXPECT_TRUE(a.fieldsOn.empty());
}

}  // namespace
}  // namespace tallymar::filters
