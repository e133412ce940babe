/*
 * Works out the program's folders anew on each call, from environment variables first and fallback
 * locations after that; nothing is created on disk.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace tallymar::platform {
namespace fs = std::filesystem;

static const char* nonEmptyEnv(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to an empty text counts as unset, so the next choice applies.
  return (v && *v) ? v : nullptr;
}

fs::path applicationDataFolder() {
  if (const char* home = nonEmptyEnv("TALLYMAR_HOME")) return fs::path(home);
  if (const char* xdg = nonEmptyEnv("XDG_DATA_HOME")) return fs::path(xdg) / "Tallymar";
  if (const char* h = nonEmptyEnv("HOME")) return fs::path(h) / ".local" / "share" / "Tallymar";
  return fs::current_path() / "Tallymar";
}

fs::path executablePath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

fs::path resourcesFolder() {
  if (const char* r = nonEmptyEnv("TALLYMAR_RESOURCES")) return fs::path(r);
  fs::path exe = executablePath();
  // Without the executable's path the folder is relative to the current directory.
  if (exe.empty()) return fs::path("resources");
  return exe.parent_path() / "resources";
}

}  // namespace tallymar::platform
