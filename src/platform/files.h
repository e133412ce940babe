#pragma once
// File helpers: whole or partial reads, and output that appears at its target path
// only once it is complete.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallymar::platform {

// The first `maxBytes` bytes of a file (all when maxBytes is 0); nothing when it
// cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& file, size_t maxBytes = 0);

// A short name for a temporary file of this process, the same length whatever the
// target's name ("." "tm" process id "-" 8 hex digits ".tmp"), so a target whose
// name is as long as the file system allows still gets one.
std::string temporaryName();

// Removes from `folder` the temporary files (temporaryName()) of processes of this
// program that no longer run: what a killed run left behind. Files that were to
// take their places together (AtomicFile::commitTogether) and had all been written
// when the run was stopped take them first, unless a later export has put other
// files in their places since; `folder` may be named by any path to it. The file
// whose lock held an output's place, which a run killed while it held it left, goes
// too. Returns how many files were removed.
int removeStaleTemporaryFiles(const std::filesystem::path& folder);

// A new file in `folder` that has no name: made under a temporaryName() (so what a
// stop at that very moment leaves is removed as any other) and unlinked at once. Its
// descriptor, or -1 with errno set.
int openNamelessFile(const std::filesystem::path& folder);

// The file `path` names once its symbolic links are followed, to the end of the
// chain (the last link's target need not exist yet); `path` itself when it is no
// link. A chain that loops or is too long gives `path` unchanged.
std::filesystem::path followLinks(const std::filesystem::path& path);

// True when `path`, its links followed (followLinks), names something that is there
// and is no regular file: a folder, a device, a FIFO or a socket, which a file
// written in its place would replace or which would never read it back.
bool isNoRegularFile(const std::filesystem::path& path);

// The folder `file` stands in once its links are followed (followLinks) and its
// path is made whole (absolute, without "." or ".." or links in its folders).
std::filesystem::path realFolderOf(const std::filesystem::path& file);

// What a failed write or create with the system error `errorNumber` says to the
// user: the cause in words ("the file is too large: the file-size limit was
// reached", "the disk is full"), else the system's own text.
std::string writeErrorText(int errorNumber);

// A new file in `folder`, named `prefix`, this process's id, "-" and six random
// characters, readable and writable by its owner only and not handed to programs
// this one starts: its open descriptor and its name (-1 and "" where none can be
// made there). For scratch files whose name the caller removes as soon as it has
// opened them; what a run stopped before it could do so left there (this user's
// files of that prefix whose process no longer runs) is removed first.
struct NewFile {
  int fd = -1;
  std::string name;
};
NewFile makeOwnFile(const std::filesystem::path& folder, const std::string& prefix);

// Removes from `folder` what runs stopped before they removed the name of their
// own file of `prefix` (makeOwnFile) left: this user's regular files of that name
// whose process no longer runs. Returns how many it removed.
int removeStaleOwnFiles(const std::filesystem::path& folder, const std::string& prefix);

// A folder held by what it is, not by its name: its descriptor stays with the
// folder when it is renamed or moved, so that files are made, renamed and removed
// in it (openat, renameat, unlinkat on descriptor()) wherever it stands by then.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder() { release(); }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Holds the folder `folder` names now (the current folder for an empty path);
  // false, with errno set and nothing held, when it cannot be opened.
  bool hold(const std::filesystem::path& folder);
  // Holds the folder that the open descriptor `folder` holds, by a copy of that
  // descriptor, with `namedBy` as the path it was held by; false, with errno set
  // and nothing held, when it cannot be copied.
  bool holdSame(int folder, const std::filesystem::path& namedBy);
  void release();
  bool held() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  // The path it was held by, made absolute.
  const std::filesystem::path& path() const { return path_; }

  // What became of the folder when path() no longer names it: removed, or renamed
  // or moved (to `now`, where the system tells it; empty where it does not).
  // Nothing while path() still names it, or when nothing is held.
  struct Moved {
    bool removed = false;
    std::filesystem::path now;
  };
  std::optional<Moved> moved() const;

 private:
  // Holds the open descriptor `fd` (false when it is -1), held by the path `named`.
  bool adopt(int fd, const std::filesystem::path& named);

  int fd_ = -1;
  std::filesystem::path path_;
};

