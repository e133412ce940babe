// The main window's file commands with fake dialogs and a fake job window: import
// modes, drops, export formats and the description question, data-set copies and
// the renumbering by day.
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <iterator>
#include <set>

#include "app/shell.h"
#include "gui/desk/desk_commands.h"
#include "gui/gui_fakes.h"
#include "gui/hand_over.h"
#include "gui/hoofdscherm.h"
#include "jobs/format_registry.h"
#include "jobs/job_runner.h"
#include "scope/scope.h"
#include "store/database/db.h"
#include "store/dataset/day_statements.h"
#include "store/settings/settings.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;
using namespace tallymar::gui::desk;
namespace codes = tallymar::jobs::codes;

namespace {

// Writes a file, making its folders first.
void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  writeFile(file, bytes);
}

class FakePrompts : public DeskPrompts {
 public:
  struct Asked {
    std::string kind, title;
    fs::path folder;
    std::string suggested;
    std::vector<FileType> types;
  };
  fs::path documents, desktop;
  // The answers.
  std::vector<fs::path> files;
  std::optional<fs::path> chosen;
  Answer answer = Answer::Yes;
  // What was asked and shown.
  std::vector<Asked> asked;
  std::vector<std::string> messages;
  std::vector<fs::path> opened;

  fs::path documentsFolder() override { return documents; }
  fs::path desktopFolder() override { return desktop; }
  std::vector<fs::path> openFiles(const std::string& title, const fs::path& folder, const FileType& type) override {
    asked.push_back({"files", title, folder, "", {type}});
    return files;
  }
  std::optional<fs::path> openFile(const std::string& title, const fs::path& folder, const FileType& type) override {
    asked.push_back({"file", title, folder, "", {type}});
    return chosen;
  }
  std::optional<fs::path> chooseFolder(const std::string& title, const fs::path& folder) override {
    asked.push_back({"folder", title, folder, "", {}});
    return chosen;
  }
  std::optional<fs::path> saveFile(const std::string& title, const fs::path& folder, const std::string& suggested,
                                   const std::vector<FileType>& types) override {
    asked.push_back({"save", title, folder, suggested, types});
    return chosen;
  }
  Answer askYesNoCancel(const std::string& text) override {
    asked.push_back({"question", text, {}, "", {}});
    return answer;
  }
  void message(const std::string& text) override { messages.push_back(text); }
  void openWithDesktop(const fs::path& file) override { opened.push_back(file); }
};

// The job window: records the job inputs it was shown with and plays the job.
class FakeJob : public JobRunner {
 public:
  struct Run {
    std::string action, type;
    std::vector<fs::path> files;
    int64_t variant;
  };
  std::vector<Run> runs;
  bool flagError = false;
  tallymar::Status end = tallymar::Status::Done;
  std::function<void()> work;

  tallymar::Status run(QWidget*) override {
    runs.push_back({CAMTMT940::sBANKactie.get(), CAMTMT940::sBANKtype.get(), CAMTMT940::fBankFiles.get(),
                    RIVIruFUNCT::iBankSELECTED});
    if (work) work();
    if (flagError) ErrorModule::bIsError = true;
    return end;
  }
};

// The job window's work without the window: the real job, run to its end.
class WorkerJob : public JobRunner {
 public:
  tallymar::Status run(QWidget*) override {
    tallymar::jobs::JobWorker worker;
    EXPECT_TRUE(worker.start(tallymar::jobs::ProgramStateOrder()));
    worker.join();
    return worker.result();
  }
};

// A scope of some accounts in 2024, as the account and period dialog confirms it.
void chooseAccounts(const std::vector<std::string>& accounts) {
  std::vector<std::string> entries;
  for (const auto& a : accounts) entries.push_back("1|" + a);
  entries.push_back("0|an account left out");
  tallymar::scope::applyScope(tallymar::scope::confirmScope(entries, true, "2024-01-01", "2024-12-31"));
}

class DeskTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(RIVIruFUNCT::OpenSettingsDatabase().result, RIVIruFUNCT::SettingsOpenResult::Ok);
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
    prompts.documents = home() / "Documents";
    prompts.desktop = home() / "Desktop";
    fs::create_directories(prompts.documents);
    fs::create_directories(prompts.desktop);
  }
  DeskCommands commands() { return DeskCommands(windows, prompts, job, nullptr); }
  static std::string setting(const std::string& tag) { return RIVIruFUNCT::sGetALGEMEEN(tag); }

  RecordingWindows windows;
  FakePrompts prompts;
  FakeJob job;
};

