#include "app/startup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "app/shell.h"

#include "currency/iso_loader.h"
#include "jobs/data_folder_lock.h"
#include "jobs/data_set_swap.h"
#include "platform/plain_text.h"
#include "store/database/db.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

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

StartupResult RunHeadlessStartup() {
  StartupResult result;
  RIVIruFUNCT::InitialiseModules();
  RIVIruFUNCT::sProgname = "Tallymar";
  RIVIruFUNCT::sProgvers = TALLYMAR_VERSION;

  auto opened = RIVIruFUNCT::OpenSettingsDatabase();
  const std::string folder = RIVIruFUNCT::fappDATA.string();
  if (opened.result == RIVIruFUNCT::SettingsOpenResult::CreateFailed) {
    result.ok = false;
    result.message = opened.message.empty() ? "the settings database main.sqlite cannot be created" : opened.message;
    // The engine says only that it cannot open the file; the folder says why (read
    // only, not there, not ours).
    std::string cause = ::access(folder.c_str(), W_OK | X_OK) != 0 ? std::strerror(errno) : std::string();
    if (cause.empty()) {
      // The engine's own words, without the window's Dutch lead.
      constexpr std::string_view kLead = "Fout met aanmaken database. Fout : ";
      cause = opened.message.rfind(kLead, 0) == 0 ? opened.message.substr(kLead.size()) : opened.message;
    }
    if (cause.empty()) cause = "unknown cause";
    result.why = "the settings database main.sqlite cannot be created in the data folder " + folder + ": " + cause;
    return result;
  }
  // A run killed halfway left the previous data set aside in the data folder (known
  // from here on): it is the data set again before anything reads or replaces it.
  const std::optional<tallymar::jobs::DataFolderChange> moved = tallymar::jobs::RecoverInterruptedRunWhenFree();
  // Also with an unreadable settings database, or a stored language the program
  // has no texts for, the texts are loaded (in Dutch), so messages, captions and
  // the status line are never blank.
  RIVIruFUNCT::sTaal = UsableLanguage(RIVIruFUNCT::sTaal);
  result.textsProblem = RIVIruFUNCT::LoadTextsTelling(RIVIruFUNCT::sTaal);
  // Before any job: a command-line CAMT.053 export takes counter-party BICs from them.
  tallymar::refdata::LoadReferenceLists();
  tallymar::db::Connection settings;
  if (moved) {
    // The run holds the folder it locked; by the folder's name the settings would be
    // read from wherever that leads now, or not at all.
    result.why = tallymar::jobs::DataFolderChangedText(*moved) + " as the run began";
    result.message = result.why;
  } else if (opened.result == RIVIruFUNCT::SettingsOpenResult::Ok && RIVIruFUNCT::ConnectSettings(settings)) {
    // One connection for all reads: each new one pays the key derivation again.
    result.settingsRead = true;
    result.lastExport = RIVIruFUNCT::sGetALGEMEEN(settings, "LASTEXPORT");
    std::string variant = RIVIruFUNCT::sGetALGEMEEN(settings, "CAMT053EXPORT");
    RIVIruFUNCT::iBankSELECTED = (variant == "2") ? 2 : (variant == "3") ? 3 : (variant == "5") ? 5 : 1;
    RIVIruFUNCT::bUSEvalDT = RIVIruFUNCT::sGetALGEMEEN(settings, "DATETYPEEXPORT") == "true";
    result.bankVariant = RIVIruFUNCT::iBankSELECTED;
    result.valueDate = RIVIruFUNCT::bUSEvalDT;
  } else {
    // The window carries on with its defaults; the command line refuses to convert
    // (it would use the wrong bank variant and date kind and never say so).
    result.message = "the settings database main.sqlite cannot be opened";
    if (!settings.lastError().empty()) result.message += ": " + settings.lastError();
    result.why = "the settings database main.sqlite in the data folder " + folder + " cannot be opened";
    if (!settings.lastError().empty()) result.why += ": " + settings.lastError();
  }
  return result;
}

}  // namespace tallymar::app
