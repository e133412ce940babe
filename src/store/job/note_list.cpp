#include "store/job/note_list.h"

#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

namespace tallymar {

namespace {

// A note's length as the list lays it out, before its text.
using Length = uint64_t;

// What the list reads at a time.
constexpr size_t kChunk = size_t{64} << 10;

// What the name of a list's scratch file begins with.
constexpr const char* kScratchPrefix = "tallymar-notes-";

// A new file in the system's temporary folder (TMPDIR, else /tmp), readable and
// writable by its owner only, whose name is removed at once: -1 where none can be made.
int makeScratchFile() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) return -1;
  const tallymar::platform::NewFile file = tallymar::platform::makeOwnFile(folder, kScratchPrefix);
  if (file.fd >= 0) ::unlink(file.name.c_str());
  return file.fd;
}

// Writes all of `bytes` at `offset`; false on a failure (a full disk, a file-size limit).
bool writeAt(int fd, std::string_view bytes, uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t done = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(done));
    offset += static_cast<uint64_t>(done);
  }
  return true;
}

// The notes of a scratch file read from its start up to `end`, through a buffer.
class FileNotes {
 public:
  FileNotes(int fd, uint64_t end) : fd_(fd), end_(end), buffer_(kChunk) {}

  // The next note; false past the last one or where the file cannot be read.
  bool next(std::string_view& text) {
    Length length = 0;
    if (!header(length) || !take(length)) return false;
    text = std::string_view(buffer_.data() + begin_, static_cast<size_t>(length));
    begin_ += static_cast<size_t>(length);
    return true;
  }

  // Passes the next note by without reading its text; false past the last one.
  bool skip() {
    Length length = 0;
    if (!header(length) || length > end_ - position()) return false;
    if (length <= held()) {
      begin_ += static_cast<size_t>(length);
    } else {
      offset_ += length - held();
      begin_ = filled_ = 0;
    }
    return true;
  }

  // Where the next note begins.
  uint64_t position() const { return offset_ - held(); }

 private:
  size_t held() const { return filled_ - begin_; }

  bool header(Length& length) {
    if (!take(sizeof length)) return false;
    std::memcpy(&length, buffer_.data() + begin_, sizeof length);
    begin_ += sizeof length;
    return true;
  }

  // At least `n` bytes in the buffer from begin_: false where the notes end first
  // (which a length read wrong would also ask) or the file cannot be read.
  bool take(uint64_t n) {
    if (held() >= n) return true;
    if (n > end_ - position()) return false;
    std::memmove(buffer_.data(), buffer_.data() + begin_, held());
    filled_ = held();
    begin_ = 0;
    if (buffer_.size() < n) buffer_.resize(static_cast<size_t>(n));
    while (filled_ < n) {
      const size_t room = static_cast<size_t>(std::min<uint64_t>(buffer_.size() - filled_, end_ - offset_));
      const ssize_t got = ::pread(fd_, buffer_.data() + filled_, room, static_cast<off_t>(offset_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      filled_ += static_cast<size_t>(got);
      offset_ += static_cast<uint64_t>(got);
    }
    return true;
  }

  int fd_;
  uint64_t end_;
  uint64_t offset_ = 0;  // the next byte of the file to read
  std::vector<char> buffer_;
  size_t begin_ = 0, filled_ = 0;  // the bytes read and not yet handed out
};

}  // namespace

void NoteList::clearStoppedRuns() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (!ec) tallymar::platform::removeStaleOwnFiles(folder, kScratchPrefix);
}

NoteList::~NoteList() { closeFile(); }

NoteList::NoteList(NoteList&& other) noexcept { *this = std::move(other); }

NoteList& NoteList::operator=(NoteList&& other) noexcept {
  if (this == &other) return *this;
  closeFile();
  memory_ = std::exchange(other.memory_, std::string());
  inMemory_ = std::exchange(other.inMemory_, 0);
  fd_ = std::exchange(other.fd_, -1);
  fileBytes_ = std::exchange(other.fileBytes_, 0);
  inFile_ = std::exchange(other.inFile_, 0);
  firstText_ = std::exchange(other.firstText_, SIZE_MAX);
  stayInMemory_ = std::exchange(other.stayInMemory_, false);
  return *this;
}

void NoteList::add(std::string_view text) {
  if (firstText_ == SIZE_MAX && !text.empty()) firstText_ = size();
  const size_t needed = sizeof(Length) + text.size();
  if (memory_.size() + needed > kMemoryBound && inMemory_ > 0 && !stayInMemory_) spill();
  // The buffer grows to the bound and no further while the notes can move out.
  if (memory_.size() + needed > memory_.capacity()) {
    const size_t want = std::max(memory_.size() + needed, 2 * memory_.capacity());
    memory_.reserve(stayInMemory_ ? want : std::max(memory_.size() + needed, std::min(want, kMemoryBound)));
  }
  const Length length = text.size();
  memory_.append(reinterpret_cast<const char*>(&length), sizeof length).append(text);
  ++inMemory_;
}

// Moves the notes in memory to the end of the scratch file, made when there is
// none. Where the file cannot be made or written, what was written of them is
// taken back and every note stays where it was: from then on the list keeps its
// notes in memory, as it would without a file.
void NoteList::spill() {
  if (fd_ < 0) fd_ = makeScratchFile();
  if (fd_ < 0 || !writeAt(fd_, memory_, fileBytes_)) {
    stayInMemory_ = true;
    if (inFile_ == 0) {
      closeFile();
    } else {
      // The notes end at fileBytes_ whatever follows it; this only gives the space back.
      [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(fileBytes_));
    }
    return;
  }
  fileBytes_ += memory_.size();
  inFile_ += inMemory_;
  memory_.clear();
  inMemory_ = 0;
}

void NoteList::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  fileBytes_ = 0;
  inFile_ = 0;
}

void NoteList::forEachInFile(void (*visit)(void*, std::string_view), void* context) const {
  if (inFile_ == 0) return;
  FileNotes file(fd_, fileBytes_);
  std::string_view text;
  for (size_t i = 0; i < inFile_ && file.next(text); ++i) visit(context, text);
}

void NoteList::keep(size_t count) {
  if (count >= size()) return;
  if (firstText_ >= count) firstText_ = SIZE_MAX;
  if (count >= inFile_) {
    size_t at = 0;
    for (size_t i = inFile_; i < count; ++i) {
      Length length = 0;
      std::memcpy(&length, memory_.data() + at, sizeof length);
      at += sizeof length + static_cast<size_t>(length);
    }
    memory_.resize(at);
    inMemory_ = count - inFile_;
    return;
  }
  memory_.clear();
  inMemory_ = 0;
  if (count == 0) {
    // An empty list gives its memory back and may try a scratch file again.
    memory_.shrink_to_fit();
    closeFile();
    stayInMemory_ = false;
    return;
  }
  FileNotes file(fd_, fileBytes_);
  size_t kept = 0;
  while (kept < count && file.skip()) ++kept;
  fileBytes_ = file.position();
  inFile_ = kept;
  // Nothing reads past fileBytes_; this only gives the space back.
  [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(fileBytes_));
}

void NoteList::append(NoteList&& other) {
  if (&other == this) return;
  if (empty()) {
    *this = std::move(other);
    return;
  }
  other.forEach([this](std::string_view text) { add(text); });
  other.clear();
}

}  // namespace tallymar
