/*
 * Hands a bank job to its window through shared CAMTMT940 variables, then opens the error report
 * if the job raised the error flag. The variables must be filled before StatusBANK is constructed.
 */
#include "gui/window_factory.h"

#include <QApplication>
#include <QDebug>
#include <algorithm>

#include "gui/hand_over.h"
#include "gui/status_bank.h"
#include "store/program/modules.h"
#include "support/error_module.h"

namespace tallymar::gui {

void PrepareInteractiveJob(QWidget* mainWindow, const std::string& action,
                           const std::vector<std::filesystem::path>& files, const std::string& formatCode) {
  CAMTMT940::sBANKactie = action;
  CAMTMT940::fBankFiles = files;
  // Other actions leave the previous sBANKtype standing.
  if (action == "WRITE") CAMTMT940::sBANKtype = formatCode;
  if (mainWindow) {
    // The frame rectangle includes the title bar; without a main window the earlier numbers
    // remain.
    const QRect frame = mainWindow->frameGeometry();
    CAMTMT940::iBANKSCRxtop = frame.left();
    CAMTMT940::iBANKSCRytop = frame.top();
    CAMTMT940::iBANKSCRwidth = frame.width();
    CAMTMT940::iBANKSCRheight = frame.height();
  }
  ErrorModule::ResetERROR();
}

void RunInteractiveJob(WindowFactory& windows, QWidget* mainWindow, const std::string& action,
                       const std::vector<std::filesystem::path>& files, const std::string& formatCode) {
  PrepareInteractiveJob(mainWindow, action, files, formatCode);
  {
    // The block destroys the job window before an error report opens.
    StatusBANK job(windows, mainWindow);
    job.exec();
  }
  if (ErrorModule::bIsError) windows.ShowErrorReport(mainWindow);
}

void ProgramWindows::QuitProgram() { QCoreApplication::quit(); }

}  // namespace tallymar::gui
