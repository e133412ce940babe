#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <tuple>
#include <utility>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace tallymar::platform {
namespace fs = std::filesystem;

std::optional<std::string> readFileBytes(const fs::path& file, size_t maxBytes) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out;
  char buf[65536];
  while (true) {
    size_t want = sizeof(buf);
    if (maxBytes > 0) {
      if (out.size() >= maxBytes) break;
      want = std::min(want, maxBytes - out.size());
    }
    size_t n = std::fread(buf, 1, want, f);
    out.append(buf, n);
    if (n < want) break;
  }
  bool err = std::ferror(f) != 0;
  std::fclose(f);
  if (err) return std::nullopt;
  return out;
}

std::string temporaryName() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char name[48];
  std::snprintf(name, sizeof name, ".tm%ld-%08llx.tmp", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(rng() & 0xffffffffULL));
  return name;
}

namespace {
// The process id in a temporary name of this program; 0 when the name is not one.
long temporaryOwner(const std::string& name) {
  if (name.size() < 18 || name.compare(0, 3, ".tm") != 0 || name.compare(name.size() - 4, 4, ".tmp") != 0) return 0;
  const size_t dash = name.find('-', 3);
  if (dash == std::string::npos || dash == 3 || name.size() - dash != 13) return 0;
  long pid = 0;
  for (size_t i = 3; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 100'000'000) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  for (size_t i = dash + 1; i < name.size() - 4; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return 0;
  return pid;
}
}  // namespace

namespace {
// When the machine started, in seconds since the epoch; 0 when unknown.
long long bootTime() {
  const std::optional<std::string> stat = readFileBytes("/proc/stat");
  if (!stat) return 0;
  const size_t at = stat->find("\nbtime ");
  return at == std::string::npos ? 0 : std::atoll(stat->c_str() + at + 7);
}

// Whether process `pid` may still be the one that last wrote a file at
// `written` (seconds since the epoch). A process that is gone cannot, nor one that
// has ended and waits only to be collected by its parent (a zombie: a run killed
// by a parent that has not yet asked how it ended), nor one that started after
// the file was last written (the number given again to another process).
bool mayStillWrite(long pid, long long written) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  const std::optional<std::string> stat = readFileBytes("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  // "pid (name) state ppid ...": the name may hold blanks and brackets, so the
  // fields are counted from the last ')'.
  const size_t close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size()) return true;
  const char state = (*stat)[close + 2];
  if (state == 'Z' || state == 'X' || state == 'x') return false;
  // The start time is the 22nd field, the 20th after the state.
  const char* p = stat->c_str() + close + 2;
  for (int field = 0; field < 19 && *p; ++field) {
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
  }
  const long long startTicks = std::atoll(p);
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  const long long boot = bootTime();
  if (startTicks <= 0 || ticksPerSecond <= 0 || boot <= 0) return true;
  const long long started = boot + startTicks / ticksPerSecond;
  // A second of slack for the rounding of both times.
  return started <= written + 1;
}
}  // namespace

