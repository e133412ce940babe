// The program's import, export, data-set copies and renumbering: the dialogs and
// message boxes of the desktop around the headless commands.
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

#include "gui/desk/desk_commands.h"
#include "gui/desktop.h"
#include "gui/status_bank.h"
#include "gui/window_factory.h"

namespace tallymar::gui {

namespace {

using desk::DeskPrompts;
using desk::FileType;
namespace fs = std::filesystem;

// QString's std::string conversions use UTF-8 in both directions, so accented letters in texts and
// paths survive the trip through the dialogs.
QString qt(const std::string& text) { return QString::fromStdString(text); }
QString qt(const fs::path& path) { return QString::fromStdString(path.string()); }
fs::path local(const QString& file) { return fs::path(file.toStdString()); }

// "*.[xX][mM][lL]": the extension in either letter case, as the dialogs of the
// desktop match names case-sensitively.
QString anyCasePattern(const std::string& extension) {
  // Without this case the result would be "*.*", which asks for a dot in the name.
  if (extension == "*") return "*";
  QString pattern = "*.";
  for (QChar c : qt(extension)) {
    // Only letters have two cases; digits go in as they are, so "mt940" becomes "*.[mM][tT]940".
    if (c.isLetter()) pattern += QString("[%1%2]").arg(c.toLower()).arg(c.toUpper());
    else pattern += c;
  }
  return pattern;
}

// The dialog's filter for a file type: its name and its patterns, shown as the name
// alone when the patterns would only clutter the list.
QString nameFilter(const FileType& type) {
  QStringList patterns;
  for (const auto& ext : type.extensions) patterns << anyCasePattern(ext);
  // For example, the type "VRQ database" with extension "VRQ" becomes "VRQ database
  // (*.[vV][rR][qQ])".
  return qt(type.name) + " (" + patterns.join(' ') + ")";
}

// Answers DeskCommands' questions with modal Qt dialogs over parent_. Each call builds its own
// dialog and blocks until it closes, so nothing is kept between calls.
class QtDeskPrompts : public DeskPrompts {
 public:
  explicit QtDeskPrompts(QWidget* parent) : parent_(parent) {}

  fs::path documentsFolder() override { return local(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)); }
  fs::path desktopFolder() override { return local(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)); }

  std::vector<fs::path> openFiles(const std::string& title, const fs::path& folder, const FileType& type) override {
    QFileDialog dialog(parent_, qt(title), qt(folder));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(nameFilter(type));
    // Hides the bracketed patterns from the list, leaving the type's name; the filter still
    // applies them.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Stays empty after a cancel, which DeskCommands::OpenBank takes as the sign to start no job.
    std::vector<fs::path> files;
    if (dialog.exec() == QDialog::Accepted)
      for (const QString& f : dialog.selectedFiles()) files.push_back(local(f));
    return files;
  }

  std::optional<fs::path> openFile(const std::string& title, const fs::path& folder, const FileType& type) override {
    QFileDialog dialog(parent_, qt(title), qt(folder));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(nameFilter(type));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // The emptiness test guards the first() below, which needs at least one element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return local(dialog.selectedFiles().first());
  }

  std::optional<fs::path> chooseFolder(const std::string& title, const fs::path& folder) override {
    // Cancelling gives an empty string, turned into nullopt so that it is never taken for a path.
    const QString chosen = QFileDialog::getExistingDirectory(parent_, qt(title), qt(folder));
    if (chosen.isEmpty()) return std::nullopt;
    return local(chosen);
  }

