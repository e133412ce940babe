#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "store/modules.h"
#include "support/error_module.h"

namespace tallymar::fuzz {

static std::filesystem::path g_home;

void InitialiseOnce() {
  if (!g_home.empty()) return;
  g_home = std::filesystem::temp_directory_path() / ("tallymar-fuzz-" + std::to_string(::getpid()));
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
