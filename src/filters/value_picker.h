#pragma once
// The value picker (WindowFilterSelWaarde) below its widgets: the distinct values of
// a column, moving values between its two lists, and the text it hands back.
#include <string>
#include <vector>

#include "store/database/db.h"

namespace tallymar::filters {

inline constexpr int kPickerLimit = 30000;

// The first 30000 distinct values of the column in ascending order (NULL as "",
// first; a REAL as the text that reads back as the same number, see
// db::Statement::exactText). The table and column are checked against the data set's real columns;
// throws query::QueryError for an unknown one.
std::vector<std::string> distinctColumnValues(db::Connection& dataSet, const std::string& table,
                                              const std::string& column);
// The same on "data.sqlite"; empty when there is no data set.
std::vector<std::string> distinctColumnValues(const std::string& table, const std::string& column);

// Moves the rows of `from` whose index is in `selected` (any order) to the end of
// `to`, in their order in `from`.
void moveSelected(std::vector<std::string>& from, std::vector<std::string>& to, const std::vector<int>& selected);

// The hand-over text: the chosen values joined by "|"; with nothing chosen, the
// topmost highlighted row of the value list (`selectedValues`, indexes), else "".
std::string pickedText(const std::vector<std::string>& chosen, const std::vector<std::string>& values,
                       const std::vector<int>& selectedValues);

}  // namespace tallymar::filters
