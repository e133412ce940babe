#pragma once
// The main window's file commands without their windows: the statement import (open
// dialog, folder walk or a dropped file), the export, the data-set copies and the
// renumbering of statements by day. What the person is asked goes through
// DeskPrompts and the job window through JobRunner, so tests answer both; the other
// windows (error report, description question) go through the window factory.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/outcome.h"

class QWidget;

namespace tallymar::gui {
class WindowFactory;
}

namespace tallymar::gui::desk {

namespace fs = std::filesystem;

// One export format as the export radio buttons offer it.
struct ExportFormat {
  std::string code;               // the job's format code
  std::string typeName;           // the save dialog's file type: "XLSX/Excel"
  std::string typeCode;           // ends the proposed name "output.XLSX"
  std::string extension;          // the file type's extension: "xlsx"
  bool showAfterWrite = false;    // the desktop opens what the export wrote (a page)
  bool descriptionForms = false;  // the user chooses structured or unstructured descriptions
};
// The exported formats of the registry, in the order the radio buttons are read.
const std::vector<ExportFormat>& ExportFormats();
// nullptr for a code that is not exported.
const ExportFormat* ExportFormatForCode(const std::string& code);

// A file type of a dialog; the extension "*" stands for any file.
struct FileType {
  std::string name;
  std::vector<std::string> extensions;
};
// The open dialog's type: "bankbestanden" with the endings the read formats offer.
FileType StatementOpenType();

// A statement file as a drop accepts it: an ending a read format takes from a drop
// (fewer than the open dialog offers), in any letter case.
bool IsDroppableStatementFile(const fs::path& file);
// The file a drop imports: only the first dropped item counts, and only when it is
// an existing file of the bank-statement type.
std::optional<fs::path> DroppedFileToImport(const std::vector<fs::path>& dropped);

class DeskPrompts {
 public:
  virtual ~DeskPrompts() = default;
  virtual fs::path documentsFolder() = 0;
  virtual fs::path desktopFolder() = 0;
  // An open dialog with several selection; empty when cancelled.
  virtual std::vector<fs::path> openFiles(const std::string& title, const fs::path& folder, const FileType& type) = 0;
  // An open dialog for one file; nothing when cancelled.
  virtual std::optional<fs::path> openFile(const std::string& title, const fs::path& folder, const FileType& type) = 0;
  // A select-folder dialog; nothing when cancelled.
  virtual std::optional<fs::path> chooseFolder(const std::string& title, const fs::path& folder) = 0;
  // A save dialog; nothing when cancelled.
  virtual std::optional<fs::path> saveFile(const std::string& title, const fs::path& folder,
                                           const std::string& suggestedName, const std::vector<FileType>& types) = 0;
  enum class Answer { Yes, No, Cancel };
  // A question with Yes, No and Cancel and no title; closing the box is Cancel.
  virtual Answer askYesNoCancel(const std::string& text) = 0;
  // A message with OK alone.
  virtual void message(const std::string& text) = 0;
  // Shows a written file with the desktop's own handler (a page in the browser).
  virtual void openWithDesktop(const fs::path& file) = 0;
};

// The job window: shown modally over the job inputs of CAMTMT940; returns once it
// has closed, with how the job ended.
class JobRunner {
 public:
  virtual ~JobRunner() = default;
  virtual tallymar::Status run(QWidget* mainWindow) = 0;
};

class DeskCommands {
 public:
  DeskCommands(WindowFactory& windows, DeskPrompts& prompts, JobRunner& job, QWidget* mainWindow = nullptr)
      : windows_(windows), prompts_(prompts), job_(job), mainWindow_(mainWindow) {}

  // The import: the dropped file handed over in RIVIruFUNCT::bOpenAppWithFile and
  // fOpenAppdirect when there is one, else a folder walk (folderMode) or the open
  // dialog; then the job window, then the error report when the job flagged an
  // error, or the message that the import was cancelled and the data set kept. True
  // when a job ran. A job that put a new data set in place resets the scope in force.
  bool OpenBank(bool folderMode);
  // Hands a dropped file over and imports it alone.
  bool OpenDroppedFile(const fs::path& file);

  // The export in the format `code`: the description question of an ABN AMRO
  // MT940 file, the save dialog, the job window, the error report, then SaveFolder,
  // the written page opened, LASTEXPORT. True when a job ran. Without a data set
  // only the message that there is none (text 104), nothing asked and no job.
  bool SaveBank(const std::string& code);

  // Saves "data.sqlite" under a chosen name, through a temporary file beside the
  // target and a rename; a failure is shown.
  void SaveDataSetCopy();
  // Replaces "data.sqlite" by a chosen copy, through a temporary file in the data
  // folder and a rename, so a failed copy keeps the data set in use. A file that is
  // not a data set (an SQLite database with the Transactions and Balansen tables)
  // is refused with a message. A copy put in place resets the scope in force. True
  // when the main window should refresh: a copy was loaded, or the data set itself
  // was chosen; false when cancelled or refused (nothing changed).
  bool LoadDataSetCopy();

  // After a Yes, one statement per account and day; "done" only when the
  // renumbering succeeded, otherwise the reason.
  void RenumberStatementsByDay();

 private:
  // True when there is a data set; otherwise says so to the user (text 104).
  bool dataSetPresent();
  fs::path startFolder(const std::string& setting, const fs::path& whenEmpty, const fs::path& whenUnusable);
  tallymar::Status runJob();

  WindowFactory& windows_;
  DeskPrompts& prompts_;
  JobRunner& job_;
  QWidget* mainWindow_;
};

}  // namespace tallymar::gui::desk
