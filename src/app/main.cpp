// Tallymar. With conversion arguments ("IN -e TYPE -o OUT") it runs the batch
// conversion without any window; the choice is made before anything graphical
// exists, so a batch run needs no display.
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "jobs/command_line.h"
#include "platform/folder_lock.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  tallymar::platform::ignoreFileSizeSignal();
  std::string commandLine = tallymar::app::RebuildCommandLine(argc, argv);
  if (commandLine.empty() || commandLine == "-h" || commandLine == "--help") {
    tallymar::jobs::PrintUsage();
    return commandLine.empty() ? 2 : 0;
  }
  // Runs on one data folder take turns from before the settings are opened.
  std::string busy;
  if (!tallymar::jobs::LockDataFolder(tallymar::platform::applicationDataFolder(), busy)) {
    std::fprintf(stderr, "tallymar: %s\n", busy.c_str());
    return 1;
  }
  auto started = tallymar::app::RunHeadlessStartup(commandLine);
  if (!started.ok) {
    std::fprintf(stderr, "%s\n", started.message.c_str());
    return 1;
  }
  return Hoofdscherm::CommandlineExecute(commandLine);
}