namespace {

// The record of files that take their places together, which lies in their folder:
// this line, then fields each ending in a zero byte (no name holds one): the name of
// the output whose place the files take (PlaceHold), the folder as the disk knows it
// (device and inode, "dev ino"), then four for each file: its temporary file's name,
// its target's name, the temporary file's stamp (fileStamp) and the target's stamp
// before the commit ("" where there was none); for each file the set removes, "",
// that file's name, "" and its stamp; then kTogetherEnd. Names are plain names in
// that folder, so the record holds under any name the folder is given later
// (renamed, moved with a link left at its old name, reached through a mount that is
// gone). A record without its end was cut short: its files had not all been
// written, and none takes its place.
constexpr std::string_view kTogetherMark = "tallymar: files that take their places together in this folder\n";
constexpr std::string_view kTogetherEnd = "end\n";

// A file as the disk knows it and as it was last written: device, inode, size and
// modification time. Renaming keeps it; a file written anew, or another file put
// in its place, has another.
std::string fileStamp(const struct stat& info) {
  return std::to_string(info.st_dev) + ' ' + std::to_string(info.st_ino) + ' ' + std::to_string(info.st_size) + ' ' +
         std::to_string(info.st_mtim.tv_sec) + ' ' + std::to_string(info.st_mtim.tv_nsec);
}

// A folder as the disk knows it: device and inode.
std::string folderId(const struct stat& info) { return std::to_string(info.st_dev) + ' ' + std::to_string(info.st_ino); }

// The stamp of `name` in the open folder `folder`, a link not followed; "" when
// there is no such file.
std::string stampAt(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return "";
  return fileStamp(info);
}

// Whether `name` is a plain name of a file in a folder: no folder in it, not "." or
// "..", so that it reaches nothing outside the folder it is taken in.
bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The name of the empty file whose lock holds the place of the output `name`: the
// output's name between "." and kPlaceSuffix, cut where the whole would be longer
// than a name may be (with a digest of the whole name, so that two long names
// that begin alike are still told apart).
constexpr std::string_view kPlaceSuffix = ".tallymar-lock";
std::string placeName(const std::string& name) {
  constexpr size_t kLongestName = 255;
  std::string held = "." + name + std::string(kPlaceSuffix);
  if (held.size() <= kLongestName) return held;
  uint64_t digest = 1469598103934665603ULL;  // FNV-1a
  for (const unsigned char c : name) digest = (digest ^ c) * 1099511628211ULL;
  char hex[24];
  std::snprintf(hex, sizeof hex, "-%016llx", static_cast<unsigned long long>(digest));
  return "." + name.substr(0, kLongestName - 1 - 17 - kPlaceSuffix.size()) + hex + std::string(kPlaceSuffix);
}

// An output's place, held while files take their places there: the lock (flock) on
// an empty file of the output's folder named after it (placeName). Another commit
// to the same output, or the next run finishing a stopped one, waits while it is
// held, whatever name either gives the folder. The file goes when the hold ends;
// one a killed run left blocks nothing (the lock goes with the process) and the
// next hold, or clean-up, takes it away. The lock is taken on the file its name
// still names once it is had: a holder that let go has removed the name, and the
// file the waiter locked is then no longer the place's.
class PlaceHold {
 public:
  PlaceHold() = default;
  PlaceHold(const PlaceHold&) = delete;
  PlaceHold& operator=(const PlaceHold&) = delete;
  ~PlaceHold() { release(); }

  // Takes the place of the file `name` in the open folder `folder`, waiting while
  // another holds it (`waiting`, where given, is told first). False, with nothing
  // held, where the folder allows no such lock (no file can be made there, or locks
  // are not kept on its file system): the files then take their places unheld.
  bool take(int folder, const std::string& name, const std::function<void()>& waiting = {}) {
    release();
    const std::string held = placeName(name);
    bool told = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const int fd = ::openat(folder, held.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
      if (fd < 0) return false;
      struct stat info {};
      if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
      }
      int locked = ::flock(fd, LOCK_EX | LOCK_NB);
      if (locked != 0 && errno == EWOULDBLOCK) {
        if (waiting && !told) waiting();
        told = true;
        do locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
      }
      if (locked != 0) {
        ::close(fd);
        return false;
      }
      struct stat now {};
      if (::fstatat(folder, held.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == info.st_dev &&
          now.st_ino == info.st_ino) {
        folder_ = folder;
        fd_ = fd;
        name_ = held;
        return true;
      }
      ::close(fd);
    }
    return false;
  }

