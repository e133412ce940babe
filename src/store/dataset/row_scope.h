#pragma once
// The account and period scope in force, typed, and turned into bound SQL over
// Transactions. The text form (RIVIruFUNCT::sMainFilter) is what the account and
// period dialog writes and the scope label reads; every query reads the scope
// through this type, so no account or date text ever becomes part of an SQL text.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/database/db.h"

namespace tallymar {

// A scope as SQL fragments with placeholders and the values they take, in order.
struct BoundScope {
  // " WHERE StmtIBAN IN (?,...) AND (BookgDt BETWEEN ? AND ?)", or the one term
  // present after " WHERE ", or empty: appended where a WHERE clause would stand.
  std::string where;
  std::vector<std::string> whereValues;
  // " AND (BookgDt BETWEEN ? AND ?)" or empty: the period alone, appended to a
  // WHERE clause that already fixes the account.
  std::string periodTerm;
  std::vector<std::string> periodValues;

  // Bind the values to placeholders first, first + 1, ... and return the index
  // after the last, where a query's own values continue.
  int bindWhere(db::Statement& statement, int first = 1) const;
  int bindPeriod(db::Statement& statement, int first = 1) const;
};

// The rows a scope selects: some accounts (none listed: every account) and,
// with a period, the rows dated from `from` to `to`: by booking date, or, when the
// rows are dated by value date, by value date and, without one, by booking date.
struct RowScope {
  std::vector<std::string> accounts;
  bool period = false;
  std::string from, to;

  // Reads the text form: the account condition, "|", the date condition, both as
  // the dialog writes them (values between single quotes, a quote inside doubled).
  // Empty text and "|" are every row. Nothing for any other text: its values could
  // not be told apart from SQL.
  static std::optional<RowScope> read(std::string_view text);
  // The scope in force (RIVIruFUNCT::sMainFilter). Throws tallymar::Failure when
  // its text cannot be read.
  static RowScope inForce();

  BoundScope bound(bool byValueDate = false) const;
  // True when a statement of `account` dated `day` (YYYY-MM-DD) lies in the scope.
  bool admits(std::string_view account, std::string_view day) const;

  bool operator==(const RowScope&) const = default;
};

// The scope in force, bound: RowScope::inForce().bound().
BoundScope boundScopeInForce();

// The rows a job exports: a scope bound as SQL, or why the scope the job was given
// could not be read. The export fails with that where it takes its rows, so a job
// that never exports (an import) is not hurt by a scope it does not use.
class ExportScope {
 public:
  // Every row of the data set.
  ExportScope() = default;
  explicit ExportScope(RowScope rows) : rows_(std::move(rows)) {}
  // The scope in force (RIVIruFUNCT::sMainFilter), or its fault when its text
  // cannot be read; never throws.
  static ExportScope inForce();

  // The scope, bound for rows dated by value date or by booking date. Throws
  // tallymar::Failure when its text could not be read.
  BoundScope bound(bool byValueDate) const;
  // The scope itself; throws as bound() does.
  const RowScope& rows() const;

 private:
  RowScope rows_;
  std::string unreadable_;  // the failure's message; empty when the scope was read
};

// The SQL expression of the date a row is scoped by: BookgDt, or its value date
// and, without one, its booking date.
std::string scopeDateColumn(bool byValueDate);

}  // namespace tallymar
