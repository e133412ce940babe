#include "jobs/job_runner.h"

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "jobs/data_folder_lock.h"
#include "jobs/data_set_swap.h"
#include "jobs/import_run.h"
#include "jobs/job_end.h"
#include "jobs/write_frame.h"
#include "platform/text_case.h"
#include "store/job/facade.h"
#include "store/job/job_frame.h"
#include "store/program/modules.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

JobOrder ProgramStateOrder() {
  JobOrder order;
  order.action = CAMTMT940::sBANKactie.get();
  order.files = CAMTMT940::fBankFiles.get();
  order.job = tallymar::ProgramStateJob();
  return order;
}

JobRunner::JobRunner(const FormatRegistry& table) : table_(table) {}

void JobRunner::startProgress() {
  if (progressStarted_) progressStarted_();
}

tallymar::Status JobRunner::Run(const JobOrder& order) {
  // What falls back on the running job (a reader's message, the row an export
  // reached) lands in this job's context.
  tallymar::RunningJob running(*order.job.context);
  // Every job, import or export, starts without the reader messages of the one
  // before: the window shows a job's own messages only.
  order.job.context->keepNotes(0);
  const std::string& action = order.action;
  const bool importing = tallymar::textEqualsIgnoreCase(action, "READ");
  if (!importing && !tallymar::textEqualsIgnoreCase(action, "WRITE")) return tallymar::Status::Done;
  // No other run may replace the data set while this job reads or replaces it; and
  // what a killed run left aside is put back before this job looks at the data set,
  // or the job would build on (or throw away) the wrong one.
  DataFolderTurn turn;
  const fs::path folder = RIVIruFUNCT::DataSetFile().parent_path();
  if (!folder.empty()) {
    std::string busy;
    if (!turn.take(folder, kDataFolderPatience, busy)) {
      ErrorModule::bIsError = true;
      ErrorModule::AddERRORrow(busy);
      ErrorModule::AddERRORrow("");
      return tallymar::Status::Failed;
    }
    // The job acts in the folder it locked: renamed or moved by now, it does not
    // go on by the folder's name (a new folder there would take the import).
    if (const std::optional<DataFolderChange> moved = RecoverInterruptedRun()) {
      const tallymar::Outcome failed = DataFolderChangedFailure(*moved);
      ErrorModule::bIsError = true;
      ErrorModule::AddERRORrow(failed.message);
      if (importing) ErrorModule::AddERRORrow(failed.hint);
      ErrorModule::AddERRORrow("");
      return tallymar::Status::Failed;
    }
  }
  return importing ? Import(order) : Export(order);
}

tallymar::Status JobRunner::Import(const JobOrder& order) {
  CAMTMT940class facade(order.job);
  const ImportEnd end = ImportFiles(table_, facade, {order.files.begin(), order.files.end()}, *order.job.context,
                                    FreshDataSet::KeepWhenDone, [this] { startProgress(); });
  if (end.stop == ImportStop::Checks) ReportOutcome("READ", end.code, "", end.outcome);
  // A block the import reported ends with a blank row in the job's report.
  if (end.stop == ImportStop::DataSet || end.stop == ImportStop::NothingRead) ErrorModule::AddERRORrow("");
  // A failed import keeps none of its files, also the good ones read before the one
  // that failed, whose messages the window shows first: the report, which names only
  // what failed, ends saying so (a run that read nothing says so itself; a data
  // folder that went kept nothing at all).
  const bool folderGone = end.dataFolder && end.dataFolder->removed;
  if (end.outcome.failed() && order.files.size() > 1 && end.stop != ImportStop::NothingRead && !folderGone) {
    ErrorModule::AddERRORrow(RIVIruFUNCT::Tekst(kNoFileImportedText));
    ErrorModule::AddERRORrow("");
  }
  return end.outcome.status;
}

tallymar::Status JobRunner::Export(const JobOrder& order) {
  CAMTMT940class facade(order.job);
  order.job.context->file(1, 1, order.job.format);
  startProgress();
  const tallymar::Outcome outcome = WriteOneOutput(table_, facade, order.job.format, order.job.output);
  return outcome.status;
}

bool JobWorker::start(JobOrder order, std::function<void()> progressStarted) {
  if (!ended_) return false;
  // The previous job's thread has ended its work: joining it does not wait.
  join();
  cancel_ = false;
  context_.reset();
  order_ = std::move(order);
  order_.job.context = &context_;
  runner_.setProgressStarted(std::move(progressStarted));
  state_ = WorkerState::Running;
  ended_ = false;
  thread_ = std::thread([this] {
    tallymar::Status end = tallymar::Status::Failed;
    const tallymar::Outcome outcome = tallymar::RunJob({}, [&] {
      end = runner_.Run(order_);
      return tallymar::Outcome::Done();
    });
    // Nothing may end the worker unseen: what the runner itself did not expect is
    // reported like a reader's failure.
    if (outcome.failed()) ReportFailure(order_.action, context_.format(), "", outcome.message);
    result_ = end;
    state_ = end == tallymar::Status::Done ? WorkerState::Finished : WorkerState::Stopped;
    ended_ = true;
  });
  return true;
}

void JobWorker::cancel() {
  if (!ended_) cancel_ = true;
}

void JobWorker::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace tallymar::jobs
