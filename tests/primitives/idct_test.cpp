/*
 * Checks the 8x8 inverse DCT at four output sizes (8x8, 4x4, 2x2 and one sample), together with
 * its factor tables, its forms fused with dequantisation and its refusal of null pointers.
 * Expected values come from three places: closed forms and written-out samples, the integer
 * transcription in dct_ref that the kernels must match to the bit, and the double precision
 * transforms, which are matched within error limits. The fused, paired and fourfold kernels are
 * compared with dequantisation followed by the plain kernel, so they rest on the tests of the
 * plain kernels. The random tests each seed their own generator with a fixed number, so a failing
 * round number leads back to the same block on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "primitives/dct_reference.h"
#include "primitives/dct_tables.h"
#include "primitives/idct.h"
#include "primitives/quantise.h"
#include "rmx.h"
#include "support/random_cases.h"

namespace {

constexpr int kRandomBlocks = rmxtest::randomCases(1000000, 200000);

// Builds a block from (index, value) pairs and leaves every other coefficient zero. The index is
// the row-major place, 8 * v + u, not a zigzag position: 1 is the first horizontal frequency, 8
// the first vertical one. It must lie in 0..63, and the value is narrowed to 16 bits.
COEF_BLOCK blockWith(std::initializer_list<std::pair<int, int>> entries) {
  COEF_BLOCK b{};
  for (auto [index, value] : entries) b.v[index] = static_cast<int16_t>(value);
  return b;
}

// These three wrappers return the samples of one kernel packed without gaps, so row y starts at 8
// * y here, at 4 * y in half() and at 2 * y in quarter(). The input block is left for the caller
// to use again at another scale.
std::vector<int16_t> full(const COEF_BLOCK& in) {
  std::vector<int16_t> out(64);
  idct8x8Kernel(&in, out.data());
  return out;
}
std::vector<int16_t> half(const COEF_BLOCK& in) {
  std::vector<int16_t> out(16);
  idct8x8To4x4Kernel(&in, out.data());
  return out;
}
std::vector<int16_t> quarter(const COEF_BLOCK& in) {
  std::vector<int16_t> out(4);
  idct8x8To2x2Kernel(&in, out.data());
  return out;
}


// Unrounded table factor with 15 fractional bits. A full-size factor passes one cosine and a count
// of 1; a reduced one passes the sum over the samples it covers and their number, which makes it a
// mean. For s = 4, k = 0 the product is 32768 * cos(pi/4) * sqrt(0.5) = 16384.
double cosineFactor(int s, int k, double positionSum, int count) {
  const double ck = k == 0 ? std::sqrt(0.5) : 1.0;
  return 32768.0 * std::cos(s * dct_ref::kPi / 16) * ck * positionSum / count;
}

}  // namespace

// The factor tables follow from their definitions, none of them near a half.
TEST(IdctTables, FactorsFollowTheirDefinitions) {
  for (int s = 1; s <= 4; ++s) {
    for (int k = 0; k < 8; ++k) {
      for (int n = 0; n < 8; ++n) {
        const double w = cosineFactor(s, k, std::cos((2 * n + 1) * k * dct_ref::kPi / 16), 1);
        EXPECT_EQ(kDctRowFactors[s - 1][n][k], std::lround(w)) << s << n << k;
        // The fraction must stay more than 0.01 away from one half. Otherwise a tiny difference
        // between cosine implementations could round the expected factor to the other neighbour
        // and fail the test for no real reason.
        EXPECT_GT(std::fabs(std::fabs(w - std::floor(w)) - 0.5), 0.01);
      }
      // Each reduced factor averages g neighbouring sample positions: g = 2 leaves four positions,
      // g = 4 leaves two, and group m covers n = g * m to g * m + g - 1. Some frequencies cancel
      // inside a group: for g = 2, m = 0, k = 4 the cosines of pi/4 and 3 * pi/4 add up to 0.
      for (int g : {2, 4}) {
        for (int m = 0; m < 8 / g; ++m) {
          double sum = 0;
          for (int n = g * m; n < g * m + g; ++n) sum += std::cos((2 * n + 1) * k * dct_ref::kPi / 16);
          const long expected = std::lround(cosineFactor(s, k, sum, g));
          const int16_t actual = g == 2 ? kIdctHalfFactors[s - 1][m][k] : kIdctQuarterFactors[s - 1][m][k];
          EXPECT_EQ(actual, expected) << s << g << m << k;
        }
      }
    }
  }
  // Written-out rows that do not pass through cosineFactor, so a mistake shared by the formula and
  // the tables would still show.
  const int16_t half40[8] = {16384, 20995, 15137, 7373, 0, -4926, -6270, -4176};
  const int16_t quarter10[8] = {22725, 20592, 0, -7231, 0, 4832, 0, -4096};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(kIdctHalfFactors[3][0][k], half40[k]);
    EXPECT_EQ(kIdctQuarterFactors[0][0][k], quarter10[k]);
  }
  // The distinct magnitudes of each scale, largest first.
  const int magnitudes[4][7] = {{31521, 29692, 26722, 22725, 17855, 12299, 6270},
                                {29692, 27969, 25172, 21407, 16819, 11585, 5906},
                                {26722, 25172, 22654, 19266, 15137, 10426, 5315},
                                {22725, 21407, 19266, 16384, 12873, 8867, 4520}};
  // Sorting through reverse iterators gives descending order and brings equal values together,
  // which std::unique needs. Seven magnitudes remain for eight frequencies because k = 0, scaled
  // by sqrt(0.5), has the same size as k = 4, whose cosines are all plus or minus sqrt(0.5).
  for (int s = 1; s <= 4; ++s) {
    std::vector<int> seen;
    for (auto& row : kDctRowFactors[s - 1])
      for (int16_t w : row) seen.push_back(std::abs(w));
    std::sort(seen.rbegin(), seen.rend());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, std::vector<int>(magnitudes[s - 1], magnitudes[s - 1] + 7)) << s;
  }
  // These constants carry 16 fractional bits, one more than the factor tables: tan(pi/16) =
  // 0.19891 becomes 13036.
  EXPECT_EQ(std::lround(65536 * std::tan(dct_ref::kPi / 16)), kDctTan1);
  EXPECT_EQ(std::lround(65536 * std::tan(2 * dct_ref::kPi / 16)), kDctTan2);
  EXPECT_EQ(std::lround(65536 * std::tan(3 * dct_ref::kPi / 16)), kDctTan3);
  EXPECT_EQ(std::lround(65536 * std::cos(4 * dct_ref::kPi / 16)), kDctCos4);
}

// The rounding terms added before the shifts must not show up in the output when there is no
// signal. The single-sample form works in place, so its result is read from v[0].
TEST(Idct, ZeroBlockGivesZeroAtEveryScale) {
  const COEF_BLOCK zero{};
  EXPECT_EQ(full(zero), std::vector<int16_t>(64, 0));
  EXPECT_EQ(half(zero), std::vector<int16_t>(16, 0));
  EXPECT_EQ(quarter(zero), std::vector<int16_t>(4, 0));
  COEF_BLOCK b = zero;
  EXPECT_EQ(idct8x8To1x1Checked(&b), RMX_STATUS_SUCCESS);
  EXPECT_EQ(b.v[0], 0);
}

// A DC-only block, every 16-bit DC value, at all four scales, against the
// closed forms (bounded by the saturations).
TEST(Idct, DcOnlyBlocksFollowTheClosedForms) {
  auto clampTo = [](int v, int lo, int hi) { return std::min(hi, std::max(lo, v)); };
  // The counter is an int because a 16-bit one could not pass 32767 to end the loop. Each form is
  // d / 8 with a rounding term that depends on the row: 34 for row 0, 31 for rows 3 and 4, and 32
  // for the others, where 32 would be exactly one half of the divisor 64.
  for (int d = -32768; d <= 32767; ++d) {
    const COEF_BLOCK b = blockWith({{0, d}});
    const int row0 = clampTo((8 * d + 34) >> 6, -512, 511);
    const int row34 = clampTo((8 * d + 31) >> 6, -512, 511);
    const int other = clampTo((8 * d + 32) >> 6, -512, 511);
    const std::vector<int16_t> f = full(b);
    for (int y = 0; y < 8; ++y) {
      const int expected = y == 0 ? row0 : (y == 3 || y == 4) ? row34 : other;
      for (int x = 0; x < 8; ++x) ASSERT_EQ(f[static_cast<size_t>(8 * y + x)], expected) << d << " " << y;
    }
    // The 4x4 output has the same three rounding terms, with both middle rows taking 31. The 2x2
    // output shifts by 7 instead of 6, has 65 and 63 around the half of 64, and saturates to a
    // range half as wide.
    const std::vector<int16_t> h = half(b);
    const int halfRows[4] = {row0, row34, row34, other};
    for (size_t i = 0; i < 16; ++i) ASSERT_EQ(h[i], halfRows[i / 4]) << d;
    const std::vector<int16_t> q = quarter(b);
    const int q0 = clampTo((16 * d + 65) >> 7, -256, 255);
    const int q1 = clampTo((16 * d + 63) >> 7, -256, 255);
    ASSERT_EQ(q, (std::vector<int16_t>{static_cast<int16_t>(q0), static_cast<int16_t>(q0),
                                       static_cast<int16_t>(q1), static_cast<int16_t>(q1)}))
        << d;
    COEF_BLOCK one = b;
    idct8x8To1x1Checked(&one);
    // The single sample is a bare arithmetic shift with neither rounding nor saturation, so it
    // rounds towards minus infinity and 32767 gives 4095.
    ASSERT_EQ(one.v[0], d >> 3);
  }
  // The worked figures.
  EXPECT_EQ(full(blockWith({{0, 80}})), std::vector<int16_t>(64, 10));
  // 84 / 8 is 10.5, where the rounding terms decide: 672 + 31 = 703 shifts down to 10 in rows 3
  // and 4, while 672 + 32 = 704 and 672 + 34 = 706 give 11.
  const std::vector<int16_t> f84 = full(blockWith({{0, 84}}));
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(f84[i], (i / 8 == 3 || i / 8 == 4) ? 10 : 11);
  // The same tie in the single-sample form always goes down: 10.5 becomes 10 and -10.5 becomes
  // -11.
  for (int d : {84, -84}) {
    COEF_BLOCK b = blockWith({{0, d}});
    idct8x8To1x1Checked(&b);
    EXPECT_EQ(b.v[0], d == 84 ? 10 : -11);
  }
  // The ends of the output range. For 4092, rows 3 and 4 reach 511 on their own (32767 >> 6), but
  // the other rows come to 512 and need the saturation. At -4096 the larger sizes land on -512 by
  // rounding, while the 2x2 size is cut from -512 to -256.
  EXPECT_EQ(full(blockWith({{0, 4092}})), std::vector<int16_t>(64, 511));
  EXPECT_EQ(half(blockWith({{0, 4092}})), std::vector<int16_t>(16, 511));
  EXPECT_EQ(quarter(blockWith({{0, 4092}})), std::vector<int16_t>(4, 255));
  EXPECT_EQ(full(blockWith({{0, -4096}})), std::vector<int16_t>(64, -512));
  EXPECT_EQ(half(blockWith({{0, -4096}})), std::vector<int16_t>(16, -512));
  EXPECT_EQ(quarter(blockWith({{0, -4096}})), std::vector<int16_t>(4, -256));
}

TEST(Idct, SingleCoefficientExamples) {
  const std::vector<int16_t> base = {173, 147, 98, 34, -34, -98, -147, -173};
  {  // u = 1, v = 0 of 1000
    const COEF_BLOCK b = blockWith({{1, 1000}});
    const std::vector<int16_t> f = full(b);
    // The exact fourth sample is 34.487, so close to a half that the row's rounding term matters.
    // Row 0 adds 34/64 and gets just past 35; rows 3 and 4 add only 31/64, which leaves -34.487
    // just below -34 and floors it to -35.
    for (int y = 0; y < 8; ++y) {
      std::vector<int16_t> expected = base;
      if (y == 0) expected[3] = 35;
      if (y == 3 || y == 4) expected[4] = -35;
      EXPECT_EQ(std::vector<int16_t>(f.begin() + 8 * y, f.begin() + 8 * y + 8), expected) << y;
    }
    // The reduced samples are means of the exact full-size ones: (173.4 + 147.0) / 2 gives 160 and
    // (98.2 + 34.5) / 2 gives 66, while all four together average 113.
    const std::vector<int16_t> h = half(b);
    for (int y = 0; y < 4; ++y)
      EXPECT_EQ(std::vector<int16_t>(h.begin() + 4 * y, h.begin() + 4 * y + 4),
                (std::vector<int16_t>{160, 66, -66, -160}));
    EXPECT_EQ(quarter(b), (std::vector<int16_t>{113, -113, 113, -113}));
  }
  {  // u = 0, v = 1 of 1000
    // The transposed case: the wave now runs down the rows, so every sample of row i / 8 has the
    // same value. Swapping rows and columns in a kernel would pass a DC test but fail here.
    const std::vector<int16_t> f = full(blockWith({{8, 1000}}));
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(f[i], base[i / 8]) << i;
  }
  {  // u = 1, v = 1 of -500
    const std::vector<int16_t> f = full(blockWith({{9, -500}}));
    EXPECT_EQ(std::vector<int16_t>(f.begin(), f.begin() + 8),
              (std::vector<int16_t>{-120, -102, -68, -24, 24, 68, 102, 120}));
    EXPECT_EQ(std::vector<int16_t>(f.begin() + 24, f.begin() + 32),
              (std::vector<int16_t>{-24, -20, -14, -5, 5, 14, 20, 24}));
    // Covers the rows not written out above by sign alone, which is that of the product of both
    // cosines and the coefficient. A sample of 0 has no sign and is passed over.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const double sign = std::cos((2 * x + 1) * dct_ref::kPi / 16) *
                            std::cos((2 * y + 1) * dct_ref::kPi / 16) * -500;
        if (const int16_t v = f[static_cast<size_t>(8 * y + x)]; v != 0) { EXPECT_EQ(v > 0, sign > 0) << x << y; }
      }
  }
}

// Extreme inputs stay inside each scale's output range.
TEST(Idct, ExtremeInputsStayInRange) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    COEF_BLOCK b;
    for (int16_t& v : b.v) {
      // About half of the coefficients sit at one end of the 16-bit range, split between the two
      // ends, so intermediate sums overflow often unless they saturate.
      const uint32_t pick = rng() % 4;
      v = pick == 0 ? -32768 : pick == 1 ? 32767 : static_cast<int16_t>(rng());
    }
    // The first round replaces the random block by one that is -32768 throughout, a case random
    // picks would practically never produce.
    if (i == 0) std::fill(std::begin(b.v), std::end(b.v), int16_t{-32768});
    for (int16_t s : full(b)) ASSERT_TRUE(s >= -512 && s <= 511);
    for (int16_t s : half(b)) ASSERT_TRUE(s >= -512 && s <= 511);
    for (int16_t s : quarter(b)) ASSERT_TRUE(s >= -256 && s <= 255);
  }
}

// The vector kernels equal the step-by-step transcription on random blocks of
// several kinds, in place, out of place and at odd 2-byte offsets.
TEST(Idct, KernelsEqualTranscription) {
  std::mt19937 rng(12345);
  // Holds the source block, a gap of 8 elements, then the destination at element 72, with 8 spare
  // elements behind it. 72 elements are 144 bytes, a multiple of 16, so both areas are aligned at
  // offset 0 and an offset of one element puts either of them 2 bytes past an aligned address.
  alignas(16) int16_t storage[64 + 8 + 64 + 8];
  for (int i = 0; i < kRandomBlocks; ++i) {
    int16_t coef[64];
    const int kind = i % 4;
    const int lastRow = static_cast<int>(rng() % 8);  // kind 3: rows below it are zero
    for (int k = 0; k < 64; ++k) {
      switch (kind) {
        case 0: coef[k] = static_cast<int16_t>(rng()); break;                         // anything
        case 1: coef[k] = static_cast<int16_t>(static_cast<int>(rng() % 2048) - 1024); break;
        case 2: coef[k] = (rng() % 8 == 0) ? static_cast<int16_t>(static_cast<int>(rng() % 512) - 256) : 0; break;
        default: coef[k] = (k / 8 <= lastRow && rng() % 3 == 0) ? static_cast<int16_t>(static_cast<int>(rng() % 8192) - 4096) : 0; break;
      }
    }
    // Both of these rounds are of kind 1, so the coefficients that remain lie in -1024..1023.
    if (i % 64 == 5) std::fill(coef + 1, coef + 64, int16_t{0});  // DC only
    if (i % 64 == 9) std::fill(coef + 2, coef + 64, int16_t{0});  // DC and one AC
    int16_t expectFull[64], expectHalf[16], expectQuarter[4];
    dct_ref::idctFull(coef, expectFull);
    dct_ref::idctHalf(coef, expectHalf);
    dct_ref::idctQuarter(coef, expectQuarter);

    // The two offsets change every 4 and every 8 rounds while the kind changes every round, so
    // each kind meets all four combinations of offsets within 16 rounds.
    const int srcOffset = (i / 4) % 2;      // 0 or one 16-bit element
    const int dstOffset = (i / 8) % 2;
    COEF_BLOCK* src = reinterpret_cast<COEF_BLOCK*>(storage + srcOffset);
    int16_t* dst = storage + 64 + 8 + dstOffset;
    // coef itself is never handed to a kernel: the in-place calls below overwrite src, and the
    // checks still need the original coefficients afterwards.
    std::memcpy(src->v, coef, sizeof coef);

    // The three kernels read the same src and write over the same dst. Each comparison must
    // therefore follow its own kernel directly and looks only at the samples of that size; the
    // in-place calls come last because they destroy the source.
    idct8x8Kernel(src, dst);
    ASSERT_EQ(std::memcmp(dst, expectFull, sizeof expectFull), 0) << i;
    idct8x8To4x4Kernel(src, dst);
    ASSERT_EQ(std::memcmp(dst, expectHalf, sizeof expectHalf), 0) << i;
    idct8x8To2x2Kernel(src, dst);
    ASSERT_EQ(std::memcmp(dst, expectQuarter, sizeof expectQuarter), 0) << i;

    // In place through the adapters, which place reduced results at stride 8.
    if (i % 2 == 0) {
      ASSERT_EQ(idct8x8Checked(src), RMX_STATUS_SUCCESS);
      ASSERT_EQ(std::memcmp(src->v, expectFull, sizeof expectFull), 0) << i;
    } else {
      // Odd rounds take the three reduced sizes in turn: 1, 3 and 5 give 4x4, 2x2 and a single
      // sample.
      const int scale = (i / 2) % 3;
      if (scale == 0) {
        ASSERT_EQ(idct8x8To4x4Checked(src), RMX_STATUS_SUCCESS);
        // Checks two things at once: the packed reference sample 4 * y + x must appear at 8 * y +
        // x in the block, and every place outside the top left corner must still hold its
        // coefficient.
        for (int k = 0; k < 64; ++k) {
          const int y = k / 8, x = k % 8;
          ASSERT_EQ(src->v[k], (y < 4 && x < 4) ? expectHalf[4 * y + x] : coef[k]) << i;
        }
      } else if (scale == 1) {
        ASSERT_EQ(idct8x8To2x2Checked(src), RMX_STATUS_SUCCESS);
        for (int k = 0; k < 64; ++k) {
          const int y = k / 8, x = k % 8;
          ASSERT_EQ(src->v[k], (y < 2 && x < 2) ? expectQuarter[2 * y + x] : coef[k]) << i;
        }
      } else {
        ASSERT_EQ(idct8x8To1x1Checked(src), RMX_STATUS_SUCCESS);
        ASSERT_EQ(src->v[0], dct_ref::idctSingle(coef[0]));
        ASSERT_EQ(std::memcmp(src->v + 1, coef + 1, 63 * sizeof(int16_t)), 0);
      }
    }
  }
}

// The full-size kernels take short cuts by the shape of a block (only the DC
// coefficient; rows 4..7 zero, whose column pass leaves out the zero rows);
// each shape must give the transcription's samples to the bit, with values up
// to the ends of the 16-bit range where the saturating steps bite.
TEST(Idct, SparseShapesEqualTranscription) {
  // A named set of places that may be non-zero. The lambdas below capture nothing, which is what
  // lets them convert to this plain function pointer.
  struct SHAPE {
    const char* name;
    bool (*holds)(int row, int column);
  };
  const SHAPE shapes[] = {
      {"DC only", [](int row, int column) { return row == 0 && column == 0; }},
      {"row 0", [](int row, int) { return row == 0; }},
      {"column 0", [](int, int column) { return column == 0; }},
      {"column 0, rows 0..3", [](int row, int column) { return column == 0 && row < 4; }},
      {"rows 0..1", [](int row, int) { return row < 2; }},
      {"rows 0..3", [](int row, int) { return row < 4; }},
      {"rows 0..3, columns 0..3", [](int row, int column) { return row < 4 && column < 4; }},
      {"row 1 only", [](int row, int) { return row == 1; }},
      {"row 3 only", [](int row, int) { return row == 3; }},
      {"rows 1 and 3", [](int row, int) { return row == 1 || row == 3; }},
      {"row 4 only", [](int row, int) { return row == 4; }},
      {"row 7 only", [](int row, int) { return row == 7; }},
      {"rows 0..4", [](int row, int) { return row < 5; }},
      {"whole block", [](int, int) { return true; }},
  };
  std::mt19937 rng(2024);
  // Kinds 0 to 2 widen from small values to the full 16-bit range; kinds 3 to 5 use only its ends,
  // with one sign throughout or with mixed signs.
  const auto value = [&](int kind) -> int16_t {
    switch (kind) {
      case 0: return static_cast<int16_t>(static_cast<int>(rng() % 64) - 32);
      case 1: return static_cast<int16_t>(static_cast<int>(rng() % 2048) - 1024);
      case 2: return static_cast<int16_t>(rng());
      case 3: return 32767;
      case 4: return -32768;
      default: return rng() % 2 ? int16_t{32767} : int16_t{-32768};
    }
  };
  for (const SHAPE& shape : shapes) {
    for (int round = 0; round < 600; ++round) {
      const int kind = round % 6;
      alignas(16) COEF_BLOCK coef{};
      // coef starts at zero in each round, so places outside the shape stay zero. A thinned-out
      // block may fall into a narrower shape than its name says, which is harmless because the
      // expected samples are computed from the actual coefficients.
      for (int k = 0; k < 64; ++k) {
        // A third of the rounds leave out some of the shape's places.
        if (shape.holds(k / 8, k % 8) && (round % 3 != 0 || rng() % 2 == 0)) coef.v[k] = value(kind);
      }
      int16_t expected[64];
      dct_ref::idctFull(coef.v, expected);
      alignas(16) int16_t got[64];
      idct8x8Kernel(&coef, got);
      ASSERT_EQ(std::memcmp(got, expected, sizeof expected), 0) << shape.name << " round " << round;

      // Through the fused dequantisation: a table of ones, and the same
      // coefficients spread by a table of small factors.
      DEQUANT_TABLE ones{};
      // Factors of one leave the coefficients as they are, so the samples expected from the plain
      // kernel serve again. This check has to come before expected is overwritten for the second
      // table.
      for (int16_t& q : ones.v) q = 1;
      idct8x8DequantKernel(&coef, &ones, got);
      ASSERT_EQ(std::memcmp(got, expected, sizeof expected), 0) << shape.name << " round " << round;
      DEQUANT_TABLE table{};
      for (int16_t& q : table.v) q = static_cast<int16_t>(1 + rng() % 255);
      // Dequantisation works in place, so it gets a copy and coef stays as the input of the fused
      // kernel. Products such as 32767 * 255 do not fit 16 bits; the fused kernel must treat them
      // exactly as dequantiseBlockKernel does.
      COEF_BLOCK dequantised = coef;
      dequantiseBlockKernel(&dequantised, &table);
      dct_ref::idctFull(dequantised.v, expected);
      idct8x8DequantKernel(&coef, &table, got);
      ASSERT_EQ(std::memcmp(got, expected, sizeof expected), 0) << shape.name << " round " << round << " table";
    }
  }
}

// The fused forms must equal dequantisation then the transform, at every scale,
// whatever the coefficients and table; low-frequency blocks (columns 4..7 zero)
// and DC-only blocks take the kernels' short cuts, so they get their share.
TEST(Idct, DequantKernelsEqualDequantiseThenTransform) {
  std::mt19937 rng(777);
  COEF_BLOCK previous{};
  DEQUANT_TABLE previousTable{};
  // The fourfold check keeps its own copy of the block before, because previous already holds the
  // current block by the time that check runs. In round 0 both neighbours are all-zero blocks with
  // all-zero tables.
  COEF_BLOCK previousQuarter{};
  DEQUANT_TABLE previousQuarterTable{};
  for (int i = 0; i < kRandomBlocks / 10; ++i) {
    COEF_BLOCK coef{};
    DEQUANT_TABLE table{};
    const int kind = i % 4;
    for (int k = 0; k < 64; ++k) {
      // The row limit is drawn anew for each coefficient, not once per block: row 0 always passes,
      // row 7 one time in eight. Blocks thus thin out downwards while columns 4..7 stay empty.
      const bool left = k % 8 < 4 && k / 8 <= static_cast<int>(rng() % 8);
      switch (kind) {
        case 0: coef.v[k] = static_cast<int16_t>(rng()); break;
        case 1: coef.v[k] = left && rng() % 3 == 0 ? static_cast<int16_t>(static_cast<int>(rng() % 64) - 32) : 0; break;
        case 2: coef.v[k] = k == 0 || (k == 1 && rng() % 2) ? static_cast<int16_t>(static_cast<int>(rng() % 2048) - 1024) : 0; break;
        default: coef.v[k] = rng() % 6 == 0 ? static_cast<int16_t>(static_cast<int>(rng() % 32) - 16) : 0; break;
      }
      // One round in 16 draws factors from the whole 16-bit range, zero and negative ones
      // included; the others stay in 1..255.
      table.v[k] = static_cast<int16_t>(i % 16 == 3 ? rng() : 1 + rng() % 255);
    }
    COEF_BLOCK expected = coef;
    dequantiseBlockKernel(&expected, &table);
    // Input and output are the same storage here and in the fused call below, so this also checks
    // that a kernel has read what it needs before it writes over it.
    idct8x8Kernel(&expected, expected.v);
    COEF_BLOCK fused = coef;
    idct8x8DequantKernel(&fused, &table, fused.v);
    ASSERT_EQ(std::memcmp(fused.v, expected.v, sizeof expected.v), 0) << i;

    // Dequantised afresh, since expected now holds samples instead of coefficients.
    COEF_BLOCK dequantised = coef;
    dequantiseBlockKernel(&dequantised, &table);
    alignas(16) int16_t expectedReduced[16], fusedReduced[16];
    idct8x8To4x4Kernel(&dequantised, expectedReduced);
    idct8x8To4x4DequantKernel(&coef, &table, fusedReduced);
    ASSERT_EQ(std::memcmp(fusedReduced, expectedReduced, 16 * sizeof(int16_t)), 0) << i;
    // Two blocks at once: this one beside the block before it (of another
    // kind), and beside itself (two DC-only blocks take a short cut).
    alignas(16) int16_t pairFirst[16], pairSecond[16], expectedPrevious[16];
    // The neighbour's samples come from the single-block kernel, so the pair kernel is held to
    // giving each block the result it would have alone, whatever lies beside it.
    idct8x8To4x4DequantKernel(&previous, &previousTable, expectedPrevious);
    idct8x8To4x4PairDequantKernel(&coef, &table, &previous, &previousTable, pairFirst, pairSecond);
    ASSERT_EQ(std::memcmp(pairFirst, expectedReduced, 16 * sizeof(int16_t)), 0) << i;
    ASSERT_EQ(std::memcmp(pairSecond, expectedPrevious, 16 * sizeof(int16_t)), 0) << i;
    idct8x8To4x4PairDequantKernel(&coef, &table, &coef, &table, pairFirst, pairSecond);
    ASSERT_EQ(std::memcmp(pairFirst, expectedReduced, 16 * sizeof(int16_t)), 0) << i;
    ASSERT_EQ(std::memcmp(pairSecond, expectedReduced, 16 * sizeof(int16_t)), 0) << i;
    previous = coef;
    previousTable = table;
    // Reuses the 4x4 buffers, of which only the first four elements count from here on. The pair
    // checks must be finished before this point.
    idct8x8To2x2Kernel(&dequantised, expectedReduced);
    idct8x8To2x2DequantKernel(&coef, &table, fusedReduced);
    ASSERT_EQ(std::memcmp(fusedReduced, expectedReduced, 4 * sizeof(int16_t)), 0) << i;
    // Four blocks at once: this one in each place, beside the block before it.
    alignas(16) int16_t quad[16], expectedQuarterPrevious[4];
    idct8x8To2x2DequantKernel(&previousQuarter, &previousQuarterTable, expectedQuarterPrevious);
    // Moves the current block through all four places. Each output must appear at 4 * b for its
    // own source and table, so swapped places or a table applied to the wrong block would show.
    for (int place = 0; place < 4; ++place) {
      const COEF_BLOCK* sources[4];
      const DEQUANT_TABLE* tables[4];
      for (int b = 0; b < 4; ++b) {
        sources[b] = b == place ? &coef : &previousQuarter;
        tables[b] = b == place ? &table : &previousQuarterTable;
      }
      idct8x8To2x2QuadDequantKernel(sources, tables, quad);
      for (int b = 0; b < 4; ++b) {
        ASSERT_EQ(std::memcmp(quad + 4 * b, b == place ? expectedReduced : expectedQuarterPrevious,
                              4 * sizeof(int16_t)), 0) << i << " place " << place;
      }
    }
    previousQuarter = coef;
    previousQuarterTable = table;
  }
}

// IEEE 1180 accuracy test: random pixel blocks in [-L, H] are forward transformed
// in double precision, rounded and clipped to -2048..2047, then inverse
// transformed both ways; the integer result must be within the standard's
// error limits of the exact inverse rounded and clipped to -256..255. Each range
// is also run with the signs of the input negated.
TEST(Idct, MeetsIeee1180Limits) {
  const int blocksPerRun = rmxtest::randomCases(10000, 2000);
  struct RANGE {
    // low is a magnitude: the pixels run from -low to high, so {5, 5} means -5..5.
    int low, high;
  };
  const RANGE ranges[] = {{256, 255}, {5, 5}, {300, 300}};
  // The standard's generator (IEEE 1180-1990, section 3.2).
  struct GENERATOR {
    int64_t seed = 1;
    int next(int low, int high) {
      // The 64-bit seed holds the product without overflow, as 2^32 * 1103515245 is below 2^63,
      // and the mask keeps the low 32 bits. Dividing by 2^32 gives x in [0, 1), so next() returns
      // -low to high inclusive. The first call with 256 and 255 gives 1103527590, x = 0.2569, and
      // 131 - 256 = -125.
      seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF;
      const double x = static_cast<double>(seed) / 4294967296.0;
      return static_cast<int>(x * (low + high + 1)) - low;
    }
  };
  for (const RANGE& range : ranges) {
    for (int sign : {1, -1}) {
      // Started again for each sign, so the second run sees the same pixels negated and a bias
      // that depends on the sign shows up.
      GENERATOR gen;
      double errorSum[64] = {}, squareSum[64] = {};
      int peak = 0;
      for (int b = 0; b < blocksPerRun; ++b) {
        int16_t pixels[64];
        for (int16_t& p : pixels) p = static_cast<int16_t>(gen.next(range.low, range.high) * sign);
        double exactCoef[64];
        dct_ref::fdctExact(pixels, exactCoef);
        COEF_BLOCK coef;
        for (int k = 0; k < 64; ++k) {
          const double r = std::nearbyint(exactCoef[k]);
          coef.v[k] = static_cast<int16_t>(std::min(2047.0, std::max(-2048.0, r)));
        }
        double exact[64];
        dct_ref::idctExact(coef.v, exact);
        const std::vector<int16_t> ours = full(coef);
        for (int k = 0; k < 64; ++k) {
          const int reference =
              static_cast<int>(std::min(255.0, std::max(-256.0, std::nearbyint(exact[k]))));
          // The kernel's own range is -512..511, so its samples are clipped to the range of the
          // reference first. Without this, an overshoot that both sides share would count as an
          // error.
          const int ourClipped = std::min(255, std::max(-256, static_cast<int>(ours[static_cast<size_t>(k)])));
          const int error = ourClipped - reference;
          peak = std::max(peak, std::abs(error));
          // Signed errors may cancel and so measure bias; squared errors cannot and measure how
          // often and how far samples are off.
          errorSum[k] += error;
          squareSum[k] += error * error;
        }
      }
      double totalError = 0, totalSquare = 0, worstMse = 0, worstMean = 0;
      for (int k = 0; k < 64; ++k) {
        totalError += errorSum[k];
        totalSquare += squareSum[k];
        worstMse = std::max(worstMse, squareSum[k] / blocksPerRun);
        worstMean = std::max(worstMean, std::fabs(errorSum[k]) / blocksPerRun);
      }
      SCOPED_TRACE(testing::Message() << "range -" << range.low << ".." << range.high << " sign " << sign);
      // With a peak of 1 each squared error is 0 or 1, so the limit of 0.06 allows any one
      // position to be off in at most 6 of 100 blocks, and 0.02 allows 2 of 100 samples overall.
      // The limits on the mean are tighter, because a steady drift to one side must stay much
      // smaller.
      EXPECT_LE(peak, 1);
      EXPECT_LE(worstMse, 0.06);
      EXPECT_LE(totalSquare / (64.0 * blocksPerRun), 0.02);
      EXPECT_LE(worstMean, 0.015);
      EXPECT_LE(std::fabs(totalError) / (64.0 * blocksPerRun), 0.0015);
    }
  }
}

// The reduced transforms approximate the mean of the exact samples each covers.
TEST(Idct, ReducedScalesApproximateGroupMeans) {
  std::mt19937 rng(99);
  double worstHalf = 0, worstQuarter = 0;
  for (int i = 0; i < 2000; ++i) {
    COEF_BLOCK coef{};
    // Amplitudes shrink as the frequency rises: the DC coefficient spans -100..100, the last one,
    // divided by 15, only -6..6.
    for (int k = 0; k < 64; ++k)
      coef.v[k] = static_cast<int16_t>((static_cast<int>(rng() % 201) - 100) / (1 + k / 8 + k % 8));
    double exact[64];
    dct_ref::idctExact(coef.v, exact);
    const std::vector<int16_t> h = half(coef), q = quarter(coef);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        double mean = 0;
        // j walks the 2x2 group row by row: for y = 1, x = 3 it reads places 22, 23, 30 and 31.
        // The quarter-size loop below does the same over 4x4 groups.
        for (int j = 0; j < 4; ++j) mean += exact[8 * (2 * y + j / 2) + 2 * x + j % 2] / 4;
        worstHalf = std::max(worstHalf, std::fabs(h[static_cast<size_t>(4 * y + x)] - mean));
      }
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        double mean = 0;
        for (int j = 0; j < 16; ++j) mean += exact[8 * (4 * y + j / 4) + 4 * x + j % 4] / 16;
        worstQuarter = std::max(worstQuarter, std::fabs(q[static_cast<size_t>(2 * y + x)] - mean));
      }
  }
  EXPECT_LT(worstHalf, 1.5);
  EXPECT_LT(worstQuarter, 1.5);
}

TEST(Idct, NullPointersAreRefusedAndNothingIsWritten) {
  COEF_BLOCK block = blockWith({{0, 80}, {5, 9}});
  const COEF_BLOCK original = block;
  int16_t out[16];
  // A marker value that lets the check after the calls prove that no refused call wrote to the
  // output.
  std::fill(std::begin(out), std::end(out), int16_t{0x5A5A});
  struct CASE {
    const char* name;
    PRIMITIVE_STATUS status, expected;
  };
  // The calls run while this array is being filled, in the order written; the loop after it only
  // compares the stored results. The checks of block and out must therefore stay below both
  // arrays.
  const CASE cases[] = {
      {"idct8x8(null)", idct8x8(nullptr), PRIMITIVE_STATUS_NULL_POINTER},
      {"4x4(null, out)", idct8x8To4x4(nullptr, out), PRIMITIVE_STATUS_NULL_POINTER},
      {"4x4(block, null)", idct8x8To4x4(&block, nullptr), PRIMITIVE_STATUS_NULL_POINTER},
      {"2x2(null, out)", idct8x8To2x2(nullptr, out), PRIMITIVE_STATUS_NULL_POINTER},
      {"2x2(block, null)", idct8x8To2x2(&block, nullptr), PRIMITIVE_STATUS_NULL_POINTER},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
  // The codec-side forms, in the public code space.
  struct CHECKED_CASE {
    const char* name;
    int32_t status, expected;
  };
  const CHECKED_CASE checked[] = {
      {"checked 8x8", idct8x8Checked(nullptr), RMX_STATUS_INTERNAL_ERROR},
      {"checked 4x4", idct8x8To4x4Checked(nullptr), RMX_STATUS_INTERNAL_ERROR},
      {"checked 2x2", idct8x8To2x2Checked(nullptr), RMX_STATUS_INTERNAL_ERROR},
      {"checked 1x1", idct8x8To1x1Checked(nullptr), RMX_STATUS_INTERNAL_ERROR},
  };
  for (const CHECKED_CASE& c : checked) EXPECT_EQ(c.status, c.expected) << c.name;
  EXPECT_EQ(std::memcmp(&block, &original, sizeof block), 0);
  for (int16_t v : out) EXPECT_EQ(v, 0x5A5A);

  struct GOOD {
    const char* name;
    PRIMITIVE_STATUS status;
  };
  // Separate copies, because idct8x8 has no output argument and turns a into samples. Only the
  // statuses matter here, so both reduced calls may share out, whose 16 elements are just enough
  // for the 4x4 result.
  COEF_BLOCK a = original, b = original;
  const GOOD good[] = {{"idct8x8", idct8x8(&a)},
                       {"4x4", idct8x8To4x4(&b, out)},
                       {"2x2", idct8x8To2x2(&b, out)}};
  for (const GOOD& g : good) EXPECT_EQ(g.status, PRIMITIVE_STATUS_OK) << g.name;
  EXPECT_EQ(idct8x8Checked(&b), RMX_STATUS_SUCCESS);
}