TEST_F(DeskTest, ImportModes) {
  const fs::path tree = home() / "statements";
  put(tree / "a.sta", ":20:X\n");
  put(tree / "deeper" / "b.XML", "<Document/>");
  put(tree / "deeper" / "notes.pdf", "%PDF");
  put(home() / "empty" / "readme.pdf", "%PDF");
  put(home() / "picked" / "one.940", ":20:X\n");
  put(home() / "picked" / "two.ofx", "OFXHEADER");

  struct Case {
    const char* name;
    bool folderMode;
    std::vector<fs::path> files;     // the open dialog's answer
    std::optional<fs::path> chosen;  // the folder dialog's answer
    std::string dialog;
    std::vector<fs::path> imported;  // empty: no job
    std::string openFolder;          // afterwards ("before" when untouched)
  } cases[] = {
      {"two files",
       false,
       {home() / "picked" / "one.940", home() / "picked" / "two.ofx"},
       {},
       "files",
       {home() / "picked" / "one.940", home() / "picked" / "two.ofx"},
       (home() / "picked").string()},
      {"open dialog cancelled", false, {}, {}, "files", {}, "before"},
      {"folder tree", true, {}, tree, "folder", {tree / "a.sta", tree / "deeper" / "b.XML"}, home().string()},
      {"folder without statements", true, {}, home() / "empty", "folder", {}, home().string()},
      {"folder dialog cancelled", true, {}, {}, "folder", {}, "before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RIVIruFUNCT::SetALGEMEEN("OpenFolder", "before");
    CAMTMT940::fBankFiles.set(std::vector<fs::path>{home() / "previous.sta"});
    prompts.asked.clear();
    job.runs.clear();
    prompts.files = c.files;
    prompts.chosen = c.chosen;

    EXPECT_EQ(commands().OpenBank(c.folderMode), !c.imported.empty());
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, c.dialog);
    EXPECT_EQ(prompts.asked[0].title, RIVIruFUNCT::Tekst(c.folderMode ? 309 : 310));
    // A stored folder that is no folder: the dialogs start in the documents folder.
    EXPECT_EQ(prompts.asked[0].folder, prompts.documents);
    if (!c.folderMode) {
      EXPECT_EQ(prompts.asked[0].types[0].name, "bankbestanden");
      // The registry's endings, each once, the banks' own among them; a new format's
      // endings join them with no change here.
      std::vector<std::string> offered = prompts.asked[0].types[0].extensions;
      std::vector<std::string> registered = tallymar::jobs::StandardFormats().openExtensions();
      std::sort(offered.begin(), offered.end());
      std::sort(registered.begin(), registered.end());
      EXPECT_EQ(offered, registered);
      EXPECT_EQ(std::adjacent_find(offered.begin(), offered.end()), offered.end());
      for (const char* ending : {"940", "cod", "coda", "mt940", "ofx", "pcc", "sta", "swi", "txt", "xml"})
        EXPECT_TRUE(std::binary_search(offered.begin(), offered.end(), ending)) << ending;
    }
    EXPECT_EQ(setting("OpenFolder"), c.openFolder);
    if (c.imported.empty()) {
      EXPECT_TRUE(job.runs.empty());
      EXPECT_TRUE(CAMTMT940::fBankFiles.get().empty());
      continue;
    }
    ASSERT_EQ(job.runs.size(), 1u);
    EXPECT_EQ(job.runs[0].action, "READ");
    auto files = job.runs[0].files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.imported);
  }

  // The next dialog starts in the folder remembered by the last import.
  prompts.asked.clear();
  prompts.files.clear();
  RIVIruFUNCT::SetALGEMEEN("OpenFolder", tree.string());
  commands().OpenBank(false);
  EXPECT_EQ(prompts.asked.at(0).folder, tree);
}

// The user's path with the program's worker: a good import, then a folder that
// holds files with statement extensions but no statement.
TEST_F(DeskTest, AFolderOfNonStatementsKeepsTheDataSetAndSaysSo) {
  put(home() / "in" / "good.xml", readFile(fixture("camt/statement.xml")));
  put(home() / "junk" / "list.xml", "<list><item/></list>");
  put(home() / "junk" / "notes.txt", "bread, milk");
  put(home() / "junk" / "deeper" / "old.sta", "not a message");
  job.work = [] { tallymar::jobs::JobRunner().Run(tallymar::jobs::ProgramStateOrder()); };

  prompts.files = {home() / "in" / "good.xml"};
  ASSERT_TRUE(commands().OpenBank(false));
  ASSERT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "5");
  const std::string before = readFile(dataSet());

  prompts.chosen = home() / "junk";
  UseNumberedTexts();
  EXPECT_TRUE(commands().OpenBank(true));
  EXPECT_EQ(job.runs.back().files.size(), 3u);
  EXPECT_TRUE(readFile(dataSet()) == before);
  EXPECT_FALSE(fs::exists(home() / "data.prev.sqlite"));
  EXPECT_EQ(windows.calls, QStringList{"ShowErrorReport"});
  // No file of the folder was recognised: the report says so in the user's language.
  EXPECT_TRUE(errorReportHas("T469"));
}

