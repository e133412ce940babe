#include "jobs/data_set_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <vector>

#include "jobs/data_folder_lock.h"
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
  fs::path named;     // the data folder as the program named it then
  std::string aside;  // what the import put aside there: kPrevious or kNoPrevious
  std::function<void(SwapStep)> step;  // a test's
};
Swap& swap() {
  static Swap held;
  return held;
}

// Tells a test's step (under the swap's mutex).
void told(SwapStep step) {
  if (swap().step) swap().step(step);
}

// Holds, in `into`, the folder a run acts in: the one its lock holds (the folder
// the run began in, whatever its name now), else the data folder `folder` names
// now. False, with errno set, when it cannot.
bool holdRunFolder(tallymar::platform::HeldFolder& into, const fs::path& folder) {
  const int locked = LockedDataFolder(folder);
  return locked >= 0 ? into.holdSame(locked, folder) : into.hold(folder);
}

DataFolderChange changeOf(const fs::path& was, const tallymar::platform::HeldFolder::Moved& moved) {
  return DataFolderChange{was, moved.now, moved.removed};
}

// Whether the swap holds the folder of the program's data folder now (one held for
// another data folder is none of this run's). Under the swap's mutex.
bool heldForThisRun() {
  return swap().folder.held() && swap().named == RIVIruFUNCT::DataSetFile().parent_path();
}

