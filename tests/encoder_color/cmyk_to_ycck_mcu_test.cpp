// C,M,Y,K to YCCK kernels against the integer formulas and the floating-point
// JFIF conversion of the complemented bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "encoder_color/guarded_rows.h"
#include "support/color_kernel_harness.h"

using namespace color_test;
using namespace color_test::encode;

// Every C,M,Y colour (K cycling through every value) through the 4:4:4 entry on
// both paths, 64 colours a call: each path exact, the SSE2 Y, Cb, Cr the scalar
// ones or one more, K equal, and the SSE2 values within 1 of the JFIF conversion.
TEST(CmykToYcckMcu, EveryColourAt444OnBothPaths) {
  // The 4:4:4 kernel is used because it keeps one sample of each plane per pixel. With no
  // averaging, sample i belongs to colour base + i alone and the loop below can index planes by i.
  const KERNEL& kr = kernelNamed("cmykToYcckMcu444");
  guarded::GUARDED_ROWS tile(8, 32, 32);
  PLANE_ARENA simd, scalar;
  for (uint32_t base = 0; base < (1u << 24); base += 64) {
    for (int i = 0; i < 64; ++i) {
      const uint32_t c = base + static_cast<uint32_t>(i);
      // Lays the 64 colours out as 8 rows of 8 four-byte pixels: i = 13 goes to row 1, byte 20.
      uint8_t* px = tile.row(i / 8) + 4 * (i % 8);
      px[0] = static_cast<uint8_t>(c >> 16);
      px[1] = static_cast<uint8_t>(c >> 8);
      px[2] = static_cast<uint8_t>(c);
      // 7 is odd, so any 256 colours sharing c >> 8 meet each K value once; adding c >> 8 shifts
      // the cycle from one run to the next.
      px[3] = static_cast<uint8_t>(c * 7 + (c >> 8));
    }
    ASSERT_EQ(runAndCheck(kr, tile.first(), 32, false, simd), "") << "colours from " << base;
    ASSERT_EQ(runAndCheck(kr, tile.first(), 32, true, scalar), "") << "colours from " << base;
    for (int i = 0; i < 64; ++i) {
      for (int plane = 0; plane < 3; ++plane) {
        // SSE2 luma rounds to nearest while scalar luma rounds down, hence a gap of 0 or 1. For
        // C,M,Y 255,0,0 the luma before the level shift is about 178.76, giving 51 against 50.
        const int d = simd.planes[plane][i] - scalar.planes[plane][i];
        ASSERT_TRUE(d == 0 || d == 1) << "plane " << plane << " colour " << base + static_cast<uint32_t>(i);
      }
      ASSERT_EQ(simd.planes[3][i], scalar.planes[3][i]);
      const uint32_t c = base + static_cast<uint32_t>(i);
      // Ink is the complement of light, so C = 255 becomes R = 0. c stays below 2^24, which keeps
      // each unsigned subtraction within 0 to 255.
      const YCC_DOUBLE f = jfif(255 - (c >> 16), 255 - ((c >> 8) & 255), 255 - (c & 255));
      ASSERT_LE(std::abs(simd.planes[0][i] - f.y), 1.0) << "colour " << c;
      ASSERT_LE(std::abs(simd.planes[1][i] - f.cb), 1.0) << "colour " << c;
      ASSERT_LE(std::abs(simd.planes[2][i] - f.cr), 1.0) << "colour " << c;
    }
  }
}

