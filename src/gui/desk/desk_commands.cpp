#include "gui/desk/desk_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <system_error>

#include "gui/hand_over.h"
#include "gui/window_factory.h"
#include "jobs/folder_walk.h"
#include "jobs/format_registry.h"
#include "options/option_values.h"
#include "platform/files.h"
#include "platform/text_case.h"
#include "scope/scope.h"
#include "store/dataset/day_statements.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/error_module.h"

namespace tallymar::gui::desk {

namespace {

// "The import was cancelled; the data set was kept as it was."
constexpr int64_t kTextImportCancelled = 500;
// "The export was cancelled; no file was written."
constexpr int64_t kTextExportCancelled = 475;

// The folder whose path a chosen item leaves as OpenFolder or SaveFolder; a root
// folder has no parent and stands for itself.
fs::path folderAbove(const fs::path& item) {
  fs::path parent = item.parent_path();
  return parent.empty() ? item : parent;
}

// A settings read that never throws: an unreadable settings table counts as empty.
std::string setting(const std::string& tag) {
  try {
    return RIVIruFUNCT::sGetALGEMEEN(tag);
  } catch (const std::exception&) {
    return {};
  }
}

// The file's modification time, or nothing when it does not exist.
std::optional<fs::file_time_type> writtenAt(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  auto t = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return t;
}

// The message of a failed file operation: the file and the system's reason.
std::string failure(const fs::path& file, const std::error_code& ec) { return file.string() + "\n" + ec.message(); }

// How a replacement by copy ended: done when neither is set.
struct Replacement {
  std::error_code error;
  bool renameFailed = false;
  std::string refused;  // what the check found wrong with the copy
};

// Copies `from` to a temporary file beside `to` and renames it over `to`, so `to`
// is either the old file or the whole new one; the temporary file never stays. A
// `check` that finds something wrong with the copy stops it before the rename, so
// what was checked is what takes the place of `to`.
Replacement replaceByCopy(const fs::path& from, const fs::path& to,
                          const std::function<std::string(const fs::path&)>& check = {}) {
  Replacement r;
  tallymar::platform::AtomicFile copy(to);
  const auto failed = [&] {
    r.error.assign(copy.errorNumber() != 0 ? copy.errorNumber() : EIO, std::generic_category());
    return r;
  };
  if (!copy.open() || !copy.copyFrom(from) || !copy.close()) return failed();
  if (check) r.refused = check(copy.temporaryPath());
  if (!r.refused.empty()) return r;
  if (!copy.commit()) {
    r.renameFailed = true;
    return failed();
  }
  return r;
}

// What tells one data-set file from another. An import or a loaded copy puts a new
// file in the place of the old one (which still exists while the new one is made,
// so the two never share an inode); a conversion or a renumbering changes the file
// in place. A failed import puts the old file itself back.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino};
}

}  // namespace

const std::vector<ExportFormat>& ExportFormats() {
  static const std::vector<ExportFormat> formats = [] {
    std::vector<ExportFormat> out;
    for (const tallymar::jobs::Format* f : tallymar::jobs::StandardFormats().exports())
      out.push_back({f->code, f->dialogLabel, f->nameEnding, f->extension, f->showAfterWrite, f->descriptionForms});
    return out;
  }();
  return formats;
}

const ExportFormat* ExportFormatForCode(const std::string& code) {
  for (const ExportFormat& f : ExportFormats())
    if (f.code == code) return &f;
  return nullptr;
}

FileType StatementOpenType() { return {"bankbestanden", tallymar::jobs::StandardFormats().openExtensions()}; }

bool IsDroppableStatementFile(const fs::path& file) { return tallymar::jobs::StandardFormats().takesDropped(file); }

std::optional<fs::path> DroppedFileToImport(const std::vector<fs::path>& dropped) {
  if (dropped.empty()) return std::nullopt;
  const fs::path& first = dropped.front();
  std::error_code ec;
  if (!IsDroppableStatementFile(first) || !fs::is_regular_file(first, ec)) return std::nullopt;
  return first;
}

