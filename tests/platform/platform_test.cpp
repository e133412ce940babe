#include "support/test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/paths.h"

using namespace tallymar::test;
namespace platform = tallymar::platform;

namespace {

TEST(EncodingTest, Conversions) {
  EXPECT_EQ(platform::windows1252ToUtf8("Soci\xE9t\xE9 \x80"), "Soci\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(platform::utf8ToWindows1252("Soci\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xE2\x98\x83"), "Soci\xE9t\xE9 \x80 ?");
  EXPECT_EQ(platform::toUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(platform::toUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(platform::convertEncoding("\xE9", "ISO-8859-1", "UTF-8"), std::optional<std::string>("\xC3\xA9"));
  EXPECT_FALSE(platform::convertEncoding("\xFF", "UTF-8", "ISO-8859-1").has_value());
  EXPECT_FALSE(platform::isValidUtf8("\xC0\x80"));       // overlong
  EXPECT_FALSE(platform::isValidUtf8("\xED\xA0\x80"));   // surrogate
  EXPECT_TRUE(platform::isValidUtf8("\xF0\x9F\x98\x80"));
  // A byte above 127 is found wherever it stands: in a whole eight-byte word or in the tail.
  EXPECT_TRUE(platform::isAscii(""));
  EXPECT_TRUE(platform::isAscii("seventeen bytes!\x7F"));
  for (size_t at = 0; at < 17; ++at) {
    std::string text(17, 'a');
    text[at] = '\x80';
    EXPECT_FALSE(platform::isAscii(text)) << at;
  }
  EXPECT_EQ(platform::foldToAscii("Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale \xC5\x81\xC3\xB3\xC4\x91 \xE2\x82\xAC"),
            "Societe Generale Lod ?");
}

class FilesTest : public StoreTest {};

TEST_F(FilesTest, AtomicFileAppearsOnlyOnCommit) {
  fs::path target = home() / "out.txt";
  {
    platform::AtomicFile f(target);
    ASSERT_TRUE(f.open());
    EXPECT_TRUE(f.write("half"));
    EXPECT_FALSE(fs::exists(target));
  }  // not committed: nothing left behind
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(filesIn(home()).size(), 0u);

  platform::AtomicFile f(target);
  ASSERT_TRUE(f.open());
  {
    platform::BufferedWriter w(f, 4);
    w << "hello " << "world";
    ASSERT_TRUE(w.flush());
  }
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(readFile(target), "hello world");

  platform::AtomicFile bad(home() / "no-such-folder" / "x.txt");
  EXPECT_FALSE(bad.open());
  EXPECT_FALSE(bad.error().empty());
}

// A target whose name is as long as the file system allows still gets its
// temporary file: the temporary name does not grow with the target's.
TEST_F(FilesTest, TemporaryNamesAreShort) {
  const fs::path target = home() / (std::string(250, 'n') + ".xml");
  platform::AtomicFile f(target);
  ASSERT_TRUE(f.open()) << f.error();
  ASSERT_TRUE(f.write("whole"));
  ASSERT_TRUE(f.commit()) << f.error();
  EXPECT_EQ(readFile(target), "whole");
  EXPECT_LE(platform::temporaryName().size(), 30u);
}

// A file of a run that is gone is removed: a process id no process has, a run
// killed whose parent has not yet collected it (a zombie), and a run whose number
// a later process has been given. A run that may still write keeps its file.
TEST_F(FilesTest, StaleTemporaryFilesOfEndedRunsAreRemoved) {
  // A process id that no process has right now.
  long gone = 4'000'000;
  while (::kill(static_cast<pid_t>(gone), 0) == 0 || errno != ESRCH) --gone;
  const pid_t zombie = ::fork();
  ASSERT_GE(zombie, 0);
  if (zombie == 0) ::_exit(0);
  // The child has ended once its state says so; it is collected only at the end.
  for (int i = 0; i < 500; ++i) {
    const auto stat = platform::readFileBytes("/proc/" + std::to_string(zombie) + "/stat");
    if (!stat || stat->find(") Z ") != std::string::npos) break;
    ::usleep(10'000);
  }
  const std::string stale = ".tm" + std::to_string(gone) + "-0badf00d.tmp";
  const std::string ended = ".tm" + std::to_string(zombie) + "-0badf00d.tmp";
  const std::string running = ".tm" + std::to_string(::getppid()) + "-0badf00d.tmp";  // a live process
  const std::string numberGivenAgain = ".tm" + std::to_string(::getppid()) + "-00c0ffee.tmp";
  const std::string own = platform::temporaryName();
  for (const std::string& name : {stale, ended, running, numberGivenAgain, own, std::string(".tmnotapid-0badf00d.tmp"),
                                  std::string("statement.xml")})
    writeFile(home() / name, "x");
  // Last written long before the live process started.
  fs::last_write_time(home() / numberGivenAgain, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
  EXPECT_EQ(platform::removeStaleTemporaryFiles(home()), 3);
  for (const std::string& name : {stale, ended, numberGivenAgain}) EXPECT_FALSE(fs::exists(home() / name)) << name;
  EXPECT_EQ(filesIn(home()).size(), 4u);
  int status = 0;
  EXPECT_EQ(::waitpid(zombie, &status, 0), zombie);
}

// Files that take their places together, in a run killed at each step of it: before
// they were put in place (all written), before the first took its place, after one
// did. The folder shows an earlier export's files, or after the next run's clean-up
// (what the next export to the folder does first) all of the new ones: never a mix,
// and nothing of the killed run is left.
TEST_F(FilesTest, FilesThatTakeTheirPlacesTogetherDoSoAllOrNoneAfterAKill) {
  struct Case {
    const char* label;
    int stopAt;  // -1: before the commit; n: once n files took their places
    bool nowNew;
  };
  const Case cases[] = {{"killed before the commit", -1, false},
                        {"killed before the first file took its place", 0, true},
                        {"killed after one file took its place", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = home() / "parts";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name : {"o_001.XLSX", "o_002.XLSX", "o_003.XLSX"}) writeFile(folder / name, "earlier");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::AtomicFile first(folder / "o_001.XLSX"), second(folder / "o_002.XLSX");
      if (!first.open() || !second.open() || !first.write("new") || !second.write("new")) ::_exit(2);
      if (c.stopAt < 0) ::raise(SIGKILL);
      platform::AtomicFile* failed = nullptr;
      platform::AtomicFile::commitTogether({&first, &second}, {folder / "o_003.XLSX"}, failed, [&](size_t placed) {
        if (static_cast<int>(placed) == c.stopAt) ::raise(SIGKILL);
      });
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    platform::removeStaleTemporaryFiles(folder);
    const std::vector<fs::path> expected =
        c.nowNew ? std::vector<fs::path>{folder / "o_001.XLSX", folder / "o_002.XLSX"}
                 : std::vector<fs::path>{folder / "o_001.XLSX", folder / "o_002.XLSX", folder / "o_003.XLSX"};
    EXPECT_EQ(filesIn(folder), expected);
    for (const fs::path& file : filesIn(folder)) EXPECT_EQ(readFile(file), c.nowNew ? "new" : "earlier") << file;
  }
  // A record planted by someone else in a shared folder, naming a file elsewhere,
  // is not acted on: it goes as any stale temporary file, and the file stays.
  const fs::path folder = home() / "parts", elsewhere = home() / "elsewhere.txt";
  writeFile(elsewhere, "kept");
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(gone, &status, 0), gone);
  const std::string record = std::string("tallymar: files that take their places together\n") + '\0' +
                             elsewhere.string() + '\0' + "end\n";
  writeFile(folder / (".tm" + std::to_string(gone) + "-0badf00d.tmp"), record);
  platform::removeStaleTemporaryFiles(folder);
  EXPECT_EQ(readFile(elsewhere), "kept");
  EXPECT_EQ(filesIn(folder).size(), 2u);
}

TEST_F(FilesTest, FolderLockIsExclusiveUntilReleased) {
  platform::FolderLock first, second;
  ASSERT_TRUE(first.acquire(home(), std::chrono::milliseconds(0))) << first.error();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(second.acquire(home(), std::chrono::milliseconds(200)));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(200));  // it waited first
  EXPECT_NE(second.error().find(home().string()), std::string::npos) << second.error();
  first.release();
  EXPECT_TRUE(second.acquire(home(), std::chrono::milliseconds(0))) << second.error();
  EXPECT_FALSE(first.acquire(home() / "missing", std::chrono::milliseconds(0)));
}

TEST_F(FilesTest, ReadFileBytesHonoursTheLimit) {
  writeFile(home() / "f", "0123456789");
  EXPECT_EQ(platform::readFileBytes(home() / "f", 4), std::optional<std::string>("0123"));
  EXPECT_EQ(platform::readFileBytes(home() / "f"), std::optional<std::string>("0123456789"));
  EXPECT_FALSE(platform::readFileBytes(home() / "missing").has_value());
}

TEST(PathsTest, ApplicationDataFolderOrder) {
  const char* saved = std::getenv("TALLYMAR_HOME");
  std::string keep = saved ? saved : "";
  ::setenv("TALLYMAR_HOME", "/x/home", 1);
  EXPECT_EQ(platform::applicationDataFolder(), fs::path("/x/home"));
  ::unsetenv("TALLYMAR_HOME");
  ::setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(platform::applicationDataFolder(), fs::path("/x/data/Tallymar"));
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/x/user", 1);
  EXPECT_EQ(platform::applicationDataFolder(), fs::path("/x/user/.local/share/Tallymar"));
  if (saved) ::setenv("TALLYMAR_HOME", keep.c_str(), 1);
}

TEST(ClockTest, LocalTimeCarriesTheRealOffset) {
  ::setenv("TZ", "Europe/Amsterdam", 1);
  ::tzset();
  // 2024-01-15 12:00 UTC is winter time (+01:00); 2024-07-15 12:00 UTC summer time (+02:00).
  auto winter = std::chrono::system_clock::from_time_t(1705320000);
  auto summer = std::chrono::system_clock::from_time_t(1721044800);
  EXPECT_EQ(platform::isoLocalWithOffset(winter), "2024-01-15T13:00:00+01:00");
  EXPECT_EQ(platform::isoLocalWithOffset(summer), "2024-07-15T14:00:00+02:00");
  platform::setClockForTesting([=] { return summer; });
  EXPECT_EQ(platform::now(), summer);
  platform::setClockForTesting(nullptr);
}

}  // namespace
