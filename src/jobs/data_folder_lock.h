#pragma once
// The application-data folder's lock, taken by every run that replaces or reads
// the data set: the command line for its whole run, the window for each job. A
// run that holds it first puts back what an interrupted run left aside.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "jobs/data_set_swap.h"
#include "platform/folder_lock.h"

namespace tallymar::jobs {

// Takes the lock of the application-data folder for the whole run (a second run
// waits a few seconds, then gets false and `message` naming the busy folder). The
// program takes it before its start-up opens the settings; RunCommandLine takes it
// itself when this process does not hold it yet.
bool LockDataFolder(const std::filesystem::path& folder, std::string& message);

// The data folder's lock for one job of the window: held from take() until the
// object goes, or nothing to take when this process already holds it for its
// whole run (a second lock of the same process on the folder would wait for the
// first).
class DataFolderTurn {
 public:
  DataFolderTurn() = default;
  ~DataFolderTurn();
  DataFolderTurn(const DataFolderTurn&) = delete;
  DataFolderTurn& operator=(const DataFolderTurn&) = delete;

  // False, with `message` saying why, when another run keeps the folder longer
  // than `patience`.
  bool take(const std::filesystem::path& folder, std::chrono::milliseconds patience, std::string& message);

 private:
  tallymar::platform::FolderLock lock_;
};

// The data folder `folder` names as this process's lock on it holds it (the run's
// or the job's): the folder the run began in, whatever it has been named since. Its
// descriptor, or -1 while this process holds no lock on that folder.
int LockedDataFolder(const std::filesystem::path& folder);

// How long a run waits for another run on the same data folder to finish.
inline constexpr std::chrono::seconds kDataFolderPatience{5};

// At the start: puts back what an interrupted run left aside, when no other run is
// busy on the data folder (a run that is busy still owns its copy; the window's
// first job recovers it should that run be killed). What became of the data folder
// when its name no longer names the folder this process locked (RecoverInterruptedRun).
std::optional<DataFolderChange> RecoverInterruptedRunWhenFree();

}  // namespace tallymar::jobs