fs::path DeskCommands::startFolder(const std::string& tag, const fs::path& whenEmpty, const fs::path& whenUnusable) {
  const std::string stored = setting(tag);
  if (stored.empty()) return whenEmpty;
  std::error_code ec;
  fs::path folder(stored);
  return fs::is_directory(folder, ec) ? folder : whenUnusable;
}

tallymar::Status DeskCommands::runJob() {
  const tallymar::Status end = job_.run(mainWindow_);
  if (ErrorModule::bIsError) windows_.ShowErrorReport(mainWindow_);
  return end;
}

bool DeskCommands::OpenBank(bool folderMode) {
  CAMTMT940::fBankFiles.set({});
  std::vector<fs::path> files;
  fs::path chosenFolder;
  if (RIVIruFUNCT::bOpenAppWithFile) {
    RIVIruFUNCT::bOpenAppWithFile = false;
    const fs::path file = RIVIruFUNCT::fOpenAppdirect;
    if (file.empty()) return false;
    files.push_back(file);
    chosenFolder = folderAbove(file);
  } else {
    const fs::path documents = prompts_.documentsFolder();
    const fs::path start = startFolder("OpenFolder", documents, documents);
    if (folderMode) {
      auto folder = prompts_.chooseFolder(RIVIruFUNCT::Tekst(309), start);
      if (!folder) return false;
      RIVIruFUNCT::ListAllFiles(*folder, files, tallymar::jobs::StandardFormats().openExtensions());
      chosenFolder = folderAbove(*folder);
    } else {
      files = prompts_.openFiles(RIVIruFUNCT::Tekst(310), start, StatementOpenType());
      if (files.empty()) return false;
      chosenFolder = folderAbove(files.front());
    }
  }
  RIVIruFUNCT::SetALGEMEEN("OpenFolder", chosenFolder.string());
  // A folder without statement files starts no job: the data set stays as it is.
  if (files.empty()) return false;
  const FileIdentity before = identityOf(RIVIruFUNCT::DataSetFile());
  PrepareInteractiveJob(mainWindow_, "READ", files, "");
  // A cancelled import put the data set back as it was: said, so that the user does
  // not look for what was never read.
  if (runJob() == tallymar::Status::Cancelled) prompts_.message(RIVIruFUNCT::Tekst(kTextImportCancelled));
  // The accounts and period chosen for the old data set would go on filtering the
  // new one while the scope dialog offers everything.
  if (identityOf(RIVIruFUNCT::DataSetFile()) != before) tallymar::scope::resetScopeInForce();
  return true;
}

bool DeskCommands::OpenDroppedFile(const fs::path& file) {
  RIVIruFUNCT::bOpenAppWithFile = true;
  RIVIruFUNCT::fOpenAppdirect = file;
  return OpenBank(false);
}

bool DeskCommands::dataSetPresent() {
  std::error_code ec;
  if (fs::is_regular_file(RIVIruFUNCT::DataSetFile(), ec)) return true;
  prompts_.message(RIVIruFUNCT::Tekst(104));  // "no bank file opened", in the user's language
  return false;
}

bool DeskCommands::SaveBank(const std::string& code) {
  const ExportFormat* format = ExportFormatForCode(code);
  if (!format) return false;
  // Without a data set there is nothing to write: one sentence in the user's
  // language instead of a failed job and its error report.
  if (!dataSetPresent()) return false;
  // The answer is kept in the bank variant itself: 6 structured, 2 unstructured.
  if (tallymar::options::AsksStructuredQuestion(format->descriptionForms, RIVIruFUNCT::iBankSELECTED)) {
    windows_.AskStructuredDescriptions(mainWindow_);
    RIVIruFUNCT::iBankSELECTED = tallymar::options::BankVariantAfterAnswer(RIVIruFUNCT::sSHARE);
  }
  const fs::path start = startFolder("SaveFolder", prompts_.documentsFolder(), prompts_.desktopFolder());
  auto target = prompts_.saveFile("Opslaan als", start, "output." + format->typeCode,
                                  {FileType{format->typeName, {format->extension}}});
  CAMTMT940::fBankFiles.set({});
  if (!target) return false;

  const auto before = writtenAt(*target);
  PrepareInteractiveJob(mainWindow_, "WRITE", {*target}, format->code);
  // A cancelled export removed what it had begun to write: said, so that the user
  // does not look for a file that is not there (or take an older one for it).
  if (runJob() == tallymar::Status::Cancelled) prompts_.message(RIVIruFUNCT::Tekst(kTextExportCancelled));
  RIVIruFUNCT::SetALGEMEEN("SaveFolder", folderAbove(*target).string());
  // Only a page this export wrote is shown: never an older file of the same name
  // left by a failed or cancelled run.
  if (format->showAfterWrite) {
    const auto after = writtenAt(*target);
    if (after && (!before || *after != *before)) prompts_.openWithDesktop(*target);
  }
  RIVIruFUNCT::SetALGEMEEN("LASTEXPORT", format->code);
  return true;
}

