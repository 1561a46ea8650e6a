// Plane-splitting and packed Y Cb Y Cr kernels against the formulas.
#include <gtest/gtest.h>

#include <random>

#include "encoder_color/guarded_rows.h"
#include "support/color_kernel_harness.h"

using namespace color_test;
using namespace color_test::encode;

// Every 3-byte value through the 4:4:4 split, 64 a call.
TEST(DeinterleaveMcu, EveryPixelValueAt444) {
  const KERNEL& kr = kernelNamed("deinterleaveMcu444");
  guarded::GUARDED_ROWS tile(8, 24, 24);
  PLANE_ARENA arena;
  for (uint32_t base = 0; base < (1u << 24); base += 64) {
    for (int i = 0; i < 64; ++i) {
      const uint32_t c = base + static_cast<uint32_t>(i);
      // Pixels take three bytes here, so i = 13 lands in row 1 at byte 15, and its components must
      // come out as sample 13 of the three planes.
      uint8_t* px = tile.row(i / 8) + 3 * (i % 8);
      px[0] = static_cast<uint8_t>(c >> 16);
      px[1] = static_cast<uint8_t>(c >> 8);
      px[2] = static_cast<uint8_t>(c);
    }
    ASSERT_EQ(runAndCheck(kr, tile.first(), 24, false, arena), "") << "values from " << base;
  }
}

TEST(DeinterleaveMcu, RandomTilesAtEverySampling) {
  std::mt19937 rng(21);
  // The packed kernel joins in although it averages nothing: its source already holds one Cb and
  // one Cr for every two pixels.
  for (const KERNEL& kr : kernelsOf({KIND::kInterleaved, KIND::kPacked})) {
    guarded::GUARDED_ROWS tile(kr.height(), kr.rowBytes(), kr.rowBytes());
    PLANE_ARENA arena;
    for (int m = 0; m < 300; ++m) {
      for (int r = 0; r < kr.height(); ++r) {
        for (int i = 0; i < kr.rowBytes(); ++i) {
          const uint32_t v = static_cast<uint32_t>(rng());
          // Odd tiles: neighbouring values only, where a mean rounds down by a half.
          tile.row(r)[i] = static_cast<uint8_t>(m % 2 ? v : 127 + (v & 1) + ((v >> 1) & 1) * 127);
        }
      }
      ASSERT_EQ(runAndCheck(kr, tile.first(), kr.rowBytes(), false, arena), "");
    }
  }
}

// Means round down: pairs 0, 1 and 254, 255; squares 0, 0, 0, 3 and 255, 255, 255, 254.
TEST(DeinterleaveMcu, MeansRoundDown) {
  struct CASE {
    const char* kernel;
    uint8_t a, b, c, d;  // pixel (2k, 2r), (2k + 1, 2r), (2k, 2r + 1), (2k + 1, 2r + 1)
    int16_t mean;
  };
  // The 4:2:2 rows repeat the pair in c and d because each pixel row is averaged separately there.
  // Rounding to nearest would fail these cases: 0, 0, 0, 3 has mean 0.75, which must become 0 and
  // then -128, not -127.
  const CASE cases[] = {
      {"deinterleaveMcu422", 0, 1, 0, 1, -128},     {"deinterleaveMcu422", 254, 255, 254, 255, 126},
      {"deinterleaveMcu420", 0, 0, 0, 3, -128},     {"deinterleaveMcu420", 255, 255, 255, 254, 126},
      {"deinterleaveMcu420", 255, 255, 255, 255, 127},
  };
  for (const CASE& c : cases) {
    const KERNEL& kr = kernelNamed(c.kernel);
    std::vector<uint8_t> tile(kr.tileBytes());
    for (int row = 0; row < kr.height(); ++row) {
      for (int x = 0; x < kr.width(); ++x) {
        // The parities of row and x select the corner, so every chroma box in the tile holds the
        // same four values.
        const uint8_t v = row % 2 ? (x % 2 ? c.d : c.c) : (x % 2 ? c.b : c.a);
        // All three components get v, so both chroma planes must show the same mean.
        for (int i = 0; i < 3; ++i) tile[static_cast<size_t>(row * kr.rowBytes() + 3 * x + i)] = v;
      }
    }
    PLANE_ARENA arena;
    arena.place(alignedOffsets());
    ASSERT_EQ(kr.entry(tile.data(), kr.rowBytes(), arena.planes), PRIMITIVE_STATUS_OK);
    // Chroma planes hold 64 samples at either sampling; component 0 is not averaged and is left
    // out here.
    for (int s = 0; s < 64; ++s) {
      ASSERT_EQ(arena.planes[1][s], c.mean) << c.kernel << " " << int(c.a) << " " << int(c.b);
      ASSERT_EQ(arena.planes[2][s], c.mean) << c.kernel << " " << int(c.a) << " " << int(c.b);
    }
  }
}
