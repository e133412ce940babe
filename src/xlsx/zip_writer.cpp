#include "xlsx/zip_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/files.h"
#include "xlsx/workbook.h"

namespace tallymar::xlsx {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50, kCentralHeader = 0x02014b50, kEnd = 0x06054b50, kEnd64 = 0x06064b50,
                   kEnd64Locator = 0x07064b50;
constexpr uint16_t kDeflated = 8;
// 1980-01-01 00:00 in MS-DOS form: the workbook's parts carry no time of their own.
constexpr uint16_t kDosTime = 0, kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr size_t kBufferSize = 1 << 18;

void le16(std::string& s, uint64_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void le32(std::string& s, uint64_t v) {
  le16(s, v & 0xFFFF);
  le16(s, (v >> 16) & 0xFFFF);
}
void le64(std::string& s, uint64_t v) {
  le32(s, v & kMax32);
  le32(s, v >> 32);
}

}  // namespace

ZipWriter::ZipWriter(const std::filesystem::path& file, std::string shownAs) : shownAs_(std::move(shownAs)) {
  fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) fail(errno);
  buffer_.reserve(kBufferSize);
}

ZipWriter::~ZipWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void ZipWriter::fail(int errorNumber) const {
  throw Error(tallymar::platform::writeErrorText(errorNumber) + ": " + shownAs_, errorNumber);
}

void ZipWriter::flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void ZipWriter::put(std::string_view bytes) {
  written_ += bytes.size();
  if (buffer_.size() + bytes.size() > kBufferSize) flush();
  if (bytes.size() >= kBufferSize) {
    buffer_.assign(bytes);
    flush();
  } else {
    buffer_.append(bytes);
  }
}

void ZipWriter::begin(std::string_view name, uint32_t crc, uint64_t size, uint64_t compressedSize) {
  entries_.push_back({std::string(name), crc, size, compressedSize, written_});
  const bool large = size >= kMax32 || compressedSize >= kMax32;
  std::string h;
  le32(h, kLocalHeader);
  le16(h, large ? 45 : 20);  // the version a reader needs: 4.5 for ZIP64 fields
  le16(h, 0);
  le16(h, kDeflated);
  le16(h, kDosTime);
  le16(h, kDosDate);
  le32(h, crc);
  le32(h, large ? kMax32 : compressedSize);
  le32(h, large ? kMax32 : size);
  le16(h, name.size());
  le16(h, large ? 20 : 0);
  h.append(name);
  if (large) {
    le16(h, 0x0001);
    le16(h, 16);
    le64(h, size);
    le64(h, compressedSize);
  }
  put(h);
}

void ZipWriter::data(std::string_view bytes) { put(bytes); }

void ZipWriter::copy(int fd, uint64_t length) {
  flush();
  std::string block(std::min<uint64_t>(length, 1 << 20), '\0');
  uint64_t at = 0;
  while (at < length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), length - at));
    const ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : EIO);
    buffer_.assign(block.data(), static_cast<size_t>(n));
    flush();
    at += static_cast<uint64_t>(n);
  }
  written_ += length;
}

void ZipWriter::finish() {
  const uint64_t directoryAt = written_;
  for (const Entry& e : entries_) {
    std::string extra;
    if (e.size >= kMax32) le64(extra, e.size);
    if (e.compressedSize >= kMax32) le64(extra, e.compressedSize);
    if (e.offset >= kMax32) le64(extra, e.offset);
    std::string h;
    le32(h, kCentralHeader);
    le16(h, extra.empty() ? 20 : 45);  // made by: MS-DOS attributes, the version it needs
    le16(h, extra.empty() ? 20 : 45);
    le16(h, 0);
    le16(h, kDeflated);
    le16(h, kDosTime);
    le16(h, kDosDate);
    le32(h, e.crc);
    le32(h, e.compressedSize >= kMax32 ? kMax32 : e.compressedSize);
    le32(h, e.size >= kMax32 ? kMax32 : e.size);
    le16(h, e.name.size());
    le16(h, extra.empty() ? 0 : extra.size() + 4);
    le16(h, 0);  // comment
    le16(h, 0);  // disk
    le16(h, 0);  // internal attributes
    le32(h, 0);  // external attributes
    le32(h, e.offset >= kMax32 ? kMax32 : e.offset);
    h.append(e.name);
    if (!extra.empty()) {
      le16(h, 0x0001);
      le16(h, extra.size());
      h.append(extra);
    }
    put(h);
  }
  const uint64_t directorySize = written_ - directoryAt;
  const uint64_t count = entries_.size();
  std::string end;
  if (directoryAt >= kMax32 || directorySize >= kMax32 || count >= 0xFFFF) {
    const uint64_t end64At = written_;
    le32(end, kEnd64);
    le64(end, 44);
    le16(end, 45);
    le16(end, 45);
    le32(end, 0);
    le32(end, 0);
    le64(end, count);
    le64(end, count);
    le64(end, directorySize);
    le64(end, directoryAt);
    le32(end, kEnd64Locator);
    le32(end, 0);
    le64(end, end64At);
    le32(end, 1);
  }
  le32(end, kEnd);
  le16(end, 0);
  le16(end, 0);
  le16(end, count >= 0xFFFF ? 0xFFFF : count);
  le16(end, count >= 0xFFFF ? 0xFFFF : count);
  le32(end, directorySize >= kMax32 ? kMax32 : directorySize);
  le32(end, directoryAt >= kMax32 ? kMax32 : directoryAt);
  le16(end, 0);
  put(end);
  flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(errno);
}

}  // namespace tallymar::xlsx
