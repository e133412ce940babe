/*
 * Runs a reader's body for one import file inside one database transaction, on a connection opened
 * for that file and kept in the shared read state. The commit comes only after the body returns
 * something other than Cancelled, and a failure to connect and a fault during the run both end in
 * the same reporting path.
 */
#include "readers/other/import_run.h"

#include <new>

#include "store/facade.h"
#include "store/job_frame.h"
#include "support/error_module.h"

namespace tallymar::readers {

ImportRun::ImportRun(const CAMTMT940class& job)
    : job_(job), formatCode_(job.Work().format), fileName_(job.fFile.filename().string()), state_(job.Work().read) {}

const tallymar::JobContext& ImportRun::job() const { return *job_.job; }

tallymar::Outcome ImportRun::run(const std::function<tallymar::Status()>& body) {
  const tallymar::Outcome outcome = connectAndRun(body);
  // Reached for a cancelled or failed outcome too, both passed as false; after a failure the state
  // has already been abandoned by then.
  state_.end(outcome.done());
  return outcome;
}

tallymar::Outcome ImportRun::connectAndRun(const std::function<tallymar::Status()>& body) {
  // A new connection for every file.
  tallymar::db::Connection& db = state_->db;
  db = tallymar::db::Connection();
  if (!db.open(job_.fDatabase, /*create=*/false, std::nullopt, tallymar::db::Connection::Threads::OneThreadAtATime)) {
    return fail("Kan geen verbinding maken met de database / Can't connect to database. " + db.lastError());
  }

  tallymar::JobFrame frame;
  frame.job = job_.job;
  frame.abandon = [this] { state_->abandon(); };
  frame.finishOnFailure = false;  // fail() tells the job window after its report
  frame.fail = [this](const tallymar::Fault& fault) {
    return fail(fault.kind == tallymar::Fault::Kind::Database
                    ? std::string("Databasefout / database error: ") + fault.message
                    : fault.message);
  };
  // A cancelled body returns before both commit and close, so its transaction is still uncommitted
  // when control goes back to run().
  return tallymar::RunJob(frame, [&body, &db] {
    db.begin();
    if (body() == tallymar::Status::Cancelled) return tallymar::Outcome::Cancelled();
    db.commit();
    db.close();
    return tallymar::Outcome::Done();
  });
}

// Abandons the read state first, then reports, and tells the job it is finished last.
tallymar::Outcome ImportRun::fail(const std::string& reason) {
  state_->abandon();
  tallymar::Outcome failed = ErrorModule::Reported("READ", formatCode_, fileName_, tallymar::Outcome::Failed(reason));
  job_.job->finished();
  return failed;
}

}  // namespace tallymar::readers
