#pragma once
// Operating-system version for the error report header, in the form
// "<system> <major>.<minor> (<build>)".
#include <cstdint>
#include <string>

namespace tallymar::platform {

struct OsVersion {
  std::string system;  // "Linux"
  int64_t major = 0;
  int64_t minor = 0;
  std::string build;   // the rest of the kernel release, e.g. "0-27-amd64"
};

// Read once per run from uname().
const OsVersion& osVersion();
std::string osVersionString();

}  // namespace tallymar::platform
