#pragma once
// The filter and pivot query builder Uitvoeren: a filter description in, one SQL
// SELECT and a column letter per result column out, and the run that reads the
// result into a Dataset.
//
// Names (table, output columns, condition columns, pivot fields) come from the user
// or a saved definition: each is checked against the data set's real columns
// (PRAGMA table_info) before it enters the statement, and an unknown one refuses
// the query. Condition values are bound to placeholders; a number compared with a
// column that holds numbers is bound as a number, so a value taken from the data
// set (the value picker) selects exactly the rows that hold it. The pivot's column
// values, which come from the data set, are put between single quotes with every
// quote doubled, which is a complete escape for an SQLite string literal.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/outcome.h"
#include "store/database/db.h"
#include "store/values/grid_dataset.h"

namespace tallymar::grid {
class RowSource;
class TaskContext;
}

namespace tallymar::query {

// A query that cannot be built or run: a Failure with what the task window tells
// the user apart.
class QueryError : public Failure {
 public:
  // What the user can act on; the message itself is for the log, not for the user.
  enum class Kind {
    Other,
    NoTable,        // no table was chosen
    UnknownColumn,  // subject: the column as the user wrote it
    NoDataSet,      // there is no data set to query
  };
  explicit QueryError(const std::string& message, Kind kind = Kind::Other, std::string subject = {})
      : Failure(message), kind_(kind), subject_(std::move(subject)) {}
  Kind kind() const { return kind_; }
  const std::string& subject() const { return subject_; }

 private:
  Kind kind_;
  std::string subject_;
};

struct FilterCondition {
  std::string field;
  std::string op;     // one of the operator texts in any of the four languages
  std::string value;  // for equal and not equal several values joined by "|"
};

struct FilterDescription {
  std::string table;  // "Transactions" or "Balansen"
  bool pivot = false;
  std::vector<std::string> fields;  // plain selection: the output columns
  std::vector<FilterCondition> conditions;
  std::string colField, rowField, valueField;
  std::string aggregate;  // "Som", "Aantal", "Gemiddeld", "Laagste" or "Hoogste"
};

// The description of the CAMTMT940 filter hand-over and the chosen table.
FilterDescription fromHandOver(const std::string& table);

// The real column names of the tables a query may read.
struct KnownColumns {
  std::string table;                 // as the database spells it
  std::vector<std::string> columns;  // in table order
  // Whether each column (aligned with `columns`) holds numbers by its declared
  // type (INTEGER, REAL or NUMERIC affinity). Empty: none is taken to.
  std::vector<bool> numeric;
};
// Reads them with PRAGMA table_info; throws QueryError for a table that is neither
// Transactions nor Balansen or that the database lacks.
KnownColumns readKnownColumns(db::Connection& connection, const std::string& table);

struct BuiltQuery {
  std::string sql;
  std::string letters;  // one per result column: R amount, D date, C code, I whole number, S text
  std::vector<db::Value> values;  // of the condition's placeholders, in order
};

// Conditions joined by AND (without the WHERE keyword, "" without conditions),
// with anonymous placeholders and their values in order.
struct BoundConditions {
  std::string sql;
  std::vector<db::Value> values;
};

// "''"-doubling of a value.
std::string escapeSQL(const std::string& value);
// Only digits, ASCII letters and blanks kept.
std::string sColnaam(const std::string& text);

// The statement of the column field's distinct values (pivot only).
std::string distinctValuesSql(const FilterDescription& filter, const KnownColumns& known);
// The pivot's value columns from the distinct values as the database returned them:
// the first 255, sorted by their keys (blank-padded to the longest, letter case
// ignored), equal keys in database order.
std::vector<std::string> pivotColumnValues(const std::vector<std::string>& distinctValues);
// The conditions of the description. Throws QueryError for an unknown column or
// operator.
BoundConditions conditionSql(const FilterDescription& filter, const KnownColumns& known);
// What a pivot adds up for its value field: the column, except that the amount of
// the transactions is each row's own amount (a detail's in AmtDtlsAmt), so an entry
// stored as several detail rows counts once. Throws QueryError for an unknown name.
std::string valueExpression(const FilterDescription& filter, const KnownColumns& known);
// The statement and its letters. For a pivot, `pivotValues` are the sorted values
// of pivotColumnValues. Throws QueryError for an unknown name or operator, or
// a description that gives no statement. An aggregate other than the five
// appends no value column: the result holds the row field alone.
BuiltQuery buildQuery(const FilterDescription& filter, const KnownColumns& known,
                      const std::vector<std::string>& pivotValues = {});

// Runs the description against "data.sqlite": the result as a Dataset. The count
// climbs as the rows are read, their total still unknown (cancel checked at every
// row); once all are in, their number is the total and the count.
// Throws QueryError (or db::Error) on failure; hands nothing over itself.
std::shared_ptr<Dataset> Uitvoeren(const FilterDescription& filter, grid::TaskContext& context);
// The same on an open connection.
std::shared_ptr<Dataset> Uitvoeren(const FilterDescription& filter, db::Connection& connection,
                                   grid::TaskContext& context);

// A run as the smart filter shows it. A pivot's table is held whole in `data`
// (one row a group); a selection's result may hold every row of the data set, so
// `data` holds its heads and its number of rows alone and `rows` reads its rows
// from the data set as they are shown (selection_rows.h).
struct FilterResult {
  std::shared_ptr<Dataset> data;
  std::shared_ptr<grid::RowSource> rows;
};
// Runs the description against "data.sqlite": the count climbs as the selected
// rows are found, and once all are, their number is the total and the count.
// Throws as Uitvoeren does.
FilterResult RunFilter(const FilterDescription& filter, grid::TaskContext& context);

}  // namespace tallymar::query
