/*
 * Turns successive pieces into one raw deflate stream with ISA-L and computes CRC-32 values,
 * joining those of adjacent runs with zlib. Encoder state carries over between compress calls, so
 * pieces must come in order, the final one with last set.
 */
#include "xlsx/deflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <vector>

#include "xlsx/workbook.h"

namespace tallymar::xlsx {

struct Deflater::State {
  isal_zstream stream{};
  // The stream holds a raw pointer into this buffer, so both must live equally long.
  std::vector<uint8_t> levelBuffer = std::vector<uint8_t>(ISAL_DEF_LVL1_DEFAULT);
};

Deflater::Deflater() : state_(std::make_unique<State>()) {
  isal_deflate_init(&state_->stream);
  state_->stream.level = 1;
  state_->stream.level_buf = state_->levelBuffer.data();
  state_->stream.level_buf_size = static_cast<uint32_t>(state_->levelBuffer.size());
  state_->stream.gzip_flag = IGZIP_DEFLATE;
}

Deflater::~Deflater() = default;

void Deflater::compress(std::string_view in, std::string& out, bool last) {
  isal_zstream& s = state_->stream;
  s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uint32_t>(in.size());
  s.flush = last ? NO_FLUSH : SYNC_FLUSH;
  s.end_of_stream = last ? 1 : 0;
  // Room for the piece at its worst (stored) plus the block ends; taken again only
  // when that did not suffice.
  const size_t room = in.size() + in.size() / 16 + 1024;
  // A full buffer may leave output pending, so the loop continues even once all input is read.
  do {
    const size_t at = out.size();
    out.resize(at + room);
    s.next_out = reinterpret_cast<uint8_t*>(out.data() + at);
    s.avail_out = static_cast<uint32_t>(room);
    if (isal_deflate(&s) != COMP_OK) throw Error("the compression of a part failed", 0);
    // Drops the unused tail: 1600 bytes in give room 2724, and with 2000 left over, 724 stay.
    out.resize(out.size() - s.avail_out);
  } while (s.avail_in > 0 || s.avail_out == 0 || (last && s.internal_state.state != ZSTATE_END));
}

uint32_t crc32Of(uint32_t crc, std::string_view data) {
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// secondLength counts the bytes behind second, not first.
uint32_t crc32Joined(uint32_t first, uint32_t second, uint64_t secondLength) {
  return static_cast<uint32_t>(crc32_combine64(first, second, static_cast<z_off64_t>(secondLength)));
}

}  // namespace tallymar::xlsx