TEST(CmykToYcckMcu, RandomTilesOnBothPaths) {
  // The fixed seed makes a failing tile repeatable. One generator serves all the kernels in turn,
  // so a kernel's tiles depend on those drawn before it.
  std::mt19937 rng(3);
  for (const KERNEL& kr : kernelsOf({KIND::kCmyk})) {
    guarded::GUARDED_ROWS tile(kr.height(), kr.rowBytes(), kr.rowBytes());
    PLANE_ARENA simd, scalar;
    for (int m = 0; m < 300; ++m) {
      for (int r = 0; r < kr.height(); ++r) {
        for (int i = 0; i < kr.rowBytes(); ++i) {
          const uint32_t v = static_cast<uint32_t>(rng());
          // Even m gives bytes of 0 or 255 only, driving the weighted sums to their limits; odd m
          // covers the full range.
          tile.row(r)[i] = static_cast<uint8_t>(m % 2 ? v : ((v & 1) ? 255 : 0));
        }
      }
      ASSERT_EQ(runAndCheck(kr, tile.first(), kr.rowBytes(), false, simd), "");
      ASSERT_EQ(runAndCheck(kr, tile.first(), kr.rowBytes(), true, scalar), "");
      for (int plane = 0; plane < 3; ++plane) {
        for (int s = 0; s < kr.planeSamples(plane); ++s) {
          const int d = simd.planes[plane][s] - scalar.planes[plane][s];
          ASSERT_TRUE(d == 0 || d == 1) << kr.name << " plane " << plane;
        }
      }
    }
  }
}

TEST(CmykToYcckMcu, UniformPixelsGiveKnownSamples) {
  // SSE2 chroma has separate 4:4:4 and 4:2:x columns because the rounding addend differs: 8133 for
  // a single pixel, 8192 per pixel for a box. For C,M,Y 255,0,0 the Cr sum is -2088960; adding
  // 8133 and flooring over 16384 gives -128, adding 8192 gives exactly -127.
  struct CASE {
    uint8_t c, m, y, k;
    int luma_simd, luma_scalar, cb444, cb42x, cb_scalar, cr444, cr42x, cr_scalar, black;
  };
  // K is only level shifted, never complemented: 255 gives 127 and 128 gives 0. Chroma can reach
  // 128, one past a signed byte, so these columns are int.
  const CASE cases[] = {
      {0, 0, 0, 0, 127, 127, 0, 0, 0, 0, 0, 0, -128},
      {255, 255, 255, 255, -128, -128, 0, 0, 0, 0, 0, 0, 127},
      {0, 0, 0, 255, 127, 127, 0, 0, 0, 0, 0, 0, 127},
      {255, 0, 0, 0, 51, 50, 43, 43, 43, -128, -127, -128, -128},
      {0, 255, 0, 0, -23, -23, 84, 84, 84, 107, 107, 106, -128},
      {0, 0, 255, 0, 98, 97, -128, -127, -128, 21, 21, 20, -128},
      {255, 255, 0, 0, -99, -99, 127, 128, 127, -21, -21, -21, -128},
      {0, 255, 255, 128, -52, -52, -43, -43, -44, 127, 128, 127, 0},
  };
  for (const KERNEL& kr : kernelsOf({KIND::kCmyk})) {
    for (const CASE& c : cases) {
      std::vector<uint8_t> tile(kr.tileBytes());
      for (size_t i = 0; i < tile.size(); i += 4) {
        tile[i] = c.c, tile[i + 1] = c.m, tile[i + 2] = c.y, tile[i + 3] = c.k;
      }
      for (const bool scalar : {false, true}) {
        PLANE_ARENA arena;
        arena.place(scalar ? scalarOffsets() : alignedOffsets());
        // The entry is called directly and held to literal numbers, so an error common to the
        // kernel and the reference model would still show.
        ASSERT_EQ(kr.entry(tile.data(), kr.rowBytes(), arena.planes), PRIMITIVE_STATUS_OK);
        const bool full = kr.layout == LAYOUT::k444;
        // One scalar column serves every layout: in a uniform tile the box sum and its divisor
        // grow together, and no addend depends on the layout.
        const int want[4] = {scalar ? c.luma_scalar : c.luma_simd,
                             scalar ? c.cb_scalar : (full ? c.cb444 : c.cb42x),
                             scalar ? c.cr_scalar : (full ? c.cr444 : c.cr42x), c.black};
        for (int i = 0; i < 4; ++i) {
          for (int s = 0; s < kr.planeSamples(i); ++s) {
            ASSERT_EQ(arena.planes[i][s], want[i]) << kr.name << (scalar ? " scalar" : " simd") << " pixel "
                                                   << int(c.c) << "," << int(c.m) << "," << int(c.y) << ","
                                                   << int(c.k) << " plane " << i;
          }
        }
      }
    }
  }
}