// A file chosen in the open dialog and removed before its import: the report that
// follows says it is gone, and the data set stays.
TEST_F(DeskTest, AChosenFileGoneBeforeItsImportIsSaidToBeGone) {
  put(home() / "in" / "good.xml", readFile(fixture("camt/statement.xml")));
  job.work = [] { tallymar::jobs::JobRunner().Run(tallymar::jobs::ProgramStateOrder()); };
  prompts.files = {home() / "in" / "good.xml"};
  ASSERT_TRUE(commands().OpenBank(false));
  const std::string before = readFile(dataSet());

  windows.calls.clear();
  prompts.files = {home() / "in" / "gone.xml"};
  EXPECT_TRUE(commands().OpenBank(false));
  EXPECT_EQ(windows.calls, QStringList{"ShowErrorReport"});
  EXPECT_TRUE(errorReportHas("BESTAND NIET GEVONDEN / FILE NOT FOUND"));
  EXPECT_TRUE(errorReportHas("Bestandsnaam        : gone.xml"));
  EXPECT_FALSE(errorReportHas("NIET HERKEND"));
  EXPECT_TRUE(readFile(dataSet()) == before);
}

TEST_F(DeskTest, ADroppedFileIsImportedAloneWithoutDialogAndErrorsAreShown) {
  const fs::path dropped = home() / "in" / "day.STA";
  put(dropped, ":20:X\n");
  job.flagError = true;
  EXPECT_TRUE(commands().OpenDroppedFile(dropped));
  EXPECT_TRUE(prompts.asked.empty());
  ASSERT_EQ(job.runs.size(), 1u);
  EXPECT_EQ(job.runs[0].files, std::vector<fs::path>{dropped});
  EXPECT_FALSE(RIVIruFUNCT::bOpenAppWithFile);
  EXPECT_EQ(setting("OpenFolder"), (home() / "in").string());
  EXPECT_EQ(windows.calls, QStringList{"ShowErrorReport"});

  // Without an error no report follows; the hand-over is taken once only.
  windows.calls.clear();
  job.flagError = false;
  prompts.files.clear();
  EXPECT_TRUE(commands().OpenDroppedFile(dropped));
  EXPECT_FALSE(commands().OpenBank(false));
  EXPECT_EQ(prompts.asked.size(), 1u);
  EXPECT_TRUE(windows.calls.isEmpty());
}

// After a cancelled import the user is told that it was cancelled and the data set
// kept, after a cancelled export that it was cancelled and nothing written; a job
// that ended otherwise says nothing of it.
TEST_F(DeskTest, ACancelledJobSaysWhatItLeft) {
  const fs::path dropped = home() / "in" / "day.sta";
  put(dropped, ":20:X\n");
  prompts.chosen = home() / "out.xlsx";
  const struct {
    const char* what;
    tallymar::Status end;
    bool import;
    int64_t told;  // the text of the message, 0 for none
  } cases[] = {{"cancelled import", tallymar::Status::Cancelled, true, 500},
               {"finished import", tallymar::Status::Done, true, 0},
               {"failed import", tallymar::Status::Failed, true, 0},
               {"cancelled export", tallymar::Status::Cancelled, false, 475},
               {"finished export", tallymar::Status::Done, false, 0},
               {"failed export", tallymar::Status::Failed, false, 0}};
  createDataSet();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prompts.messages.clear();
    job.end = c.end;
    const bool ran = c.import ? commands().OpenDroppedFile(dropped) : commands().SaveBank(codes::kWorkbook);
    EXPECT_TRUE(ran);
    EXPECT_EQ(prompts.messages,
              c.told ? std::vector<std::string>{RIVIruFUNCT::Tekst(c.told)} : std::vector<std::string>{});
  }
  for (const char* language : {"NL", "EN", "DE", "FR"}) {
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    EXPECT_FALSE(RIVIruFUNCT::Tekst(500).empty()) << language;
    EXPECT_FALSE(RIVIruFUNCT::Tekst(475).empty()) << language;
  }
}

