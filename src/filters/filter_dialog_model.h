#pragma once
// The smart-filter dialog's state without its widgets: the chosen table and its
// columns, the condition rows, the two output-field lists, the pivot choices and the
// mode. The window shows this state and hands the user's edits to it; the hand-over
// to the query (the CAMTMT940 filter properties), the restore at opening and the
// store at closing, and saving and loading a definition all work on it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "filters/filter_definition.h"

namespace tallymar::filters {

// Rows of the table popup (0 = no table), of the aggregate popup, and the default
// aggregate row ("Som").
const std::vector<std::string>& TableRows();
const std::vector<std::string>& AggregateRows();

struct FilterDialogState {
  int64_t tableIndex = -1;                // row of the table popup; -1 none
  std::string sTabel;                     // "Transactions", "Balansen" or ""
  std::vector<std::string> sSelVelden;    // the table's columns, sorted: the field and pivot popups
  std::vector<ConditionRow> conditions;   // LBfilter
  std::vector<std::string> fieldsOn;      // ListBveldenAAN: output columns in order
  std::vector<std::string> fieldsOff;     // ListBveldenUIT
  int64_t colIndex = -1, rowIndex = -1, valueIndex = -1;  // rows of the pivot popups (over sSelVelden)
  int64_t aggregateIndex = 0;                              // row of AggregateRows(); "Som" at creation
  bool pivot = false;
  bool amtAsSaldo = true;
};

class FilterDialogModel {
 public:
  explicit FilterDialogModel(std::filesystem::path dataSet);

  const FilterDialogState& state() const { return s_; }

  // The table popup's change: reads the table's real columns from the data set. With
  // no data set, or one that does not open, only the popup row changes. A table
  // change discards the condition rows and the output-field choices.
  void changeTable(int64_t index);
  // The open event's restore from the CAMTMT940 filter properties: table row,
  // condition rows, pivot rows of the last run and pivot mode.
  void restoreFromHandOver();
  // The close event: table row, condition rows and selected output fields back into
  // the CAMTMT940 filter properties (the pivot settings only change by a run).
  void storeToHandOver() const;
  // The run's hand-over: every CAMTMT940 filter property from the dialog; returns the
  // result grid's title.
  std::string fillHandOverForRun() const;

  void addCondition(const std::string& field, const std::string& op, const std::string& value);
  void removeCondition(int index);                              // -1 or out of range: nothing
  bool editConditionValue(int index, const std::string& value);  // false: no row or an empty value
  // The output-field moves: the selected rows (indexes, any order) or all rows, from
  // the selected list to the unselected one (`toOff`) or back.
  void moveFields(bool toOff, const std::vector<int>& selected);
  void moveAllFields(bool toOff);
  // The user reordered the selected fields by dragging: only a permutation is taken.
  bool reorderSelectedFields(const std::vector<std::string>& order);

  void setPivotRows(int64_t col, int64_t row, int64_t value, int64_t aggregate);
  void setPivot(bool pivot) { s_.pivot = pivot; }

  // The definition of the dialog as it stands.
  FilterDefinition definition() const;
  // Applies what a definition holds. Field names are matched against the chosen
  // table's real columns: a name the table lacks is left out (a condition row on it
  // too), so no name reaches the query unchecked; those names are returned.
  std::vector<std::string> apply(const LoadedDefinition& loaded);

  // The real spelling of a column of the chosen table, or "" when it has none.
  std::string realColumn(const std::string& name) const;

 private:
  // The condition rows into the three parallel hand-over lists.
  void conditionsToHandOver() const;
  std::filesystem::path dataSet_;
  FilterDialogState s_;
  std::vector<std::string> tableOrder_;  // the columns in table order
};

// The table of the open filter dialog (its sTabel): the query task of the task
// window reads it while the dialog waits for it. Empty when no dialog is open.
std::string OpenFilterDialogTable();
void SetOpenFilterDialogTable(const std::string& table);

}  // namespace tallymar::filters
