#pragma once
// The part of the program's start-up that needs no window: module state, the
// settings database, the UI texts and the export choices.
#include <string>

namespace tallymar::app {

struct StartupResult {
  bool ok = true;         // false when main.sqlite could not be created
  std::string message;    // the message to show in that case
};

// Joins the arguments (without the program's own path) with single spaces, removes
// every double quote and trims the result.
std::string RebuildCommandLine(int argc, const char* const* argv);

// Initial values, program name and version, command line, settings database,
// version step, texts of the chosen language, reference lists, bank variant and
// date setting.
StartupResult RunHeadlessStartup(const std::string& commandLine);

}  // namespace tallymar::app