  // Ends the hold: the name goes first, then the lock.
  void release() {
    if (fd_ < 0) return;
    ::unlinkat(folder_, name_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int folder_ = -1;
  int fd_ = -1;
  std::string name_;
};

// Whether `name` is a place's file (placeName) and, where it is one of this user's
// that nobody holds, removes it: what a run killed while it held the place left.
bool removeLeftPlace(int folder, const std::string& name) {
  if (name.size() <= 1 + kPlaceSuffix.size() || name[0] != '.' ||
      name.compare(name.size() - kPlaceSuffix.size(), kPlaceSuffix.size(), kPlaceSuffix) != 0)
    return false;
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {}, now {};
  bool removed = false;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_size == 0 &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == info.st_dev && now.st_ino == info.st_ino)
    removed = ::unlinkat(folder, name.c_str(), 0) == 0;
  ::close(fd);
  return removed;
}

// One file of a record: what takes its place (empty for a file the set removes),
// the file whose place it takes, and their stamps.
struct Placing {
  std::string temporary, target, temporaryStamp, targetStamp;
};

// What a record holds: the output whose place its files take, the folder it was
// written in, and its files.
struct Record {
  std::string place, folder;
  std::vector<Placing> files;
};

// The record written out (kTogetherMark).
std::string writeRecord(const Record& record) {
  std::string out(kTogetherMark);
  for (const std::string* field : {&record.place, &record.folder}) out += *field + '\0';
  for (const Placing& file : record.files)
    for (const std::string* field : {&file.temporary, &file.target, &file.temporaryStamp, &file.targetStamp})
      out += *field + '\0';
  out += kTogetherEnd;
  return out;
}

// What a record holds, where it is whole; nothing for what is no such record, or
// one cut short.
std::optional<Record> readRecord(const std::string& text) {
  if (text.size() < kTogetherMark.size() + kTogetherEnd.size() || text.compare(0, kTogetherMark.size(), kTogetherMark) != 0 ||
      text.compare(text.size() - kTogetherEnd.size(), kTogetherEnd.size(), kTogetherEnd) != 0)
    return std::nullopt;
  std::vector<std::string> fields;
  size_t at = kTogetherMark.size();
  const size_t end = text.size() - kTogetherEnd.size();
  while (at < end) {
    const size_t zero = text.find('\0', at);
    if (zero == std::string::npos || zero >= end) return std::nullopt;
    fields.push_back(text.substr(at, zero - at));
    at = zero + 1;
  }
  if (fields.size() < 2 || (fields.size() - 2) % 4 != 0) return std::nullopt;
  Record record{fields[0], fields[1], {}};
  for (size_t i = 2; i < fields.size(); i += 4) record.files.push_back({fields[i], fields[i + 1], fields[i + 2], fields[i + 3]});
  return record;
}

// Carries out a whole record that process `owner` left in the open folder
// `folder` (`here` as the disk knows it): each temporary file still there takes its
// place, each replaced file goes. Only what such a run may have written is touched,
// and only by its plain name in that folder: the record must be of that folder,
// name each file plainly (plainName) and every temporary file be one of `owner`'s;
// a record that names anything else (a file planted in a shared folder, a path
// through a link or "..") is not acted on. The output's place is held meanwhile, so
// that no commit to it comes between. Nor is a record carried out whose targets are
// no longer what the run left: each is either its own file, in its place, or still
// the file it was to replace with its own file still waiting, in the order the run
// put them; another file in a target's place means a later export replaced it, and
// that export stands. False where the record was not carried out.
bool finishTogether(const std::string& text, int folder, const struct stat& here, long owner) {
  const std::optional<Record> record = readRecord(text);
  if (!record || record->folder != folderId(here) || !plainName(record->place)) return false;
  for (const Placing& file : record->files) {
    if (!plainName(file.target)) return false;
    if (file.temporary.empty()) continue;
    if (!plainName(file.temporary) || temporaryOwner(file.temporary) != owner || file.temporaryStamp.empty()) return false;
  }
  PlaceHold hold;
  hold.take(folder, record->place);
  bool waiting = false;
  for (const Placing& file : record->files) {
    const std::string now = stampAt(folder, file.target);
    if (file.temporary.empty()) {
      // Removed after every file took its place: gone, or still the file it was.
      if (!now.empty() && now != file.targetStamp) return false;
      continue;
    }
    const std::string temporary = stampAt(folder, file.temporary);
    if (now == file.temporaryStamp && temporary.empty() && !waiting) continue;  // in its place
    if (now != file.targetStamp || temporary != file.temporaryStamp) return false;
    waiting = true;
  }
  for (const Placing& file : record->files) {
    if (file.temporary.empty()) {
      if (stampAt(folder, file.target) == file.targetStamp) ::unlinkat(folder, file.target.c_str(), 0);
    } else if (!stampAt(folder, file.temporary).empty())
      ::renameat(folder, file.temporary.c_str(), folder, file.target.c_str());
  }
  return true;
}

}  // namespace

int removeStaleTemporaryFiles(const fs::path& folder) {
  int removed = 0;
  struct Stale {
    fs::path path;
    long owner;
    bool mayBeRecord;
    struct timespec written;
  };
  std::vector<Stale> stale;
  std::vector<std::string> places;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > kPlaceSuffix.size() && name.compare(name.size() - kPlaceSuffix.size(), kPlaceSuffix.size(), kPlaceSuffix) == 0)
      places.push_back(name);
    const long pid = temporaryOwner(name);
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A process that still runs may still be writing its file.
    if (mayStillWrite(pid, static_cast<long long>(info.st_mtime))) continue;
    stale.push_back({it->path(), pid, info.st_uid == ::geteuid() && info.st_size <= (1 << 24), info.st_mtim});
  }
  const int here = stale.empty() && places.empty()
                       ? -1
                       : ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Files that were to take their places together and had all been written take
  // them before what is left is removed; only a record of this user's is read. The
  // latest record first: the export asked for last is the one a folder is left
  // with where two were stopped on the same files.
  struct stat hereInfo {};
  if (here >= 0 && ::fstat(here, &hereInfo) == 0) {
    std::vector<const Stale*> records;
    for (const Stale& file : stale)
      if (file.mayBeRecord) records.push_back(&file);
    std::sort(records.begin(), records.end(), [](const Stale* a, const Stale* b) {
      return std::tie(a->written.tv_sec, a->written.tv_nsec) > std::tie(b->written.tv_sec, b->written.tv_nsec);
    });
    for (const Stale* file : records)
      if (const std::optional<std::string> record = readFileBytes(file->path, 1u << 24))
        finishTogether(*record, here, hereInfo, file->owner);
  }
  for (const Stale& file : stale) {
    std::error_code e;
    if (fs::remove(file.path, e)) ++removed;
  }
  // The place a killed run held while its files took their places, unless a run
  // holds it now.
  if (here >= 0)
    for (const std::string& name : places)
      if (removeLeftPlace(here, name)) ++removed;
  if (here >= 0) ::close(here);
  return removed;
}

