#include "app/startup.h"

#include <algorithm>

#include "currency/iso_loader.h"
#include "store/modules.h"
#include "store/text_helpers.h"

namespace tallymar::app {

std::string RebuildCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
  return trim(line);
}

StartupResult RunHeadlessStartup(const std::string& commandLine) {
  StartupResult result;
  RIVIruFUNCT::InitialiseModules();
  RIVIruFUNCT::sProgname = "Tallymar";
  RIVIruFUNCT::sProgvers = TALLYMAR_VERSION;
  RIVIruFUNCT::sCommandLine = commandLine;

  auto opened = RIVIruFUNCT::OpenSettingsDatabase();
  if (opened.result != RIVIruFUNCT::SettingsOpenResult::Ok) {
    // Without its settings a run would convert with the wrong bank variant and
    // date kind and never say so.
    result.ok = false;
    result.message = opened.message.empty() ? "the settings database main.sqlite cannot be opened" : opened.message;
    return result;
  }
  if (RIVIruFUNCT::sTaal.empty()) RIVIruFUNCT::sTaal = "NL";
  RIVIruFUNCT::LoadTexts(RIVIruFUNCT::sTaal);
  // Before any job: a command-line CAMT.053 export takes counter-party BICs from them.
  tallymar::refdata::LoadReferenceLists();
  tallymar::db::Connection settings;
  if (!RIVIruFUNCT::ConnectSettings(settings)) {
    result.ok = false;
    result.message = "the settings database main.sqlite cannot be opened: " + settings.lastError();
    return result;
  }
  {
    // One connection for both reads: each new one pays the key derivation again.
    std::string variant = RIVIruFUNCT::sGetALGEMEEN(settings, "CAMT053EXPORT");
    RIVIruFUNCT::iBankSELECTED = (variant == "2") ? 2 : (variant == "3") ? 3 : (variant == "5") ? 5 : 1;
    RIVIruFUNCT::bUSEvalDT = RIVIruFUNCT::sGetALGEMEEN(settings, "DATETYPEEXPORT") == "true";
  }
  return result;
}

}  // namespace tallymar::app
