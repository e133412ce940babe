#include "store/note_list.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tallymar {

namespace {

// The file holds each note as its length (8 bytes, this machine's order) and its
// bytes: a note may hold line ends and NULs, which the readers hand on as they are.
using Length = uint64_t;

// What the list reads at a time.
constexpr size_t kChunk = size_t{64} << 10;

// The notes one write takes: a length and a text each, within the system's
// IOV_MAX (1024) pieces.
constexpr size_t kNotesAWrite = 512;

// What a note in memory takes besides its text.
constexpr size_t kNoteOverhead = sizeof(std::string);

// A new file in the system's temporary folder (TMPDIR, else /tmp), readable and
// writable by its owner only, whose name is removed at once: -1 where none can be made.
int makeScratchFile() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) return -1;
  std::string name = (folder / "tallymar-notes-XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::unlink(name.c_str());
  return fd;
}

// Writes the `count` pieces whole at `offset`, however much each call takes;
// false on a failure (a full disk, a file-size limit).
bool writeAt(int fd, iovec* pieces, int count, uint64_t offset) {
  while (count > 0) {
    const ssize_t done = ::pwritev(fd, pieces, count, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    offset += static_cast<uint64_t>(done);
    size_t left = static_cast<size_t>(done);
    for (; count > 0 && left >= pieces->iov_len; ++pieces, --count) left -= pieces->iov_len;
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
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

NoteList::~NoteList() { closeFile(); }

NoteList::NoteList(NoteList&& other) noexcept : bound_(other.bound_) { *this = std::move(other); }

NoteList& NoteList::operator=(NoteList&& other) noexcept {
  if (this == &other) return *this;
  closeFile();
  bound_ = other.bound_;
  memory_ = std::move(other.memory_);
  memoryBytes_ = std::exchange(other.memoryBytes_, 0);
  fd_ = std::exchange(other.fd_, -1);
  fileBytes_ = std::exchange(other.fileBytes_, 0);
  inFile_ = std::exchange(other.inFile_, 0);
  firstText_ = std::exchange(other.firstText_, SIZE_MAX);
  stayInMemory_ = std::exchange(other.stayInMemory_, false);
  other.memory_.clear();
  return *this;
}

void NoteList::add(std::string text) {
  if (firstText_ == SIZE_MAX && !text.empty()) firstText_ = size();
  memoryBytes_ += text.size() + kNoteOverhead;
  memory_.push_back(std::move(text));
  if (memoryBytes_ > bound_ && !stayInMemory_) spill();
}

// Moves the notes in memory to the end of the scratch file, made when there is
// none. Where the file cannot be made or written, what was written of them is
// taken back and every note stays where it was: from then on the list keeps its
// notes in memory, as it would without a file.
void NoteList::spill() {
  if (fd_ < 0) fd_ = makeScratchFile();
  bool written = fd_ >= 0;
  uint64_t end = fileBytes_;
  // The texts are written from where they stand, each after its length.
  std::array<Length, kNotesAWrite> lengths;
  std::array<iovec, 2 * kNotesAWrite> pieces;
  for (size_t first = 0; written && first < memory_.size(); first += kNotesAWrite) {
    const size_t notes = std::min(kNotesAWrite, memory_.size() - first);
    int count = 0;
    uint64_t bytes = 0;
    for (size_t i = 0; i < notes; ++i) {
      const std::string& note = memory_[first + i];
      lengths[i] = note.size();
      pieces[count++] = {&lengths[i], sizeof(Length)};
      if (!note.empty()) pieces[count++] = {const_cast<char*>(note.data()), note.size()};
      bytes += sizeof(Length) + note.size();
    }
    written = writeAt(fd_, pieces.data(), count, end);
    end += bytes;
  }
  if (!written) {
    stayInMemory_ = true;
    if (inFile_ == 0) {
      closeFile();
    } else {
      // The notes end at fileBytes_ whatever follows it; this only gives the space back.
      [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(fileBytes_));
    }
    return;
  }
  fileBytes_ = end;
  inFile_ += memory_.size();
  memory_.clear();
  memoryBytes_ = 0;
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
    for (size_t i = count - inFile_; i < memory_.size(); ++i) memoryBytes_ -= memory_[i].size() + kNoteOverhead;
    memory_.resize(count - inFile_);
    return;
  }
  memory_.clear();
  memoryBytes_ = 0;
  if (count == 0) {
    // An empty list may try a scratch file again.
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
  other.forEach([this](std::string_view text) { add(std::string(text)); });
  other.clear();
}

}  // namespace tallymar