int openNamelessFile(const fs::path& folder) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path file = folder / temporaryName();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::unlink(file.c_str());
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

fs::path followLinks(const fs::path& path) {
  fs::path at = path;
  // Linux itself gives up after 40 links.
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
    const fs::path link = fs::read_symlink(at, ec);
    if (ec) return path;
    at = link.is_absolute() ? link : (at.parent_path() / link).lexically_normal();
  }
  return path;
}

bool isNoRegularFile(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(followLinks(path), ec);
  return fs::exists(status) && !fs::is_regular_file(status);
}

fs::path realFolderOf(const fs::path& file) {
  std::error_code ec;
  fs::path whole = fs::weakly_canonical(fs::absolute(followLinks(file), ec), ec);
  return whole.parent_path();
}

std::string writeErrorText(int errorNumber) {
  switch (errorNumber) {
    case EFBIG: return "het bestand wordt te groot (bestandsgroottelimiet) / the file is too large (file-size limit)";
    case ENOSPC: return "de schijf is vol / the disk is full";
    case EDQUOT: return "de schijfruimte (quota) is op / the disk quota is used up";
    default: return std::strerror(errorNumber);
  }
}

bool HeldFolder::hold(const fs::path& folder) {
  release();
  const fs::path named = folder.empty() ? fs::path(".") : folder;
  return adopt(::open(named.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), named);
}

