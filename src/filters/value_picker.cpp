#include "filters/value_picker.h"

#include <algorithm>
#include <set>

#include "query/query_builder.h"
#include "store/modules.h"
#include "store/text_helpers.h"

namespace tallymar::filters {

std::vector<std::string> distinctColumnValues(db::Connection& dataSet, const std::string& table,
                                              const std::string& column) {
  const query::KnownColumns known = query::readKnownColumns(dataSet, table);
  const auto it = std::find_if(known.columns.begin(), known.columns.end(),
                               [&](const std::string& c) { return tallymar::textEqualsIgnoreCase(c, column); });
  if (it == known.columns.end()) throw query::QueryError("unknown column " + column + " in " + known.table);
  // Names as the database spells them: both are known to be real.
  db::Statement st = dataSet.prepare("SELECT DISTINCT " + *it + " FROM " + known.table + " ORDER BY " + *it +
                                     " ASC LIMIT " + std::to_string(kPickerLimit));
  std::vector<std::string> values;
  while (st.step()) values.push_back(st.text(0));
  return values;
}

std::vector<std::string> distinctColumnValues(const std::string& table, const std::string& column) {
  std::error_code ec;
  const auto file = RIVIruFUNCT::DataSetFile();
  db::Connection connection;
  if (!std::filesystem::is_regular_file(file, ec) || !connection.open(file, /*create=*/false)) return {};
  return distinctColumnValues(connection, table, column);
}

void moveSelected(std::vector<std::string>& from, std::vector<std::string>& to, const std::vector<int>& selected) {
  const std::set<int> chosen(selected.begin(), selected.end());
  std::vector<std::string> kept;
  for (int i = 0; i < static_cast<int>(from.size()); ++i) {
    (chosen.count(i) ? to : kept).push_back(from[static_cast<size_t>(i)]);
  }
  from = std::move(kept);
}

std::string pickedText(const std::vector<std::string>& chosen, const std::vector<std::string>& values,
                       const std::vector<int>& selectedValues) {
  std::string text = join(chosen, "|");
  if (text.empty() && !selectedValues.empty()) {
    const int first = *std::min_element(selectedValues.begin(), selectedValues.end());
    if (first >= 0 && first < static_cast<int>(values.size())) text = values[static_cast<size_t>(first)];
  }
  return text;
}

}  // namespace tallymar::filters
