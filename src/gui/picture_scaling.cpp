/*
 * Resamples a picture by averaging four source pixels for every target pixel. Each axis gets its
 * own step, sample distance and offset, chosen by whether it ends above, at or below half size.
 * The loops turn a target position into two columns and two rows, held inside the source.
 */
#include "gui/picture_scaling.h"

#include <algorithm>

namespace RIVIruFUNCT {

std::optional<Picture> ScalePicture(const Picture* picture, int64_t width, int64_t height) {
  // The pixel count is checked here because at() indexes the vector without a bounds check.
  if (!picture || picture->width <= 0 || picture->height <= 0 || width <= 0 || height <= 0 ||
      picture->pixels.size() < static_cast<size_t>(picture->width * picture->height))
    return std::nullopt;
  struct Axis {
    double r, d, o;
  };
  auto axis = [](int64_t source, int64_t target) {
    double scale = static_cast<double>(target) / static_cast<double>(source);
    double r = static_cast<double>(source) / static_cast<double>(target);
    // Doubling 10 pixels to 20 gives r 0.5: target 4 starts at 1.55 and ends at 2.05, so it blends
    // source pixels 1 and 2.
    if (scale > 0.5) return Axis{r, 0.5, 0.45};
    if (scale < 0.5) return Axis{r, 2.0, 0.75};
    return Axis{r, 1.0, 0.0};
  };
  const Axis ax = axis(picture->width, width);
  const Axis ay = axis(picture->height, height);
  auto clampIndex = [](double pos, int64_t size) {
    auto i = static_cast<int64_t>(pos);  // truncation toward zero
    // The first position can be negative, such as -0.45, and the last can pass the edge; both land
    // on an edge pixel.
    return std::clamp<int64_t>(i, 0, size - 1);
  };
  std::vector<double> xs(static_cast<size_t>(width));
  for (int64_t x = 0; x < width; ++x) xs[static_cast<size_t>(x)] = static_cast<double>(x) * ax.r - ax.o;
  Picture out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width * height));
  for (int64_t y = 0; y < height; ++y) {
    double Y = static_cast<double>(y) * ay.r - ay.o;
    int64_t y0 = clampIndex(Y, picture->height), y1 = clampIndex(Y + ay.d, picture->height);
    for (int64_t x = 0; x < width; ++x) {
      double X = xs[static_cast<size_t>(x)];
      int64_t x0 = clampIndex(X, picture->width), x1 = clampIndex(X + ax.d, picture->width);
      uint32_t p[4] = {picture->at(x0, y0), picture->at(x1, y0), picture->at(x0, y1), picture->at(x1, y1)};
      uint32_t rgb = 0;
      for (int shift : {16, 8, 0}) {
        uint32_t sum = 0;
        for (uint32_t px : p) sum += (px >> shift) & 0xFF;
        rgb |= (sum / 4) << shift;
      }
      // Source alpha is not averaged: every result pixel is opaque.
      out.pixels[static_cast<size_t>(y * width + x)] = 0xFF000000u | rgb;
    }
  }
  return out;
}

}  // namespace RIVIruFUNCT
