#include "readers/other/import_run.h"

#include <new>

#include "store/facade.h"
#include "store/modules.h"
#include "support/error_module.h"

namespace tallymar::readers {

ImportRun::ImportRun(const CAMTMT940class& job, std::string formatCode)
    : job_(job), formatCode_(std::move(formatCode)), fileName_(job.fFile.filename().string()) {}

tallymar::db::Connection& ImportRun::db() { return CAMTMT940::DBbf; }

void ImportRun::run(const std::function<ReadEnd()>& body) {
  entryCount_ = CAMTMT940::iNTRYcount;
  detailCount_ = CAMTMT940::iDETAILcount;
  accountCount_ = CAMTMT940::sIBANread.size();

  // A new connection for every file; whatever DBbf held before is not used.
  CAMTMT940::DBbf = tallymar::db::Connection();
  if (!CAMTMT940::DBbf.open(job_.fDatabase, /*create=*/false)) {
    fail("Kan geen verbinding maken met de database / Can't connect to database. " + CAMTMT940::DBbf.lastError());
    return;
  }

  std::string reason;
  ReadEnd end = ReadEnd::Completed;
  try {
    CAMTMT940::DBbf.begin();
    end = body();
    if (end == ReadEnd::Completed) CAMTMT940::DBbf.commit();
  } catch (const ReadFailure& e) {
    reason = e.what();
  } catch (const tallymar::db::Error& e) {
    reason = std::string("Databasefout / database error: ") + e.what();
  } catch (const std::bad_alloc&) {
    reason = "Onvoldoende geheugen / out of memory";
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (reason.empty() && end == ReadEnd::Cancelled) {
    undo();
  } else if (!reason.empty()) {
    fail(reason);
    return;
  } else {
    CAMTMT940::DBbf.close();
  }
  CAMTMT940::bBANKklaar = true;
}

void ImportRun::undo() {
  CAMTMT940::DBbf.rollback();
  CAMTMT940::DBbf.close();
  CAMTMT940::iNTRYcount = entryCount_;
  CAMTMT940::iDETAILcount = detailCount_;
  if (CAMTMT940::sIBANread.size() > accountCount_) CAMTMT940::sIBANread.resize(accountCount_);
}

void ImportRun::fail(const std::string& reason) {
  undo();
  ErrorModule::bIsError = true;
  ErrorModule::AddERRORrow("READ, BANKTYPE : " + formatCode_);
  ErrorModule::AddERRORrow("");
  ErrorModule::AddERRORrow("Bestandnaam / filename  : " + fileName_);
  ErrorModule::AddERRORrow("Fout / error            : " + reason);
  ErrorModule::AddERRORrow("");
  CAMTMT940::bBANKklaar = true;
}

}  // namespace tallymar::readers
