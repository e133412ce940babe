#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <sqlcipher/sqlite3.h>

#include "store/facade.h"
#include "store/modules.h"
#include "support/error_module.h"

namespace tallymar::fuzz {

static std::filesystem::path g_home;

// Every input creates a data set and commits to it several times; in a folder in
// memory that costs microseconds, on a disk each commit waits for a sync.
static std::filesystem::path scratchFolder() {
  const std::filesystem::path shm = "/dev/shm";
  std::error_code ec;
  if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) return shm;
  return std::filesystem::temp_directory_path();
}

void InitialiseOnce() {
  if (!g_home.empty()) return;
  // An input opens several connections to a data set of a few pages. Each would
  // first allocate and fill a bulk page cache and a lookaside buffer sized for big
  // data sets, which under AddressSanitizer was most of the input's time. Must
  // come before SQLite's first use.
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
  g_home = scratchFolder() / ("tallymar-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(g_home);
  ::setenv("TALLYMAR_HOME", g_home.c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_home, ec);
  });
  ResetForInput();
}

void ResetForInput() {
  CAMTMT940::DBbf.close();
  RIVIruFUNCT::InitialiseModules();
  RIVIruFUNCT::sProgname = "Tallymar";
  RIVIruFUNCT::sProgvers = "1.6";
  RIVIruFUNCT::fappDATA = g_home;
  RIVIruFUNCT::sALGkey = RIVIruFUNCT::SettingsKey();
  RIVIruFUNCT::DBfolderALG = g_home / "main.sqlite";
  ErrorModule::sErrorData.set({});
  ErrorModule::bIsError = false;
  std::error_code ec;
  std::filesystem::remove(g_home / "data.sqlite", ec);
}

std::filesystem::path FreshDataSet() {
  const std::filesystem::path empty = g_home / "empty.sqlite";
  std::error_code ec;
  if (!std::filesystem::exists(empty, ec)) {
    CAMTMT940class creator;
    creator.fDatabase = empty;
    creator.CreateDatabase();
    if (!std::filesystem::exists(empty, ec)) __builtin_trap();
  }
  const std::filesystem::path target = RIVIruFUNCT::DataSetFile();
  if (!std::filesystem::copy_file(empty, target, std::filesystem::copy_options::overwrite_existing, ec))
    __builtin_trap();
  return target;
}

std::filesystem::path WriteInput(const uint8_t* data, size_t size, const char* name) {
  std::filesystem::path p = g_home / name;
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (f) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return p;
}

}  // namespace tallymar::fuzz
