#pragma once
// The part of the program's start-up that needs no window: module state, the
// settings database, the UI texts, the export choices and the reference lists. The
// window part (flag, radio button, check marks, dark colours, update check, title)
// applies what this part restored.
#include <cstdint>
#include <string>

namespace tallymar::app {

struct StartupResult {
  bool ok = true;         // false when main.sqlite could not be created
  std::string message;    // the message to show in that case
  // Why main.sqlite could not be created (ok false) or opened (settingsRead false),
  // or what became of the data folder when its name no longer named the folder the
  // run locked as it recovered an interrupted run (settingsRead false, the settings
  // not read), in English and naming the data folder: the command line's last line.
  std::string why;
  // True when main.sqlite could be opened, so the choices below were read; false
  // leaves the radio buttons and check marks as the layout made them.
  bool settingsRead = false;
  std::string lastExport;   // the stored LASTEXPORT format code, as stored
  int64_t bankVariant = 99;  // 1, 2, 3 or 5 when the settings were read
  bool valueDate = false;    // DATETYPEEXPORT is "true"
  // Why the UI texts could not be read, and from where, in English; empty when
  // they were. Without them every message and caption taken from them is blank.
  std::string textsProblem;
};

// Joins the arguments (without the program's own path) with single spaces, removes
// every double quote and trims the result.
std::string RebuildCommandLine(int argc, const char* const* argv);

// Initial values, program name and version, settings database,
// version step, texts of the chosen language, the reference lists (loaded before
// any batch conversion, so a command-line export finds the same BICs as one started
// from the window), last export format, bank variant and date setting.
StartupResult RunHeadlessStartup();

}  // namespace tallymar::app
