#include "support/test_support.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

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

// The empty file whose lock held an output's place, left by a run killed while it
// held it, goes at the next clean-up; one a run holds now stays, as do a file of
// that name with something in it and one that is no file.
TEST_F(FilesTest, APlaceLeftByAKilledRunGoesButOneHeldStays) {
  const fs::path left = home() / ".o.xlsx.tallymar-lock", held = home() / ".p.xlsx.tallymar-lock",
                 written = home() / ".q.xlsx.tallymar-lock", folder = home() / ".r.xlsx.tallymar-lock";
  for (const fs::path& file : {left, held}) writeFile(file, "");
  writeFile(written, "mine");
  fs::create_directory(folder);
  const int holding = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holding, 0);
  ASSERT_EQ(::flock(holding, LOCK_EX), 0);
  EXPECT_EQ(platform::removeStaleTemporaryFiles(home()), 1);
  EXPECT_FALSE(fs::exists(left));
  for (const fs::path& kept : {held, written, folder}) EXPECT_TRUE(fs::exists(kept)) << kept;
  ::close(holding);
}

// The part files o_NNN.XLSX of the output o.xlsx in `folder` from number `first` on,
// up to the first one missing.
std::vector<fs::path> partsFrom(const fs::path& folder, int first) {
  std::vector<fs::path> parts;
  for (int n = first;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "o_%03d.XLSX", n);
    if (!fs::exists(folder / name)) return parts;
    parts.push_back(folder / name);
  }
}

// Files `names` of `content` in `folder` (named through that path), put in place
// together as an export to o.xlsx there puts them: replacing the part files
// numbered past them (all of them for o.xlsx written whole). `steps` as
// commitTogether's.
bool commitFiles(const fs::path& folder, const std::vector<std::string>& names, const std::string& content,
                 const platform::AtomicFile::CommitSteps& steps = {}) {
  std::vector<std::unique_ptr<platform::AtomicFile>> files;
  std::vector<platform::AtomicFile*> set;
  for (const std::string& name : names) {
    set.push_back(files.emplace_back(std::make_unique<platform::AtomicFile>(folder / name)).get());
    if (!set.back()->open() || !set.back()->write(content)) return false;
  }
  const int firstReplaced = names == std::vector<std::string>{"o.xlsx"} ? 1 : static_cast<int>(names.size()) + 1;
  platform::AtomicFile* failed = nullptr;
  return platform::AtomicFile::commitTogether(
      set, folder / "o.xlsx", [&] { return partsFrom(folder, firstReplaced); }, failed, steps);
}

// Part files o_001 and o_002 of `content` in `folder`, put in place together,
// replacing the parts numbered past them; `placed` as commitTogether's.
bool commitParts(const fs::path& folder, const std::string& content, const std::function<void(size_t)>& placed = {}) {
  return commitFiles(folder, {"o_001.XLSX", "o_002.XLSX"}, content, {placed, {}});
}

// A run of commitParts in a child of this process, which stops itself at step
// `stopAt` (-1: with the files written, before the commit; n: once n files took
// their places) by `signal`: killed (SIGKILL) or held (SIGSTOP) until the test
// kills it. `setUp`, where given, runs in the child first (false: it could not).
// The child's process id once it has stopped; 0 when `setUp` could not run.
pid_t commitPartsStoppedAt(const fs::path& folder, int stopAt, int signal, const std::function<bool()>& setUp = {}) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (setUp && !setUp()) ::_exit(4);
    if (stopAt < 0) {
      platform::AtomicFile first(folder / "o_001.XLSX"), second(folder / "o_002.XLSX");
      if (first.open() && second.open() && first.write("new") && second.write("new")) ::raise(signal);
      ::_exit(2);
    }
    commitParts(folder, "new", [&](size_t placed) {
      if (static_cast<int>(placed) == stopAt) ::raise(signal);
    });
    ::_exit(3);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, WUNTRACED) != child) return -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 4) return 0;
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
      ASSERT_TRUE(commitParts(folder, "new"));
    else
      ASSERT_GT(commitPartsStoppedAt(folder, c.stopAt, SIGKILL), 0);
    platform::removeStaleTemporaryFiles(folder);
    EXPECT_EQ(folderShows(folder), c.shown);
  }
}

