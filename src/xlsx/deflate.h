#pragma once
// Raw deflate for the parts of a workbook, in pieces: each piece ends on a byte
// boundary (a sync flush), so pieces compressed apart (a sheet's head, made only
// when the sheet is saved, and its rows, compressed as they come) follow each other
// in one stream. The last piece closes the stream.
//
// The compression is ISA-L's fastest level: a sheet of a million rows is about a
// gigabyte of XML, and at zlib's default level its deflate alone cost more than
// reading the rows. The file is about a quarter larger than at that level.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tallymar::xlsx {

class Deflater {
 public:
  Deflater();
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Compresses `in` and appends it to `out`, ending on a byte boundary; with `last`
  // the stream ends there. Pieces of one Deflater may refer back to earlier ones.
  void compress(std::string_view in, std::string& out, bool last);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The CRC-32 of the zip format over `data`, going on from `crc` (0 to begin).
uint32_t crc32Of(uint32_t crc, std::string_view data);
// The CRC-32 of two pieces one after the other, from the CRCs of each and the
// second's length.
uint32_t crc32Joined(uint32_t first, uint32_t second, uint64_t secondLength);

}  // namespace tallymar::xlsx