// A file written under a temporary name beside `target` and renamed over it by
// commit(). Destroying an uncommitted AtomicFile removes the temporary file, so a
// failed or cancelled export leaves nothing behind. A target that is a symbolic
// link stays a link: the file it points to is the one replaced.
class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file; false with error() set when it cannot.
  bool open();
  std::FILE* handle() { return file_; }
  // The open temporary file's descriptor, for a writer that writes it at offsets
  // of its own (what was written through handle() is flushed first); -1 when closed.
  int descriptor();
  bool write(std::string_view bytes);
  // Writes the whole of the file `source`; false with error() set when it cannot
  // be read ("cannot read" and its name, errorNumber() the cause) or written.
  bool copyFrom(const std::filesystem::path& source);
  // Flushes, closes and renames; false with error() set on any failure.
  bool commit();
  // Flushes and closes the temporary file, which keeps its name until a commit of
  // the files it goes with (commitTogether); false with error() set on any failure.
  bool close();
  // Closes and removes the temporary file.
  void discard();

  // Puts `files` (closed or open, each beside its target in one folder) in their
  // places together, and removes what `replaced` gives (what the set replaces
  // beyond them, such as earlier part files numbered past the new ones). `place` is
  // what the files stand for (a workbook export's part files, xlsx::partsPlace):
  // its place is held while they take theirs, by a lock on a file of its folder
  // named after it, so that a second commit to it waits and then replaces this one whole;
  // `replaced` is asked once the place is held. Before the first is renamed a
  // record of them all is written beside them, with what each file and each target
  // is on disk and the folder as the disk knows it, so that a run stopped half-way
  // is finished by the next removeStaleTemporaryFiles() in that folder, whatever
  // name the folder has by then: the files take their places all or, when the run
  // was stopped before they had all been written, none; and never over files a
  // later export put in their places (that export's commit retires the record).
  // False with `failed` (its error() and errorNumber()) when one could not be
  // written or renamed; the files not renamed are removed.
  struct CommitSteps {
    // Told before the first file is renamed (0) and after each (the files renamed
    // so far): where a test stops the process, or puts another commit.
    std::function<void(size_t placed)> placed;
    // Told when another commit holds the place, before this one waits for it.
    std::function<void()> waiting;
  };
  static bool commitTogether(const std::vector<AtomicFile*>& files, const std::filesystem::path& place,
                             const std::function<std::vector<std::filesystem::path>()>& replaced, AtomicFile*& failed,
                             const CommitSteps& steps = {});
  // The steps every commitTogether given none tells in this process (a test holds
  // an export's commit back, or learns that it waits); empty steps end that.
  static void setCommitStepsForTesting(CommitSteps steps);

  const std::filesystem::path& target() const { return target_; }
  // The temporary file while it has its name (closed, it can be read there before
  // the commit); empty before open() and after commit() or discard().
  const std::filesystem::path& temporaryPath() const { return temp_; }
  const std::string& error() const { return error_; }
  // The system error number (errno) of the first failure, 0 when it had none.
  int errorNumber() const { return errorNumber_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path written_;  // the target with its links followed
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string error_;
  int errorNumber_ = 0;
};

// A buffered writer over an AtomicFile for streaming text output.
class BufferedWriter {
 public:
  explicit BufferedWriter(AtomicFile& file, size_t bufferSize = 1 << 16);
  ~BufferedWriter();
  BufferedWriter& operator<<(std::string_view s) { append(s); return *this; }
  void append(std::string_view s);
  void append(char c);
  bool flush();
  bool failed() const { return failed_; }

 private:
  AtomicFile& file_;
  std::string buffer_;
  size_t limit_;
  bool failed_ = false;
};

}  // namespace tallymar::platform
