#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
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

// The record of files that take their places together: this line, then for each
// file its temporary path and its target, and for each file the set replaces an
// empty path and that file, every path ending in a zero byte (no path holds one),
// then kTogetherEnd. A record without its end was cut short: its files had not all
// been written, and none takes its place.
constexpr std::string_view kTogetherMark = "tallymar: files that take their places together\n";
constexpr std::string_view kTogetherEnd = "end\n";

// Carries out a whole record that process `owner` left in `folder`: each temporary
// file still there takes its place, each replaced file goes. Only what such a run
// may have written is touched: every path in `folder` itself, every temporary file
// one of `owner`'s; a record that names anything else (a file planted in a shared
// folder) is not acted on. False for what is no such record, or one cut short.
bool finishTogether(const std::string& record, const fs::path& folder, long owner) {
  if (record.size() < kTogetherMark.size() + kTogetherEnd.size() || record.compare(0, kTogetherMark.size(), kTogetherMark) != 0 ||
      record.compare(record.size() - kTogetherEnd.size(), kTogetherEnd.size(), kTogetherEnd) != 0)
    return false;
  std::vector<std::string> paths;
  size_t at = kTogetherMark.size();
  const size_t end = record.size() - kTogetherEnd.size();
  while (at < end) {
    const size_t zero = record.find('\0', at);
    if (zero == std::string::npos || zero >= end) return false;
    paths.push_back(record.substr(at, zero - at));
    at = zero + 1;
  }
  if (paths.size() % 2 != 0) return false;
  std::error_code whole;
  const fs::path here = fs::absolute(folder, whole).lexically_normal();
  for (size_t i = 0; i < paths.size(); ++i) {
    const fs::path path(paths[i]);
    if (paths[i].empty() && i % 2 == 0) continue;  // a replaced file follows
    if (path.parent_path().lexically_normal() != here) return false;
    if (i % 2 == 0 && temporaryOwner(path.filename().string()) != owner) return false;
  }
  for (size_t i = 0; i < paths.size(); i += 2) {
    std::error_code ec;
    if (paths[i].empty())
      fs::remove(paths[i + 1], ec);
    else if (fs::exists(paths[i], ec))
      fs::rename(paths[i], paths[i + 1], ec);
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
    stale.push_back({it->path(), pid, info.st_uid == ::geteuid() && info.st_size <= (1 << 24)});
  }
  // Files that were to take their places together and had all been written take
  // them before what is left is removed; only a record of this user's is read.
  for (const Stale& file : stale)
    if (file.mayBeRecord)
      if (const std::optional<std::string> record = readFileBytes(file.path, 1u << 24))
        finishTogether(*record, folder, file.owner);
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
  // The record, complete before any file takes its place; paths made whole, as the
  // run that may finish it need not stand in the same folder.
  std::string record(kTogetherMark);
  std::error_code ec;
  for (AtomicFile* file : files) {
    record += fs::absolute(file->temp_, ec).string() + '\0';
    record += fs::absolute(file->written_, ec).string() + '\0';
  }
  for (const fs::path& gone : replaced) record += '\0' + fs::absolute(gone, ec).string() + '\0';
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

NewFile makeOwnFile(const fs::path& folder, const std::string& prefix) {
  std::string name = (folder / (prefix + "XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return {};
  return {fd, std::move(name)};
}

}  // namespace tallymar::platform
