#pragma once
// The ZIP container of every package the program writes (the workbook, the
// OpenDocument spreadsheet), on libzip, written into an AtomicFile: the archive
// goes into that file's temporary name and takes its place only when its owner
// commits it.
//
// An entry is either data libzip compresses itself, or raw deflate data compressed
// beforehand (the workbook's parts, by ISA-L), which libzip stores as it is given
// with the CRC and sizes handed with it; ZIP64 fields are libzip's to write where
// a size, an offset or the number of entries needs them.
//
// Every failure throws Error with the system's error number where there is one.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

typedef struct zip zip_t;

namespace tallymar::xlsx {

// Part of an entry's stored bytes: bytes in memory, or the first `length` bytes of
// the open file `fd` (which stays open until the archive is finished).
struct Piece {
  std::string bytes;
  int fd = -1;
  uint64_t length = 0;
};

class ZipWriter {
 public:
  // An archive written into `file`, which must be open; `shownAs` names the output
  // in failures.
  ZipWriter(tallymar::platform::AtomicFile& file, std::string shownAs);
  // An archive not finished is discarded; `file` keeps what was written to it.
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // An entry of raw deflate data that inflates to `size` bytes of CRC-32 `crc`,
  // stored as the `pieces` give it, one after the other. It is dated 1980-01-01
  // 00:00, the earliest a ZIP entry has, as the parts of a workbook carry no time.
  void addDeflated(const std::string& name, uint32_t crc, uint64_t size, std::vector<Piece> pieces);
  // An entry of `bytes` (kept alive by the caller until finish()), stored as they
  // are or deflated at the fastest level, dated `modified` where given (else now).
  void addBytes(const std::string& name, std::string_view bytes, bool deflate, std::optional<std::time_t> modified);
  // An entry of the file `file`, deflated at the fastest level, dated as the file.
  void addFile(const std::string& name, const std::filesystem::path& file);
  void addFolder(const std::string& name);
  // Writes the archive into the file; stops with a failure when `cancel` is set
  // meanwhile.
  void finish(const std::atomic<bool>* cancel = nullptr);

 private:
  struct Output;
  struct Deflated;
  [[noreturn]] void fail(const std::string& what);
  uint64_t added(int64_t index, const std::string& name);

  std::string shownAs_;
  std::unique_ptr<Output> output_;
  std::vector<std::unique_ptr<Deflated>> deflated_;
  zip_t* archive_ = nullptr;
};

}  // namespace tallymar::xlsx
