// The program's desktop start, stopped as soon as the main window is shown: writes
// the moment it was shown (steady clock, nanoseconds) to the file named by its one
// argument, then ends.
#include <QCoreApplication>
#include <chrono>
#include <fstream>

#include "gui/gui_app.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string out = argv[1];
  int qtArgc = 1;
  return tallymar::gui::RunDesktop(qtArgc, argv, [&out](tallymar::gui::Hoofdscherm&) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::ofstream(out) << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    QCoreApplication::quit();
  });
}
