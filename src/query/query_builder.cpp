#include "query/query_builder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>

#include "analyses/aggregation.h"
#include "grid/task_runner.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "platform/utf8_text.h"
#include "query/pivot_scan.h"
#include "query/selection_rows.h"
#include "query/table_parts.h"
#include "store/program/modules.h"

namespace tallymar::query {

namespace {

enum class Operator { Equal, NotEqual, Contains, NotContains, Greater, Less };

// The operator texts of the filter dialog in Dutch, English, German and French.
struct OperatorTexts {
  Operator op;
  std::array<const char*, 4> texts;
};
constexpr OperatorTexts kOperators[] = {
    {Operator::Equal, {"gelijk aan", "equal to", "gleich zu", "egal a"}},
    {Operator::NotEqual, {"ongelijk aan", "not equal to", "ungleich zu", "different de"}},
    {Operator::Contains, {"bevat", "contains", "enthalt", "contient"}},
    {Operator::NotContains, {"bevat niet", "does not contain", "enthalt nicht", "ne contient pas"}},
    {Operator::Greater, {"groter dan", "greater than", "grosser als", "plus grand que"}},
    {Operator::Less, {"kleiner dan", "less than", "kleiner als", "moins que"}},
};

Operator operatorOf(const std::string& text) {
  for (const auto& entry : kOperators) {
    for (const char* t : entry.texts) {
      if (textEqualsIgnoreCase(text, t)) return entry.op;
    }
  }
  throw QueryError("unknown filter operator: " + text);
}

// The index of a real column; QueryError for a name the table lacks.
size_t columnIndex(const std::string& name, const KnownColumns& known) {
  for (size_t i = 0; i < known.columns.size(); ++i) {
    if (tallymar::textEqualsIgnoreCase(known.columns[i], name)) return i;
  }
  throw QueryError("unknown column " + name + " in " + known.table, QueryError::Kind::UnknownColumn, name);
}

// The column as the user wrote it, once it is known to be a real column.
const std::string& checkedColumn(const std::string& name, const KnownColumns& known) {
  columnIndex(name, known);
  return name;
}

// SQLite's affinity rules on a declared type: INTEGER, REAL and NUMERIC affinity
// hold numbers; TEXT and BLOB (and no type) do not.
bool numericAffinity(std::string_view declared) {
  const std::string type = toUpperAscii(declared);
  if (type.find("INT") != std::string::npos) return true;
  for (const char* text : {"CHAR", "CLOB", "TEXT", "BLOB"})
    if (type.find(text) != std::string::npos) return false;
  return !type.empty();
}

// A condition value as it is bound. Against a column that holds numbers, a text
// that is a number is bound as that number: the column's affinity would turn the
// text into a number anyway, but through a conversion that can land on a
// neighbouring double, so 29.260000000000002 would miss the rows that hold it.
// Anything else is bound as the text it is, which compares as the quoted literal
// did.
db::Value boundValue(const std::string& value, bool numericColumn) {
  if (numericColumn) {
    if (auto whole = parseInteger(value)) return *whole;
    if (auto number = parseDouble(value); number && std::isfinite(*number)) return *number;
  }
  return value;
}

char plainLetter(const std::string& column) {
  for (const char* amount : {"amnt", "AmtDtlsAmt", "amt"}) {
    if (textEqualsIgnoreCase(column, amount)) return 'R';
  }
  for (const char* date : {"CreDtTm", "BookgDt", "ValDt"}) {
    if (textEqualsIgnoreCase(column, date)) return 'D';
  }
  return 'C';
}

size_t characterCount(std::string_view s) { return platform::utf8Count(s); }

}  // namespace

std::string valueExpression(const FilterDescription& filter, const KnownColumns& known) {
  const std::string& column = checkedColumn(filter.valueField, known);
  // An entry with details is stored as one row per detail, each carrying the entry's
  // amount in Amt: summed as stored, the entry would count once per detail. Each row
  // counts its own amount instead (a detail's in AmtDtlsAmt), as the transaction
  // list shows it, so an entry counts once.
  const auto has = [&](const char* name) {
    return std::any_of(known.columns.begin(), known.columns.end(),
                       [&](const std::string& c) { return textEqualsIgnoreCase(c, name); });
  };
  if (textEqualsIgnoreCase(known.table, "Transactions") && textEqualsIgnoreCase(column, "Amt") && has("Details") &&
      has("AmtDtlsAmt"))
    return analyses::kRowAmount;
  return column;
}

FilterDescription fromHandOver(const std::string& table) {
  FilterDescription f;
  f.table = table;
  f.pivot = CAMTMT940::filterDRAAIaan;
  f.fields = CAMTMT940::filterveldenAAN;
  for (size_t j = 0; j < CAMTMT940::filterVELD.size(); ++j) {
    FilterCondition c;
    c.field = CAMTMT940::filterVELD[j];
    if (j < CAMTMT940::filterOPERATOR.size()) c.op = CAMTMT940::filterOPERATOR[j];
    if (j < CAMTMT940::filterWAARDE.size()) c.value = CAMTMT940::filterWAARDE[j];
    f.conditions.push_back(std::move(c));
  }
  f.colField = CAMTMT940::filterDRAAIcolField;
  f.rowField = CAMTMT940::filterDRAAIrowField;
  f.valueField = CAMTMT940::filterDRAAIvalueField;
  f.aggregate = CAMTMT940::filterDRAAIbewerkingField;
  return f;
}

KnownColumns readKnownColumns(db::Connection& connection, const std::string& table) {
  if (!tallymar::textEqualsIgnoreCase(table, "Transactions") && !tallymar::textEqualsIgnoreCase(table, "Balansen")) {
    if (table.empty()) throw QueryError("no table chosen", QueryError::Kind::NoTable);
    throw QueryError("not a table to filter: " + table);
  }
  KnownColumns known;
  for (const auto& t : connection.tables()) {
    if (tallymar::textEqualsIgnoreCase(t, table)) known.table = t;
  }
  if (known.table.empty()) throw QueryError("the data set has no table " + table);
  db::Statement info = connection.prepare("PRAGMA table_info(\"" + known.table + "\")");  // a real table
  while (info.step()) {
    known.columns.push_back(info.text(1));
    known.numeric.push_back(numericAffinity(info.textView(2)));
  }
  return known;
}

std::string escapeSQL(const std::string& value) { return replaceAll(value, "'", "''"); }

std::string sColnaam(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ') out += ch;
  }
  return out;
}

