/*
 * Gives analyses their database connection, row scope, bulk loading and drill-down. An analysis
 * opens the data set, splices the scope's SQL and values into its query, and can turn the
 * statement's rows into a Dataset. SQL text and its values travel together, so both must grow in
 * the same order.
 */
#include "analyses/analysis_support.h"

#include <sys/mman.h>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "analyses/aggregation.h"
#include "platform/outcome.h"
#include "store/dataset/row_scope.h"
#include "store/program/modules.h"

namespace tallymar::analyses {

bool openDataSet(db::Connection& connection) {
  std::error_code ec;
  const std::filesystem::path file = RIVIruFUNCT::DataSetFile();
  // Passing `ec` makes a file system error end in false instead of an exception.
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  if (!connection.open(file, /*create=*/false)) return false;
  connection.cancelWith(CancelScope::current());
  return true;
}

ScopeSql scopeWhere() {
  BoundScope bound = boundScopeInForce();
  ScopeSql scope{std::move(bound.where), {}};
  scope.values.assign(bound.whereValues.begin(), bound.whereValues.end());
  return scope;
}

// Turning " WHERE" into " AND" makes " WHERE a=?" into " AND a=?"; a scope without `from`, such as
// an empty one, returns unchanged.
ScopeSql scopeContinuing(const std::string& from, const std::string& to, ScopeSql scope) {
  size_t at = scope.sql.find(from);
  if (at != std::string::npos) scope.sql.replace(at, from.size(), to);
  return scope;
}

std::string failureNote(const std::string& text, const std::string& detail) { return text + " " + detail; }

void preferLargePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kLarge = uintptr_t{1} << 21;
  // Rounds up to a 2 MiB boundary, 0x2F0000 to 0x400000, as madvise rejects an address that is not
  // page-aligned.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(block) + bytes;
  // Rounding can carry `begin` past `end`, where `end - begin` would wrap around.
  if (end > begin + kLarge) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

Dataset datasetFromRows(db::Statement& statement, const std::string& letters) {
  Dataset ds;
  const int columns = statement.columnCount();
  for (int c = 0; c < columns; ++c) {
    // Columns beyond the end of `letters` get 'S'.
    const char letter = static_cast<size_t>(c) < letters.size() ? letters[static_cast<size_t>(c)] : 'S';
    ds.AddHead(statement.columnName(c), ColumnTypeFromLetter(letter));
  }
  while (statement.step())
    for (int c = 0; c < columns; ++c) ds.AppendCell(statement.exactText(c));
  ds.FinishBulk();
  return ds;
}

Pelterix::ResultList showGroupRows(Pelterix::Condition condition, std::string shown, const std::string& iban) {
  const AccountCondition account = accountCondition(iban);
  condition.sql += " AND " + account.sql;
  // Appended last, because the account's placeholders follow those already in the condition.
  condition.params.insert(condition.params.end(), account.params.begin(), account.params.end());
  shown += " AND " + account.shown;
  return showList(RIVIruFUNCT::Tekst(361) + " " + shown, Pelterix::kTransactionDetails, condition);
}

}  // namespace tallymar::analyses