// Runs `later` on a thread of its own, which is told to tell() when it has to wait
// for the place or is done; returns once it has.
class LaterCommit {
 public:
  explicit LaterCommit(std::function<bool(const std::function<void()>& tell)> later)
      : thread_([this, later = std::move(later)] {
          const bool ok = later([this] { tell(); });
          {
            std::lock_guard<std::mutex> lock(mutex_);
            ok_ = ok;
          }
          tell();
        }) {
    std::unique_lock<std::mutex> lock(mutex_);
    told_.wait(lock, [this] { return waitsOrIsDone_; });
  }
  LaterCommit(const LaterCommit&) = delete;
  LaterCommit& operator=(const LaterCommit&) = delete;
  ~LaterCommit() {
    if (thread_.joinable()) thread_.join();
  }

  // Whether the commit succeeded, once it is done.
  bool succeeded() {
    thread_.join();
    return ok_;
  }

 private:
  void tell() {
    std::lock_guard<std::mutex> lock(mutex_);
    waitsOrIsDone_ = true;
    told_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable told_;
  bool waitsOrIsDone_ = false;
  bool ok_ = false;
  std::thread thread_;
};

// A run stopped half-way through putting its files in place, and a later export of
// the same files that ends well: whether that export came while the stopped run
// still ran (held here: the later export waits for the place the stopped run holds
// until it is killed, then does not know it is gone) or after it was killed, what
// the stopped run left is never carried out over the later export's files. The
// later export's own commit retires the record of a run that is gone; one that
// still ran then is passed over by every clean-up after, as its files are no longer
// what it left.
TEST_F(FilesTest, AStoppedRunsFilesNeverTakeThePlacesOfALaterExportsFiles) {
  const fs::path folder = home() / "parts";
  const std::vector<std::string> later = {"o_001.XLSX=later", "o_002.XLSX=later"};
  for (const int stopAt : {-1, 0, 1, 2}) {
    for (const bool stillRunning : {false, true}) {
      SCOPED_TRACE(std::to_string(stopAt) + (stillRunning ? " still running" : " killed"));
      writeEarlierParts(folder);
      const pid_t stopped = commitPartsStoppedAt(folder, stopAt, stillRunning ? SIGSTOP : SIGKILL);
      ASSERT_GT(stopped, 0);
      LaterCommit commit([&](const std::function<void()>& tell) {
        return commitFiles(folder, {"o_001.XLSX", "o_002.XLSX"}, "later", {{}, tell});
      });
      if (stillRunning) {
        ::kill(stopped, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(stopped, &status, 0), stopped);
        ASSERT_TRUE(commit.succeeded());
      } else {
        ASSERT_TRUE(commit.succeeded());
        EXPECT_EQ(folderShows(folder), later) << "the later commit retires the record";
      }
      platform::removeStaleTemporaryFiles(folder);
      EXPECT_EQ(folderShows(folder), later);
    }
  }
}

// Two exports to one output at the same moment: the second's whole commit comes
// between the first's first two renames (put there by the first's own step, not by
// timing). The second waits for the output's place, then looks at what it replaces
// and replaces the first export whole: as many parts, more, fewer (also fewer than
// the first wrote beyond the earlier export's), the workbook written whole, and
// through a link to the folder. Nothing of the place's lock is left.
TEST_F(FilesTest, ASecondCommitToTheSameOutputWaitsAndThenReplacesTheFirstWhole) {
  const fs::path folder = home() / "parts", link = home() / "link";
  fs::create_directory_symlink(folder, link);
  const std::vector<std::string> two = {"o_001.XLSX", "o_002.XLSX"}, three = {"o_001.XLSX", "o_002.XLSX", "o_003.XLSX"},
                                 four = {"o_001.XLSX", "o_002.XLSX", "o_003.XLSX", "o_004.XLSX"};
  struct Case {
    const char* label;
    std::vector<std::string> first;
    fs::path named;  // the folder as the second names it
    std::vector<std::string> second;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"as many parts", two, folder, two, {"o_001.XLSX=second", "o_002.XLSX=second"}},
      {"more parts", two, folder, three, {"o_001.XLSX=second", "o_002.XLSX=second", "o_003.XLSX=second"}},
      {"one part", two, folder, {"o_001.XLSX"}, {"o_001.XLSX=second"}},
      {"fewer parts than the first wrote", four, folder, two, {"o_001.XLSX=second", "o_002.XLSX=second"}},
      {"the workbook whole", two, folder, {"o.xlsx"}, {"o.xlsx=second"}},
      {"as many parts, through a link to the folder", two, link, two, {"o_001.XLSX=second", "o_002.XLSX=second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeEarlierParts(folder);
    std::optional<LaterCommit> second;
    const auto secondComesBetween = [&](size_t placed) {
      if (placed == 1)
        second.emplace([&](const std::function<void()>& tell) { return commitFiles(c.named, c.second, "second", {{}, tell}); });
    };
    ASSERT_TRUE(commitFiles(folder, c.first, "first", {secondComesBetween, {}}));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->succeeded());
    EXPECT_EQ(folderShows(folder), c.shown);
  }
}

// A run stopped after one file took its place is finished by the next export
// whatever name either gives the folder: through a symbolic link or by its own
// name, and after the folder was renamed, moved with a link left at its old name,
// or written through a bind mount that is gone (the stopped run's own, which went
// with it). The record knows the folder as the disk does and its files by their
// names there.
TEST_F(FilesTest, AHalfPlacedSetIsFinishedWhateverNameItsFolderIsGiven) {
  const fs::path folder = home() / "parts", link = home() / "link", renamed = home() / "renamed",
                 moved = home() / "moved" / "parts", mount = home() / "mount";
  const auto bindMount = [&] {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder.c_str(), mount.c_str(), nullptr, MS_BIND, nullptr) == 0;
  };
  struct Case {
    const char* label;
    fs::path written;
    std::function<bool()> setUp;    // in the stopped run, before it writes
    std::function<void()> between;  // done to the folder after the stop
    fs::path cleaned, shown;
  };
  const Case cases[] = {
      {"written through the link, cleaned by the folder's name", link, {}, {}, folder, folder},
      {"written by the folder's name, cleaned through the link", folder, {}, {}, link, folder},
      {"written and cleaned by names with dots", home() / "." / "parts", {}, {}, link / ".." / "parts", folder},
      {"the folder renamed", folder, {}, [&] { fs::rename(folder, renamed); }, renamed, renamed},
      {"the folder moved, a link left at its old name", folder, {},
       [&] {
         fs::rename(folder, moved);
         fs::create_directory_symlink(moved, folder);
       },
       folder, moved},
      {"written through the link, the folder moved and the link turned to it", link, {},
       [&] {
         fs::rename(folder, moved);
         fs::remove(link);
         fs::create_directory_symlink(moved, link);
       },
       link, moved},
      {"written through a bind mount that is gone", mount, bindMount, {}, folder, folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const fs::path& gone : {folder, renamed, moved, link}) fs::remove_all(gone);
    fs::create_directories(moved.parent_path());
    fs::create_directories(mount);
    writeEarlierParts(folder);
    fs::create_directory_symlink(folder, link);
    const pid_t stopped = commitPartsStoppedAt(c.written, 1, SIGKILL, c.setUp);
    if (stopped == 0) {
      std::printf("not tried here (no mount of its own allowed): %s\n", c.label);
      continue;
    }
    ASSERT_GT(stopped, 0);
    if (c.between) c.between();
    platform::removeStaleTemporaryFiles(c.cleaned);
    EXPECT_EQ(folderShows(c.shown), (std::vector<std::string>{"o_001.XLSX=new", "o_002.XLSX=new"}));
  }
}

