/*
 * Holds a folder by an flock on its own descriptor, polled for until a deadline, and lets
 * file-size overruns surface as write errors.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tallymar::platform {

bool FolderLock::acquire(const std::filesystem::path& folder, std::chrono::milliseconds patience) {
  // A lock still held here would block the new one on the same folder, since flock treats each
  // open separately.
  release();
  error_.clear();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = std::string(std::strerror(errno)) + ": " + folder.string();
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // flock has no time-out, hence the non-blocking tries; the deadline is checked after a failed
  // try, so zero patience still tries once.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error_ = std::string(std::strerror(errno)) + ": " + folder.string();
      ::close(fd);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error_ = "the data folder " + folder.string() + " is in use by another run of the program";
      ::close(fd);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  fd_ = fd;
  return true;
}

void FolderLock::release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

void ignoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace tallymar::platform
