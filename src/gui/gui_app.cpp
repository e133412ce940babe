#include "gui/gui_app.h"

#include <QApplication>
#include <QTimer>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "gui/desktop.h"
#include "gui/drawings.h"
#include "gui/hoofdscherm.h"
#include "gui/screen_fit.h"
#include "gui/window_factory.h"
#include "support/error_module.h"

namespace tallymar::gui {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Says that the window needs a desktop session, and why there is none, and how to
// convert without one; the start then ends with exit code 1.
[[noreturn]] void NoDesktopSession(const std::string& why) {
  std::fprintf(stderr,
               "tallymar: the window needs a desktop session (X11 or Wayland): %s.\n"
               "Without one, convert a statement file on the command line: tallymar INPUT -e TYPE -o OUTPUT "
               "(tallymar --help names the types).\n",
               why.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Qt ends a start on a platform it cannot open (a display that refuses the
// connection, a platform that is not there) with a fatal message and an abort;
// while the application object is made, that message ends the start with ours.
// Every other message goes where it went.
QtMessageHandler g_startMessages = nullptr;

void StartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (g_startMessages) g_startMessages(type, context, message);
    return;
  }
  if (const std::string platform = Environment("QT_QPA_PLATFORM"); !platform.empty())
    NoDesktopSession("the platform QT_QPA_PLATFORM=" + platform + " cannot be started");
  std::string displays;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const std::string display = Environment(name); !display.empty())
      displays += (displays.empty() ? "" : ", ") + std::string(name) + "=" + display;
  NoDesktopSession("the display cannot be opened (" + displays + ")");
}

}  // namespace

int RunDesktop(int argc, char** argv, const std::function<void(Hoofdscherm&)>& shown) {
  // Without any display to open (a text console, an SSH session) Qt would only
  // abort; a platform named outright (offscreen, VNC) needs none.
  if (Environment("QT_QPA_PLATFORM").empty() && Environment("DISPLAY").empty() &&
      Environment("WAYLAND_DISPLAY").empty())
    NoDesktopSession("there is none here (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  g_startMessages = qInstallMessageHandler(StartMessage);
  QApplication app(argc, argv);
  qInstallMessageHandler(g_startMessages);
  QApplication::setApplicationName("Tallymar");
  QApplication::setApplicationVersion(TALLYMAR_VERSION);
  QApplication::setOrganizationName("Orvenic Software");
  QApplication::setWindowIcon(ApplicationIcon());
  KeepWindowsOnScreen();

  const auto started = tallymar::app::RunHeadlessStartup();
  ProgramWindows windows;
  Desktop desktop;
  ErrorModule::SetDarkModeQuery([&desktop] { return desktop.darkAppearance(); });
  Hoofdscherm window(windows, desktop);
  window.Event_Open(started);
  window.show();
  if (shown) QTimer::singleShot(0, &window, [&window, &shown] { shown(window); });
  const int exitCode = app.exec();
  ErrorModule::SetDarkModeQuery({});
  return exitCode;
}

}  // namespace tallymar::gui