TEST_F(DeskTest, AnImportThatReplacedTheDataSetResetsTheScope) {
  const fs::path dropped = home() / "in" / "day.sta";
  put(dropped, ":20:X\n");
  createDataSet();
  // A failed or cancelled import puts the previous data set back as it was.
  auto movedAsideAndBack = [&] {
    fs::rename(dataSet(), home() / "aside.sqlite");
    fs::rename(home() / "aside.sqlite", dataSet());
  };
  auto replaced = [&] {
    fs::rename(dataSet(), home() / "previous.sqlite");
    createDataSet();
    fs::remove(home() / "previous.sqlite");
  };
  struct Case {
    const char* name;
    std::function<void()> work;
    bool reset;
  } cases[] = {
      {"data set kept", [] {}, false},
      {"data set moved aside and back", movedAsideAndBack, false},
      {"data set replaced", replaced, true},
      {"first data set", [] { createDataSet(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "first data set") fs::remove(dataSet());
    chooseAccounts({"NL91ABNA0417164300"});
    const std::string chosen = RIVIruFUNCT::sMainFilter.get();
    job.work = c.work;
    ASSERT_TRUE(commands().OpenDroppedFile(dropped));
    EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), c.reset ? "|" : chosen);
    EXPECT_EQ(RIVIruFUNCT::sFilteroptionDATE, c.reset ? "false||" : "true|2024-01-01|2024-12-31");
  }
}

// Import A, choose some of its accounts, import B, export: the export holds B's
// rows, not the nothing that A's accounts select in B.
TEST_F(DeskTest, TheScopeOfOneImportDoesNotFilterTheNext) {
  WorkerJob worker;
  DeskCommands desk(windows, prompts, worker, nullptr);
  RIVIruFUNCT::iBankSELECTED = 1;
  prompts.files = {fixture("camt/statement.xml"), fixture("mt940/rabobank.sta")};
  ASSERT_TRUE(desk.OpenBank(false));
  ASSERT_TRUE(windows.calls.isEmpty()) << ErrorModule::Rows().size();
  tallymar::app::RefreshDataSetStatus();
  ASSERT_EQ(RIVIruFUNCT::sFILTERoptionsIBAN.size(), 3u);  // NL91ABNA..., ACC-OTHER and NL50RABO...
  chooseAccounts({"NL91ABNA0417164300"});

  prompts.files = {fixture("mt940/ing.sta")};
  ASSERT_TRUE(desk.OpenBank(false));
  ASSERT_TRUE(windows.calls.isEmpty());
  tallymar::app::RefreshDataSetStatus();
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "|");

  const fs::path out = home() / "out" / "b.xml";
  fs::create_directories(out.parent_path());
  prompts.chosen = out;
  ASSERT_TRUE(desk.SaveBank(codes::kCamt053));
  EXPECT_TRUE(windows.calls.isEmpty());
  const std::string written = readFile(out);
  size_t entries = 0;
  for (size_t at = written.find("<Ntry>"); at != std::string::npos; at = written.find("<Ntry>", at + 1)) ++entries;
  EXPECT_EQ(entries, 2u);
  EXPECT_NE(written.find("NL69INGB0123456789"), std::string::npos);
  EXPECT_EQ(written.find("NL91ABNA0417164300"), std::string::npos);
}

TEST_F(DeskTest, WhichDroppedFileIsImported) {
  for (const char* name : {"a.sta", "b.TXT", "c.Xml", "d.coda", "e.pdf", "g.940", "h.cod", "i.OFX"})
    put(home() / name, "x");
  fs::create_directories(home() / "folder.xml");
  struct Case {
    std::vector<std::string> dropped;
    std::string imported;  // "" for none
  } cases[] = {
      {{"a.sta"}, "a.sta"},     {{"b.TXT", "a.sta", "c.Xml"}, "b.TXT"},  // only the first of several
      {{"c.Xml"}, "c.Xml"},     {{"g.940"}, "g.940"},
      {{"h.cod"}, "h.cod"},     {{"i.OFX"}, "i.OFX"},
      {{"d.coda"}, ""},  // the open dialog takes it, a drop does not
      {{"e.pdf", "a.sta"}, ""}, {{"missing.sta"}, ""},
      {{"folder.xml"}, ""},     {{}, ""},
  };
  for (const auto& c : cases) {
    std::vector<fs::path> dropped;
    for (const auto& n : c.dropped) dropped.push_back(home() / n);
    auto file = DroppedFileToImport(dropped);
    EXPECT_EQ(file ? file->filename().string() : "", c.imported) << (c.dropped.empty() ? "" : c.dropped[0]);
  }
}

