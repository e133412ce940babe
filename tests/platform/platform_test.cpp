#include "support/test_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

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

// Part files o_001 and o_002 of `content` in `folder` (named through that path),
// put in place together, replacing `replaced`; `placed` as commitTogether's.
bool commitParts(const fs::path& folder, const std::string& content, const std::vector<fs::path>& replaced,
                 const std::function<void(size_t)>& placed = {}) {
  platform::AtomicFile first(folder / "o_001.XLSX"), second(folder / "o_002.XLSX");
  if (!first.open() || !second.open() || !first.write(content) || !second.write(content)) return false;
  platform::AtomicFile* failed = nullptr;
  return platform::AtomicFile::commitTogether({&first, &second}, replaced, failed, placed);
}

// A run of commitParts in a child of this process, which stops itself at step
// `stopAt` (-1: with the files written, before the commit; n: once n files took
// their places) by `signal`: killed (SIGKILL) or held (SIGSTOP) until the test
// kills it. The child's process id once it has stopped.
pid_t commitPartsStoppedAt(const fs::path& folder, int stopAt, int signal) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (stopAt < 0) {
      platform::AtomicFile first(folder / "o_001.XLSX"), second(folder / "o_002.XLSX");
      if (first.open() && second.open() && first.write("new") && second.write("new")) ::raise(signal);
      ::_exit(2);
    }
    commitParts(folder, "new", {folder / "o_003.XLSX"}, [&](size_t placed) {
      if (static_cast<int>(placed) == stopAt) ::raise(signal);
    });
    ::_exit(3);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, WUNTRACED) != child) return -1;
  if (signal == SIGSTOP ? !WIFSTOPPED(status) : !WIFSIGNALED(status)) return -1;
  return child;
}

// What the folder holds, each file's name and content.
std::vector<std::string> folderShows(const fs::path& folder) {
  std::vector<std::string> shown;
  for (const fs::path& file : filesIn(folder)) shown.push_back(file.filename().string() + "=" + readFile(file));
  return shown;
}

std::vector<std::string> earlierParts() { return {"o_001.XLSX=earlier", "o_002.XLSX=earlier", "o_003.XLSX=earlier"}; }

void writeEarlierParts(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* name : {"o_001.XLSX", "o_002.XLSX", "o_003.XLSX"}) writeFile(folder / name, "earlier");
}

// Files that take their places together, in a run killed at each step of it: before
// they were put in place (all written), before the first took its place, after one
// did, after both did; and in a run not stopped. The folder shows an earlier
// export's files, or after the next run's clean-up (what the next export to the
// folder does first) all of the new ones, with the earlier part they replace gone:
// never a mix, and nothing of the killed run is left.
TEST_F(FilesTest, FilesThatTakeTheirPlacesTogetherDoSoAllOrNoneAfterAKill) {
  const std::vector<std::string> allNew = {"o_001.XLSX=new", "o_002.XLSX=new"};
  struct Case {
    const char* label;
    int stopAt;  // -1: before the commit; n: once n files took their places; 9: not stopped
    std::vector<std::string> shown;
  };
  const Case cases[] = {{"killed before the commit", -1, earlierParts()},
                        {"killed before the first file took its place", 0, allNew},
                        {"killed after one file took its place", 1, allNew},
                        {"killed after both took their places", 2, allNew},
                        {"not stopped", 9, allNew}};
  const fs::path folder = home() / "parts";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeEarlierParts(folder);
    if (c.stopAt == 9)
      ASSERT_TRUE(commitParts(folder, "new", {folder / "o_003.XLSX"}));
    else
      ASSERT_GT(commitPartsStoppedAt(folder, c.stopAt, SIGKILL), 0);
    platform::removeStaleTemporaryFiles(folder);
    EXPECT_EQ(folderShows(folder), c.shown);
  }
}

// A run stopped half-way through putting its files in place, and a later export of
// the same files that ends well: whether that export came while the stopped run
// still ran (held here, killed once the later export was done: the later export
// does not know it is gone) or after it was killed, what the stopped run left is
// never carried out over the later export's files. The later export's own commit
// retires the record of a run that is gone; one that still ran then is passed over
// by every clean-up after, as its files are no longer what it left.
TEST_F(FilesTest, AStoppedRunsFilesNeverTakeThePlacesOfALaterExportsFiles) {
  const fs::path folder = home() / "parts";
  const std::vector<std::string> later = {"o_001.XLSX=later", "o_002.XLSX=later"};
  for (const int stopAt : {-1, 0, 1, 2}) {
    for (const bool stillRunning : {false, true}) {
      SCOPED_TRACE(std::to_string(stopAt) + (stillRunning ? " still running" : " killed"));
      writeEarlierParts(folder);
      const pid_t stopped = commitPartsStoppedAt(folder, stopAt, stillRunning ? SIGSTOP : SIGKILL);
      ASSERT_GT(stopped, 0);
      std::vector<fs::path> replaced;
      if (fs::exists(folder / "o_003.XLSX")) replaced.push_back(folder / "o_003.XLSX");
      ASSERT_TRUE(commitParts(folder, "later", replaced));
      if (stillRunning) {
        ::kill(stopped, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(stopped, &status, 0), stopped);
      } else {
        EXPECT_EQ(folderShows(folder), later) << "the later commit retires the record";
      }
      platform::removeStaleTemporaryFiles(folder);
      EXPECT_EQ(folderShows(folder), later);
    }
  }
}

