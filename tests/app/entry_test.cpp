// The program's entry decides between the batch conversion and the desktop before
// anything graphical exists.
#include "support/test_support.h"

using namespace tallymar::test;

namespace {

class EntryTest : public StoreTest {};

// A platform that cannot start makes any QApplication abort the process.
std::map<std::string, std::string> noDisplay(const fs::path& home) {
  return {{"QT_QPA_PLATFORM", "no-such-platform"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
          {"TALLYMAR_HOME", home.string()}};
}

TEST_F(EntryTest, HelpAndBatchNeedNoDisplay) {
  for (const char* help : {"-h", "--help"}) {
    ProgramResult r = runProgram({tallymarExe().string(), help}, noDisplay(home()));
    EXPECT_EQ(r.exitCode, 0) << help;
    EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
  }
  // Outside the data folder (home()), where no output may be.
  const fs::path out = home() / "exports" / "copy.sqlite";
  fs::create_directories(out.parent_path());
  ProgramResult r = runProgram(
      {tallymarExe().string(), fixture("camt/statement.xml").string(), "-e", "DBASE", "-o", out.string()},
      noDisplay(home()));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(out));
  // A name that is no file stays a (malformed) conversion line: no window is tried.
  r = runProgram({tallymarExe().string(), (home() / "absent.sta").string()}, noDisplay(home()));
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.err.find("no-such-platform"), std::string::npos) << r.err;
}

TEST_F(EntryTest, WithoutArgumentsOrWithOneFileTheDesktopStarts) {
  if (!desktopBuilt()) GTEST_SKIP() << "the desktop program is not part of this build";
  // With no platform the desktop cannot start, which shows that it was the one tried.
  ProgramResult r = runProgram({tallymarExe().string()}, noDisplay(home()));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no-such-platform"), std::string::npos) << r.err;
  // One existing file, as a file manager hands it over, opens the desktop to import it.
  r = runProgram({tallymarExe().string(), fixture("camt/statement.xml").string()}, noDisplay(home()));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no-such-platform"), std::string::npos) << r.err;
}

TEST_F(EntryTest, AWindowWithoutADesktopSessionSaysHowToConvertAndExits1) {
  if (!desktopBuilt()) GTEST_SKIP() << "the desktop program is not part of this build";
  struct Case {
    const char* display;
    const char* waylandDisplay;
    const char* platform;
    const char* why;
  } cases[] = {
      {"", "", "", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      // No X server listens there: Qt's own start fails, and says so, before ours.
      {":87", "", "", "the display cannot be opened (DISPLAY=:87)"},
      {"", "", "no-such-platform", "the platform QT_QPA_PLATFORM=no-such-platform cannot be started"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display) + "/" + c.platform);
    const ProgramResult r = runProgram({tallymarExe().string()}, {{"DISPLAY", c.display},
                                                                  {"WAYLAND_DISPLAY", c.waylandDisplay},
                                                                  {"QT_QPA_PLATFORM", c.platform},
                                                                  {"TALLYMAR_HOME", home().string()}});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("tallymar: the window needs a desktop session"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tallymar INPUT -e TYPE -o OUTPUT"), std::string::npos) << r.err;
  }
}

TEST_F(EntryTest, AWindowStartWithoutTheDesktopProgramSaysSo) {
  // The conversion program alone in a folder: the hand-over to the window program
  // fails with a message and an exit code, never silently.
  const fs::path alone = home() / "bin" / "tallymar";
  fs::create_directories(alone.parent_path());
  fs::copy_file(tallymarExe(), alone);
  ProgramResult r = runProgram({alone.string()}, {{"TALLYMAR_HOME", home().string()}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot start " + (alone.parent_path() / "tallymar-desktop").string()), std::string::npos)
      << r.err;
}

}  // namespace
