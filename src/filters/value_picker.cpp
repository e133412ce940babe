#include "filters/value_picker.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "query/query_builder.h"
#include "query/table_parts.h"
#include "store/program/modules.h"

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

// How many distinct values of a kind a part holds before it keeps only the lowest
// the list can show.
constexpr size_t kPartHoldLimit = 2 * static_cast<size_t>(kPickerLimit);

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The distinct texts a part has met. Once there are many more than the list can
// show, only the lowest kPickerLimit are kept, and from then on a text that does
// not sort below the highest of them is passed over with one compare: the lowest
// values of the whole table are among the lowest of its parts.
class LowestTexts {
 public:
  void add(std::string_view text) {
    if (bounded_ && !(text < highest_)) return;
    if (texts_.find(text) != texts_.end()) return;
    texts_.emplace(text);
    if (texts_.size() >= kPartHoldLimit) keepLowest();
  }
  // Keeps only the lowest the list can show, once all are met.
  void finish() {
    if (texts_.size() > static_cast<size_t>(kPickerLimit)) keepLowest();
  }
  void moveInto(std::vector<std::string>& all) {
    for (auto it = texts_.begin(); it != texts_.end();) all.push_back(std::move(texts_.extract(it++).value()));
  }

 private:
  void keepLowest() {
    std::vector<std::string> all;
    all.reserve(texts_.size());
    moveInto(all);
    const auto keep = all.begin() + kPickerLimit;
    std::nth_element(all.begin(), keep - 1, all.end());
    highest_ = *(keep - 1);
    texts_.clear();
    for (auto it = all.begin(); it != keep; ++it) texts_.insert(std::move(*it));
    bounded_ = true;
  }

  std::unordered_set<std::string, TextHash, std::equal_to<>> texts_;
  bool bounded_ = false;
  std::string highest_;
};

// The distinct numbers of one kind (REAL or INTEGER) a part has met, each with its
// text as first met, bounded as the texts are.
template <class Number>
class LowestNumbers {
 public:
  // `text` gives the number's text; it is asked only for a number not met before.
  template <class Text>
  void add(Number number, const Text& text) {
    if (bounded_ && !(number < highest_)) return;
    if (numbers_.find(number) != numbers_.end()) return;
    numbers_.emplace(number, text());
    if (numbers_.size() >= kPartHoldLimit) keepLowest();
  }
  bool empty() const { return numbers_.empty(); }
  void finish() {
    if (numbers_.size() > static_cast<size_t>(kPickerLimit)) keepLowest();
  }
  void moveInto(std::vector<std::pair<Number, std::string>>& all) {
    for (auto& [number, text] : numbers_) all.emplace_back(number, std::move(text));
    numbers_.clear();
  }

 private:
  void keepLowest() {
    std::vector<std::pair<Number, std::string>> all;
    all.reserve(numbers_.size());
    moveInto(all);
    const auto keep = all.begin() + kPickerLimit;
    std::nth_element(all.begin(), keep - 1, all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    highest_ = (keep - 1)->first;
    for (auto it = all.begin(); it != keep; ++it) numbers_.emplace(it->first, std::move(it->second));
    bounded_ = true;
  }

  std::unordered_map<Number, std::string> numbers_;
  bool bounded_ = false;
  Number highest_{};
};

struct PartValues {
  bool null = false;
  LowestNumbers<int64_t> integers;
  LowestNumbers<double> reals;
  LowestTexts texts;
  bool blob = false;
};

// The lowest kPickerLimit of the numbers, each once (the first part's text where
// parts share a number), ascending.
template <class Number>
std::vector<std::pair<Number, std::string>> lowestNumbers(std::vector<PartValues>& parts,
                                                          LowestNumbers<Number> PartValues::*kind) {
  std::vector<std::pair<Number, std::string>> all;
  for (auto& part : parts) (part.*kind).moveInto(all);
  const auto byNumber = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::stable_sort(all.begin(), all.end(), byNumber);
  all.erase(std::unique(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            all.end());
  if (all.size() > static_cast<size_t>(kPickerLimit)) all.resize(kPickerLimit);
  return all;
}

// The same read in parts of the table, each part's distinct values found on a
// thread of its own, then merged and ordered here as SQLite orders them: NULL, then
// numbers by value, then texts by bytes. Each row costs one look-up in a hash set
// of what its part has met, and only the lowest values are ever sorted. Nothing
// where the table is too small to pay for threads, where the table declares a
// collation (texts would not compare by bytes), or where the column holds a blob or
// both whole and real numbers (SQLite counts 1 and 1.0 as one value, and which of
// the two it shows depends on the order it meets them).
std::optional<std::vector<std::string>> distinctInParts(db::Connection& dataSet, const std::string& table,
                                                        const std::string& column, const std::filesystem::path& file) {
  if (query::collationDeclared(dataSet, table)) return std::nullopt;
  const auto ranges = query::rowidParts(dataSet, table);
  if (ranges.empty()) return std::nullopt;
  std::vector<PartValues> parts(ranges.size());
  const std::string sql = "SELECT " + column + " FROM " + table + " WHERE rowid BETWEEN ?1 AND ?2";
  query::runInParts(
      file, ranges, nullptr,
      [&](db::Connection& connection, const query::RowidRange& range, size_t p, const std::atomic<bool>& stop) {
        PartValues& part = parts[p];
        db::Statement st = connection.prepare(sql);
        st.bind(1, range.first).bind(2, range.last);
        while (!stop.load(std::memory_order_relaxed) && st.step()) {
          switch (st.columnType(0)) {
            case SQLITE_NULL: part.null = true; break;
            case SQLITE_TEXT: part.texts.add(st.textView(0)); break;
            case SQLITE_FLOAT: part.reals.add(st.real(0), [&] { return st.exactText(0); }); break;
            case SQLITE_INTEGER: part.integers.add(st.integer(0), [&] { return st.text(0); }); break;
            default: part.blob = true; return;
          }
        }
        part.integers.finish();
        part.reals.finish();
        part.texts.finish();
      });
  bool null = false, integers = false, reals = false;
  for (const auto& part : parts) {
    if (part.blob) return std::nullopt;
    null = null || part.null;
    integers = integers || !part.integers.empty();
    reals = reals || !part.reals.empty();
  }
  if (integers && reals) return std::nullopt;

  std::vector<std::string> values;
  const auto full = [&] { return values.size() >= static_cast<size_t>(kPickerLimit); };
  if (null) values.emplace_back();  // NULL sorts first
  for (auto& [number, text] : lowestNumbers(parts, &PartValues::integers)) {
    if (full()) break;
    values.push_back(std::move(text));
  }
  for (auto& [number, text] : lowestNumbers(parts, &PartValues::reals)) {
    if (full()) break;
    values.push_back(std::move(text));
  }
  std::vector<std::string> texts;
  for (auto& part : parts) part.texts.moveInto(texts);
  std::sort(texts.begin(), texts.end());  // by bytes, as SQLite's BINARY order
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  for (auto& text : texts) {
    if (full()) break;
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