void DeskCommands::SaveDataSetCopy() {
  const fs::path documents = prompts_.documentsFolder();
  const fs::path start = startFolder("SaveFolder", documents, documents);
  auto target = prompts_.saveFile(RIVIruFUNCT::Tekst(201), start, RIVIruFUNCT::Tekst(13),
                                  {FileType{"VRQ database", {"VRQ"}}, FileType{"Alle bestanden", {"*"}}});
  if (!target) return;
  // A name that does not end in the data set's extension gets it, as file dialogs
  // add theirs: without it the open dialog, which lists data sets only, would not
  // show the copy. A name ending in a dot ("januari.") takes it after that dot.
  const std::string name = target->filename().string();
  if (!endsWithIgnoreCase(name, ".VRQ")) *target += name.ends_with('.') ? "VRQ" : ".VRQ";
  const fs::path dataSet = RIVIruFUNCT::DataSetFile();
  if (!dataSetPresent()) return;
  // Saving the data set over itself leaves it as it is.
  std::error_code ec;
  if (!fs::equivalent(dataSet, *target, ec)) {
    const Replacement copy = replaceByCopy(dataSet, *target);
    if (copy.error) {
      prompts_.message((copy.renameFailed ? RIVIruFUNCT::Tekst(235) + "\n" : std::string()) +
                       failure(*target, copy.error));
      return;
    }
  }
  RIVIruFUNCT::SetALGEMEEN("SaveFolder", folderAbove(*target).string());
}

bool DeskCommands::LoadDataSetCopy() {
  const fs::path documents = prompts_.documentsFolder();
  const fs::path start = startFolder("OpenFolder", documents, documents);
  auto chosen = prompts_.openFile(RIVIruFUNCT::Tekst(14), start, FileType{"Tallymar database", {"VRQ"}});
  if (!chosen) return false;
  RIVIruFUNCT::SetALGEMEEN("OpenFolder", folderAbove(*chosen).string());
  const fs::path dataSet = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  // Choosing the data set itself is a refresh.
  if (fs::equivalent(*chosen, dataSet, ec)) return true;
  // Only a data set of ours replaces the one in use; anything else leaves it alone.
  const Replacement copy = replaceByCopy(*chosen, dataSet, CAMTMT940::DataSetFileProblem);
  if (!copy.refused.empty()) {
    prompts_.message(chosen->string() + "\n" + copy.refused);
    return false;
  }
  if (copy.error) {
    prompts_.message(failure(*chosen, copy.error));
    return false;
  }
  // A journal left by an interrupted run belongs to the replaced data set and would
  // be played back into the copy.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(dataSet.string() + suffix, ec);
  tallymar::scope::resetScopeInForce();
  return true;
}

void DeskCommands::RenumberStatementsByDay() {
  if (prompts_.askYesNoCancel(RIVIruFUNCT::Tekst(245)) != DeskPrompts::Answer::Yes) return;
  if (!dataSetPresent()) return;
  CAMTMT940::DayStatementsDone done;
  try {
    done = CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  } catch (const std::exception& e) {
    prompts_.message(e.what());
    return;
  }
  prompts_.message(CAMTMT940::DayStatementsMessage(done));
}

}  // namespace tallymar::gui::desk
