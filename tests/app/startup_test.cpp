// The headless start-up: what a first start creates, which stored choices it
// restores, how it steps the stored version, and what happens with settings it
// cannot read.
#include "support/test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <map>

#include "app/startup.h"
#include "jobs/data_folder_lock.h"
#include "jobs/data_set_swap.h"
#include "platform/folder_lock.h"
#include "store/database/db.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

using namespace tallymar::test;
using tallymar::app::RunHeadlessStartup;

namespace {

class StartupTest : public StoreTest {
 protected:
  // A settings database with exactly these rows of Algemeen, in order.
  void storeRows(const std::vector<std::pair<std::string, std::string>>& rows) {
    fs::remove(home() / "main.sqlite");
    ASSERT_EQ(RIVIruFUNCT::OpenSettingsDatabase().result, RIVIruFUNCT::SettingsOpenResult::Ok);
    tallymar::db::Connection db;
    ASSERT_TRUE(RIVIruFUNCT::ConnectSettings(db));
    db.executeOrThrow("DELETE FROM Algemeen");
    for (const auto& [tag, info] : rows)
      db.prepare("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)").bind(1, tag).bind(2, info).run();
  }
  std::vector<std::vector<std::string>> settingRows(const std::string& tag) {
    tallymar::db::Connection db;
    EXPECT_TRUE(RIVIruFUNCT::ConnectSettings(db));
    auto st = db.prepare("SELECT Info FROM Algemeen WHERE Tag = ?");
    st.bind(1, tag);
    std::vector<std::vector<std::string>> rows;
    while (st.step()) rows.push_back({st.text(0)});
    return rows;
  }
};

TEST_F(StartupTest, FirstStart) {
  fs::remove_all(home());
  auto r = RunHeadlessStartup();
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(fs::exists(home() / "main.sqlite"));
  EXPECT_TRUE(r.settingsRead);
  EXPECT_EQ(r.lastExport, "");
  EXPECT_EQ(r.bankVariant, 1);
  EXPECT_FALSE(r.valueDate);
  EXPECT_FALSE(RIVIruFUNCT::bUSEvalDT);
  EXPECT_EQ(RIVIruFUNCT::sTaal, "NL");
  EXPECT_EQ(settingRows("Progversion"), (std::vector<std::vector<std::string>>{{"1.6"}}));
  EXPECT_TRUE(settingRows("Taal").empty());
  EXPECT_EQ(RIVIruFUNCT::Tekst(207), "Annuleren");
}

TEST_F(StartupTest, StoredChoices) {
  struct Case {
    const char* lastExport;
    const char* variant;
    const char* dateKind;
    int64_t bankVariant;
    bool valueDate;
  } cases[] = {
      {"10", "2", "true", 2, true},  {"96", "3", "false", 3, false}, {"21", "5", "1", 5, false},
      {"", "4", "", 1, false},       {"11", "6", "TRUE", 1, false},  {"20", "99", "true", 1, true},
      {"95", "", "true", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lastExport) + "/" + c.variant + "/" + c.dateKind);
    storeRows({{"Progversion", "1.6"},
               {"LASTEXPORT", c.lastExport},
               {"CAMT053EXPORT", c.variant},
               {"DATETYPEEXPORT", c.dateKind}});
    auto r = RunHeadlessStartup();
    ASSERT_TRUE(r.settingsRead);
    EXPECT_EQ(r.lastExport, c.lastExport);
    EXPECT_EQ(r.bankVariant, c.bankVariant);
    EXPECT_EQ(RIVIruFUNCT::iBankSELECTED, c.bankVariant);
    EXPECT_EQ(r.valueDate, c.valueDate);
    EXPECT_EQ(RIVIruFUNCT::bUSEvalDT, c.valueDate);
  }
}

