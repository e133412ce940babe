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

namespace {
std::filesystem::path localPath(const QString& file) { return std::filesystem::path(file.toStdString()); }

// The type code a proposed export file name ends in.
QString typeCode(const std::string& formatCode) {
  namespace formats = tallymar::formats;
  if (formatCode == formats::kCamt) return "CAMT053";
  if (formatCode == formats::kOfx) return "OFX";
  if (formatCode == formats::kMt940) return "MT940";
  if (formatCode == formats::kWorkbook) return "XLSX";
  if (formatCode == formats::kPage) return "HTML";
  return QString();
}
}  // namespace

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

// A plain multi-select open dialog; the folder walk, the remembered folder and the
// drop hand-over come with the full import.
void ProgramWindows::OpenBank(QWidget* mainWindow) {
  const QStringList chosen = QFileDialog::getOpenFileNames(
      mainWindow, QString(), QString(), "bankbestanden (*.xml *.txt *.940 *.swi *.sta *.pcc *.cod *.coda *.mt940 *.ofx)");
  if (chosen.isEmpty()) return;
  std::vector<std::filesystem::path> files;
  for (const QString& f : chosen) files.push_back(localPath(f));
  RunInteractiveJob(*this, mainWindow, "READ", files, "");
}

void ProgramWindows::OpenDroppedFile(QWidget* mainWindow, const QString& file) {
  RunInteractiveJob(*this, mainWindow, "READ", {localPath(file)}, "");
}

// The save dialog proposing "output." and the type code; the remembered folder and
// format and the opening of an HTML page come with the full export.
void ProgramWindows::SaveBank(QWidget* mainWindow, const QString& formatCode) {
  const QString target = QFileDialog::getSaveFileName(mainWindow, "Opslaan als", "output." + typeCode(formatCode.toStdString()));
  if (target.isEmpty()) return;
  RunInteractiveJob(*this, mainWindow, "WRITE", {localPath(target)}, formatCode.toStdString());
}

void ProgramWindows::QuitProgram() { QCoreApplication::quit(); }

}  // namespace tallymar::gui
