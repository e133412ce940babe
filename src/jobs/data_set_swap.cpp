#include "jobs/data_set_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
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

// The names, in the data folder, of the data set, of the previous one while it is
// aside, and of the empty file that stands for it while an import builds the first
// data set: a run stopped before its end, killed included, then leaves no data set,
// as it leaves the previous one where there was one, never one half built (the mark
// follows the new data set's tables, before any row).
constexpr const char* kPrevious = "data.prev.sqlite";
constexpr const char* kNoPrevious = "data.prev.none";
std::string dataSetName() { return RIVIruFUNCT::DataSetFile().filename().string(); }

// The data folder of the data set an import has begun, held by what it is from its
// making until the import keeps it or puts the previous one back, as an export's
// files take their places in their folder whatever it is called by then. One
// import at a time has a data set aside (the data folder's lock).
struct Swap {
  std::mutex mutex;
  tallymar::platform::HeldFolder folder;
  fs::path named;  // the data folder as the program named it then
};
Swap& swap() {
  static Swap held;
  return held;
}

// Whether the swap holds the folder of the program's data folder now (one held for
// another data folder is none of this run's). Under the swap's mutex.
bool heldForThisRun() {
  return swap().folder.held() && swap().named == RIVIruFUNCT::DataSetFile().parent_path();
}

// The folder a step acts in: the one held while an import has its data set aside,
// else the data folder by its name now. Taken under the swap's mutex.
class StepFolder {
 public:
  StepFolder() : guard_(swap().mutex), held_(heldForThisRun()) {
    if (!held_) own_.hold(RIVIruFUNCT::DataSetFile().parent_path());
  }
  int fd() const { return held_ ? swap().folder.descriptor() : own_.descriptor(); }

 private:
  std::lock_guard<std::mutex> guard_;
  bool held_;
  tallymar::platform::HeldFolder own_;
};

bool there(int folder, const std::string& name) {
  struct stat info {};
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool previousAside(int folder) { return there(folder, kPrevious) || there(folder, kNoPrevious); }

// RestorePreviousDataSet in `folder`.
void restoreIn(int folder) {
  const std::string name = dataSetName();
  if (there(folder, kPrevious))
    ::renameat(folder, kPrevious, folder, name.c_str());
  else
    ::unlinkat(folder, name.c_str(), 0);
  ::unlinkat(folder, kNoPrevious, 0);
  // SQLite's side files of the abandoned data set are no longer anyone's.
  for (const char* side : {"-journal", "-wal", "-shm"}) ::unlinkat(folder, (name + side).c_str(), 0);
}

}  // namespace

fs::path PreviousDataSetFile() {
  fs::path file = RIVIruFUNCT::DataSetFile();
  return file.replace_filename(kPrevious);
}

tallymar::Outcome CreateFreshDataSet(CAMTMT940class& facade) {
  const fs::path file = RIVIruFUNCT::DataSetFile();
  facade.fDatabase = file;
  // The engine's word on why, in the error report with the error flag set.
  const auto refused = [](const std::string& why) {
    ErrorModule::bIsError = true;
    ErrorModule::AddERRORrow(why);
    return tallymar::Outcome::Failed(why);
  };
  const auto cannot = [&file](int cause) {
    return "Fout met aanmaken database. Fout : " + std::string(std::strerror(cause)) + ": " + file.string();
  };
  Swap& held = swap();
  std::lock_guard guard(held.mutex);
  std::error_code ec;
  const fs::path folder = file.parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);
  if (!held.folder.hold(folder)) return refused(cannot(errno));
  held.named = folder;
  const int at = held.folder.descriptor();
  const std::string name = file.filename().string();
  const auto letGo = [&held](tallymar::Outcome failed) {
    held.folder.release();
    return failed;
  };
  // The previous data set is moved aside, not deleted: a failed or cancelled
  // import puts it back byte for byte. A copy still aside is the data set of a
  // run that never ended: it is put back first, never thrown away.
  if (previousAside(at)) restoreIn(at);
  struct stat info {};
  const bool present = ::fstatat(at, name.c_str(), &info, 0) == 0;
  if (present && !S_ISREG(info.st_mode))
    return letGo(refused("Fout met aanmaken database. Fout : not a file: " + file.string()));
  if (present && ::renameat(at, name.c_str(), at, kPrevious) != 0) return letGo(refused(cannot(errno)));
  const bool first = !there(at, kPrevious);
  facade.CreateDatabase();
  std::string why = facade.sCreateError;
  if (why.empty() && fs::is_regular_file(file, ec)) {
    why = missingTables(file);
    if (why.empty() && first) {
      const int mark = ::openat(at, kNoPrevious, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (mark < 0 || ::close(mark) != 0)
        why = "Fout met aanmaken database. Fout : " + std::string(std::strerror(errno)) + ": " +
              (folder / kNoPrevious).string();
    }
    if (why.empty()) return tallymar::Outcome::Done();
  }
  const tallymar::Outcome failed = refused(why.empty() ? "Fout met aanmaken database. Fout : " + file.string() : why);
  restoreIn(at);
  return letGo(failed);
}