// The folder a step acts in: the one held while an import has its data set aside,
// else the run's folder (holdRunFolder). Taken under the swap's mutex.
class StepFolder {
 public:
  StepFolder() : guard_(swap().mutex), held_(heldForThisRun()) {
    if (!held_) holdRunFolder(own_, RIVIruFUNCT::DataSetFile().parent_path());
  }
  int fd() const { return held_ ? swap().folder.descriptor() : own_.descriptor(); }
  const tallymar::platform::HeldFolder& folder() const { return held_ ? swap().folder : own_; }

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

tallymar::Outcome CreateFreshDataSet(CAMTMT940class& facade, std::optional<DataFolderChange>* changed) {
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
  told(SwapStep::Beginning);
  std::error_code ec;
  const fs::path folder = file.parent_path();
  // A run holds its folder by its lock, which made it; outside a run it is made here.
  if (!folder.empty() && LockedDataFolder(folder) < 0) fs::create_directories(folder, ec);
  if (!holdRunFolder(held.folder, folder)) return refused(cannot(errno));
  held.named = folder;
  held.aside.clear();
  const int at = held.folder.descriptor();
  const std::string name = file.filename().string();
  const auto letGo = [&held](tallymar::Outcome failed) {
    held.folder.release();
    return failed;
  };
  // The folder's name no longer names the folder the run began in: nothing is made
  // by that name, and what this step put aside (`putBack`) goes back into that
  // folder.
  const auto folderChanged = [&](bool putBack) -> std::optional<tallymar::Outcome> {
    const std::optional<tallymar::platform::HeldFolder::Moved> moved = held.folder.moved();
    if (!moved) return std::nullopt;
    if (putBack) restoreIn(at);
    const DataFolderChange change = changeOf(folder, *moved);
    tallymar::Outcome failed = DataFolderChangedFailure(change);
    if (changed)
      *changed = change;
    else
      refused(failed.message);
    return letGo(std::move(failed));
  };
  if (auto failed = folderChanged(false)) return *failed;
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
  held.aside = first ? kNoPrevious : kPrevious;
  told(SwapStep::Aside);
  // The new data set's file is made in the folder held, so a folder renamed by now
  // is never made again under its old name; its tables are made by that name only
  // once it is known to lead there still.
  const int made = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  std::string why = made < 0 ? cannot(errno) : std::string();
  if (made >= 0 && ::close(made) != 0) why = cannot(errno);
  if (auto failed = folderChanged(true)) return *failed;
  if (why.empty()) {
    facade.CreateTables();
    why = facade.sCreateError;
  }
  if (why.empty()) why = missingTables(file);
  if (why.empty() && first) {
    const int mark = ::openat(at, kNoPrevious, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (mark < 0 || ::close(mark) != 0)
      why = "Fout met aanmaken database. Fout : " + std::string(std::strerror(errno)) + ": " +
            (folder / kNoPrevious).string();
  }
  // Renamed while the tables were made, the folder did not get them.
  if (auto failed = folderChanged(true)) return *failed;
  if (why.empty()) return tallymar::Outcome::Done();
  const tallymar::Outcome failed = refused(why);
  restoreIn(at);
  return letGo(failed);
}

tallymar::Outcome KeepFreshDataSet(std::optional<DataFolderChange>* changed) {
  int cause = 0;
  const char* kept = nullptr;
  std::optional<DataFolderChange> gone;
  {
    const StepFolder folder;
    told(SwapStep::Keeping);
    // The mark first: with it gone and the copy not, the next run still puts the
    // copy back, as it would after a kill. Without a folder there is nothing aside.
    // What the import put aside and is no longer there went with its folder
    // (removed, or copied to another file system and removed): the removal that
    // finds it gone has kept nothing.
    bool lost = false;
    for (const char* name : {kNoPrevious, kPrevious}) {
      if (folder.fd() < 0 || ::unlinkat(folder.fd(), name, 0) == 0) continue;
      if (errno == ENOENT) {
        lost = lost || swap().aside == name;
        continue;
      }
      cause = errno;
      kept = name;
      break;
    }
    if (cause != 0) restoreIn(folder.fd());
    // Renamed, the folder keeps the new data set under its new name; gone, it kept
    // nothing of this run, wherever a copy of it went.
    const std::optional<tallymar::platform::HeldFolder::Moved> moved = folder.folder().moved();
    if (cause == 0 && (lost || (moved && moved->removed)))
      gone = DataFolderChange{RIVIruFUNCT::DataSetFile().parent_path(), {}, true};
    swap().folder.release();
    swap().aside.clear();
  }
  if (gone) {
    tallymar::Outcome failed = DataFolderChangedFailure(*gone);
    if (changed) {
      *changed = gone;
    } else {
      ErrorModule::bIsError = true;
      ErrorModule::AddERRORrow(failed.message);
    }
    return failed;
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

std::optional<DataFolderChange> RecoverInterruptedRun() {
  {
    // A data set this process had aside was settled when its run ended: what is
    // aside now is a stopped run's.
    std::lock_guard guard(swap().mutex);
    swap().folder.release();
    swap().aside.clear();
    told(SwapStep::Recovering);
  }
  const fs::path named = RIVIruFUNCT::DataSetFile().parent_path();
  std::optional<DataFolderChange> changed;
  {
    const StepFolder folder;
    if (previousAside(folder.fd())) restoreIn(folder.fd());
    if (const auto moved = folder.folder().moved()) changed = changeOf(named, *moved);
  }
  // By the folder's name, as long as that still leads to it.
  if (!changed) tallymar::platform::removeStaleTemporaryFiles(named);
  // The name of a messages' scratch file a stopped run left in the temporary folder.
  tallymar::NoteList::clearStoppedRuns();
  return changed;
}

std::optional<DataFolderChange> DataFolderChanged() {
  Swap& held = swap();
  std::lock_guard guard(held.mutex);
  if (heldForThisRun()) {
    const std::optional<tallymar::platform::HeldFolder::Moved> moved = held.folder.moved();
    if (!moved) return std::nullopt;
    return changeOf(held.named, *moved);
  }
  // No data set aside: the folder the run's lock holds.
  const fs::path named = RIVIruFUNCT::DataSetFile().parent_path();
  const int locked = LockedDataFolder(named);
  tallymar::platform::HeldFolder run;
  if (locked < 0 || !run.holdSame(locked, named)) return std::nullopt;
  const std::optional<tallymar::platform::HeldFolder::Moved> moved = run.moved();
  if (!moved) return std::nullopt;
  return changeOf(named, *moved);
}

tallymar::Outcome DataFolderChangedFailure(const DataFolderChange& change) {
  if (change.removed) {
    tallymar::Outcome failed =
        tallymar::Outcome::Failed("de gegevensmap is verwijderd of naar een ander bestandssysteem verplaatst / the data "
                                  "folder was removed or moved to another file system: " +
                                  change.was.string());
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
  if (change.removed) return folder + " was removed or moved to another file system";
  return folder + " was renamed or moved" + (change.now.empty() ? "" : " to " + change.now.string());
}

void SetSwapStepsForTesting(std::function<void(SwapStep)> step) {
  std::lock_guard guard(swap().mutex);
  swap().step = std::move(step);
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
