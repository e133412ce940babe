#include "readers/other/import_run.h"

#include <new>

#include "store/facade.h"
#include "store/job_frame.h"
#include "store/modules.h"
#include "support/error_module.h"

namespace tallymar::readers {

ImportRun::ImportRun(const CAMTMT940class& job)
    : job_(job), formatCode_(job.Work().format), fileName_(job.fFile.filename().string()) {}

tallymar::db::Connection& ImportRun::db() { return CAMTMT940::DBbf; }

const tallymar::JobContext& ImportRun::job() const { return *job_.job; }

tallymar::Outcome ImportRun::run(const std::function<tallymar::Status()>& body) {
  entryCount_ = CAMTMT940::iNTRYcount;
  detailCount_ = CAMTMT940::iDETAILcount;
  accountCount_ = CAMTMT940::sIBANread.size();

  // A new connection for every file; whatever DBbf held before is not used.
  CAMTMT940::DBbf = tallymar::db::Connection();
  if (!CAMTMT940::DBbf.open(job_.fDatabase, /*create=*/false, std::nullopt,
                                 tallymar::db::Connection::Threads::OneThreadAtATime)) {
    return fail("Kan geen verbinding maken met de database / Can't connect to database. " +
                CAMTMT940::DBbf.lastError());
  }

  tallymar::JobFrame frame;
  frame.job = job_.job;
  frame.abandon = [this] { undo(); };
  frame.finishOnFailure = false;  // fail() tells the job window after its report
  frame.fail = [this](const tallymar::Fault& fault) {
    return fail(fault.kind == tallymar::Fault::Kind::Database
                    ? std::string("Databasefout / database error: ") + fault.message
                    : fault.message);
  };
  return tallymar::RunJob(frame, [&body] {
    CAMTMT940::DBbf.begin();
    if (body() == tallymar::Status::Cancelled) return tallymar::Outcome::Cancelled();
    CAMTMT940::DBbf.commit();
    CAMTMT940::DBbf.close();
    return tallymar::Outcome::Done();
  });
}

void ImportRun::undo() {
  CAMTMT940::DBbf.rollback();
  CAMTMT940::DBbf.close();
  CAMTMT940::iNTRYcount = entryCount_;
  CAMTMT940::iDETAILcount = detailCount_;
  if (CAMTMT940::sIBANread.size() > accountCount_) CAMTMT940::sIBANread.resize(accountCount_);
}

tallymar::Outcome ImportRun::fail(const std::string& reason) {
  undo();
  tallymar::Outcome failed = ErrorModule::Reported("READ", formatCode_, fileName_, tallymar::Outcome::Failed(reason));
  job_.job->finished();
  return failed;
}

}  // namespace tallymar::readers