tallymar::Outcome KeepFreshDataSet() {
  int cause = 0;
  const char* kept = nullptr;
  {
    const StepFolder folder;
    // The mark first: with it gone and the copy not, the next run still puts the
    // copy back, as it would after a kill. Without a folder there is nothing aside.
    for (const char* name : {kNoPrevious, kPrevious}) {
      if (folder.fd() < 0 || ::unlinkat(folder.fd(), name, 0) == 0 || errno == ENOENT) continue;
      cause = errno;
      kept = name;
      break;
    }
    if (cause != 0) restoreIn(folder.fd());
    swap().folder.release();
  }
  if (cause == 0) return tallymar::Outcome::Done();
  tallymar::Outcome failed = tallymar::Outcome::Failed(
      "de nieuwe gegevens konden de vorige niet vervangen / the new data set could not replace the previous one: " +
      tallymar::platform::writeErrorText(cause) + ": " + PreviousDataSetFile().replace_filename(kept).string() +
      " (de vorige gegevens zijn bewaard / the previous data set was kept)");
  failed.number = cause;
  ErrorModule::bIsError = true;
  ErrorModule::AddERRORrow(failed.message);
  return failed;
}

void RestorePreviousDataSet() {
  const StepFolder folder;
  restoreIn(folder.fd());
  swap().folder.release();
}

void RecoverInterruptedRun() {
  {
    // A data set this process had aside was settled when its run ended: what is
    // aside now, by the data folder's name, is a stopped run's.
    std::lock_guard guard(swap().mutex);
    swap().folder.release();
  }
  {
    const StepFolder folder;
    if (previousAside(folder.fd())) restoreIn(folder.fd());
  }
  tallymar::platform::removeStaleTemporaryFiles(RIVIruFUNCT::DataSetFile().parent_path());
  // The name of a messages' scratch file a stopped run left in the temporary folder.
  tallymar::NoteList::clearStoppedRuns();
}

std::optional<DataFolderChange> DataFolderChanged() {
  Swap& held = swap();
  std::lock_guard guard(held.mutex);
  if (!heldForThisRun()) return std::nullopt;
  const std::optional<tallymar::platform::HeldFolder::Moved> moved = held.folder.moved();
  if (!moved) return std::nullopt;
  return DataFolderChange{held.named, moved->now, moved->removed};
}

tallymar::Outcome DataFolderChangedFailure(const DataFolderChange& change) {
  if (change.removed) {
    tallymar::Outcome failed =
        tallymar::Outcome::Failed("de gegevensmap is verwijderd / the data folder was removed: " + change.was.string());
    failed.hint = "Lees de bestanden opnieuw in. / Import the files again.";
    return failed;
  }
  std::string message =
      "de gegevensmap is hernoemd of verplaatst / the data folder was renamed or moved: " + change.was.string();
  if (!change.now.empty()) message += " (nu / now " + change.now.string() + ")";
  tallymar::Outcome failed = tallymar::Outcome::Failed(message);
  failed.hint =
      "Zet de gegevensmap terug op haar plaats en lees de bestanden opnieuw in; de vorige gegevens zijn daarin "
      "bewaard. / Put the data folder back in its place and import the files again; the previous data set was kept "
      "in it.";
  return failed;
}

std::string DataFolderChangedText(const DataFolderChange& change) {
  const std::string folder = "the data folder " + change.was.string();
  if (change.removed) return folder + " was removed";
  return folder + " was renamed or moved" + (change.now.empty() ? "" : " to " + change.now.string());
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