// A run that named its folder through a symbolic link, stopped after one file took
// its place, is finished by the next export whatever name it gives that folder:
// the record names the folder as the disk has it.
TEST_F(FilesTest, AHalfPlacedSetIsFinishedWhateverNameItsFolderIsGiven) {
  const fs::path folder = home() / "parts", link = home() / "link";
  fs::create_directory_symlink(folder, link);
  struct Case {
    const char* label;
    fs::path written, cleaned;
  };
  const Case cases[] = {{"written through the link, cleaned by the folder's name", link, folder},
                        {"written by the folder's name, cleaned through the link", folder, link},
                        {"written and cleaned by names with dots", home() / "." / "parts", link / ".." / "parts"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeEarlierParts(folder);
    ASSERT_GT(commitPartsStoppedAt(c.written, 1, SIGKILL), 0);
    platform::removeStaleTemporaryFiles(c.cleaned);
    EXPECT_EQ(folderShows(folder), (std::vector<std::string>{"o_001.XLSX=new", "o_002.XLSX=new"}));
  }
}

// The stamp of a file as a record gives it: device, inode, size, modification time.
std::string stampOf(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return "";
  return std::to_string(info.st_dev) + ' ' + std::to_string(info.st_ino) + ' ' + std::to_string(info.st_size) + ' ' +
         std::to_string(info.st_mtim.tv_sec) + ' ' + std::to_string(info.st_mtim.tv_nsec);
}

// A record planted in the folder (this user's, of a run that is gone, its stamps
// right) that names a file through a folder that is a link out of it, or through
// ".." out of such a folder, is not acted on: nothing outside the folder is
// replaced or removed. The same record naming the folder's own file is carried
// out, so the stamps are what a real record holds.
TEST_F(FilesTest, ARecordNamingAFileThroughALinkedFolderTouchesNothingOutsideIt) {
  const fs::path out = home() / "out", elsewhere = home() / "elsewhere";
  fs::create_directories(out);
  fs::create_directories(elsewhere / "a" / "b");
  fs::create_directories(elsewhere / "out");
  fs::create_directory_symlink(elsewhere / "a" / "b", out / "sub");
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(gone, &status, 0), gone);
  const std::string whole = fs::canonical(out).string();
  struct Case {
    const char* label;
    std::string named;  // the target as the record names it
    fs::path target;    // the file that path reaches
    bool replacedBy;    // a temporary file of the run takes its place; else the record removes it
    bool carriedOut;
  };
  const Case cases[] = {
      {"the folder's own file", whole + "/keep.txt", out / "keep.txt", true, true},
      {"through .. out of a linked folder", whole + "/sub/../../out/keep.txt", elsewhere / "out" / "keep.txt", true,
       false},
      {"in a linked folder", whole + "/sub/keep.txt", elsewhere / "a" / "b" / "keep.txt", true, false},
      {"removed in a linked folder", whole + "/sub/keep.txt", elsewhere / "a" / "b" / "keep.txt", false, false},
      {"not whole", "out/keep.txt", out / "keep.txt", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(out / "keep.txt", "kept");
    writeFile(c.target, "kept");
    const fs::path planted = out / (".tm" + std::to_string(gone) + "-0badf00d.tmp");
    writeFile(planted, "planted");
    std::string record = "tallymar: files that take their places together, stamped\n";
    if (c.replacedBy) record += whole + "/" + planted.filename().string() + '\0' + c.named + '\0' + stampOf(planted) + '\0';
    else record += std::string(1, '\0') + c.named + '\0' + '\0';
    record += stampOf(c.target) + '\0' + "end\n";
    writeFile(out / (".tm" + std::to_string(gone) + "-00c0ffee.tmp"), record);
    platform::removeStaleTemporaryFiles(out);
    EXPECT_EQ(readFile(c.target), c.carriedOut ? "planted" : "kept");
    if (c.target != out / "keep.txt") {
      EXPECT_EQ(readFile(out / "keep.txt"), "kept") << "nor a file of the folder";
    }
    for (const fs::path& file : filesIn(out)) EXPECT_EQ(file.filename(), "keep.txt") << "left: " << file;
  }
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