bool HeldFolder::holdSame(int folder, const fs::path& namedBy) {
  release();
  return adopt(::fcntl(folder, F_DUPFD_CLOEXEC, 0), namedBy.empty() ? fs::path(".") : namedBy);
}

bool HeldFolder::adopt(int fd, const fs::path& named) {
  if (fd < 0) return false;
  std::error_code ec;
  fs::path whole = fs::absolute(named, ec);
  path_ = (ec ? named : whole).lexically_normal();
  fd_ = fd;
  return true;
}

void HeldFolder::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<HeldFolder::Moved> HeldFolder::moved() const {
  struct stat held {}, named {};
  if (fd_ < 0 || ::fstat(fd_, &held) != 0) return std::nullopt;
  if (held.st_nlink == 0) return Moved{true, {}};
  if (::stat(path_.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    return std::nullopt;
  Moved moved;
  // The system's own name of the folder the descriptor holds.
  std::error_code ec;
  const fs::path now = fs::read_symlink("/proc/self/fd/" + std::to_string(fd_), ec);
  if (!ec && now.is_absolute()) moved.now = now;
  return moved;
}

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open() {
  // The temporary file is made beside the file that gets replaced, so the rename
  // stays inside one file system and a link to it keeps pointing at it.
  written_ = followLinks(target_);
  fs::path dir = written_.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    errorNumber_ = ENOENT;
    error_ = "folder does not exist: " + dir.string();
    failed_ = true;
    return false;
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    fs::path candidate = dir / temporaryName();
    std::FILE* f = std::fopen(candidate.c_str(), "wbx");
    if (f) {
      temp_ = candidate;
      file_ = f;
      return true;
    }
    if (errno != EEXIST) {
      errorNumber_ = errno;
      error_ = writeErrorText(errorNumber_) + ": " + target_.string();
      failed_ = true;
      return false;
    }
  }
  errorNumber_ = EEXIST;
  error_ = "cannot create a temporary file beside " + target_.string();
  failed_ = true;
  return false;
}

bool AtomicFile::write(std::string_view bytes) {
  if (!file_ || failed_) return false;
  if (bytes.empty()) return true;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    errorNumber_ = errno;
    error_ = writeErrorText(errorNumber_) + ": " + target_.string();
    failed_ = true;
    return false;
  }
  return true;
}

bool AtomicFile::copyFrom(const fs::path& source) {
  if (!file_ || failed_) return false;
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  ssize_t n = -1;
  if (in >= 0) {
    std::vector<char> buffer(size_t{1} << 20);
    do {
      n = ::read(in, buffer.data(), buffer.size());
    } while ((n > 0 && write(std::string_view(buffer.data(), static_cast<size_t>(n)))) || (n < 0 && errno == EINTR));
  }
  const int cause = errno;
  if (in >= 0) ::close(in);
  if (n >= 0) return !failed_;  // read to its end, or stopped by a write that failed
  errorNumber_ = cause;
  error_ = "cannot read " + source.string();
  failed_ = true;
  return false;
}

int AtomicFile::descriptor() {
  if (!file_) return -1;
  std::fflush(file_);
  return ::fileno(file_);
}

bool AtomicFile::close() {
  if (!file_) {
    if (error_.empty() && temp_.empty()) error_ = "file not open: " + target_.string();
    return !failed_ && !temp_.empty();
  }
  bool ok = !failed_;
  if (std::fflush(file_) != 0 && ok) {
    errorNumber_ = errno;
    error_ = writeErrorText(errorNumber_) + ": " + target_.string();
    ok = false;
  }
  if (std::fclose(file_) != 0 && ok) {
    errorNumber_ = errno;
    error_ = writeErrorText(errorNumber_) + ": " + target_.string();
    ok = false;
  }
  file_ = nullptr;
  if (!ok) failed_ = true;
  return ok;
}

