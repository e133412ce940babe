#include "support/error_module.h"

#include <mutex>

#include "platform/osversion.h"
#include "store/modules.h"

namespace AXOSVersion {
std::string VersionString() { return tallymar::platform::osVersionString(); }
int64_t MajorVersion() { return tallymar::platform::osVersion().major; }
int64_t MinorVersion() { return tallymar::platform::osVersion().minor; }
std::string BuildVersion() { return tallymar::platform::osVersion().build; }
}  // namespace AXOSVersion

namespace ErrorModule {

static std::mutex g_darkMutex;
static std::function<bool()> g_darkQuery;

void SetDarkModeQuery(std::function<bool()> query) {
  std::lock_guard<std::mutex> lock(g_darkMutex);
  g_darkQuery = std::move(query);
}

static bool darkMode() {
  std::lock_guard<std::mutex> lock(g_darkMutex);
  return g_darkQuery ? g_darkQuery() : false;
}

void ResetERROR() {
  bIsError = false;
  sErrorData.set({});
  std::string version = AXOSVersion::VersionString();
  // Windows 10 and 11 both report 10.0; a build number with "22" marks 11.
  if (version.find("Windows") != std::string::npos) {
    size_t p22 = version.find("22");
    if (p22 != std::string::npos && p22 >= 1) {
      size_t p10 = version.find("10.");
      if (p10 != std::string::npos) version.replace(p10, 3, "11.");
    }
  }
  const std::string pad(32, ' ');
  AddERRORrow(pad + "--- FOUTMELDING(EN) / ERROR(S) ---");
  AddERRORrow(pad + RIVIruFUNCT::sProgname + " " + RIVIruFUNCT::sProgvers);
  AddERRORrow(pad + version);
  AddERRORrow(pad + (darkMode() ? "Darkmode aan" : "Darkmode uit"));
  AddERRORrow("");
  AddERRORrow(std::string(78, '-'));
}

void AddERRORrow(const std::string& row) {
  std::string clean;
  clean.reserve(row.size());
  for (char c : row)
    if (c != '\n' && c != '\r') clean += c;
  sErrorData.with([&](std::vector<std::string>& rows) { rows.push_back(std::move(clean)); });
}

std::vector<std::string> Rows() { return sErrorData.get(); }

void AddWriteFailure(const std::string& format, int code, const std::string& message, const std::string& explanation) {
  bIsError = true;
  AddERRORrow("WRITE, BANKTYPE : " + format);
  AddERRORrow("");
  AddERRORrow("Foutcode / naam        : " + std::to_string(code) + "  --->  " + message);
  AddERRORrow("Regel / row                   : " + std::to_string(CAMTMT940::iBANKcurrent.load()));
  AddERRORrow("");
  AddERRORrow(explanation);
  AddERRORrow("");
  AddERRORrow(std::string(78, '-'));
}

}  // namespace ErrorModule
