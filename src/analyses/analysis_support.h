#pragma once
// Helpers shared by the analyses: the data-set connection, binding, the scope
// fragment in its two continuation forms, and the failure note.
#include <string>
#include <vector>

#include "analyses/pelterix.h"
#include "store/database/db.h"

namespace tallymar::analyses {

// Opens "data.sqlite" of the application-data folder; false when it is missing or
// cannot be opened. The connection stops at the token of the thread's CancelScope.
bool openDataSet(db::Connection& connection);

using db::bindAll;

// The scope in force as an SQL fragment with placeholders and their values.
struct ScopeSql {
  std::string sql;
  std::vector<Pelterix::SqlValue> values;
};
// The scope clause in force (" WHERE ..." or empty). A scope text that cannot be
// read throws tallymar::Failure, as a query that cannot run does: every analysis
// then reports it where it reports a failed query.
ScopeSql scopeWhere();
// The same with its first `from` replaced by `to`, so that it continues a WHERE
// clause of the caller's own; its values follow the caller's.
ScopeSql scopeContinuing(const std::string& from, const std::string& to, ScopeSql scope = scopeWhere());

// The note shown below a list whose analysis could not run: a UI text followed by
// the detail (the engine's message, the value that could not be read).
std::string failureNote(const std::string& text, const std::string& detail);

// Asks the system to back a large block of fresh memory with large pages: filling
// a list of millions of cells otherwise costs a page fault every few kilobytes.
// Does nothing where the system has no such pages.
void preferLargePages(void* block, size_t bytes);

// The number of rows from which the transaction list is read in parallel slices.
inline size_t parallelReadFrom = 100000;

// Builds a Dataset from every row of a prepared statement: one head per result
// column with the type of its letter, the cells in bulk. A REAL cell holds the text
// that reads back as the stored number, so a drill-down on it finds its rows.
Dataset datasetFromRows(db::Statement& statement, const std::string& letters);

// A drill-down: the list of DSanalyse for the type and condition under the title,
// with the query that made it.
Pelterix::ResultList showList(std::string title, int64_t type, const Pelterix::Condition& condition);

// The drill-down from one group of a list to its transactions: `condition` (shown
// in the title as `shown`, its values in place) narrowed to the group's
// counter-account (accountCondition), listed under UI text 361 and the condition.
Pelterix::ResultList showGroupRows(Pelterix::Condition condition, std::string shown, const std::string& iban);

}  // namespace tallymar::analyses
