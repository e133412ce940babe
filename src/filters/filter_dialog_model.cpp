/*
 * Holds the filter dialog's choices and carries them to and from the CAMTMT940 properties and
 * saved definitions. Column-dependent state starts in changeTable, which reads the columns, fills
 * the lists and resets the pivot rows. Both restoreFromHandOver and apply therefore settle the
 * table before putting conditions, fields or pivot choices back. Pivot choices are kept as rows of
 * the sorted column list and turned into names when handed over or saved.
 */
#include "filters/filter_dialog_model.h"

#include <algorithm>

#include "filters/value_picker.h"
#include "platform/text_case.h"
#include "store/program/modules.h"
#include "store/values/shared.h"

namespace tallymar::filters {

const std::vector<std::string>& TableRows() {
  static const std::vector<std::string> rows = {"", "Transactions", "Balansen"};
  return rows;
}

const std::vector<std::string>& AggregateRows() {
  static const std::vector<std::string> rows = {"Som", "Aantal", "Gemiddeld", "Laagste", "Hoogste"};
  return rows;
}

namespace {

// Turns a row into its text, with "" for -1 or any row past the end, so callers can pass an unset
// choice without checking it first.
std::string rowText(const std::vector<std::string>& rows, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(rows.size()) ? rows[static_cast<size_t>(index)] : std::string();
}

// Row 0 is a real row and passes through; for the three table rows, 2 stays 2 while 3 becomes -1.
int64_t validRow(const std::vector<std::string>& rows, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(rows.size()) ? index : -1;
}

Shared<std::string>& openTable() {
  static Shared<std::string> table;
  return table;
}

}  // namespace

std::string OpenFilterDialogTable() { return openTable().get(); }
void SetOpenFilterDialogTable(const std::string& table) { openTable() = table; }

FilterDialogModel::FilterDialogModel(std::filesystem::path dataSet) : dataSet_(std::move(dataSet)) {}

void FilterDialogModel::changeTable(int64_t index) {
  // Set before the early returns, so the popup row follows the user even when the data set cannot
  // be read; the columns and conditions then stay as they were.
  s_.tableIndex = validRow(TableRows(), index);
  std::error_code ec;
  // The error_code overload reports a failed file check as false instead of throwing.
  if (!std::filesystem::is_regular_file(dataSet_, ec)) return;
  db::Connection connection;
  if (!connection.open(dataSet_, /*create=*/false)) return;
  const std::string chosen = rowText(TableRows(), s_.tableIndex);
  s_.sTabel = chosen == "Transactions" || chosen == "Balansen" ? chosen : std::string();
  s_.sSelVelden.clear();
  tableOrder_.clear();
  s_.conditions.clear();
  s_.fieldsOn.clear();
  s_.fieldsOff.clear();
  // These are positions in the old column list and would point at other columns in the new one.
  // The aggregate row stays, because its list does not depend on the table.
  s_.colIndex = s_.rowIndex = s_.valueIndex = -1;
  if (!s_.sTabel.empty()) {
    try {
      tableOrder_ = query::readKnownColumns(connection, s_.sTabel).columns;
    } catch (const std::exception&) {
      tableOrder_.clear();  // a data set without this table offers no columns
    }
    // The output starts with every column in table order, while the popups get a sorted copy.
    // tableOrder_ stays unsorted and is what realColumn searches.
    s_.fieldsOn = tableOrder_;
    s_.sSelVelden = tableOrder_;
    std::sort(s_.sSelVelden.begin(), s_.sSelVelden.end());
  }
}

void FilterDialogModel::restoreFromHandOver() {
  // Must come first: with a readable data set it clears the conditions and pivot rows that are
  // filled in below, and loads the columns against which those rows are checked.
  changeTable(CAMTMT940::filterTABLElistindex);
  // The field list sets the number of conditions. With three fields and two values, the third
  // condition gets an empty value.
  for (size_t i = 0; i < CAMTMT940::filterVELD.size(); ++i) {
    s_.conditions.push_back({CAMTMT940::filterVELD[i], rowText(CAMTMT940::filterOPERATOR, static_cast<int64_t>(i)),
                             rowText(CAMTMT940::filterWAARDE, static_cast<int64_t>(i))});
  }
  const auto& p = CAMTMT940::filterDRAAIproperties;
  if (p.size() > 1) {
    // A missing entry reads as -1: a list {4, 2} restores the column and row choices and leaves
    // value and aggregate unset.
    auto at = [&](size_t i) { return i < p.size() ? p[i] : int64_t{-1}; };
    s_.colIndex = validRow(s_.sSelVelden, at(0));
    s_.rowIndex = validRow(s_.sSelVelden, at(1));
    s_.valueIndex = validRow(s_.sSelVelden, at(2));
    s_.aggregateIndex = validRow(AggregateRows(), at(3));
  }
  s_.pivot = CAMTMT940::filterDRAAIaan;
}

// Clears the lists before refilling them, so repeated calls do not pile up rows. The same position
// in all three lists makes up one condition.
void FilterDialogModel::conditionsToHandOver() const {
  CAMTMT940::filterVELD.clear();
  CAMTMT940::filterOPERATOR.clear();
  CAMTMT940::filterWAARDE.clear();
  for (const auto& c : s_.conditions) {
    CAMTMT940::filterVELD.push_back(c.Veld);
    CAMTMT940::filterOPERATOR.push_back(c.Conditie);
    CAMTMT940::filterWAARDE.push_back(c.Waarde);
  }
}

void FilterDialogModel::storeToHandOver() const {
  CAMTMT940::filterTABLElistindex = s_.tableIndex;
  conditionsToHandOver();
  CAMTMT940::filterveldenAAN = s_.fieldsOn;
}

std::string FilterDialogModel::fillHandOverForRun() const {
  CAMTMT940::filterveldenAAN = s_.fieldsOn;
  conditionsToHandOver();
  CAMTMT940::filterDRAAIcolField = rowText(s_.sSelVelden, s_.colIndex);
  CAMTMT940::filterDRAAIrowField = rowText(s_.sSelVelden, s_.rowIndex);
  CAMTMT940::filterDRAAIvalueField = rowText(s_.sSelVelden, s_.valueIndex);
  CAMTMT940::filterDRAAIbewerkingField = rowText(AggregateRows(), s_.aggregateIndex);
  // The order column, row, value, aggregate must match the positions restoreFromHandOver reads.
  // The names above serve the run, these rows the next opening.
  CAMTMT940::filterDRAAIproperties = {s_.colIndex, s_.rowIndex, s_.valueIndex, s_.aggregateIndex};
  CAMTMT940::filterDRAAIaan = s_.pivot;
  // The title names the table as the popup shows it.
  query::FilterDescription shown = query::fromHandOver(rowText(TableRows(), s_.tableIndex));
  return filterRunTitle(shown);
}

void FilterDialogModel::addCondition(const std::string& field, const std::string& op, const std::string& value) {
  s_.conditions.push_back({field, op, value});
}

void FilterDialogModel::removeCondition(int index) {
  if (index >= 0 && index < static_cast<int>(s_.conditions.size())) {
    s_.conditions.erase(s_.conditions.begin() + index);
  }
}

bool FilterDialogModel::editConditionValue(int index, const std::string& value) {
  if (index < 0 || index >= static_cast<int>(s_.conditions.size())) return false;
  auto& row = s_.conditions[static_cast<size_t>(index)];
  // A row that holds no value cannot be given one here, and an existing value cannot be blanked.
  if (row.Waarde.empty() || value.empty()) return false;
  row.Waarde = value;
  return true;
}

void FilterDialogModel::moveFields(bool toOff, const std::vector<int>& selected) {
  if (toOff) moveSelected(s_.fieldsOn, s_.fieldsOff, selected);
  else moveSelected(s_.fieldsOff, s_.fieldsOn, selected);
}

void FilterDialogModel::moveAllFields(bool toOff) {
  auto& from = toOff ? s_.fieldsOn : s_.fieldsOff;
  auto& to = toOff ? s_.fieldsOff : s_.fieldsOn;
  // Appends behind what the target list already holds, and must copy before the source is cleared.
  to.insert(to.end(), from.begin(), from.end());
  from.clear();
}

bool FilterDialogModel::reorderSelectedFields(const std::vector<std::string>& order) {
  // Compares lengths and duplicates as well: for the fields A and B, the order A, A is refused and
  // the list stays unchanged.
  if (!std::is_permutation(order.begin(), order.end(), s_.fieldsOn.begin(), s_.fieldsOn.end())) return false;
  s_.fieldsOn = order;
  return true;
}

void FilterDialogModel::setPivotRows(int64_t col, int64_t row, int64_t value, int64_t aggregate) {
  s_.colIndex = validRow(s_.sSelVelden, col);
  s_.rowIndex = validRow(s_.sSelVelden, row);
  s_.valueIndex = validRow(s_.sSelVelden, value);
  s_.aggregateIndex = validRow(AggregateRows(), aggregate);
}

FilterDefinition FilterDialogModel::definition() const {
  FilterDefinition d;
  d.FilterModes = s_.pivot ? "2" : "1";
  d.AmtAsSaldo = s_.amtAsSaldo ? "true" : "false";
  d.TableName = rowText(TableRows(), s_.tableIndex);
  // Pivot choices are saved as column names rather than rows, since a row only has meaning within
  // the current sorted list.
  d.filterDRAAIcolField = rowText(s_.sSelVelden, s_.colIndex);
  d.filterDRAAIrowField = rowText(s_.sSelVelden, s_.rowIndex);
  d.filterDRAAIvalueField = rowText(s_.sSelVelden, s_.valueIndex);
  d.filterDRAAIbewerkingField = rowText(AggregateRows(), s_.aggregateIndex);
  d.FilterOptions = s_.conditions;
  d.SelectedFields = s_.fieldsOn;
  d.UnselectedFields = s_.fieldsOff;
  return d;
}

// Ignores letter case but returns the table's own spelling. With no table chosen there are no
// columns, so every name gives "".
std::string FilterDialogModel::realColumn(const std::string& name) const {
  for (const auto& c : tableOrder_) {
    if (textEqualsIgnoreCase(c, name)) return c;
  }
  return {};
}

std::vector<std::string> FilterDialogModel::apply(const LoadedDefinition& d) {
  std::vector<std::string> ignored;
  // Keeps each rejected name once, in the order first met, though it may occur in conditions and
  // both field lists.
  auto note = [&](const std::string& name) {
    if (std::find(ignored.begin(), ignored.end(), name) == ignored.end()) ignored.push_back(name);
  };
  // Absent parts of the definition leave the state alone. Any mode other than "1" turns the pivot
  // on.
  if (d.FilterModes) s_.pivot = !textEqualsIgnoreCase(*d.FilterModes, "1");
  if (d.AmtAsSaldo) s_.amtAsSaldo = textEqualsIgnoreCase(*d.AmtAsSaldo, "true");
  if (d.TableName) {
    const int64_t index = ReturnIndexPopUP(TableRows(), *d.TableName);
    // Runs before the pivot, condition and field parts, which depend on the new columns. Skipped
    // for an unchanged table, so parts the definition lacks keep their current state.
    if (index != s_.tableIndex) changeTable(index);
  }
  if (d.filterDRAAIcolField) s_.colIndex = ReturnIndexPopUP(s_.sSelVelden, *d.filterDRAAIcolField);
  if (d.filterDRAAIrowField) s_.rowIndex = ReturnIndexPopUP(s_.sSelVelden, *d.filterDRAAIrowField);
  if (d.filterDRAAIvalueField) s_.valueIndex = ReturnIndexPopUP(s_.sSelVelden, *d.filterDRAAIvalueField);
  if (d.filterDRAAIbewerkingField) {
    s_.aggregateIndex = ReturnIndexPopUP(AggregateRows(), *d.filterDRAAIbewerkingField);
  }
  if (d.FilterOptions) {
    s_.conditions.clear();
    for (const auto& row : *d.FilterOptions) {
      const std::string real = realColumn(row.Veld);
      // A condition without a field name is kept as it is; only a non-empty name the table lacks
      // drops the row.
      if (real.empty() && !row.Veld.empty()) {
        note(row.Veld);
        continue;
      }
      s_.conditions.push_back({real, row.Conditie, row.Waarde});
    }
  }
  // Replaces a list only when the definition has one. Names go in with the table's spelling and in
  // the definition's order.
  auto fields = [&](const std::optional<std::vector<std::string>>& names, std::vector<std::string>& into) {
    if (!names) return;
    into.clear();
    for (const auto& name : *names) {
      const std::string real = realColumn(name);
      if (real.empty()) note(name);
      else into.push_back(real);
    }
  };
  fields(d.SelectedFields, s_.fieldsOn);
  fields(d.UnselectedFields, s_.fieldsOff);
  return ignored;
}

}  // namespace tallymar::filters
