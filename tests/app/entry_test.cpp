// The program's entry decides between the batch conversion and the desktop before
// anything graphical exists.
#include "support/test_support.h"

using namespace tallymar::test;

namespace {

class EntryTest : public StoreTest {};

TEST_F(EntryTest, HelpAndBatchNeedNoDisplay) {
  // A platform that cannot start makes any QApplication abort the process.
  const std::map<std::string, std::string> noDisplay{
      {"QT_QPA_PLATFORM", "no-such-platform"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"TALLYMAR_HOME", home().string()}};
  for (const char* help : {"-h", "--help"}) {
    ProgramResult r = runProgram({tallymarExe().string(), help}, noDisplay);
    EXPECT_EQ(r.exitCode, 0) << help;
    EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
  }
  const fs::path out = home() / "copy.sqlite";
  ProgramResult r = runProgram(
      {tallymarExe().string(), fixture("camt/statement.xml").string(), "-e", "DBASE", "-o", out.string()}, noDisplay);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(out));
  // Without arguments the desktop starts, and with no platform it cannot.
  r = runProgram({tallymarExe().string()}, noDisplay);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("no-such-platform"), std::string::npos) << r.err;
  // One existing file, as a file manager hands it over, opens the desktop to import
  // it; a name that is no file stays a (malformed) conversion line.
  r = runProgram({tallymarExe().string(), fixture("camt/statement.xml").string()}, noDisplay);
  EXPECT_NE(r.err.find("no-such-platform"), std::string::npos) << r.err;
  r = runProgram({tallymarExe().string(), (home() / "absent.sta").string()}, noDisplay);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.err.find("no-such-platform"), std::string::npos) << r.err;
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
