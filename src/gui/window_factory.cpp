#include "gui/window_factory.h"

#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QMessageBox>
#include <algorithm>

#include "gui/status_bank.h"
#include "platform/format_codes.h"
#include "store/modules.h"
#include "support/error_module.h"

namespace tallymar::gui {

void PrepareInteractiveJob(QWidget* mainWindow, const std::string& action,
                           const std::vector<std::filesystem::path>& files, const std::string& formatCode) {
  CAMTMT940::sBANKactie = action;
  CAMTMT940::fBankFiles = files;
  if (action == "WRITE") {
    CAMTMT940::sBANKtype = formatCode;
    CAMTMT940::fDATAdb = RIVIruFUNCT::DataSetFile();
  }
  if (mainWindow) {
    const QRect frame = mainWindow->frameGeometry();
    CAMTMT940::iBANKSCRxtop = frame.left();
    CAMTMT940::iBANKSCRytop = frame.top();
    CAMTMT940::iBANKSCRwidth = frame.width();
    CAMTMT940::iBANKSCRheight = frame.height();
  }
  CAMTMT940::iBANKfileCurrent = 1;
  CAMTMT940::iBANKfileCount = 1;
  ErrorModule::ResetERROR();
}

void RunInteractiveJob(WindowFactory& windows, QWidget* mainWindow, const std::string& action,
                       const std::vector<std::filesystem::path>& files, const std::string& formatCode) {
  PrepareInteractiveJob(mainWindow, action, files, formatCode);
  {
    StatusBANK job(windows, mainWindow);
    job.exec();
  }
  if (ErrorModule::bIsError) windows.ShowErrorReport(mainWindow);
}

void ProgramWindows::notBuilt(const char* what) { qDebug() << "Tallymar: not available yet:" << what; }

// Until the error window exists, the report's rows in a plain message box.
void ProgramWindows::ShowErrorReport(QWidget* parent) {
  notBuilt("ShowErrorReport");
  QString rows;
  for (const auto& row : ErrorModule::Rows()) rows += QString::fromStdString(row) + "\n";
  QMessageBox::warning(parent, "Tallymar", rows);
}

void ProgramWindows::ShowReaderMessages(QWidget* parent) {
  notBuilt("ShowReaderMessages");
  QMessageBox::warning(parent, "Tallymar", QString::fromStdString(CAMTMT940::sERROR.get()));
}

void ProgramWindows::RunUpdateCheck() {
  // The check itself comes with the update notice: for now it finds no new version.
  RIVIruFUNCT::bUpdate = false;
  RIVIruFUNCT::bUpdateklaar = true;
}

void ProgramWindows::QuitProgram() { QCoreApplication::quit(); }

}  // namespace tallymar::gui
