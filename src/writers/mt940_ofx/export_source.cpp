/*
 * Starts an export: prepares the connection, binds the job's scope for its date kind and counts
 * the rows in that scope, so that progress runs from 0 to a known total.
 */
#include "writers/mt940_ofx/export_source.h"

#include <string_view>
#include <utility>

#include "store/dates.h"
#include "store/modules.h"

namespace tallymar::writers {

using tallymar::db::Connection;

void checkCancel(const tallymar::JobContext& job) { job.throwIfCancelled(); }

BoundScope startRows(Connection& db, const tallymar::Job& work) {
  const tallymar::JobContext& job = *work.context;
  prepareConnection(db);
  BoundScope bound = work.scope.bound(work.byValueDate);
  const int64_t rowCount = countRows(db, bound);
  job.phase("TRAN");
  job.total(rowCount);
  job.progress(0);
  return bound;
}

}  // namespace tallymar::writers
