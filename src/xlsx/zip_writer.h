#pragma once
// The ZIP container of a workbook: entries of deflated data whose CRC and sizes are
// known before each is written, so every size stands in its local header and no
// data descriptor follows. ZIP64 fields are written only where a size or offset
// needs them, as spreadsheet programs read best.
//
// Every write failure throws Error with the system's error number.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallymar::xlsx {

class ZipWriter {
 public:
  // Writes to `file` (created or emptied); `shownAs` names it in failures.
  ZipWriter(const std::filesystem::path& file, std::string shownAs);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Starts an entry of `compressedSize` bytes of raw deflate data that inflate to
  // `size` bytes with CRC-32 `crc`; its data follows through data() and copy().
  void begin(std::string_view name, uint32_t crc, uint64_t size, uint64_t compressedSize);
  void data(std::string_view bytes);
  // The first `length` bytes of the open file `fd`.
  void copy(int fd, uint64_t length);
  // Writes the central directory and closes the file.
  void finish();

 private:
  struct Entry {
    std::string name;
    uint32_t crc;
    uint64_t size, compressedSize, offset;
  };
  void put(std::string_view bytes);
  void flush();
  [[noreturn]] void fail(int errorNumber) const;

  int fd_ = -1;
  std::string shownAs_;
  std::string buffer_;
  uint64_t written_ = 0;  // bytes of the file so far, the buffer's included
  std::vector<Entry> entries_;
};

}  // namespace tallymar::xlsx