TEST_F(DeskTest, TheMainWindowImportsTheFirstDroppedStatement) {
  put(home() / "one.sta", "x");
  put(home() / "two.sta", "x");
  put(home() / "notes.pdf", "x");
  FakeDesktop desktop;
  tallymar::gui::Hoofdscherm window(windows, desktop);
  window.setAcceptDrops(true);  // as the start-up leaves it
  auto drop = [&](const QStringList& names) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& n : names)
      urls << QUrl::fromLocalFile(QString::fromStdString((home() / n.toStdString()).string()));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
    return enter.isAccepted();
  };
  EXPECT_TRUE(drop({"one.sta", "two.sta"}));
  EXPECT_FALSE(drop({"notes.pdf", "two.sta"}));
  EXPECT_EQ(windows.calls, QStringList{"OpenDroppedFile:" + QString::fromStdString((home() / "one.sta").string())});
}

// Every export of the registry asks its save dialog and runs its job: the dialogs
// of the program's exports as designed, one added later as its entry describes it.
TEST_F(DeskTest, ExportFormatsAndTheirDialog) {
  createDataSet();
  struct Case {
    std::string code, typeName, suggested, extension;
  };
  const Case designed[] = {
      {codes::kWorkbook, "XLSX/Excel", "output.XLSX", "xlsx"},
      {codes::kHtml, "HTM/Webpage", "output.HTM", "htm"},
      {codes::kCamt053, "XML/CAMT053", "output.XML", "xml"},
      {codes::kMt940, "TEXT/MT940", "output.TXT", "txt"},
      {codes::kOfx, "OFX/Open Financial Exchange", "output.OFX", "ofx"},
  };
  std::vector<Case> cases;
  for (const tallymar::jobs::Format* format : tallymar::jobs::StandardFormats().exports()) {
    const auto known = std::find_if(std::begin(designed), std::end(designed),
                                    [&](const Case& c) { return c.code == format->code; });
    cases.push_back(known != std::end(designed) ? *known
                                                : Case{format->code, format->dialogLabel, "output." + format->nameEnding,
                                                       format->extension});
  }
  ASSERT_GE(cases.size(), std::size(designed));
  EXPECT_EQ(std::count_if(std::begin(designed), std::end(designed),
                          [&](const Case& d) {
                            return std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return c.code == d.code; });
                          }),
            std::ssize(designed))
      << "a designed export missing from the registry";
  RIVIruFUNCT::iBankSELECTED = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    prompts.asked.clear();
    job.runs.clear();
    const fs::path target = home() / ("out" + c.code) / c.suggested;
    fs::create_directories(target.parent_path());
    prompts.chosen = target;
    EXPECT_TRUE(commands().SaveBank(c.code));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Opslaan als");
    EXPECT_EQ(prompts.asked[0].suggested, c.suggested);
    ASSERT_EQ(prompts.asked[0].types.size(), 1u);
    EXPECT_EQ(prompts.asked[0].types[0].name, c.typeName);
    EXPECT_EQ(prompts.asked[0].types[0].extensions, std::vector<std::string>{c.extension});
    ASSERT_EQ(job.runs.size(), 1u);
    EXPECT_EQ(job.runs[0].action, "WRITE");
    EXPECT_EQ(job.runs[0].type, c.code);
    EXPECT_EQ(job.runs[0].files, std::vector<fs::path>{target});
    EXPECT_EQ(job.runs[0].variant, 3);
    EXPECT_EQ(setting("LASTEXPORT"), c.code);
    EXPECT_EQ(setting("SaveFolder"), target.parent_path().string());
  }
  EXPECT_TRUE(windows.calls.isEmpty());

  // The next export starts where the last one wrote; cancelling it stores nothing.
  prompts.asked.clear();
  prompts.chosen.reset();
  EXPECT_FALSE(commands().SaveBank(codes::kWorkbook));
  EXPECT_EQ(prompts.asked.at(0).folder, home() / ("out" + cases.back().code));
  EXPECT_EQ(setting("LASTEXPORT"), cases.back().code);
  EXPECT_TRUE(CAMTMT940::fBankFiles.get().empty());
  // A remembered folder that is gone: the desktop; none remembered: the documents.
  for (auto [stored, expected] :
       {std::pair{(home() / "gone").string(), prompts.desktop}, std::pair{std::string(), prompts.documents}}) {
    prompts.asked.clear();
    RIVIruFUNCT::SetALGEMEEN("SaveFolder", stored);
    commands().SaveBank(codes::kWorkbook);
    EXPECT_EQ(prompts.asked.at(0).folder, expected);
  }
}

