#include "fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <signal.h>
#include <unistd.h>

#include <sqlcipher/sqlite3.h>

#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/error_module.h"

namespace tallymar::fuzz {

static std::filesystem::path g_home;

// The folders of the fuzz runs of this program are named after their process.
static constexpr const char* kFolderPrefix = "tallymar-fuzz-";

// Every input creates a data set and commits to it several times; in a folder in
// memory that costs microseconds, on a disk each commit waits for a sync. The
// memory folder is shared by every process of the machine and may be small or
// nearly full (other runs, inputs of gigabytes): a data set that cannot be copied
// there stops the run although the code under test did nothing wrong, so it is
// taken only with room to spare.
static std::filesystem::path scratchFolder() {
  const std::filesystem::path shm = "/dev/shm";
  constexpr uintmax_t kRoomNeeded = uintmax_t{256} << 20;
  std::error_code ec;
  if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) {
    const std::filesystem::space_info room = std::filesystem::space(shm, ec);
    if (!ec && room.available >= kRoomNeeded) return shm;
  }
  return std::filesystem::temp_directory_path();
}

// A run that crashed on a finding, or was killed, never removed its folder; left
// there, such folders fill the memory folder run after run. Removes the folders of
// runs whose process is gone.
static void removeFoldersOfEndedRuns(const std::filesystem::path& scratch) {
  const std::string prefix = kFolderPrefix;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(scratch, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 9) continue;
    long pid = 0;
    bool digits = true;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
      digits = digits && name[i] >= '0' && name[i] <= '9';
      if (digits) pid = pid * 10 + (name[i] - '0');
    }
    if (!digits || pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    std::filesystem::remove_all(it->path(), removeError);
  }
}

// Stops the run on a failure of its own set-up, saying what failed, so that it is
// not taken for a finding of the code under test.
[[noreturn]] static void setupFailed(const std::string& what, const std::error_code& ec) {
  std::fprintf(stderr, "fuzz set-up: %s: %s\n", what.c_str(), ec.message().c_str());
  std::abort();
}

void InitialiseOnce() {
  if (!g_home.empty()) return;
  // An input opens several connections to a data set of a few pages. Each would
  // first allocate and fill a bulk page cache and a lookaside buffer sized for big
  // data sets, which under AddressSanitizer was most of the input's time. Must
  // come before SQLite's first use.
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
  const std::filesystem::path scratch = scratchFolder();
  removeFoldersOfEndedRuns(scratch);
  g_home = scratch / (kFolderPrefix + std::to_string(::getpid()));
  std::filesystem::create_directories(g_home);
  ::setenv("TALLYMAR_HOME", g_home.c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_home, ec);
  });
  ResetForInput();
}

void ResetForInput() {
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
    if (!std::filesystem::exists(empty, ec))
      setupFailed("no empty data set at " + empty.string() + " (" + creator.sCreateError + ")", ec);
  }
  const std::filesystem::path target = RIVIruFUNCT::DataSetFile();
  if (std::filesystem::copy_file(empty, target, std::filesystem::copy_options::overwrite_existing, ec)) return target;
  // The copy failed after it had made the target (a write refused: the folder's
  // file system is full): the data set is made in place, as the job worker makes it.
  const std::error_code copyError = ec;
  std::filesystem::remove(target, ec);
  CAMTMT940class creator;
  creator.fDatabase = target;
  creator.CreateDatabase();
  if (!creator.sCreateError.empty() || !std::filesystem::exists(target, ec))
    setupFailed("no data set at " + target.string() + " (" + creator.sCreateError + ")", copyError);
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