  std::optional<fs::path> saveFile(const std::string& title, const fs::path& folder, const std::string& suggestedName,
                                   const std::vector<FileType>& types) override {
    QFileDialog dialog(parent_, qt(title), qt(folder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, as a new export needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    // A type whose only extension is "*" is written with "*.*", so "Alle bestanden" becomes "Alle
    // bestanden (*.*)"; other types get their patterns from nameFilter.
    for (const FileType& t : types)
      filters << (t.extensions == std::vector<std::string>{"*"} ? qt(t.name) + " (*.*)" : nameFilter(t));
    dialog.setNameFilters(filters);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.selectFile(qt(suggestedName));
    dialog.setLabelText(QFileDialog::FileName, qt(title));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return local(dialog.selectedFiles().first());
  }

  Answer askYesNoCancel(const std::string& text) override {
    QMessageBox box(QMessageBox::NoIcon, QString(), qt(text), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    parent_);
    // Return answers Yes here, the reverse of Desktop::confirm, where it cancels.
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
      case QMessageBox::Yes: return Answer::Yes;
      case QMessageBox::No: return Answer::No;
      // Escape and closing the box land here too, because QMessageBox uses its Cancel button as
      // the escape button.
      default: return Answer::Cancel;
    }
  }

  void message(const std::string& text) override { Desktop().message(parent_, qt(text)); }

  // fromLocalFile treats the whole text as a path, so a "#" in a file name is not read as the
  // start of a URL fragment.
  void openWithDesktop(const fs::path& file) override { QDesktopServices::openUrl(QUrl::fromLocalFile(qt(file))); }

 private:
  QWidget* parent_;
};

class JobWindowRunner : public desk::JobRunner {
 public:
  explicit JobWindowRunner(WindowFactory& windows) : windows_(windows) {}
  // The job's inputs are not passed here: DeskCommands sets them through PrepareInteractiveJob
  // first, so run must come after that call.
  tallymar::Status run(QWidget* mainWindow) override {
    StatusBANK job(windows_, mainWindow);
    // exec returns only when the window has closed, so the outcome is read after the job window is
    // done and while the object still exists.
    job.exec();
    return job.outcome();
  }

 private:
  WindowFactory& windows_;
};

// The commands over the program's dialogs and job window.
struct ProgramCommands {
  // The order of the members matters: commands keeps references to prompts and job, so both are
  // declared first, which builds them before it and destroys them after it.
  QtDeskPrompts prompts;
  JobWindowRunner job;
  desk::DeskCommands commands;
  ProgramCommands(WindowFactory& windows, QWidget* mainWindow)
      : prompts(mainWindow), job(windows), commands(windows, prompts, job, mainWindow) {}
};

}  // namespace

void ProgramWindows::OpenBank(QWidget* mainWindow) {
  // Looks the check box up by its object name; without a main window or such a box, the import
  // uses the file dialog instead of a folder walk.
  const auto* folderBox = mainWindow ? mainWindow->findChild<QCheckBox*>("CBfolderOPEN") : nullptr;
  // The temporary lives until the end of the full statement, so the prompts and the job runner
  // outlast the command that uses them.
  ProgramCommands(*this, mainWindow).commands.OpenBank(folderBox && folderBox->isChecked());
}

// The folder check box plays no part here: the command hands the path over through RIVIruFUNCT and
// calls its own OpenBank with folderMode false.
void ProgramWindows::OpenDroppedFile(QWidget* mainWindow, const QString& file) {
  ProgramCommands(*this, mainWindow).commands.OpenDroppedFile(local(file));
}

// A code that ExportFormatForCode does not know ends the command before a dialog opens.
void ProgramWindows::SaveBank(QWidget* mainWindow, const QString& formatCode) {
  ProgramCommands(*this, mainWindow).commands.SaveBank(formatCode.toStdString());
}

void ProgramWindows::SaveDataSetCopy(QWidget* mainWindow) { ProgramCommands(*this, mainWindow).commands.SaveDataSetCopy(); }

// The result has to reach the caller, which uses it to decide whether the main window refreshes.
bool ProgramWindows::LoadDataSetCopy(QWidget* mainWindow) {
  return ProgramCommands(*this, mainWindow).commands.LoadDataSetCopy();
}

// No job window is involved: the renumbering runs directly within this call, and an exception from
// it is shown as a message instead of passing through here.
void ProgramWindows::RenumberStatementsByDay(QWidget* mainWindow) {
  ProgramCommands(*this, mainWindow).commands.RenumberStatementsByDay();
}

}  // namespace tallymar::gui
