#include "writers/mt940_ofx/export_source.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "store/dates.h"
#include "store/job_frame.h"
#include "store/modules.h"
#include "support/error_module.h"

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

tallymar::Outcome runExport(const tallymar::Job& work, const std::function<void(Connection& db)>& run) {
  const std::filesystem::path& dataSet = work.dataSet;
  const tallymar::JobContext& job = *work.context;
  std::error_code ec;
  Connection db;
  if (!std::filesystem::exists(dataSet, ec) || !db.open(dataSet, /*create=*/false)) {
    // Nothing to export from is a failure the job runner reports.
    job.finished();
    return tallymar::Outcome::Failed("Geen gegevens / no data set: " + dataSet.string());
  }
  tallymar::JobFrame frame;
  frame.job = &job;
  frame.data = &db;
  frame.fail = [&work](const tallymar::Fault& fault) {
    return ErrorModule::Reported("WRITE", work.format, work.output.filename().string(),
                                 ErrorModule::ExportFailure(fault.number, fault.message, fault.io));
  };
  // A cancelled run's temporary file goes with its output; the job runner tells the user.
  return tallymar::RunJob(frame, [&] {
    run(db);
    return tallymar::Outcome::Done();
  });
}

}  // namespace tallymar::writers
