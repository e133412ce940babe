// The scope button and the account-management command of the main window.
#include "gui/desktop.h"
#include "gui/hoofdscherm.h"
#include "gui/scope/account_list.h"
#include "gui/scope/window_filter.h"
#include "gui/window_factory.h"

namespace tallymar::gui {

void ProgramWindows::ShowScopeDialog(QWidget* mainWindow) {
  {
    WindowFilter dialog(mainWindow);
    dialog.exec();
  }
  if (auto* main = qobject_cast<Hoofdscherm*>(mainWindow)) main->showScopeInForce();
}

// The main window refreshes its status line and scope label once this has closed.
void ProgramWindows::ShowAccountList(QWidget* mainWindow) {
  Desktop desktop;
  WindowSHOWbankacc window(mainWindow, desktop);
  window.exec();
}

}  // namespace tallymar::gui
