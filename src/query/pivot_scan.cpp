#include "query/pivot_scan.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "grid/task_runner.h"
#include "platform/text_case.h"
#include "query/table_parts.h"

namespace tallymar::query {

namespace {

constexpr size_t kMaxValueColumns = 255;

enum class Aggregate { None, Sum, Count, Average, Lowest, Highest };

Aggregate aggregateOf(const std::string& name) {
  const std::string a = toLowerText(name);
  if (a == "som") return Aggregate::Sum;
  if (a == "aantal") return Aggregate::Count;
  if (a == "gemiddeld") return Aggregate::Average;
  if (a == "laagste") return Aggregate::Lowest;
  if (a == "hoogste") return Aggregate::Highest;
  return Aggregate::None;
}

// One group's aggregate over the rows whose column field equals one column value,
// kept as SQLite's sum() and min()/max() keep theirs.
struct Cell {
  int64_t matched = 0;  // rows of the group with this column value
  int64_t values = 0;   // of those, rows whose value is not NULL
  double realSum = 0;
  int64_t intSum = 0;
  bool approx = false;    // a real entered the sum
  bool overflow = false;  // the integer sum overflowed
  bool hasBest = false;
  bool bestIsInt = false;
  int64_t bestInt = 0;
  double bestReal = 0;
};

// Cells only for the column values a group has: with a row field of unique
// values every group has one row, and 255 cells each would not fit in memory.
struct Group {
  int64_t rows = 0;
  std::vector<std::pair<size_t, Cell>> cells;  // slot of the column value, cell
  Cell* find(size_t slot) {
    for (auto& [s, cell] : cells) {
      if (s == slot) return &cell;
    }
    return nullptr;
  }
  Cell& at(size_t slot) {
    if (Cell* cell = find(slot)) return *cell;
    return cells.emplace_back(slot, Cell{}).second;
  }
};

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TextIndex = std::unordered_map<std::string, size_t, TextHash, std::equal_to<>>;

std::string realText(double value) {
  char buffer[64];
  sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", value);  // as SQLite renders a real
  return buffer;
}

// The cell as the statement's CASE aggregate gives it: SUM and COUNT see 0 for the
// group's other rows, AVG, MIN and MAX see NULL.
std::string cellText(const Cell* cell, int64_t groupRows, Aggregate aggregate) {
  static const Cell none;
  const Cell& c = cell ? *cell : none;
  switch (aggregate) {
    case Aggregate::Sum: {
      const int64_t counted = groupRows - c.matched + c.values;
      if (counted == 0) return "";
      return c.approx ? realText(c.realSum) : std::to_string(c.intSum);
    }
    case Aggregate::Count: return std::to_string(c.matched);
    case Aggregate::Average: return c.values == 0 ? std::string() : realText(c.realSum / static_cast<double>(c.values));
    case Aggregate::Lowest:
    case Aggregate::Highest:
      if (!c.hasBest) return "";
      return c.bestIsInt ? std::to_string(c.bestInt) : realText(c.bestReal);
    case Aggregate::None: break;
  }
  return "";
}

}  // namespace

std::shared_ptr<Dataset> pivotInOnePass(const FilterDescription& filter, const KnownColumns& known,
                                        db::Connection& connection, grid::TaskContext& context) {
  const Aggregate aggregate = aggregateOf(filter.aggregate);
  const bool withValue = aggregate == Aggregate::Sum || aggregate == Aggregate::Average ||
                         aggregate == Aggregate::Lowest || aggregate == Aggregate::Highest;
  // The statement checks every name; building it once with no column values
  // refuses what it would refuse before anything is read.
  buildQuery(filter, known, {});
  const BoundConditions conditions = conditionSql(filter, known);
  if (!declaredText(connection, known.table, filter.rowField) ||
      !declaredText(connection, known.table, filter.colField) || tableHasIndex(connection, known.table) ||
      collationDeclared(connection, known.table)) {
    return nullptr;
  }

  std::string sql = "SELECT " + filter.rowField + ", " + filter.colField;
  if (withValue) sql += ", " + valueExpression(filter, known);
  if (!conditions.sql.empty()) sql += ", (" + conditions.sql + ")";
  sql += " FROM " + filter.table;
  // The rows to scan, from the rowid bounds (no count, which would read the table
  // once more): the share of the table read while the groups are summed.
  int64_t span = 0;
  try {
    db::Statement bounds = connection.prepare("SELECT MIN(rowid), MAX(rowid) FROM " + known.table);
    if (bounds.step() && !bounds.isNull(0)) span = bounds.integer(1) - bounds.integer(0) + 1;
  } catch (const Failure&) {
    span = 0;  // a table without rowids: the count alone shows the progress
  }
  db::Statement scan = connection.prepare(sql);
  db::bindAll(scan, conditions.values);
  sqlite3_stmt* st = scan.handle();
  const int valueColumn = withValue ? 2 : -1;
  const int conditionColumn = conditions.sql.empty() ? -1 : (withValue ? 3 : 2);

  // Column values as SELECT DISTINCT gives them over the whole table: in order of
  // first appearance, NULL as "", the first 255 only.
  std::vector<std::string> columnValues;
  bool nullChosen = false;
  TextIndex slots;  // column value -> slot of its cells
  TextIndex groupIndex;
  std::vector<Group> groups;
  std::vector<std::string> groupKeys;
  Group nullGroup;
  bool nullGroupSeen = false;

  context.beginCounting();
  int64_t scanned = 0;
  while (scan.step()) {
    context.checkCancel();
    context.addCount();
    if ((++scanned & 1023) == 0 && span > 0) context.setShare(static_cast<double>(scanned) / static_cast<double>(span));
    // The column field: only text equals the column value's literal.
    int64_t slot = -1;
    const int colType = sqlite3_column_type(st, 1);
    if (colType == SQLITE_NULL) {
      if (!nullChosen && columnValues.size() < kMaxValueColumns) {
        nullChosen = true;
        columnValues.emplace_back();
      }
    } else if (colType == SQLITE_TEXT) {
      const std::string_view text = scan.textView(1);
      if (text.find('\0') != std::string_view::npos) return nullptr;
      if (auto it = slots.find(text); it != slots.end()) {
        slot = static_cast<int64_t>(it->second);
      } else if (columnValues.size() < kMaxValueColumns || (text.empty() && nullChosen)) {
        // A column for a NULL tests for '' too, and so takes the '' rows.
        if (columnValues.size() < kMaxValueColumns) columnValues.emplace_back(text);
        slot = static_cast<int64_t>(slots.size());
        slots.emplace(std::string(text), slots.size());
      }
    } else {
      return nullptr;
    }
    if (conditionColumn >= 0 &&
        (sqlite3_column_type(st, conditionColumn) == SQLITE_NULL || sqlite3_column_int64(st, conditionColumn) == 0)) {
      continue;
    }

    Group* group = nullptr;
    const int rowType = sqlite3_column_type(st, 0);
    if (rowType == SQLITE_NULL) {
      nullGroupSeen = true;
      group = &nullGroup;
    } else if (rowType == SQLITE_TEXT) {
      const std::string_view key = scan.textView(0);
      auto it = groupIndex.find(key);
      if (it == groupIndex.end()) {
        it = groupIndex.emplace(std::string(key), groups.size()).first;
        groups.emplace_back();
        groupKeys.emplace_back(key);
      }
      group = &groups[it->second];
    } else {
      return nullptr;
    }
    ++group->rows;
    if (slot < 0 || aggregate == Aggregate::None) continue;
    Cell& cell = group->at(static_cast<size_t>(slot));
    ++cell.matched;
    if (!withValue) continue;
    const int valueType = sqlite3_column_type(st, valueColumn);
    if (valueType == SQLITE_NULL) continue;
    ++cell.values;
    if (valueType == SQLITE_INTEGER) {
      const int64_t v = sqlite3_column_int64(st, valueColumn);
      cell.realSum += static_cast<double>(v);
      if (!cell.approx && !cell.overflow && __builtin_add_overflow(cell.intSum, v, &cell.intSum)) cell.overflow = true;
      if (cell.hasBest && !cell.bestIsInt) return nullptr;
      if (!cell.hasBest || (aggregate == Aggregate::Lowest ? v < cell.bestInt : v > cell.bestInt)) {
        cell.hasBest = true;
        cell.bestIsInt = true;
        cell.bestInt = v;
      }
    } else if (valueType == SQLITE_FLOAT) {
      const double v = sqlite3_column_double(st, valueColumn);
      cell.realSum += v;
      cell.approx = true;
      if (cell.hasBest && cell.bestIsInt) return nullptr;
      if (!cell.hasBest || (aggregate == Aggregate::Lowest ? v < cell.bestReal : v > cell.bestReal)) {
        cell.hasBest = true;
        cell.bestReal = v;
      }
    } else {
      return nullptr;  // text or a blob: SQLite's conversion decides
    }
    if (cell.overflow && aggregate == Aggregate::Sum) return nullptr;  // the statement reports the overflow
  }

  const std::vector<std::string> pivotValues = pivotColumnValues(columnValues);
  const BuiltQuery built = buildQuery(filter, known, pivotValues);
  // The headings exactly as the statement names its columns; it is never run.
  const db::Statement named = connection.prepare(built.sql);
  auto result = std::make_shared<Dataset>();
  const int columns = named.columnCount();
  for (int i = 0; i < columns; ++i) {
    const char letter = static_cast<size_t>(i) < built.letters.size() ? built.letters[static_cast<size_t>(i)] : 'S';
    result->AddHead(named.columnName(i), ColumnTypeFromLetter(letter));
  }
  std::vector<int64_t> valueSlots;
  for (const auto& value : pivotValues) {
    const auto it = slots.find(value);
    valueSlots.push_back(it == slots.end() ? -1 : static_cast<int64_t>(it->second));
  }
  const auto emit = [&](const std::string& key, Group& group) {
    result->AppendCell(key);
    for (int i = 1; i < columns; ++i) {
      const int64_t slot = valueSlots[static_cast<size_t>(i - 1)];
      const Cell* cell = slot >= 0 ? group.find(static_cast<size_t>(slot)) : nullptr;
      result->AppendCell(cellText(cell, group.rows, aggregate));
    }
  };
  if (nullGroupSeen) emit("", nullGroup);
  std::vector<size_t> order(groups.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return groupKeys[a] < groupKeys[b]; });
  for (size_t i : order) emit(groupKeys[i], groups[i]);
  result->FinishBulk();
  return result;
}

}  // namespace tallymar::query