// The stamp of a file as a record gives it: device, inode, size, modification time.
std::string stampOf(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return "";
  return std::to_string(info.st_dev) + ' ' + std::to_string(info.st_ino) + ' ' + std::to_string(info.st_size) + ' ' +
         std::to_string(info.st_mtim.tv_sec) + ' ' + std::to_string(info.st_mtim.tv_nsec);
}

// A folder as a record gives it: device and inode.
std::string folderIdOf(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return "";
  return std::to_string(info.st_dev) + ' ' + std::to_string(info.st_ino);
}

// A record planted in the folder (this user's, of a run that is gone, its stamps
// right) that names a file through a folder that is a link out of it, through ".."
// or by a whole path, that is another folder's record, or that names the output's
// place out of the folder, is not acted on: nothing outside the folder is replaced,
// removed or made. The same record naming the folder's own file is carried out, so
// the stamps are what a real record holds.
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
    fs::path target;    // the file that name reaches
    bool replacedBy;    // a temporary file of the run takes its place; else the record removes it
    bool carriedOut;
    std::string place = "o.xlsx";       // the output as the record names it
    fs::path recordFolder = {};         // the folder the record says it is of (empty: out)
  };
  const Case cases[] = {
      {"the folder's own file", "keep.txt", out / "keep.txt", true, true},
      {"through .. out of a linked folder", "sub/../../out/keep.txt", elsewhere / "out" / "keep.txt", true, false},
      {"through .. out of the folder", "../elsewhere/out/keep.txt", elsewhere / "out" / "keep.txt", true, false},
      {"in a linked folder", "sub/keep.txt", elsewhere / "a" / "b" / "keep.txt", true, false},
      {"removed in a linked folder", "sub/keep.txt", elsewhere / "a" / "b" / "keep.txt", false, false},
      {"by a whole path", whole + "/keep.txt", out / "keep.txt", true, false},
      {"the record of another folder", "keep.txt", out / "keep.txt", true, false, "o.xlsx", elsewhere / "out"},
      {"the output's place in a linked folder", "keep.txt", out / "keep.txt", true, false, "sub/o.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(out / "keep.txt", "kept");
    writeFile(c.target, "kept");
    const fs::path planted = out / (".tm" + std::to_string(gone) + "-0badf00d.tmp");
    writeFile(planted, "planted");
    std::string record = "tallymar: files that take their places together in this folder\n";
    record += c.place + '\0' + folderIdOf(c.recordFolder.empty() ? out : c.recordFolder) + '\0';
    if (c.replacedBy) record += planted.filename().string() + '\0' + c.named + '\0' + stampOf(planted) + '\0';
    else record += std::string(1, '\0') + c.named + '\0' + '\0';
    record += stampOf(c.target) + '\0' + "end\n";
    writeFile(out / (".tm" + std::to_string(gone) + "-00c0ffee.tmp"), record);
    platform::removeStaleTemporaryFiles(out);
    EXPECT_EQ(readFile(c.target), c.carriedOut ? "planted" : "kept");
    if (c.target != out / "keep.txt") {
      EXPECT_EQ(readFile(out / "keep.txt"), "kept") << "nor a file of the folder";
    }
    for (const fs::path& file : filesIn(out)) EXPECT_EQ(file.filename(), "keep.txt") << "left: " << file;
    for (const fs::path& file : filesIn(elsewhere / "a" / "b"))
      EXPECT_EQ(file.filename(), "keep.txt") << "made outside: " << file;
  }
}

