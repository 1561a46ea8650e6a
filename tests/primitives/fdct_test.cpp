/*
 * Tests the forward 8x8 transform through its raw kernel, its status-returning wrappers and the
 * kernels that also quantise. Hand-checked blocks fix known coefficients, the scalar transcription
 * demands bit equality, and the double-precision transform bounds the rounding error. The fused
 * kernels are held to the result of transforming and then quantising, including the mask of
 * nonzero coefficients they return.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "primitives/dct_reference.h"
#include "primitives/fdct.h"
#include "primitives/quant_tables.h"
#include "primitives/quantise.h"
#include "rmx.h"
#include "support/random_cases.h"

namespace {

constexpr int kRandomBlocks = rmxtest::randomCases(1000000, 200000);

// Builds a block from sample(y, x), row first, and returns the kernel's 64 coefficients in the
// same row order, with the vertical frequency selecting the row.
template <typename F>
std::vector<int16_t> forward(F sample) {
  COEF_BLOCK b;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) b.v[8 * y + x] = static_cast<int16_t>(sample(y, x));
  std::vector<int16_t> out(64);
  fdct8x8Kernel(&b, out.data());
  return out;
}

}  // namespace

TEST(Fdct, ConstantBlocksGiveOnlyDc) {
  for (int a = -128; a <= 127; ++a) {
    const std::vector<int16_t> c = forward([a](int, int) { return a; });
    // The transform scales the mean by 8, and a flat block must come out exact, with no tolerance
    // on the other 63 coefficients.
    ASSERT_EQ(c[0], 8 * a);
    for (size_t k = 1; k < 64; ++k) ASSERT_EQ(c[k], 0) << a << " " << k;
  }
  EXPECT_EQ(forward([](int, int) { return -128; })[0], -1024);
  EXPECT_EQ(forward([](int, int) { return 127; })[0], 1016);
  EXPECT_EQ(forward([](int, int) { return 0; }), std::vector<int16_t>(64, 0));
}

TEST(Fdct, WorkedExamples) {
  {  // 100 at the top-left sample
    const std::vector<int16_t> c = forward([](int y, int x) { return (x == 0 && y == 0) ? 100 : 0; });
    EXPECT_EQ(std::vector<int16_t>(c.begin(), c.begin() + 8),
              (std::vector<int16_t>{13, 17, 16, 15, 13, 10, 7, 3}));
    std::vector<int16_t> column;
    for (size_t v = 0; v < 8; ++v) column.push_back(c[8 * v]);
    // The exact value is about 17.34 in both directions, yet the column has 18 where the row has
    // 17. In the transcription the forced low bits leave 1 in each of the seven zero columns, so
    // row 1 sums to 801 + 7 = 808 instead of 800, which lifts the value to about 17.51.
    EXPECT_EQ(column, (std::vector<int16_t>{13, 18, 16, 15, 13, 10, 7, 3}));
  }
  {  // the ramp 8y + x - 32
    // A sum of a vertical and a horizontal ramp has energy only in the first row and first column.
    // The samples average -0.5, which gives -4 at index 0.
    const std::vector<int16_t> c = forward([](int y, int x) { return 8 * y + x - 32; });
    std::vector<int16_t> expected(64, 0);
    const int16_t row0[8] = {-4, -18, 0, -2, 0, -1, 0, 0};
    std::copy(row0, row0 + 8, expected.begin());
    expected[8] = -146;
    expected[24] = -15;
    expected[40] = -4;
    expected[56] = -1;
    EXPECT_EQ(c, expected);
  }
  {  // checkerboard of 127 and -128
    // This is -0.5 plus an alternating 127.5. The alternating part changes sign when mirrored in
    // either direction, so it reaches only coefficients whose two frequencies are both odd.
    const std::vector<int16_t> c = forward([](int y, int x) { return (x + y) % 2 == 0 ? 127 : -128; });
    EXPECT_EQ(c[0], -4);
    EXPECT_EQ(c[63], 837);
    for (size_t k = 1; k < 64; ++k) {
      const bool bothOdd = (k % 2 == 1) && ((k / 8) % 2 == 1);
      if (!bothOdd) { EXPECT_EQ(c[k], 0) << k; }
    }
  }
}

// The vector kernel equals the step-by-step transcription, in place, out of place
// and at odd 2-byte offsets, for level-shifted samples and for any 16-bit input.
TEST(Fdct, KernelEqualsTranscription) {
  std::mt19937 rng(2024);
  // Source and destination each get 64 entries plus 8 spare, which leaves room for the one-entry
  // offsets used below.
  alignas(16) int16_t storage[64 + 8 + 64 + 8];
  for (int i = 0; i < kRandomBlocks; ++i) {
    int16_t samples[64];
    const int kind = i % 4;
    for (int16_t& s : samples) {
      switch (kind) {
        case 0: s = static_cast<int16_t>(rng()); break;
        case 1: s = static_cast<int16_t>(static_cast<int>(rng() % 2048) - 1024); break;
        default: s = static_cast<int16_t>(static_cast<int>(rng() % 256) - 128); break;
      }
    }
    // Now and then a flat block replaces the random one.
    if (i % 97 == 3) std::fill(samples, samples + 64, static_cast<int16_t>(static_cast<int>(rng() % 256) - 128));
    int16_t expected[64];
    dct_ref::fdct(samples, expected);

    // Dividing i by 4 here and by 8 for the destination changes the offsets only after a full
    // round of the four kinds, so each kind meets both source offsets.
    COEF_BLOCK* src = reinterpret_cast<COEF_BLOCK*>(storage + (i / 4) % 2);
    std::memcpy(src->v, samples, sizeof samples);
    if (i % 2 == 0) {
      int16_t* dst = storage + 64 + 8 + (i / 8) % 2;
      fdct8x8Kernel(src, dst);
      ASSERT_EQ(std::memcmp(dst, expected, sizeof expected), 0) << i;
    } else {
      ASSERT_EQ(fdct8x8Checked(src), RMX_STATUS_SUCCESS);
      ASSERT_EQ(std::memcmp(src->v, expected, sizeof expected), 0) << i;
    }
  }
}

// Against the exact transform on level-shifted samples.
TEST(Fdct, AccurateAgainstDoublePrecision) {
  std::mt19937 rng(5);
  const int blocks = rmxtest::randomCases(50000, 5000);
  int peak = 0;
  double squareSum = 0, errorSum = 0;
  for (int i = 0; i < blocks; ++i) {
    COEF_BLOCK b;
    // The amplitude varies per block: spread 1 draws -1 or 0, spread 128 draws -128..127, so faint
    // and strong blocks both count.
    const int spread = 1 + static_cast<int>(rng() % 128);
    for (int16_t& s : b.v) s = static_cast<int16_t>(static_cast<int>(rng() % static_cast<uint32_t>(2 * spread)) - spread);
    double exact[64];
    // Must precede fdct8x8, which overwrites the samples.
    dct_ref::fdctExact(b.v, exact);
    fdct8x8(&b);
    for (int k = 0; k < 64; ++k) {
      const double error = b.v[k] - std::nearbyint(exact[k]);
      peak = std::max(peak, static_cast<int>(std::fabs(error)));
      squareSum += error * error;
      errorSum += error;
    }
  }
  EXPECT_LE(peak, 1);
  // With errors of at most 1, the mean square is the share of coefficients that are off, so at
  // most 6 in 100 may differ. The next bound limits a drift to one side.
  EXPECT_LE(squareSum / (64.0 * blocks), 0.06);
  EXPECT_LE(std::fabs(errorSum) / (64.0 * blocks), 0.015);
}

// The fused transform-and-quantise kernels against the transform, then the
// quantiser, on level-shifted blocks (-128..128): random ones, and for every
// frequency the block of +-128 that follows its basis' signs, which gives that
// coefficient its largest magnitude. Tables of unit, fine and coarse steps; the
// scaled reciprocals exist exactly when every step is 5 or more, and then give
// the same coefficients and mask.
TEST(Fdct, QuantisingKernelsEqualTransformThenQuantise) {
  std::mt19937 rng(12);
  std::vector<COEF_BLOCK> blocks;
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      COEF_BLOCK b;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          // The cosine arguments never hit a zero for frequencies 0 to 7, so each sign is well
          // defined.
          const double basis = std::cos((2 * y + 1) * v * std::numbers::pi / 16) * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
          b.v[8 * y + x] = static_cast<int16_t>(basis >= 0 ? 128 : -128);
        }
      }
      blocks.push_back(b);
    }
  }
  for (int i = 0; i < 2000; ++i) {
    COEF_BLOCK b;
    for (int16_t& s : b.v) s = static_cast<int16_t>(static_cast<int>(rng() % 257) - 128);
    blocks.push_back(b);
  }
  struct CASE {
    uint8_t smallest, largest;  // table bytes drawn from this range
    bool scalable;
  };
  // The cases sit on both sides of the limit of 5, with 4 and 5 as its nearest neighbours.
  const CASE cases[] = {{1, 1, false}, {4, 4, false}, {1, 255, false}, {4, 60, false},
                        {5, 5, true},  {5, 60, true}, {16, 255, true}, {255, 255, true}};
  for (const CASE& c : cases) {
    uint8_t bytes[64];
    for (uint8_t& q : bytes) q = static_cast<uint8_t>(c.smallest + rng() % static_cast<uint32_t>(c.largest - c.smallest + 1));
    // Plants the smallest step so that it surely occurs; a draw from 4..60 could otherwise miss 4
    // and make the table scalable against expectation.
    bytes[rng() % 64] = c.smallest;
    QUANT_RECIP_TABLE table;
    ASSERT_EQ(buildQuantRecipTable(bytes, &table), PRIMITIVE_STATUS_OK);
    QUANT_SCALED_RECIP_TABLE scaled;
    ASSERT_EQ(scaleQuantRecipTable(&table, &scaled), c.scalable) << int{c.smallest};
    for (size_t i = 0; i < blocks.size(); ++i) {
      COEF_BLOCK expected;
      fdct8x8Kernel(&blocks[i], expected.v);
      // Quantises in place, so expected holds the final coefficients from here on.
      quantiseBlockKernel(&expected, &expected, &table);
      uint64_t mask = 0;
      // Bit k stands for entry k in storage order, so a block whose only nonzero entry is the
      // first has mask 1.
      for (int k = 0; k < 64; ++k) mask |= static_cast<uint64_t>(expected.v[k] != 0) << k;
      COEF_BLOCK fused;
      ASSERT_EQ(fdctQuantise8x8Kernel(&blocks[i], &table, &fused), mask) << i;
      ASSERT_EQ(std::memcmp(&fused, &expected, sizeof expected), 0) << i;
      // The scaled table is used only where scaleQuantRecipTable accepted the steps.
      if (!c.scalable) continue;
      fused = blocks[i];  // in place
      ASSERT_EQ(fdctQuantiseScaled8x8Kernel(&fused, &scaled, &fused), mask) << int{c.smallest} << " " << i;
      ASSERT_EQ(std::memcmp(&fused, &expected, sizeof expected), 0) << int{c.smallest} << " " << i;
    }
  }
}

// The two wrappers report the same null block in different status types, so callers cannot compare
// their results with one set of constants.
TEST(Fdct, NullBlockIsRefused) {
  EXPECT_EQ(fdct8x8(nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(fdct8x8Checked(nullptr), RMX_STATUS_INTERNAL_ERROR);
  COEF_BLOCK b{};
  EXPECT_EQ(fdct8x8(&b), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(fdct8x8Checked(&b), RMX_STATUS_SUCCESS);
}
