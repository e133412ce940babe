#include "gui/gui_app.h"

#include <QApplication>
#include <QTimer>

#include "app/startup.h"
#include "gui/desktop.h"
#include "gui/drawings.h"
#include "gui/hoofdscherm.h"
#include "gui/screen_fit.h"
#include "gui/window_factory.h"
#include "support/error_module.h"

namespace tallymar::gui {

int RunDesktop(int argc, char** argv, const std::function<void(Hoofdscherm&)>& shown) {
  QApplication app(argc, argv);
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
