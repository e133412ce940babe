#include "filters/value_picker.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <optional>
#include <set>

#include "query/query_builder.h"
#include "query/table_parts.h"
#include "store/modules.h"
#include "store/text_helpers.h"

namespace tallymar::filters {

namespace {

// The column as the database spells it; QueryError for a column the table lacks.
std::string realColumn(const query::KnownColumns& known, const std::string& column) {
  const auto it = std::find_if(known.columns.begin(), known.columns.end(),
                               [&](const std::string& c) { return tallymar::textEqualsIgnoreCase(c, column); });
  if (it == known.columns.end()) throw query::QueryError("unknown column " + column + " in " + known.table);
  return *it;
}

// Names as the database spells them: both are known to be real. The distinct
// values are found first and only they are sorted: a DISTINCT with the ORDER BY
// on the same query makes SQLite sort every row of the table.
std::vector<std::string> distinctInOneQuery(db::Connection& dataSet, const std::string& table,
                                            const std::string& column) {
  db::Statement st = dataSet.prepare("SELECT v FROM (SELECT DISTINCT " + column + " AS v FROM " + table +
                                     ") ORDER BY v ASC LIMIT " + std::to_string(kPickerLimit));
  std::vector<std::string> values;
  // A number as the text that reads back as it: a picked value hands it to the
  // filter, which must find the rows that hold it again.
  while (st.step()) values.push_back(st.exactText(0));
  return values;
}

// The same read in parts of the table, each part's distinct values found on a
// thread of its own, then merged and sorted here. Only for a column that holds
// texts or NULL and sorts by bytes, as SQLite sorts it; nothing where that does
// not hold or the table is too small to pay for threads.
std::optional<std::vector<std::string>> distinctInParts(db::Connection& dataSet, const std::string& table,
                                                        const std::string& column, const std::filesystem::path& file) {
  if (!query::declaredText(dataSet, table, column) || query::collationDeclared(dataSet, table)) return std::nullopt;
  const auto ranges = query::rowidParts(dataSet, table);
  if (ranges.empty()) return std::nullopt;
  struct Part {
    std::vector<std::string> texts;
    bool null = false;
    bool other = false;  // a value that is no text: SQLite's order of types decides
  };
  std::vector<Part> parts(ranges.size());
  const std::string sql = "SELECT DISTINCT " + column + " FROM " + table + " WHERE rowid BETWEEN ?1 AND ?2";
  query::runInParts(
      file, ranges, nullptr,
      [&](db::Connection& connection, const query::RowidRange& range, size_t p, const std::atomic<bool>& stop) {
        db::Statement st = connection.prepare(sql);
        st.bind(1, range.first).bind(2, range.last);
        while (!stop.load(std::memory_order_relaxed) && st.step()) {
          const int type = st.columnType(0);
          if (type == SQLITE_NULL) {
            parts[p].null = true;
          } else if (type == SQLITE_TEXT) {
            parts[p].texts.emplace_back(st.textView(0));
          } else {
            parts[p].other = true;
            return;
          }
        }
      });
  std::vector<std::string> texts;
  bool null = false;
  for (auto& part : parts) {
    if (part.other) return std::nullopt;
    null = null || part.null;
    std::move(part.texts.begin(), part.texts.end(), std::back_inserter(texts));
  }
  std::sort(texts.begin(), texts.end());  // by bytes, as SQLite's BINARY order
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  std::vector<std::string> values;
  if (null) values.emplace_back();  // NULL sorts first
  for (auto& text : texts) {
    if (values.size() >= static_cast<size_t>(kPickerLimit)) break;
    values.push_back(std::move(text));
  }
  return values;
}

}  // namespace

std::vector<std::string> distinctColumnValues(db::Connection& dataSet, const std::string& table,
                                              const std::string& column) {
  const query::KnownColumns known = query::readKnownColumns(dataSet, table);
  return distinctInOneQuery(dataSet, known.table, realColumn(known, column));
}

std::vector<std::string> distinctColumnValues(const std::string& table, const std::string& column) {
  std::error_code ec;
  const auto file = RIVIruFUNCT::DataSetFile();
  db::Connection connection;
  if (!std::filesystem::is_regular_file(file, ec) || !connection.open(file, /*create=*/false)) return {};
  const query::KnownColumns known = query::readKnownColumns(connection, table);
  const std::string real = realColumn(known, column);
  if (auto values = distinctInParts(connection, known.table, real, file)) return std::move(*values);
  return distinctInOneQuery(connection, known.table, real);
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
