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

bool heldForTheRun(const fs::path& key) {
  RunLock& run = runLock();
  std::lock_guard guard(run.mutex);
  return run.lock.held() && run.folder == key;
}

}  // namespace

bool LockDataFolder(const fs::path& folder, std::string& message) {
  std::error_code ec;
  fs::create_directories(folder, ec);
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
  std::error_code ec;
  fs::create_directories(folder, ec);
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
