// B,G,R and R,G,B to grey kernels against the 8-bit luma formula of a grey JPEG
// and the floating-point JFIF luma.
#include <gtest/gtest.h>

#include <cmath>

#include "encoder_color/guarded_rows.h"
#include "support/color_kernel_harness.h"

using namespace color_test;
using namespace color_test::encode;

// Every colour through both entries, 64 colours a call: exact against the
// formula (the wrapping 16-bit sums included), within 1 of the exact luma, and
// the two byte orders giving the same samples for the same colours.
TEST(RgbToGrayMcu, EveryColour) {
  const KERNEL& bgr = kernelNamed("bgrToGrayMcu");
  const KERNEL& rgb = kernelNamed("rgbToGrayMcu");
  guarded::GUARDED_ROWS bgrTile(8, 24, 24), rgbTile(8, 24, 24);
  PLANE_ARENA bgrOut, rgbOut;
  for (uint32_t base = 0; base < (1u << 24); base += 64) {
    for (int i = 0; i < 64; ++i) {
      putColour(bgr, bgrTile.row(i / 8) + 3 * (i % 8), base + static_cast<uint32_t>(i));
      putColour(rgb, rgbTile.row(i / 8) + 3 * (i % 8), base + static_cast<uint32_t>(i));
    }
    ASSERT_EQ(runAndCheck(bgr, bgrTile.first(), 24, false, bgrOut), "") << "colours from " << base;
    ASSERT_EQ(runAndCheck(rgb, rgbTile.first(), 24, false, rgbOut), "") << "colours from " << base;
    for (int i = 0; i < 64; ++i) {
      const uint32_t c = base + static_cast<uint32_t>(i);
      ASSERT_EQ(bgrOut.planes[0][i], rgbOut.planes[0][i]) << "colour " << c;
      ASSERT_LE(std::abs(bgrOut.planes[0][i] - jfif(c >> 16, (c >> 8) & 255, c & 255).y), 1.0) << "colour " << c;
    }
  }
}

TEST(RgbToGrayMcu, KnownColours) {
  struct CASE {
    uint8_t r, g, b;
    int16_t y;
  };
  const CASE cases[] = {{0, 0, 0, -128},   {255, 255, 255, 127}, {77, 77, 77, -51},
                        {255, 0, 0, -51},  {0, 255, 0, 21},      {0, 0, 255, -99},
                        {200, 100, 50, -4}, {0, 1, 0, -127}};
  for (const char* name : {"bgrToGrayMcu", "rgbToGrayMcu"}) {
    const KERNEL& kr = kernelNamed(name);
    for (const CASE& c : cases) {
      uint8_t tile[8 * 24];
      for (int i = 0; i < 64; ++i) putColour(kr, tile + 3 * i, uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
      PLANE_ARENA arena;
      arena.place(alignedOffsets());
      ASSERT_EQ(kr.entry(tile, 24, arena.planes), PRIMITIVE_STATUS_OK);
      for (int s = 0; s < 64; ++s) {
        ASSERT_EQ(arena.planes[0][s], c.y) << name << " colour " << int(c.r) << "," << int(c.g) << ","
                                           << int(c.b) << " sample " << s;
      }
    }
  }
}
