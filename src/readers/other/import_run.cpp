#include "readers/other/import_run.h"

#include <new>

#include "store/facade.h"
#include "store/modules.h"
#include "support/error_module.h"

namespace tallymar::readers {

ImportRun::ImportRun(const CAMTMT940class& job, std::string formatCode)
    : job_(job), formatCode_(std::move(formatCode)), fileName_(job.fFile.filename().string()) {}

tallymar::db::Connection& ImportRun::db() { return CAMTMT940::DBbf; }

const tallymar::JobContext& ImportRun::job() const { return *job_.job; }

tallymar::Outcome ImportRun::run(const std::function<ReadEnd()>& body) {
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

  std::string reason;
  ReadEnd end = ReadEnd::Completed;
  try {
    CAMTMT940::DBbf.begin();
    end = body();
    if (end == ReadEnd::Completed) CAMTMT940::DBbf.commit();
  } catch (const tallymar::Failure& e) {
    reason = e.what();
  } catch (const tallymar::db::Error& e) {
    reason = std::string("Databasefout / database error: ") + e.what();
  } catch (const std::bad_alloc&) {
    reason = "Onvoldoende geheugen / out of memory";
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (!reason.empty()) return fail(reason);
  job_.job->finished();
  if (end == ReadEnd::Cancelled) {
    undo();
    return tallymar::Outcome::Cancelled();
  }
  CAMTMT940::DBbf.close();
  return tallymar::Outcome::Done();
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
  ErrorModule::bIsError = true;
  ErrorModule::AddERRORrow("READ, BANKTYPE : " + formatCode_);
  ErrorModule::AddERRORrow("");
  ErrorModule::AddERRORrow("Bestandnaam / filename  : " + fileName_);
  ErrorModule::AddERRORrow("Fout / error            : " + reason);
  ErrorModule::AddERRORrow("");
  job_.job->finished();
  return tallymar::Outcome::Failed(reason, {}, /*reported=*/true);
}

}  // namespace tallymar::readers
