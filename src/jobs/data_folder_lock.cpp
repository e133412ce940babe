#include "jobs/data_folder_lock.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "jobs/data_set_swap.h"
#include "store/program/modules.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

fs::path folderKey(const fs::path& folder) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(folder, ec);
  return ec ? folder : key;
}

// A folder as a lock was taken on it: its key, and the path it was named by then
// (made whole), which still matches once the folder's own name, or a link to it,
// no longer leads to it.
struct LockedName {
  fs::path key;
  fs::path named;
  explicit LockedName(const fs::path& folder = {}) : key(folderKey(folder)) {
    std::error_code ec;
    const fs::path whole = fs::absolute(folder, ec);
    named = (ec ? folder : whole).lexically_normal();
  }
  bool operator==(const LockedName& other) const { return key == other.key || named == other.named; }
};

// The lock of this process's whole run, held until the process ends, and its
// folder; and the job turns held now, each with its folder and its lock.
struct RunLock {
  std::mutex mutex;
  tallymar::platform::FolderLock lock;
  LockedName folder;
  struct Turn {
    const DataFolderTurn* turn;
    LockedName folder;
    int descriptor;
  };
  std::vector<Turn> turns;
};
RunLock& runLock() {
  static RunLock run;
  return run;
}

// Makes the data folder where it is missing: false, with `message` naming the
// folder and why, where it cannot be made (read only, not permitted, a file on its
// path), which the lock would only report as missing.
bool made(const fs::path& folder, std::string& message) {
  std::error_code ec;
  if (fs::create_directories(folder, ec) || !ec) return true;
  message = "the data folder " + folder.string() + " cannot be made: " + ec.message();
  return false;
}

bool heldForTheRun(const LockedName& folder) {
  RunLock& run = runLock();
  std::lock_guard guard(run.mutex);
  return run.lock.held() && run.folder == folder;
}

}  // namespace

bool LockDataFolder(const fs::path& folder, std::string& message) {
  if (!made(folder, message)) return false;
  const LockedName name(folder);
  RunLock& run = runLock();
  std::lock_guard guard(run.mutex);
  if (run.lock.held() && run.folder == name) return true;
  run.folder = name;
  if (run.lock.acquire(folder, kDataFolderPatience)) return true;
  message = run.lock.error();
  return false;
}

bool DataFolderTurn::take(const fs::path& folder, std::chrono::milliseconds patience, std::string& message) {
  const LockedName name(folder);
  if (heldForTheRun(name)) return true;
  if (!made(folder, message)) return false;
  if (!lock_.acquire(folder, patience)) {
    message = lock_.error();
    return false;
  }
  RunLock& run = runLock();
  std::lock_guard guard(run.mutex);
  run.turns.push_back({this, name, lock_.descriptor()});
  return true;
}

DataFolderTurn::~DataFolderTurn() {
  RunLock& run = runLock();
  std::lock_guard guard(run.mutex);
  std::erase_if(run.turns, [this](const RunLock::Turn& turn) { return turn.turn == this; });
}

int LockedDataFolder(const fs::path& folder) {
  const LockedName name(folder);
  RunLock& run = runLock();
  std::lock_guard guard(run.mutex);
  if (run.lock.held() && run.folder == name) return run.lock.descriptor();
  for (auto turn = run.turns.rbegin(); turn != run.turns.rend(); ++turn)
    if (turn->folder == name) return turn->descriptor;
  return -1;
}

std::optional<DataFolderChange> RecoverInterruptedRunWhenFree() {
  const fs::path folder = RIVIruFUNCT::DataSetFile().parent_path();
  std::error_code ec;
  if (folder.empty()) return std::nullopt;
  // A run that holds the folder's lock recovers in the folder it locked, whatever
  // its name now; else there is nothing to recover where there is no folder.
  if (LockedDataFolder(folder) < 0 && !fs::is_directory(folder, ec)) return std::nullopt;
  DataFolderTurn turn;
  std::string busy;
  if (turn.take(folder, std::chrono::milliseconds(0), busy)) return RecoverInterruptedRun();
  return std::nullopt;
}

}  // namespace tallymar::jobs
