#pragma once
// An exclusive lock on a folder for as long as the object lives, so two runs of
// the program on one data folder cannot mix or delete each other's data set. The
// lock is the operating system's (flock): it goes with the process, so a killed
// run never leaves the folder locked.
#include <chrono>
#include <filesystem>
#include <string>

namespace tallymar::platform {

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() { release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock on `folder` (which must exist), waiting up to `patience` for
  // another holder to let go. False, with error() saying why, when it cannot.
  bool acquire(const std::filesystem::path& folder, std::chrono::milliseconds patience);
  void release();
  bool held() const { return fd_ >= 0; }
  // The locked folder's descriptor (-1 when not held): the folder the lock was
  // taken in, whatever it has been named since.
  int descriptor() const { return fd_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// A file-size limit (ulimit -f) makes a write fail with EFBIG instead of ending
// the process by SIGXFSZ, so it is reported like any other write error.
void ignoreFileSizeSignal();

}  // namespace tallymar::platform
