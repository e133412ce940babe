#pragma once
// A picture resampled to another size, for a picture drawn smaller or larger than
// it was made (the calendar button of the date field).
#include <cstdint>
#include <optional>
#include <vector>

namespace RIVIruFUNCT {

// A picture as 32-bit pixels 0xAARRGGBB, row by row.
struct Picture {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int64_t x, int64_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};
// A resampled copy of the given size, or nothing for a missing or empty picture.
std::optional<Picture> ScalePicture(const Picture* picture, int64_t width, int64_t height);

}  // namespace RIVIruFUNCT