TEST_F(DeskTest, TheAbnAmroQuestionSetsTheVariant) {
  createDataSet();
  struct Case {
    int64_t variant;
    std::string code, answer;
    bool asked;
    int64_t after;
  } cases[] = {
      {1, codes::kMt940, "S", false, 1},   {3, codes::kMt940, "S", false, 3}, {5, codes::kMt940, "", false, 5},
      {2, codes::kMt940, "S", true, 6},    {2, codes::kMt940, "U", true, 2},  {6, codes::kMt940, "U", true, 2},
      {6, codes::kMt940, "S", true, 6},    {2, codes::kCamt053, "S", false, 2}, {6, codes::kOfx, "U", false, 6},
  };
  const fs::path target = home() / "out.txt";
  for (bool cancel : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.variant) + " " + c.code + " " + c.answer + (cancel ? " cancelled" : ""));
      windows.calls.clear();
      job.runs.clear();
      RIVIruFUNCT::iBankSELECTED = c.variant;
      RIVIruFUNCT::sSHARE = c.answer;
      prompts.chosen = cancel ? std::nullopt : std::optional<fs::path>(target);
      commands().SaveBank(c.code);
      EXPECT_EQ(windows.calls.contains("AskStructuredDescriptions"), c.asked);
      // The answer stays in force also when the save dialog is then cancelled.
      EXPECT_EQ(RIVIruFUNCT::iBankSELECTED, c.after);
      if (!cancel) {
        EXPECT_EQ(job.runs.at(0).variant, c.after);
      }
    }
}

TEST_F(DeskTest, AnHtmlPageIsOpenedOnlyWhenTheExportWroteIt) {
  createDataSet();
  const fs::path page = home() / "page.htm";
  prompts.chosen = page;
  job.work = [&] { put(page, "<html></html>"); };
  job.flagError = true;  // an error report first, the page all the same
  commands().SaveBank(codes::kHtml);
  EXPECT_EQ(prompts.opened, std::vector<fs::path>{page});
  EXPECT_EQ(windows.calls, QStringList{"ShowErrorReport"});
  EXPECT_EQ(setting("LASTEXPORT"), codes::kHtml);

  // A job that wrote nothing: neither the old page of that name nor a missing one.
  job.work = nullptr;
  prompts.opened.clear();
  commands().SaveBank(codes::kHtml);
  fs::remove(page);
  commands().SaveBank(codes::kHtml);
  EXPECT_TRUE(prompts.opened.empty());
  // Other formats are never opened.
  prompts.chosen = home() / "out.xlsx";
  job.work = [&] { put(home() / "out.xlsx", "PK"); };
  commands().SaveBank(codes::kWorkbook);
  EXPECT_TRUE(prompts.opened.empty());
}

