/*
 * Checks picture scaling on a gradient whose colours encode position, so each expected value shows
 * which source pixels were blended.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "gui/picture_scaling.h"

namespace {

TEST(ScalePictureTest, HalvingAveragesBlocksAndQuarterSamplesSpread) {
  RIVIruFUNCT::Picture p;
  p.width = p.height = 100;
  p.pixels.resize(100 * 100);
  // Red holds x and blue y; both stay below 100, so neither overflows its byte.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) p.pixels[y * 100 + x] = 0xFF000000u | (static_cast<uint32_t>(x) << 16) | y;
  auto half = RIVIruFUNCT::ScalePicture(&p, 50, 50);
  ASSERT_TRUE(half.has_value());
  // Pixel (3, 5) averages x 6..7 and y 10..11: red (6+7+6+7)/4 = 6, blue (10+10+11+11)/4 = 10.
  EXPECT_EQ(half->at(3, 5), 0xFF060000u | 10u);
  auto quarter = RIVIruFUNCT::ScalePicture(&p, 25, 25);
  ASSERT_TRUE(quarter.has_value());
  EXPECT_EQ(quarter->at(0, 0), 0xFF000000u | (0u << 16) | 0u);  // (0,0),(1,0),(0,1),(1,1)
  // Averaging the whole block 4..7 would give 5, not 4.
  EXPECT_EQ(quarter->at(1, 1), 0xFF000000u | (4u << 16) | 4u);  // x and y 3 and 5
  EXPECT_FALSE(RIVIruFUNCT::ScalePicture(nullptr, 10, 10).has_value());
}

}  // namespace
