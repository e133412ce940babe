#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <tuple>
#include <fcntl.h>
#include <signal.h>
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

// The record of files that take their places together: this line, then four fields
// for each file, each ending in a zero byte (no path holds one): its temporary
// path, its target, the temporary file's stamp (fileStamp) and the target's stamp
// before the commit ("" where there was none); for each file the set removes, an
// empty path, that file, "" and its stamp; then kTogetherEnd. Paths are whole and
// name their folder as the disk has it (no link, no "." or ".."). A record without
// its end was cut short: its files had not all been written, and none takes its
// place.
constexpr std::string_view kTogetherMark = "tallymar: files that take their places together, stamped\n";
constexpr std::string_view kTogetherEnd = "end\n";

// A file as the disk knows it and as it was last written: device, inode, size and
// modification time. Renaming keeps it; a file written anew, or another file put
// in its place, has another.
std::string fileStamp(const struct stat& info) {
  return std::to_string(info.st_dev) + ' ' + std::to_string(info.st_ino) + ' ' + std::to_string(info.st_size) + ' ' +
         std::to_string(info.st_mtim.tv_sec) + ' ' + std::to_string(info.st_mtim.tv_nsec);
}

// The stamp of `name` in the open folder `folder`, a link not followed; "" when
// there is no such file.
std::string stampAt(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return "";
  return fileStamp(info);
}

// The stamp of `path`, a link not followed; "" when there is no such file.
std::string stampOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "";
  return fileStamp(info);
}

// `folder` made whole as the disk has it (links followed, no "." or ".."), or
// absolute at least where it cannot be resolved.
fs::path wholeFolder(const fs::path& folder) {
  const fs::path given = folder.empty() ? fs::path(".") : folder;
  if (char* real = ::realpath(given.c_str(), nullptr)) {
    fs::path whole(real);
    std::free(real);
    return whole;
  }
  std::error_code ec;
  return fs::absolute(given, ec);
}

// One file of a record: what takes its place (empty for a file the set removes),
// the file whose place it takes, and their stamps.
struct Placing {
  std::string temporary, target, temporaryStamp, targetStamp;
};

// The files a record names, where it is whole; nothing for what is no such record,
// or one cut short.
std::optional<std::vector<Placing>> readRecord(const std::string& record) {
  if (record.size() < kTogetherMark.size() + kTogetherEnd.size() || record.compare(0, kTogetherMark.size(), kTogetherMark) != 0 ||
      record.compare(record.size() - kTogetherEnd.size(), kTogetherEnd.size(), kTogetherEnd) != 0)
    return std::nullopt;
  std::vector<std::string> fields;
  size_t at = kTogetherMark.size();
  const size_t end = record.size() - kTogetherEnd.size();
  while (at < end) {
    const size_t zero = record.find('\0', at);
    if (zero == std::string::npos || zero >= end) return std::nullopt;
    fields.push_back(record.substr(at, zero - at));
    at = zero + 1;
  }
  if (fields.size() % 4 != 0) return std::nullopt;
  std::vector<Placing> files;
  for (size_t i = 0; i < fields.size(); i += 4) files.push_back({fields[i], fields[i + 1], fields[i + 2], fields[i + 3]});
  return files;
}

// The name of `path` in the folder `here` (as the disk knows it), or "" where the
// path does not plainly name a file of that folder: it must be whole, hold no "."
// or "..", and name that folder without a symbolic link, so that a record names
// nothing outside it by any turn of its path.
std::string nameIn(const std::string& path, const struct stat& here) {
  const fs::path file(path);
  if (!file.is_absolute() || !file.has_filename()) return "";
  for (const fs::path& part : file.relative_path())
    if (part == "." || part == ".." || part.empty()) return "";
  const fs::path folder = file.parent_path();
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return "";
  const bool plain = folder.string() == real;
  std::free(real);
  struct stat info {};
  if (!plain || ::stat(folder.c_str(), &info) != 0 || info.st_dev != here.st_dev || info.st_ino != here.st_ino) return "";
  return file.filename().string();
}