TEST_F(DeskTest, AnExportWithoutDataSetSaysSoInTheUsersLanguage) {
  prompts.chosen = home() / "out.xlsx";
  RIVIruFUNCT::iBankSELECTED = 2;
  for (const char* language : {"NL", "EN"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    prompts.messages.clear();
    const std::vector<const tallymar::jobs::Format*> exports = tallymar::jobs::StandardFormats().exports();
    ASSERT_FALSE(exports.empty());
    for (const tallymar::jobs::Format* format : exports)
      EXPECT_FALSE(commands().SaveBank(format->code)) << format->code;
    // One sentence per attempt, nothing asked, no job, no error report.
    EXPECT_EQ(prompts.messages, std::vector<std::string>(exports.size(), RIVIruFUNCT::Tekst(104)));
    EXPECT_FALSE(RIVIruFUNCT::Tekst(104).empty());
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(job.runs.empty());
    EXPECT_TRUE(windows.calls.isEmpty());
    EXPECT_EQ(setting("LASTEXPORT"), "");
  }
  EXPECT_NE(RIVIruFUNCT::Tekst(104), "Geen bankbestand geopend");
}

TEST_F(DeskTest, SavingACopy) {
  const fs::path target = home() / "copies" / "mine.VRQ";
  fs::create_directories(target.parent_path());
  prompts.chosen = target;
  RIVIruFUNCT::SetALGEMEEN("SaveFolder", "before");

  // Without a data set nothing is written, and the user is told.
  commands().SaveDataSetCopy();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(prompts.messages, std::vector<std::string>{RIVIruFUNCT::Tekst(104)});
  EXPECT_EQ(setting("SaveFolder"), "before");
  EXPECT_EQ(prompts.asked.at(0).title, RIVIruFUNCT::Tekst(201));
  EXPECT_EQ(prompts.asked.at(0).suggested, RIVIruFUNCT::Tekst(13));
  ASSERT_EQ(prompts.asked.at(0).types.size(), 2u);
  EXPECT_EQ(prompts.asked.at(0).types[1].extensions, std::vector<std::string>{"*"});

  // Over an existing file: the whole copy, no temporary file left.
  createDataSet();
  put(target, "an older copy");
  prompts.messages.clear();
  commands().SaveDataSetCopy();
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_TRUE(readFile(target) == readFile(dataSet()));
  EXPECT_EQ(filesIn(target.parent_path()), std::vector<fs::path>{target});
  EXPECT_EQ(setting("SaveFolder"), target.parent_path().string());

  // A target that cannot be written: a message, never silent success.
  prompts.chosen = home() / "no-such-folder" / "x.VRQ";
  commands().SaveDataSetCopy();
  EXPECT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(setting("SaveFolder"), target.parent_path().string());

  // Cancelled: nothing at all.
  prompts.chosen.reset();
  prompts.messages.clear();
  commands().SaveDataSetCopy();
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(DeskTest, ACopyGetsTheDataSetsExtensionUnlessItsNameEndsInIt) {
  createDataSet();
  const fs::path folder = home() / "copies";
  fs::create_directories(folder);
  struct Case {
    std::string typed, written;
  } cases[] = {
      {"Database exporteren", "Database exporteren.VRQ"},
      {"januari.", "januari.VRQ"},
      {"mine.vrq", "mine.vrq"},
      {"Jaar.Vrq", "Jaar.Vrq"},
      // A name that ends otherwise keeps what it ends in, and gets the extension.
      {"kopie.2024", "kopie.2024.VRQ"},
      {"kwartaal.2024.vrq.bak", "kwartaal.2024.vrq.bak.VRQ"},
  };
  for (const auto& c : cases) {
    prompts.chosen = folder / c.typed;
    commands().SaveDataSetCopy();
    EXPECT_TRUE(fs::is_regular_file(folder / c.written)) << c.typed;
    EXPECT_TRUE(readFile(folder / c.written) == readFile(dataSet())) << c.typed;
    if (c.typed != c.written) {
      EXPECT_FALSE(fs::exists(folder / c.typed)) << c.typed;
    }
  }
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(DeskTest, LoadingACopy) {
  createDataSet();
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"Amt", "1.5"}});
  const std::string current = readFile(dataSet());
  RIVIruFUNCT::SetALGEMEEN("OpenFolder", "before");
  // What the data set's folder holds: a load leaves no temporary file beside it.
  const std::vector<fs::path> homeFiles = filesIn(home());

  chooseAccounts({"NL91ABNA0417164300"});
  const std::string chosen = RIVIruFUNCT::sMainFilter.get();

  // Cancelled: nothing changes, the scope neither.
  EXPECT_FALSE(commands().LoadDataSetCopy());
  EXPECT_EQ(setting("OpenFolder"), "before");
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), chosen);
  EXPECT_EQ(prompts.asked.at(0).title, RIVIruFUNCT::Tekst(14));
  EXPECT_EQ(prompts.asked.at(0).types.at(0).name, "Tallymar database");

  // A copy that cannot be read keeps the data set in use, and says so.
  prompts.chosen = home() / "gone.VRQ";
  EXPECT_FALSE(commands().LoadDataSetCopy());
  EXPECT_TRUE(readFile(dataSet()) == current);
  EXPECT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(filesIn(home()), homeFiles);

  // Choosing the data set itself is a refresh that keeps it.
  prompts.chosen = dataSet();
  EXPECT_TRUE(commands().LoadDataSetCopy());
  EXPECT_TRUE(readFile(dataSet()) == current);
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), chosen);

  // Only a data set of ours takes its place: anything else is refused with the
  // reason, and the data set in use stays, with the scope chosen for it.
  std::string noise(5000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  put(home() / "kept" / "noise.VRQ", noise);
  put(home() / "kept" / "empty.VRQ", "");
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(home() / "kept" / "no-balances.VRQ", true));
    db.executeOrThrow("CREATE TABLE Transactions (StmtIBAN TEXT, Amt REAL)");
  }
  // The reason is one sentence in the user's language, without the engine's words.
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("FR"));
  for (const char* name : {"noise.VRQ", "empty.VRQ", "no-balances.VRQ"}) {
    SCOPED_TRACE(name);
    prompts.messages.clear();
    prompts.chosen = home() / "kept" / name;
    EXPECT_FALSE(commands().LoadDataSetCopy());
    EXPECT_TRUE(readFile(dataSet()) == current);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find(name), std::string::npos) << prompts.messages[0];
    EXPECT_EQ(prompts.messages[0], prompts.chosen->string() +
                                       "\nCe fichier n'est pas un jeu de données Tallymar ; le jeu de données utilisé "
                                       "n'a pas été modifié.");
    EXPECT_EQ(filesIn(home()), homeFiles);
    EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), chosen);
  }

  // A copy of a data set replaces it byte for byte, and the scope chosen for the
  // old one goes; a stale journal of the old one goes too.
  const fs::path copy = home() / "kept" / "old.VRQ";
  fs::copy_file(dataSet(), copy);
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(copy, false));
    db.executeOrThrow("INSERT INTO Transactions (StmtIBAN, Amt) VALUES ('NL69INGB0123456789', 2.5)");
  }
  const std::string copied = readFile(copy);
  put(dataSet().string() + "-journal", "stale");
  prompts.chosen = copy;
  prompts.messages.clear();
  EXPECT_TRUE(commands().LoadDataSetCopy()) << ::testing::PrintToString(prompts.messages);
  EXPECT_TRUE(readFile(dataSet()) == copied);
  EXPECT_FALSE(fs::exists(dataSet().string() + "-journal"));
  EXPECT_EQ(setting("OpenFolder"), copy.parent_path().string());
  EXPECT_EQ(filesIn(home()), homeFiles);
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "|");
}