TEST_F(StartupTest, VersionStepping) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<std::string> steps;
    std::vector<std::vector<std::string>> stored;
  } cases[] = {
      // The running version: nothing is called or written, so both rows stay.
      {{{"Progversion", "1.6"}, {"Progversion", "1.6"}}, {}, {{"1.6"}, {"1.6"}}},
      {{{"Progversion", "1.2"}}, {"1.3", "1.4", "1.5", "1.6"}, {{"1.6"}}},
      {{{"Progversion", "1.7"}}, {}, {{"1.6"}}},
      {{{"Progversion", "0.9"}}, {}, {{"1.6"}}},
      // Of two rows the last one visited counts.
      {{{"Progversion", "1.6"}, {"Progversion", "1.4"}}, {"1.5", "1.6"}, {{"1.6"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows.back().second);
    storeRows(c.rows);
    RIVIruFUNCT::Updatebegeleider("1.6");  // clears the record of the last run's steps
    ASSERT_TRUE(RunHeadlessStartup().ok);
    EXPECT_EQ(RIVIruFUNCT::LastVersionSteps(), c.steps);
    EXPECT_EQ(settingRows("Progversion"), c.stored);
  }
}

TEST_F(StartupTest, DuplicateSettingRows) {
  // The language is read from every row (the last one counts); the export choices
  // through the one-row read, which gives nothing for a tag in two rows.
  storeRows({{"Progversion", "1.6"},
             {"Taal", "DE"},
             {"Taal", "FR"},
             {"LASTEXPORT", "10"},
             {"LASTEXPORT", "20"},
             {"CAMT053EXPORT", "3"},
             {"CAMT053EXPORT", "3"}});
  auto r = RunHeadlessStartup();
  EXPECT_EQ(RIVIruFUNCT::sTaal, "FR");
  EXPECT_EQ(RIVIruFUNCT::Tekst(207), "Annuler");
  EXPECT_EQ(r.lastExport, "");
  EXPECT_EQ(r.bankVariant, 1);
}

// While it lives, the locale's variables are the given ones ("" for one not set),
// as a user's session sets them; the others of LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG are not set.
class LocaleIs {
 public:
  explicit LocaleIs(const std::map<std::string, std::string>& values) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      if (const char* was = std::getenv(name)) before_[name] = was;
      const auto it = values.find(name);
      if (it != values.end() && !it->second.empty())
        ::setenv(name, it->second.c_str(), 1);
      else
        ::unsetenv(name);
    }
  }
  ~LocaleIs() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      const auto it = before_.find(name);
      if (it != before_.end())
        ::setenv(name, it->second.c_str(), 1);
      else
        ::unsetenv(name);
    }
  }
  LocaleIs(const LocaleIs&) = delete;
  LocaleIs& operator=(const LocaleIs&) = delete;

 private:
  std::map<std::string, std::string> before_;
};

// Until a language is chosen with the window's flag button the program speaks
// Dutch, whatever language the user's locale asks for; a choice made holds.
TEST_F(StartupTest, UntilALanguageIsChosenTheProgramSpeaksDutch) {
  const LocaleIs german(std::map<std::string, std::string>{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:fr"}});
  fs::remove_all(home());
  ASSERT_TRUE(RunHeadlessStartup().ok);
  EXPECT_EQ(RIVIruFUNCT::sTaal, "NL");
  EXPECT_EQ(RIVIruFUNCT::Tekst(207), "Annuleren");
  EXPECT_TRUE(settingRows("Taal").empty());

  // A choice made in the window holds.
  for (const char* chosen : {"FR", "NL"}) {
    SCOPED_TRACE(chosen);
    RIVIruFUNCT::SetALGEMEEN("Taal", chosen);
    ASSERT_TRUE(RunHeadlessStartup().ok);
    EXPECT_EQ(RIVIruFUNCT::sTaal, chosen);
    EXPECT_EQ(RIVIruFUNCT::Tekst(207), std::string(chosen) == "FR" ? "Annuler" : "Annuleren");
  }
}

TEST_F(StartupTest, TheCommandLineSpeaksTheLanguageTheWindowWould) {
  // Cut off inside an entry: the error report ends with the syntax error's hint,
  // one of the program's texts.
  const fs::path input = home() / "in" / "cut.xml";
  fs::create_directories(input.parent_path());
  writeFile(input,
            "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">"
            "<BkToCstmrStmt><Stmt><Ntry><Amt Ccy=\"EUR\">1.00</Amt>\n");
  const auto convert = [&] {
    return runProgram(
        {tallymarExe().string(), input.string(), "-e", "MT940", "-o", (home() / "in" / "out.940").string()},
        {{"TALLYMAR_HOME", home().string()}, {"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", ""}});
  };
  ProgramResult r = convert();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Het bestand bevat een syntaxfout"), std::string::npos) << r.err;

  RIVIruFUNCT::SetALGEMEEN("Taal", "FR");
  r = convert();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Le fichier contient une erreur de syntaxe"), std::string::npos) << r.err;
}

TEST_F(StartupTest, SettingsUnderAnotherKeyAreLeftAlone) {
  ::setenv("TALLYMAR_SETTINGS_KEY", "another-key-0000", 1);
  storeRows({{"Progversion", "1.2"}, {"Taal", "EN"}, {"CAMT053EXPORT", "3"}, {"LASTEXPORT", "10"}});
  ::unsetenv("TALLYMAR_SETTINGS_KEY");
  const std::string before = readFile(home() / "main.sqlite");
  auto r = RunHeadlessStartup();
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.settingsRead);
  EXPECT_EQ(r.lastExport, "");
  EXPECT_EQ(RIVIruFUNCT::iBankSELECTED, 99);
  EXPECT_TRUE(RIVIruFUNCT::bUSEvalDT);
  EXPECT_EQ(readFile(home() / "main.sqlite"), before);
  // The texts still come up (in Dutch), so no message or status line is blank.
  EXPECT_EQ(RIVIruFUNCT::Tekst(207), "Annuleren");
}

TEST_F(StartupTest, ASettingsDatabaseThatCannotBeCreatedIsReported) {
  const fs::path blocked = home() / "blocked";
  writeFile(blocked, "a file where the data folder should be");
  ::setenv("TALLYMAR_HOME", blocked.c_str(), 1);
  auto r = RunHeadlessStartup();
  ::setenv("TALLYMAR_HOME", home().c_str(), 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message.rfind("Fout met aanmaken database. Fout : ", 0), 0u) << r.message;
  EXPECT_GT(r.message.size(), std::string("Fout met aanmaken database. Fout : ").size());
}

}  // namespace

