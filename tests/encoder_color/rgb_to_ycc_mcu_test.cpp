// B,G,R and R,G,B to YCbCr kernels against the integer formulas and the
// floating-point JFIF conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "encoder_color/guarded_rows.h"
#include "support/color_kernel_harness.h"

using namespace color_test;
using namespace color_test::encode;

// Every colour through both 4:4:4 entries, 64 colours a call: exact against the
// formulas, and within 1 of the floating-point conversion.
TEST(RgbToYccMcu, EveryColourAt444) {
  for (const char* name : {"bgrToYccMcu444", "rgbToYccMcu444"}) {
    const KERNEL& kr = kernelNamed(name);
    guarded::GUARDED_ROWS tile(8, 24, 24);
    PLANE_ARENA arena;
    for (uint32_t base = 0; base < (1u << 24); base += 64) {
      for (int i = 0; i < 64; ++i) putColour(kr, tile.row(i / 8) + 3 * (i % 8), base + static_cast<uint32_t>(i));
      const std::string bad = runAndCheck(kr, tile.first(), 24, false, arena);
      ASSERT_EQ(bad, "") << "colours from " << base;
      for (int i = 0; i < 64; ++i) {
        const uint32_t c = base + static_cast<uint32_t>(i);
        const YCC_DOUBLE f = jfif(c >> 16, (c >> 8) & 255, c & 255);
        const int16_t* const* p = arena.planes;
        ASSERT_LE(std::abs(p[0][i] - f.y), 1.0) << name << " colour " << c;
        ASSERT_LE(std::abs(p[1][i] - f.cb), 1.0) << name << " colour " << c;
        ASSERT_LE(std::abs(p[2][i] - f.cr), 1.0) << name << " colour " << c;
      }
    }
  }
}

// Every colour's luma through both 4:2:0 entries on both paths, 256 colours a
// call (the chroma of the mixed squares checked too): each path exact, the SSE2
// value the scalar one or one more, and the two agreeing on exactly 8,388,253
// colours.
TEST(RgbToYccMcu, EveryColourLumaAt420OnBothPaths) {
  for (const char* name : {"bgrToYccMcu420", "rgbToYccMcu420"}) {
    const KERNEL& kr = kernelNamed(name);
    guarded::GUARDED_ROWS tile(16, 48, 48);
    PLANE_ARENA simd, scalar;
    int64_t equal = 0;
    for (uint32_t base = 0; base < (1u << 24); base += 256) {
      for (int i = 0; i < 256; ++i) putColour(kr, tile.row(i / 16) + 3 * (i % 16), base + static_cast<uint32_t>(i));
      ASSERT_EQ(runAndCheck(kr, tile.first(), 48, false, simd), "") << "colours from " << base;
      ASSERT_EQ(runAndCheck(kr, tile.first(), 48, true, scalar), "") << "colours from " << base;
      for (int i = 0; i < 3; ++i) {
        for (int s = 0; s < kr.planeSamples(i); ++s) {
          const int d = simd.planes[i][s] - scalar.planes[i][s];
          ASSERT_TRUE(d == 0 || d == 1) << name << " plane " << i << " sample " << s;
          if (i == 0) equal += d == 0;
        }
      }
    }
    EXPECT_EQ(equal, 8388253) << name;
  }
}

TEST(RgbToYccMcu, RandomTilesAt422And420) {
  std::mt19937 rng(12);
  for (const KERNEL& kr : kernelsOf({KIND::kBgr, KIND::kRgb})) {
    if (kr.layout == LAYOUT::k444) continue;
    guarded::GUARDED_ROWS tile(kr.height(), kr.rowBytes(), kr.rowBytes());
    PLANE_ARENA arena;
    for (int m = 0; m < 300; ++m) {
      // Half the tiles from the extremes only, where rounding and range matter most.
      for (int r = 0; r < kr.height(); ++r) {
        for (int i = 0; i < kr.rowBytes(); ++i) {
          const uint32_t v = static_cast<uint32_t>(rng());
          tile.row(r)[i] = static_cast<uint8_t>(m % 2 ? v : ((v & 1) ? 255 : 0));
        }
      }
      ASSERT_EQ(runAndCheck(kr, tile.first(), kr.rowBytes(), false, arena), "");
      ASSERT_EQ(runAndCheck(kr, tile.first(), kr.rowBytes(), true, arena), "");
    }
  }
}

// Uniform tiles of one colour, at every sampling and on the scalar 4:2:0 path.
TEST(RgbToYccMcu, UniformColoursGiveKnownSamples) {
  struct CASE {
    uint8_t r, g, b;
    int simd[3], scalar[3];
  };
  const CASE cases[] = {
      {0, 0, 0, {-128, 0, 0}, {-128, 0, 0}},       {255, 255, 255, {127, 0, 0}, {127, 0, 0}},
      {77, 77, 77, {-51, 0, 0}, {-51, 0, 0}},      {255, 0, 0, {-52, -43, 128}, {-52, -44, 127}},
      {0, 255, 0, {22, -84, -107}, {21, -85, -107}}, {0, 0, 255, {-99, 128, -21}, {-99, 127, -21}},
      {255, 255, 0, {98, -127, 21}, {97, -128, 20}}, {0, 255, 255, {51, 43, -127}, {50, 43, -128}},
      {255, 0, 255, {-23, 84, 107}, {-23, 84, 106}}, {0, 1, 0, {-127, 0, 0}, {-128, -1, -1}},
      {200, 100, 50, {-4, -42, 54}, {-4, -42, 54}},
  };
  for (const KERNEL& kr : kernelsOf({KIND::kBgr, KIND::kRgb})) {
    for (const CASE& c : cases) {
      std::vector<uint8_t> tile(kr.tileBytes());
      for (size_t i = 0; i < tile.size(); i += 3) putColour(kr, &tile[i], c.r << 16 | c.g << 8 | c.b);
      for (const bool scalar : {false, true}) {
        if (scalar && !hasScalarPath(kr)) continue;
        PLANE_ARENA arena;
        arena.place(scalar ? scalarOffsets() : alignedOffsets());
        ASSERT_EQ(kr.entry(tile.data(), kr.rowBytes(), arena.planes), PRIMITIVE_STATUS_OK);
        const int* want = scalar ? c.scalar : c.simd;
        for (int i = 0; i < 3; ++i) {
          for (int s = 0; s < kr.planeSamples(i); ++s) {
            ASSERT_EQ(arena.planes[i][s], want[i]) << kr.name << (scalar ? " scalar" : " simd") << " colour "
                                                   << int(c.r) << "," << int(c.g) << "," << int(c.b)
                                                   << " plane " << i;
          }
        }
      }
    }
  }
}
