#include "jobs/data_folder_lock.h"

#include <mutex>
#include <system_error>

#include "jobs/data_set_swap.h"
#include "store/program/modules.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

// The lock of this process's whole run, held until the process ends, and its folder.
struct RunLock {
  std::mutex mutex;
  tallymar::platform::FolderLock lock;
  fs::path folder;
};
RunLock& runLock() {
  static RunLock run;
  return run;
}

fs::path folderKey(const fs::path& folder) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(folder, ec);
  return ec ? folder : key;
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

bool heldForTheRun(const fs::path& key) {
  RunLock& run = runLock();
  std::lock_guard guard(run.mutex);
  return run.lock.held() && run.folder == key;
}

}  // namespace

bool LockDataFolder(const fs::path& folder, std::string& message) {
  if (!made(folder, message)) return false;
  const fs::path key = folderKey(folder);
  RunLock& run = runLock();
  std::lock_guard guard(run.mutex);
  if (run.lock.held() && run.folder == key) return true;
  run.folder = key;
  if (run.lock.acquire(folder, kDataFolderPatience)) return true;
  message = run.lock.error();
  return false;
}

bool DataFolderTurn::take(const fs::path& folder, std::chrono::milliseconds patience, std::string& message) {
  if (heldForTheRun(folderKey(folder))) return true;
  if (!made(folder, message)) return false;
  if (lock_.acquire(folder, patience)) return true;
  message = lock_.error();
  return false;
}

void RecoverInterruptedRunWhenFree() {
  const fs::path folder = RIVIruFUNCT::DataSetFile().parent_path();
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return;
  DataFolderTurn turn;
  std::string busy;
  if (turn.take(folder, std::chrono::milliseconds(0), busy)) RecoverInterruptedRun();
}

}  // namespace tallymar::jobs
