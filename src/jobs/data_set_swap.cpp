#include "jobs/data_set_swap.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/outcome.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/job/facade.h"
#include "store/job/note_list.h"
#include "store/program/modules.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

// Why a data set just made lacks the tables every reader writes to ("" when it has
// them): the creation does not stop at a refused statement, so a file-size limit
// or a full disk would otherwise first show as "no such table" in the first reader.
std::string missingTables(const fs::path& file) {
  try {
    tallymar::db::Connection db;
    if (!db.open(file, /*create=*/false)) return "Fout met aanmaken database. Fout : " + db.lastError();
    const std::vector<std::string> tables = db.tables();
    for (const char* name : {"Generiek", "Transactions", "Balansen"}) {
      const bool found = std::any_of(tables.begin(), tables.end(), [name](const std::string& table) {
        return tallymar::textEqualsIgnoreCase(table, name);
      });
      if (found) continue;
      // Made again, checked this time, for the engine's own word on why it fails.
      db.execute(std::string("CREATE TABLE ") + name + " (x)");
      return "Fout met aanmaken database. Fout : " + db.lastError() + ": " + file.string();
    }
    return std::string();
  } catch (const std::exception& e) {
    return std::string("Fout met aanmaken database. Fout : ") + e.what() + ": " + file.string();
  }
}

// An empty file that stands for the previous data set while an import builds the
// first one: a run stopped before its end, killed included, then leaves no data set,
// as it leaves the previous one where there was one, never one half built (the mark
// follows the new data set's tables, before any row).
fs::path noPreviousDataSet() {
  fs::path file = RIVIruFUNCT::DataSetFile();
  return file.replace_filename("data.prev.none");
}

// Leaves the mark of noPreviousDataSet(): "" when it stands, else why not.
std::string markNoPreviousDataSet() {
  std::FILE* mark = std::fopen(noPreviousDataSet().c_str(), "wb");
  if (mark && std::fclose(mark) == 0) return std::string();
  return "Fout met aanmaken database. Fout : " + std::string(std::strerror(errno)) + ": " +
         noPreviousDataSet().string();
}

bool previousAside() {
  std::error_code ec;
  return fs::exists(PreviousDataSetFile(), ec) || fs::exists(noPreviousDataSet(), ec);
}

}  // namespace

fs::path PreviousDataSetFile() {
  fs::path file = RIVIruFUNCT::DataSetFile();
  return file.replace_filename("data.prev.sqlite");
}

tallymar::Outcome CreateFreshDataSet(CAMTMT940class& facade) {
  const fs::path file = RIVIruFUNCT::DataSetFile();
  facade.fDatabase = file;
  std::error_code ec;
  // The engine's word on why, in the error report with the error flag set.
  const auto refused = [](const std::string& why) {
    ErrorModule::bIsError = true;
    ErrorModule::AddERRORrow(why);
    return tallymar::Outcome::Failed(why);
  };
  // The previous data set is moved aside, not deleted: a failed or cancelled
  // import puts it back byte for byte. A copy still aside is the data set of a
  // run that never ended: it is put back first, never thrown away.
  if (previousAside()) RestorePreviousDataSet();
  if (fs::exists(file, ec) && !fs::is_regular_file(file, ec))
    return refused("Fout met aanmaken database. Fout : not a file: " + file.string());
  if (fs::exists(file, ec)) {
    fs::rename(file, PreviousDataSetFile(), ec);
    if (ec) return refused("Fout met aanmaken database. Fout : " + ec.message() + ": " + file.string());
  }
  const bool first = !fs::exists(PreviousDataSetFile(), ec);
  facade.CreateDatabase();
  std::string why = facade.sCreateError;
  if (why.empty() && fs::is_regular_file(file, ec)) {
    why = missingTables(file);
    if (why.empty() && first) why = markNoPreviousDataSet();
    if (why.empty()) return tallymar::Outcome::Done();
  }
  const tallymar::Outcome failed = refused(why.empty() ? "Fout met aanmaken database. Fout : " + file.string() : why);
  RestorePreviousDataSet();
  return failed;
}

void KeepFreshDataSet() {
  std::error_code ec;
  fs::remove(PreviousDataSetFile(), ec);
  fs::remove(noPreviousDataSet(), ec);
}

void RestorePreviousDataSet() {
  const fs::path file = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  if (fs::exists(PreviousDataSetFile(), ec)) {
    fs::rename(PreviousDataSetFile(), file, ec);
  } else {
    fs::remove(file, ec);
  }
  fs::remove(noPreviousDataSet(), ec);
  // SQLite's side files of the abandoned data set are no longer anyone's.
  for (const char* side : {"-journal", "-wal", "-shm"}) fs::remove(file.string() + side, ec);
}

void RecoverInterruptedRun() {
  if (previousAside()) RestorePreviousDataSet();
  tallymar::platform::removeStaleTemporaryFiles(RIVIruFUNCT::DataSetFile().parent_path());
  // The name of a messages' scratch file a stopped run left in the temporary folder.
  tallymar::NoteList::clearStoppedRuns();
}

bool DataSetHoldsAnything() {
  try {
    tallymar::db::Connection db;
    if (!db.open(RIVIruFUNCT::DataSetFile(), /*create=*/false)) return false;
    // EXISTS stops at the first row; a count would read the whole data set once more.
    auto any = db.prepare("SELECT EXISTS (SELECT 1 FROM Transactions) OR EXISTS (SELECT 1 FROM Balansen)");
    return any.step() && any.integer(0) != 0;
  } catch (const std::exception&) {
    // A data set that cannot be read holds nothing a run could keep.
    return false;
  }
}

}  // namespace tallymar::jobs
