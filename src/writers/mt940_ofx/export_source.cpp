#include "writers/mt940_ofx/export_source.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "store/dates.h"
#include "store/modules.h"
#include "store/text_helpers.h"
#include "support/error_module.h"

namespace tallymar::writers {

using tallymar::db::Connection;

void checkCancel(const tallymar::JobContext& job) { job.throwIfCancelled(); }

BoundScope startRows(Connection& db, const tallymar::JobContext& job) {
  prepareConnection(db);
  BoundScope scope = tallymar::boundScopeInForce();
  const int64_t rowCount = countRows(db, scope);
  job.phase("TRAN");
  job.total(rowCount);
  job.progress(0);
  return scope;
}

std::filesystem::path exportTarget() {
  const auto targets = CAMTMT940::fBankFiles.get();
  return targets.empty() ? std::filesystem::path() : targets.front();
}

tallymar::Outcome runExport(const std::function<void(Connection& db)>& run, const tallymar::JobContext& job) {
  const std::filesystem::path dataSet = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  Connection db;
  if (!std::filesystem::exists(dataSet, ec) || !db.open(dataSet, /*create=*/false)) {
    // Nothing to export from is a failure the job runner reports.
    job.finished();
    return tallymar::Outcome::Failed("Geen gegevens / no data set: " + RIVIruFUNCT::DataSetFile().string());
  }
  auto failed = [](const tallymar::Failure& failure) {
    reportExportFailure(failure);
    return tallymar::Outcome::Failed(failure.what(), {}, /*reported=*/true);
  };
  db.cancelWith(&job.cancelToken());
  tallymar::Outcome outcome;
  try {
    run(db);
  } catch (const tallymar::Cancelled&) {
    // The temporary file goes with the run's output; the job runner tells the user.
    outcome = tallymar::Outcome::Cancelled();
  } catch (const tallymar::Failure& failure) {
    outcome = failed(failure);
  } catch (const tallymar::db::Error& e) {
    outcome = e.interrupted() ? tallymar::Outcome::Cancelled() : failed(tallymar::Failure(e.code(), e.what(), false));
  } catch (const std::exception& e) {
    outcome = failed(tallymar::Failure(0, e.what(), false));
  }
  job.finished();
  return outcome;
}

void reportExportFailure(const tallymar::Failure& failure) {
  // A failure that is not the target's means the data could not be exported as it stands.
  ErrorModule::AddWriteFailure(
      failure.number(), failure.what(),
      failure.io() ? ErrorModule::kWriteFailureHint : ErrorModule::kDataFailureHint);
}

}  // namespace tallymar::writers