bool AtomicFile::commit() {
  if (!file_ && temp_.empty()) {
    if (error_.empty()) error_ = "file not open: " + target_.string();
    return false;
  }
  bool ok = close();
  if (ok) {
    std::error_code ec;
    fs::rename(temp_, written_, ec);
    if (ec) {
      errorNumber_ = ec.value();
      error_ = ec.message() + ": " + target_.string();
      ok = false;
    }
  }
  if (!ok) {
    std::error_code ec;
    fs::remove(temp_, ec);
    failed_ = true;
  }
  temp_.clear();
  return ok;
}

namespace {

AtomicFile::CommitSteps& testCommitSteps() {
  static AtomicFile::CommitSteps steps;
  return steps;
}

}  // namespace

void AtomicFile::setCommitStepsForTesting(CommitSteps steps) { testCommitSteps() = std::move(steps); }

bool AtomicFile::commitTogether(const std::vector<AtomicFile*>& files, const fs::path& place,
                                const std::function<std::vector<fs::path>()>& replaced, AtomicFile*& failed,
                                const CommitSteps& given) {
  const CommitSteps& steps = given.placed || given.waiting ? given : testCommitSteps();
  failed = nullptr;
  if (files.empty()) return true;
  const auto fail = [&](AtomicFile* file) {
    failed = file;
    for (AtomicFile* f : files) f->discard();
    return false;
  };
  for (AtomicFile* file : files)
    if (file->temp_.empty() || !file->close()) return fail(file);
  AtomicFile* first = files.front();
  // The output's place is held from before what the set replaces is looked at until
  // its last file is in place: a second export to the same output waits, and then
  // replaces this one whole.
  const fs::path placeFolder = place.has_parent_path() ? place.parent_path() : fs::path(".");
  HeldFolder held;
  if (!held.hold(placeFolder)) {
    first->errorNumber_ = errno;
    first->error_ = std::string(std::strerror(errno)) + ": " + placeFolder.string();
    return fail(first);
  }
  const int folder = held.descriptor();
  struct stat folderInfo {};
  ::fstat(folder, &folderInfo);
  PlaceHold hold;
  hold.take(folder, place.filename().string(), steps.waiting);
  const std::vector<fs::path> gone = replaced ? replaced() : std::vector<fs::path>{};
  if (files.size() == 1 && gone.empty() && !steps.placed) return first->commit() || fail(first);

  // Whether `file` lies in the place's folder, as the disk knows them both.
  const auto inFolder = [&](const fs::path& file) {
    struct stat info {};
    return ::stat((file.has_parent_path() ? file.parent_path() : fs::path(".")).c_str(), &info) == 0 &&
           info.st_dev == folderInfo.st_dev && info.st_ino == folderInfo.st_ino;
  };
  // The record, complete before any file takes its place: each file by its name in
  // the folder, with its stamp, so that the run that finishes it can tell its files
  // and the ones they replace from those of a later export, whatever name it gives
  // the folder. A set not all in that folder (a target that is a link to a file
  // elsewhere) has none: no run could finish it by names in one folder.
  Record record{place.filename().string(), folderId(folderInfo), {}};
  bool together = true;
  for (AtomicFile* file : files) {
    together = together && inFolder(file->temp_);
    record.files.push_back({file->temp_.filename().string(), file->written_.filename().string(),
                            stampAt(folder, file->temp_.filename().string()),
                            stampAt(folder, file->written_.filename().string())});
  }
  for (const fs::path& file : gone) {
    together = together && inFolder(file);
    const std::string was = stampAt(folder, file.filename().string());
    if (!was.empty()) record.files.push_back({"", file.filename().string(), "", was});
  }
  std::string recordName;
  if (together) {
    const std::string text = writeRecord(record);
    for (int attempt = 0; attempt < 8 && recordName.empty(); ++attempt) {
      const std::string candidate = temporaryName();
      const int fd = ::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) break;
      size_t done = 0;
      while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      const int cause = done == text.size() ? 0 : errno;
      if (::close(fd) != 0 || cause != 0) {
        first->errorNumber_ = cause != 0 ? cause : errno;
        first->error_ = writeErrorText(first->errorNumber_) + ": " + first->target_.string();
        ::unlinkat(folder, candidate.c_str(), 0);
        return fail(first);
      }
      recordName = candidate;
    }
    if (recordName.empty()) {
      first->errorNumber_ = errno;
      first->error_ = writeErrorText(first->errorNumber_) + ": " + first->target_.string();
      return fail(first);
    }
  }
  if (steps.placed) steps.placed(0);
  for (size_t i = 0; i < files.size(); ++i) {
    AtomicFile* file = files[i];
    // In one folder by their names there, so that the folder may be given another
    // name meanwhile.
    const bool renamed = together ? ::renameat(folder, file->temp_.filename().c_str(), folder,
                                               file->written_.filename().c_str()) == 0
                                  : ::rename(file->temp_.c_str(), file->written_.c_str()) == 0;
    if (!renamed) {
      file->errorNumber_ = errno;
      file->error_ = std::string(std::strerror(errno)) + ": " + file->target_.string();
      if (!recordName.empty()) ::unlinkat(folder, recordName.c_str(), 0);
      return fail(file);
    }
    file->temp_.clear();
    if (steps.placed) steps.placed(i + 1);
  }
  for (const fs::path& file : gone) {
    if (together)
      ::unlinkat(folder, file.filename().c_str(), 0);
    else
      ::unlink(file.c_str());
  }
  if (!recordName.empty()) ::unlinkat(folder, recordName.c_str(), 0);
  hold.release();
  // A record an earlier run of these files left when it was stopped is retired
  // now: its files are no longer what it would put in place.
  removeStaleTemporaryFiles(placeFolder);
  return true;
}

void AtomicFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
    temp_.clear();
  }
}

BufferedWriter::BufferedWriter(AtomicFile& file, size_t bufferSize) : file_(file), limit_(bufferSize) {
  buffer_.reserve(bufferSize + 1024);
}

BufferedWriter::~BufferedWriter() { flush(); }

void BufferedWriter::append(std::string_view s) {
  buffer_.append(s);
  if (buffer_.size() >= limit_) flush();
}

void BufferedWriter::append(char c) {
  buffer_.push_back(c);
  if (buffer_.size() >= limit_) flush();
}

bool BufferedWriter::flush() {
  if (!buffer_.empty()) {
    if (!file_.write(buffer_)) failed_ = true;
    buffer_.clear();
  }
  return !failed_;
}

namespace {

// The process id in the name of an own file made with `prefix` (makeOwnFile:
// prefix, process id, "-", six characters); 0 when the name is not one.
long ownFileOwner(const std::string& name, const std::string& prefix) {
  if (name.size() < prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0) return 0;
  const size_t dash = name.size() - 7;
  if (name[dash] != '-' || dash == prefix.size()) return 0;
  long pid = 0;
  for (size_t i = prefix.size(); i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 100'000'000) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

}  // namespace

int removeStaleOwnFiles(const fs::path& folder, const std::string& prefix) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const long pid = ownFileOwner(it->path().filename().string(), prefix);
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (!mayStillWrite(pid, static_cast<long long>(info.st_mtime)) && ::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

NewFile makeOwnFile(const fs::path& folder, const std::string& prefix) {
  // A run stopped between making its file and removing the name leaves the name:
  // this user's files of runs that no longer run go first.
  removeStaleOwnFiles(folder, prefix);
  std::string name = (folder / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return {};
  return {fd, std::move(name)};
}

}  // namespace tallymar::platform