std::string distinctValuesSql(const FilterDescription& filter, const KnownColumns& known) {
  return "SELECT DISTINCT " + checkedColumn(filter.colField, known) + " FROM " + filter.table;
}

std::vector<std::string> pivotColumnValues(const std::vector<std::string>& distinctValues) {
  constexpr size_t kMaxValueColumns = 255;
  std::vector<std::string> values(distinctValues.begin(),
                                  distinctValues.begin() + std::min(distinctValues.size(), kMaxValueColumns));
  size_t longest = 0;
  for (const auto& v : values) longest = std::max(longest, characterCount(v));
  // Keys right-align the values, so numbers sort by magnitude (9, 10, 100).
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(values.size());
  for (auto& v : values) {
    keyed.emplace_back(std::string(longest - characterCount(v), ' ') + toLowerText(v), std::move(v));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> sorted;
  sorted.reserve(keyed.size());
  for (auto& [key, value] : keyed) sorted.push_back(std::move(value));
  return sorted;
}

BoundConditions conditionSql(const FilterDescription& filter, const KnownColumns& known) {
  BoundConditions bound;
  std::string& sql = bound.sql;
  for (size_t j = 0; j < filter.conditions.size(); ++j) {
    const FilterCondition& c = filter.conditions[j];
    if (j > 0) sql += " AND ";
    const size_t index = columnIndex(c.field, known);
    const std::string& column = c.field;
    const bool numeric = index < known.numeric.size() && known.numeric[index];
    auto list = [&] {
      std::string placeholders;
      for (const auto& part : split(c.value, "|")) {
        placeholders += placeholders.empty() ? "?" : ", ?";
        bound.values.push_back(boundValue(part, numeric));
      }
      return placeholders;
    };
    switch (operatorOf(c.op)) {
      case Operator::Equal: sql += column + " IN (" + list() + ")"; break;
      case Operator::NotEqual: sql += column + " NOT IN (" + list() + ")"; break;
      case Operator::Contains:
        sql += column + " LIKE ?";
        bound.values.emplace_back("%" + c.value + "%");
        break;
      case Operator::NotContains:
        sql += column + " NOT LIKE ?";
        bound.values.emplace_back("%" + c.value + "%");
        break;
      case Operator::Greater:
        sql += column + " > ?";
        bound.values.push_back(boundValue(c.value, numeric));
        break;
      case Operator::Less:
        sql += column + " < ?";
        bound.values.push_back(boundValue(c.value, numeric));
        break;
    }
  }
  return bound;
}

BuiltQuery buildQuery(const FilterDescription& filter, const KnownColumns& known,
                      const std::vector<std::string>& pivotValues) {
  if (!tallymar::textEqualsIgnoreCase(filter.table, known.table)) throw QueryError("columns of another table");
  BuiltQuery q;
  q.sql = "SELECT ";
  if (!filter.pivot) {
    if (filter.fields.empty()) throw QueryError("no output column");
    for (size_t i = 0; i < filter.fields.size(); ++i) {
      if (i > 0) q.sql += ", ";
      q.sql += checkedColumn(filter.fields[i], known);
      q.letters += plainLetter(filter.fields[i]);
    }
  } else {
    const std::string& rowField = checkedColumn(filter.rowField, known);
    const std::string& colField = checkedColumn(filter.colField, known);
    q.sql += rowField;
    q.letters = "S";
    const std::string aggregate = toLowerText(filter.aggregate);
    // A value that does not belong to a group's column must not enter an average,
    // a minimum or a maximum: ELSE NULL keeps it out. Sums and counts take it as 0.
    std::string function, elseValue = "NULL";
    char letter = 'R';
    if (aggregate == "som") {
      function = "SUM";
      elseValue = "0";
    } else if (aggregate == "gemiddeld") {
      function = "AVG";
    } else if (aggregate == "hoogste") {
      function = "MAX";
    } else if (aggregate == "laagste") {
      function = "MIN";
    } else if (aggregate == "aantal") {
      letter = 'I';
    }
    const std::string valueField = (function.empty()) ? std::string() : valueExpression(filter, known);
    if (!function.empty() || letter == 'I') {
      for (const auto& value : pivotValues) {
        std::string alias = sColnaam(value);
        if (alias.empty()) alias = "LEEG";
        const std::string test = colField + " = '" + escapeSQL(value) + "'";
        if (letter == 'I') {
          q.sql += ", SUM (CASE WHEN " + test + " THEN 1 ELSE 0 END) AS \"" + alias + "\"";
        } else {
          q.sql += ", " + function + " (CASE WHEN " + test + " THEN " + valueField + " ELSE " + elseValue +
                   " END) AS \"" + alias + "\"";
        }
        q.letters += letter;
      }
    }
  }
  q.sql += " FROM " + filter.table;
  BoundConditions conditions = conditionSql(filter, known);
  if (!conditions.sql.empty()) q.sql += " WHERE " + conditions.sql;
  q.values = std::move(conditions.values);
  if (filter.pivot) q.sql += " GROUP BY " + filter.rowField;
  return q;
}

namespace {
std::shared_ptr<Dataset> runGuarded(const FilterDescription& filter, db::Connection& connection,
                                    grid::TaskContext& context, const std::filesystem::path* file);
}  // namespace

namespace {
// The data set, opened; QueryError when there is none or it cannot be opened.
std::filesystem::path openDataSet(db::Connection& connection) {
  auto file = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw QueryError("the data set does not exist", QueryError::Kind::NoDataSet);
  if (!connection.open(file, /*create=*/false))
    throw QueryError("the data set cannot be opened: " + connection.lastError());
  return file;
}
}  // namespace

std::shared_ptr<Dataset> Uitvoeren(const FilterDescription& filter, grid::TaskContext& context) {
  db::Connection connection;
  const auto file = openDataSet(connection);
  return runGuarded(filter, connection, context, &file);
}

FilterResult RunFilter(const FilterDescription& filter, grid::TaskContext& context) {
  if (filter.pivot) return {Uitvoeren(filter, context), nullptr};
  Selection selection;
  {
    db::Connection connection;
    selection.file = openDataSet(connection);
    const KnownColumns known = readKnownColumns(connection, filter.table);
    const BuiltQuery q = buildQuery(filter, known);
    // The heads as the query names its columns, as a result read whole has them.
    const db::Statement statement = connection.prepare(q.sql);
    for (int i = 0; i < statement.columnCount(); ++i) {
      const char letter = static_cast<size_t>(i) < q.letters.size() ? q.letters[static_cast<size_t>(i)] : 'S';
      selection.heads.AddHead(statement.columnName(i), ColumnTypeFromLetter(letter));
    }
    selection.table = known.table;
    selection.columns = filter.fields;
    BoundConditions conditions = conditionSql(filter, known);
    selection.where = std::move(conditions.sql);
    selection.values = std::move(conditions.values);
  }
  auto rows = std::make_shared<SelectionRows>(std::move(selection));
  rows->load(&context);
  return {std::make_shared<Dataset>(rows->heads()), rows};
}

namespace {
std::shared_ptr<Dataset> runQuery(const FilterDescription& filter, db::Connection& connection,
                                  grid::TaskContext& context, const std::filesystem::path* file);

// A cancel stops a statement in the middle of its step (a GROUP BY reads the whole
// table before its first row), not only between rows.
struct CancelWhileRunning {
  db::Connection& connection;
  CancelWhileRunning(db::Connection& c, const grid::TaskContext& context) : connection(c) {
    connection.cancelWith(&context.cancelFlag());
  }
  ~CancelWhileRunning() { connection.cancelWith(nullptr); }
};
}  // namespace

namespace {
std::shared_ptr<Dataset> runGuarded(const FilterDescription& filter, db::Connection& connection,
                                    grid::TaskContext& context, const std::filesystem::path* file) {
  const CancelWhileRunning cancelGuard(connection, context);
  try {
    return runQuery(filter, connection, context, file);
  } catch (const db::Error& e) {
    if (e.interrupted() && context.cancelRequested()) throw tallymar::Cancelled{};
    throw;
  }
}
}  // namespace

std::shared_ptr<Dataset> Uitvoeren(const FilterDescription& filter, db::Connection& connection,
                                   grid::TaskContext& context) {
  return runGuarded(filter, connection, context, nullptr);
}

namespace {

// Rows read between two reports of the parts' progress: the parts share the
// counter, so each adds its rows in batches.
constexpr int64_t kRowsPerReport = 1024;

// The cells of a plain selection's rows in the ranges, in table order. `sql` reads
// the rowid after the result's columns: how far each part has come through its
// range is the share of the table read.
std::vector<std::string> readInParts(const std::string& sql, const std::vector<db::Value>& values, int columns,
                                     const std::vector<RowidRange>& ranges, const std::filesystem::path& file,
                                     grid::TaskContext& context) {
  std::vector<std::vector<std::string>> parts(ranges.size());
  int64_t span = 0;
  for (const RowidRange& range : ranges) span += range.last - range.first + 1;
  std::atomic<int64_t> passed{0};  // rowids passed by all parts together
  runInParts(file, ranges, &context.cancelFlag(),
             [&](db::Connection& connection, const RowidRange& range, size_t part, const std::atomic<bool>& stop) {
               db::Statement st = connection.prepare(sql);
               st.bind(1, range.first).bind(2, range.last);
               db::bindAll(st, values, 3);
               auto& cells = parts[part];
               int64_t unreported = 0, reportedTo = range.first;
               auto report = [&](int64_t rowid) {
                 context.addCount(unreported);
                 unreported = 0;
                 const int64_t total =
                     passed.fetch_add(rowid - reportedTo, std::memory_order_relaxed) + (rowid - reportedTo);
                 reportedTo = rowid;
                 context.setShare(static_cast<double>(total) / static_cast<double>(span));
               };
               while (!stop.load(std::memory_order_relaxed) && st.step()) {
                 context.checkCancel();
                 for (int i = 0; i < columns; ++i) cells.emplace_back(st.textView(i));
                 if (++unreported == kRowsPerReport) report(st.integer(columns));
               }
               report(range.last + 1);
             });
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<std::string> cells;
  cells.reserve(total);
  for (auto& part : parts) {
    std::move(part.begin(), part.end(), std::back_inserter(cells));
    std::vector<std::string>().swap(part);
  }
  return cells;
}

std::shared_ptr<Dataset> runQuery(const FilterDescription& filter, db::Connection& connection,
                                  grid::TaskContext& context, const std::filesystem::path* file) {
  const KnownColumns known = readKnownColumns(connection, filter.table);
  std::vector<std::string> pivotValues;
  if (filter.pivot) {
    if (auto result = pivotInOnePass(filter, known, connection, context)) {
      context.beginRows(result->rowcount);
      context.setCount(result->rowcount);
      return result;
    }
    db::Statement distinct = connection.prepare(distinctValuesSql(filter, known));
    std::vector<std::string> values;
    while (values.size() < 255 && distinct.step()) {
      context.checkCancel();
      values.push_back(distinct.text(0));
    }
    pivotValues = pivotColumnValues(values);
  }
  const BuiltQuery q = buildQuery(filter, known, pivotValues);

  db::Statement statement = connection.prepare(q.sql);
  db::bindAll(statement, q.values);
  // SQLite knows a result's size only once its rows have been read, and counting
  // them first would run every query twice; so the count climbs as rows are read,
  // and the total follows once they all are.
  context.beginCounting();
  auto result = std::make_shared<Dataset>();
  const int columns = statement.columnCount();
  for (int i = 0; i < columns; ++i) {
    const char letter = static_cast<size_t>(i) < q.letters.size() ? q.letters[static_cast<size_t>(i)] : 'S';
    result->AddHead(statement.columnName(i), ColumnTypeFromLetter(letter));
  }
  int64_t rows = 0;
  // A large plain selection is read in parts, each on a thread of its own.
  const std::vector<RowidRange> ranges =
      (!filter.pivot && file && columns > 0) ? rowidParts(connection, known.table) : std::vector<RowidRange>{};
  if (!ranges.empty()) {
    // The range's ?1 and ?2 come first, so the condition's placeholders count on from 3.
    const BoundConditions conditions = conditionSql(filter, known);
    const std::string sql = q.sql.substr(0, q.sql.find(" FROM ")) + ", rowid FROM " + known.table +
                            " WHERE rowid BETWEEN ?1 AND ?2" +
                            (conditions.sql.empty() ? "" : " AND (" + conditions.sql + ")");
    result->sData = readInParts(sql, conditions.values, columns, ranges, *file, context);
    rows = static_cast<int64_t>(result->sData.size()) / columns;
  } else {
    while (statement.step()) {
      context.checkCancel();
      for (int i = 0; i < columns; ++i) result->AppendCell(statement.text(i));
      ++rows;
      context.addCount();
    }
  }
  context.beginRows(rows);
  context.setCount(rows);
  result->FinishBulk();
  return result;
}

}  // namespace

}  // namespace tallymar::query