// A held folder is the folder, whatever its name: files are renamed in it through
// its descriptor once it has been moved, and it says what became of it where its
// name no longer names it: moved (and where to), moved with another folder made in
// its place, or removed.
TEST_F(FilesTest, AHeldFolderSaysWhatBecameOfIt) {
  const fs::path folder = home() / "held", moved = home() / "moved";
  const struct Case {
    const char* label;
    std::function<void()> change;
    std::optional<platform::HeldFolder::Moved> said;
  } cases[] = {
      {"left alone", [] {}, std::nullopt},
      {"renamed", [&] { fs::rename(folder, moved); }, platform::HeldFolder::Moved{false, moved}},
      {"another in its place",
       [&] {
         fs::rename(folder, moved);
         fs::create_directory(folder);
       },
       platform::HeldFolder::Moved{false, moved}},
      {"moved with a link left at its name",
       [&] {
         fs::rename(folder, moved);
         fs::create_directory_symlink(moved, folder);
       },
       std::nullopt},
      {"removed", [&] { fs::remove_all(folder); }, platform::HeldFolder::Moved{true, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder);
    fs::remove_all(moved);
    fs::create_directory(folder);
    writeFile(folder / "a", "a");
    platform::HeldFolder held;
    ASSERT_TRUE(held.hold(folder));
    EXPECT_EQ(held.path(), folder);
    c.change();
    const std::optional<platform::HeldFolder::Moved> said = held.moved();
    ASSERT_EQ(said.has_value(), c.said.has_value());
    if (!said) continue;
    EXPECT_EQ(said->removed, c.said->removed);
    EXPECT_EQ(said->now, c.said->now);
    if (said->removed) continue;
    EXPECT_EQ(::renameat(held.descriptor(), "a", held.descriptor(), "b"), 0);
    EXPECT_EQ(readFile(moved / "b"), "a");
  }
  platform::HeldFolder none;
  EXPECT_FALSE(none.hold(home() / "missing"));
  EXPECT_FALSE(none.moved());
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