// Carries out a whole record that process `owner` left in the open folder
// `folder`: each temporary file still there takes its place, each replaced file
// goes. Only what such a run may have written is touched, and only by its name in
// that folder: every path must name a file of the folder itself (nameIn), every
// temporary file be one of `owner`'s; a record that names anything else (a file
// planted in a shared folder, a path through a link) is not acted on. Nor is a
// record whose targets are no longer what the run left: each is either its own
// file, in its place, or still the file it was to replace with its own file still
// waiting, in the order the run put them; another file in a target's place means
// a later export replaced it, and that export stands. False where the record was
// not carried out.
bool finishTogether(const std::string& record, int folder, const struct stat& here, long owner) {
  std::optional<std::vector<Placing>> files = readRecord(record);
  if (!files) return false;
  for (Placing& file : *files) {
    file.target = nameIn(file.target, here);
    if (file.target.empty()) return false;
    if (file.temporary.empty()) continue;
    file.temporary = nameIn(file.temporary, here);
    if (file.temporary.empty() || temporaryOwner(file.temporary) != owner || file.temporaryStamp.empty()) return false;
  }
  bool waiting = false;
  for (const Placing& file : *files) {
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
  for (const Placing& file : *files) {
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
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const long pid = temporaryOwner(it->path().filename().string());
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A process that still runs may still be writing its file.
    if (mayStillWrite(pid, static_cast<long long>(info.st_mtime))) continue;
    stale.push_back({it->path(), pid, info.st_uid == ::geteuid() && info.st_size <= (1 << 24), info.st_mtim});
  }
  // Files that were to take their places together and had all been written take
  // them before what is left is removed; only a record of this user's is read. The
  // latest record first: the export asked for last is the one a folder is left
  // with where two were stopped on the same files.
  const int here = stale.empty() ? -1 : ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  if (here >= 0) ::close(here);
  for (const Stale& file : stale) {
    std::error_code e;
    if (fs::remove(file.path, e)) ++removed;
  }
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

bool AtomicFile::commitTogether(const std::vector<AtomicFile*>& files, const std::vector<fs::path>& replaced,
                                AtomicFile*& failed, const std::function<void(size_t placed)>& placed) {
  failed = nullptr;
  if (files.empty()) return true;
  const auto fail = [&](AtomicFile* file) {
    failed = file;
    for (AtomicFile* f : files) f->discard();
    return false;
  };
  for (AtomicFile* file : files)
    if (file->temp_.empty() || !file->close()) return fail(file);
  if (files.size() == 1 && replaced.empty() && !placed) return files.front()->commit() || fail(files.front());
  // The record, complete before any file takes its place: each path whole and as
  // the disk has it (the run that may finish it need not stand in the same folder,
  // nor name it alike), each file with its stamp, so that the run that finishes it
  // can tell its files and the ones they replace from those of a later export.
  std::string record(kTogetherMark);
  for (AtomicFile* file : files) {
    const fs::path folder = wholeFolder(file->temp_.parent_path());
    record += (folder / file->temp_.filename()).string() + '\0';
    record += (folder / file->written_.filename()).string() + '\0';
    record += stampOf(file->temp_) + '\0';
    record += stampOf(file->written_) + '\0';
  }
  for (const fs::path& gone : replaced) {
    const std::string was = stampOf(gone);
    if (was.empty()) continue;
    record += std::string(1, '\0') + (wholeFolder(gone.parent_path()) / gone.filename()).string() + '\0' + '\0' + was + '\0';
  }
  record += kTogetherEnd;
  AtomicFile* first = files.front();
  fs::path folder = first->temp_.parent_path();
  if (folder.empty()) folder = ".";
  fs::path recordFile;
  for (int attempt = 0; attempt < 8 && recordFile.empty(); ++attempt) {
    const fs::path candidate = folder / temporaryName();
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    size_t done = 0;
    while (done < record.size()) {
      const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    const int cause = done == record.size() ? 0 : errno;
    if (::close(fd) != 0 || cause != 0) {
      first->errorNumber_ = cause != 0 ? cause : errno;
      first->error_ = writeErrorText(first->errorNumber_) + ": " + first->target_.string();
      ::unlink(candidate.c_str());
      return fail(first);
    }
    recordFile = candidate;
  }
  if (recordFile.empty()) {
    first->errorNumber_ = errno;
    first->error_ = writeErrorText(first->errorNumber_) + ": " + first->target_.string();
    return fail(first);
  }
  if (placed) placed(0);
  std::error_code ec;
  for (size_t i = 0; i < files.size(); ++i) {
    AtomicFile* file = files[i];
    fs::rename(file->temp_, file->written_, ec);
    if (ec) {
      file->errorNumber_ = ec.value();
      file->error_ = ec.message() + ": " + file->target_.string();
      ::unlink(recordFile.c_str());
      return fail(file);
    }
    file->temp_.clear();
    if (placed) placed(i + 1);
  }
  for (const fs::path& gone : replaced) fs::remove(gone, ec);
  ::unlink(recordFile.c_str());
  // A record an earlier run of these files left when it was stopped is retired
  // now: its files are no longer what it would put in place.
  removeStaleTemporaryFiles(folder);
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

NewFile makeOwnFile(const fs::path& folder, const std::string& prefix) {
  // A run stopped between making its file and removing the name leaves the name:
  // this user's files of runs that no longer run go first.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const long pid = ownFileOwner(it->path().filename().string(), prefix);
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (!mayStillWrite(pid, static_cast<long long>(info.st_mtime))) ::unlink(it->path().c_str());
  }
  std::string name = (folder / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return {};
  return {fd, std::move(name)};
}

}  // namespace tallymar::platform