// A run killed halfway left its new data set in place and the previous one aside:
// the window's start puts the previous one back, unless another run still works
// on the folder (then the copy is that run's own).
TEST_F(StartupTest, AWindowStartPutsBackWhatAKilledRunLeftAside) {
  createDataSet();
  addTransaction({{"StmtIBAN", "OLD"}});
  const std::string before = readFile(dataSet());
  const fs::path aside = home() / "data.prev.sqlite";
  auto killedRun = [&] {
    fs::rename(dataSet(), aside);
    createDataSet();
    addTransaction({{"StmtIBAN", "HALF"}});
  };

  killedRun();
  {
    tallymar::platform::FolderLock busy;
    ASSERT_TRUE(busy.acquire(home(), std::chrono::milliseconds(0)));
    ASSERT_TRUE(RunHeadlessStartup().ok);
    EXPECT_TRUE(readFile(aside) == before);
  }
  ASSERT_TRUE(RunHeadlessStartup().ok);
  EXPECT_TRUE(readFile(dataSet()) == before);
  EXPECT_FALSE(fs::exists(aside));
}

// A conversion holds its data folder from before its start-up; renamed as the start-up
// puts back what a killed run left (which goes back into the folder the run holds),
// the start says that, not that the settings database cannot be opened, and reads no
// settings by the old name, where no folder is made again.
TEST_F(StartupTest, ADataFolderRenamedAsTheRunBeginsIsWhatTheStartSays) {
  const fs::path folder = home() / "data", moved = home() / "moved";
  const ProgramResult run = runInChild([&](int out) {
    ::setenv("TALLYMAR_HOME", folder.c_str(), 1);
    RIVIruFUNCT::fappDATA = folder;
    createDataSet();
    addTransaction({{"StmtIBAN", "OLD"}});
    fs::rename(folder / "data.sqlite", folder / "data.prev.sqlite");
    createDataSet();
    std::string busy;
    if (!tallymar::jobs::LockDataFolder(folder, busy)) return 3;
    tallymar::jobs::SetSwapStepsForTesting([&](tallymar::jobs::SwapStep step) {
      if (step == tallymar::jobs::SwapStep::Recovering) fs::rename(folder, moved);
    });
    const auto r = RunHeadlessStartup();
    const std::string said = r.why + "\n" + r.message;
    if (::write(out, said.data(), said.size()) != static_cast<ssize_t>(said.size())) return 4;
    return r.ok && !r.settingsRead ? 0 : 5;
  });
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::string why = "the data folder " + folder.string() + " was renamed or moved to " + moved.string() +
                          " as the run began";
  EXPECT_EQ(run.out, why + "\n" + why);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(filesIn(moved), (std::vector<fs::path>{moved / "data.sqlite", moved / "main.sqlite"}));
  RIVIruFUNCT::fappDATA = moved;
  EXPECT_EQ(queryValue("SELECT StmtIBAN FROM Transactions"), "OLD");
}
