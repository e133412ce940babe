#pragma once
// The filter dialog's model below its widgets: the result title of a run, the saved
// filter definition as JSON, and the code under which a definition is stored.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome.h"
#include "query/query_builder.h"
#include "store/database/db.h"
#include "store/values/grid_dataset.h"

namespace tallymar::filters {

// The window name of a run's result: "Filter op tabel: ..." with every condition
// row in brackets, or "Draaitabel op tabel: ..." with the four pivot texts.
std::string filterRunTitle(const query::FilterDescription& filter);

// Whether the smart-filter command shows a run's result: any result with a cell,
// one row of one column included, whether its cells are held or read from the data
// set (its heads and a number of rows); not an empty or untouched hand-over.
bool opensResultGrid(const Dataset* result);

struct ConditionRow {
  std::string Veld, Conditie, Waarde;
  bool operator==(const ConditionRow&) const = default;
};

// The state of the dialog's controls that a saved definition carries.
struct FilterDefinition {
  std::string FilterModes = "1";  // "1" filter, "2" pivot
  std::string AmtAsSaldo = "true";
  std::string TableName;
  std::string filterDRAAIcolField, filterDRAAIrowField, filterDRAAIvalueField, filterDRAAIbewerkingField;
  std::vector<ConditionRow> FilterOptions;
  std::vector<std::string> SelectedFields, UnselectedFields;
};

// Compact JSON with the ten keys in their fixed order; every scalar a string, an
// empty list written as {}.
std::string toJson(const FilterDefinition& definition);

// A definition read back: each key only when the text holds it, so the dialog
// applies exactly what is there.
struct LoadedDefinition {
  std::optional<std::string> FilterModes, AmtAsSaldo, TableName;
  std::optional<std::string> filterDRAAIcolField, filterDRAAIrowField, filterDRAAIvalueField,
      filterDRAAIbewerkingField;
  std::optional<std::vector<ConditionRow>> FilterOptions;
  std::optional<std::vector<std::string>> SelectedFields, UnselectedFields;
};

// A saved definition that cannot be read: the filter dialog says so in its own words.
class DefinitionError : public Failure {
 public:
  explicit DefinitionError(const std::string& message) : Failure(message) {}
};

// Reads a definition (trimmed; empty text: nothing to apply). Numbers and Booleans
// where a string is expected count as their text; an empty object or array is an
// empty list. Throws DefinitionError for text that is no JSON object or whose lists
// do not have the written shape: the dialog reports it and stays as it was.
LoadedDefinition parseDefinition(std::string_view text);

// Index of the first entry equal to the text, ignoring case; -1 when none.
int64_t ReturnIndexPopUP(const std::vector<std::string>& rows, std::string_view text);

// The code for a new row of `table` ("Filters" or "Swap") in the open settings
// database: four characters of the name (blank, &, ., ', -, _ removed, upper case,
// "0"-padded) and the first free serial of at least two digits. The candidate is
// bound, never pasted. Throws db::Error when the database cannot answer, so that a
// failing connection stores nothing instead of a made-up code.
std::string sUniekID(db::Connection& settings, const std::string& name, std::string_view table = "Filters");

// Stores a definition under `name` with a fresh code and `date` (ISO) in Filters,
// every value bound. Returns the code. Throws db::Error on a database failure.
std::string storeFilterDefinition(db::Connection& settings, const std::string& name, const std::string& json,
                                  const std::string& date);

}  // namespace tallymar::filters
