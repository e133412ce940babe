// Tallymar. With conversion arguments ("IN -e TYPE -o OUT") it runs the batch
// conversion without any window; without arguments, or with the name of one file to
// import, it opens the main window. The choice is made before anything graphical
// exists, so a batch run needs no display and Qt never sees (or eats) the
// conversion's arguments.
//
// Built twice: as "tallymar", which hands a window start over to "tallymar-desktop"
// and so never loads the windowing libraries, and as "tallymar-desktop" itself
// (TALLYMAR_DESKTOP_PROGRAM), which opens the window in its own process. The
// benchmarks build it a third time, without the import's checks
// (TALLYMAR_MEASURE_WITHOUT_IMPORT_CHECKS), to measure what they cost.
#include <cstdio>
#include <string>
#include <vector>

#include "app/desktop_program.h"
#include "app/startup.h"
#ifdef TALLYMAR_DESKTOP_PROGRAM
#include "gui/gui_app.h"
#include "gui/hoofdscherm.h"
#endif
#include "jobs/command_line.h"
#ifdef TALLYMAR_MEASURE_WITHOUT_IMPORT_CHECKS
#include "jobs/import_checks.h"
#endif
#include "platform/folder_lock.h"
#include "platform/paths.h"
#include "store/program/modules.h"

int main(int argc, char** argv) {
  tallymar::platform::ignoreFileSizeSignal();
#ifdef TALLYMAR_MEASURE_WITHOUT_IMPORT_CHECKS
  // The benchmarks' own build (bench/CMakeLists.txt), to measure what the checks cost.
  tallymar::jobs::ImportChecks::LeaveOutForMeasurement();
#endif
  std::string commandLine = tallymar::app::RebuildCommandLine(argc, argv);
  if (commandLine == "-h" || commandLine == "--help") {
    tallymar::jobs::PrintUsage();
    return 0;
  }
#ifdef TALLYMAR_DESKTOP_PROGRAM
  if (commandLine.empty()) return tallymar::gui::RunDesktop(argc, argv);
  // A file manager opening a statement with the program names that one file: the
  // window opens and imports it as if it had been dropped on it.
  if (auto file = tallymar::app::FileNamedOnCommandLine(argc, argv))
    return tallymar::gui::RunDesktop(argc, argv, [file = *file](tallymar::gui::Hoofdscherm& window) {
      RIVIruFUNCT::bOpenAppWithFile = true;
      RIVIruFUNCT::fOpenAppdirect = file;
      window.PBopen_Action();
    });
#else
  if (commandLine.empty() || tallymar::app::FileNamedOnCommandLine(argc, argv))
    return tallymar::app::StartDesktopProgram(argc, argv);
#endif
  // The paths are taken from the arguments as given, not from the joined line.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // An input that can never be read (a FIFO would block its reader for ever) and an
  // output that may not be written (a device, the program's own files) are refused
  // before the run waits for, or holds, the data folder or opens the settings.
  if (auto refused = tallymar::jobs::RefusedConversion(arguments)) {
    std::fprintf(stderr, "tallymar: %s\n", refused->c_str());
    return 1;
  }
  // Runs on one data folder take turns from before the settings are opened.
  std::string busy;
  if (!tallymar::jobs::LockDataFolder(tallymar::platform::applicationDataFolder(), busy)) {
    std::fprintf(stderr, "tallymar: %s\n", busy.c_str());
    return 1;
  }
  auto started = tallymar::app::RunHeadlessStartup();
  // Without its texts a conversion still runs, but its messages lack their words:
  // said first, so what follows can be read for what it is.
  if (!started.textsProblem.empty()) std::fprintf(stderr, "tallymar: %s\n", started.textsProblem.c_str());
  if (!started.ok || !started.settingsRead) {
    // The window's own message where the settings could not be made, then the
    // last line every failed run ends with: why, in English, naming the folder.
    if (!started.ok) std::fprintf(stderr, "%s\n", started.message.c_str());
    std::fprintf(stderr, "tallymar: %s\n", started.why.c_str());
    return 1;
  }
  return Hoofdscherm::CommandlineExecute(arguments);
}