TEST_F(DeskTest, ACopyFromAnOlderVersionIsUpgradedByTheRefreshAfterTheLoad) {
  const fs::path copy = home() / "old.VRQ";
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(copy, true));
    db.executeOrThrow("CREATE TABLE Transactions (StmtIBAN TEXT, BookgDt TEXT, ValDt TEXT, Amt REAL, StmtCcy TEXT)");
    db.executeOrThrow("CREATE TABLE Balansen (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT)");
    db.executeOrThrow("CREATE TABLE Generiek (veld TEXT, info TEXT)");
    db.executeOrThrow("INSERT INTO Generiek VALUES ('IBAN', 'NL91ABNA0417164300'), ('transactions', '1')");
  }
  prompts.chosen = copy;
  ASSERT_TRUE(commands().LoadDataSetCopy());
  const std::string status = tallymar::app::RefreshDataSetStatus();
  EXPECT_NE(status.find("NL91ABNA0417164300"), std::string::npos) << status;
  std::set<std::string> columns;
  for (const auto& row : query("PRAGMA table_info(Transactions)")) columns.insert(row.at(1));
  for (const char* column : {"InstdAmt", "XchgRate", "BtchPmtInfId", "BtchTtlAmt", "RmtInfRef", "AddtlRmtInf"})
    EXPECT_TRUE(columns.count(column)) << column;
}

TEST_F(DeskTest, RenumberingOutcomes) {
  auto numbers = [] { return query("SELECT StmtElctrncSeqNb FROM Transactions ORDER BY rowid"); };
  // No or Cancel: nothing, and no second message.
  createDataSet();
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300"},
                  {"ValDt", "2024-02-03"},
                  {"BookgDt", "2024-02-03"},
                  {"StmtElctrncSeqNb", "7"},
                  {"Amt", "10"},
                  {"CdtDbtInd", "CRDT"},
                  {"StmtCcy", "EUR"}});
  for (auto answer : {DeskPrompts::Answer::No, DeskPrompts::Answer::Cancel}) {
    prompts.answer = answer;
    commands().RenumberStatementsByDay();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(numbers(), (std::vector<std::vector<std::string>>{{"7"}}));
  }
  EXPECT_EQ(prompts.asked.at(0).title, RIVIruFUNCT::Tekst(245));

  // Yes: renumbered by year and day, then what was done: one entry of one account
  // in one day statement.
  prompts.answer = DeskPrompts::Answer::Yes;
  commands().RenumberStatementsByDay();
  const std::string done = CAMTMT940::DayStatementsMessage({1, 1, 1, 0, 0, {}});
  EXPECT_EQ(prompts.messages, std::vector<std::string>{done});
  EXPECT_EQ(numbers(), (std::vector<std::vector<std::string>>{{"034"}}));

  // A data set whose balances cannot be replaced: the reason, not "done", and the
  // numbers as they were.
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), false));
    db.executeOrThrow("UPDATE Transactions SET StmtElctrncSeqNb = '7'");
    db.executeOrThrow("DROP TABLE Balansen");
  }
  prompts.messages.clear();
  commands().RenumberStatementsByDay();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_NE(prompts.messages[0], done);
  EXPECT_FALSE(prompts.messages[0].empty());
  EXPECT_EQ(numbers(), (std::vector<std::vector<std::string>>{{"7"}}));

  // A data set that is no database: the failure, not "done".
  writeFile(dataSet(), std::string(5000, 'x'));
  prompts.messages.clear();
  commands().RenumberStatementsByDay();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_NE(prompts.messages[0].find("cannot be opened"), std::string::npos) << prompts.messages[0];

  // No data set: told so, not "done".
  fs::remove(dataSet());
  prompts.messages.clear();
  commands().RenumberStatementsByDay();
  EXPECT_EQ(prompts.messages, std::vector<std::string>{RIVIruFUNCT::Tekst(104)});
}

}  // namespace
