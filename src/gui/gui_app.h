#pragma once
// The desktop program: the application object, the main window through the
// start-up, and the event loop until the main window closes.
#include <functional>

namespace tallymar::gui {

class Hoofdscherm;

// Runs the desktop and returns the process exit code. `shown`, when given, is
// called once from the event loop right after the main window is shown.
int RunDesktop(int argc, char** argv, const std::function<void(Hoofdscherm&)>& shown = {});

}  // namespace tallymar::gui
