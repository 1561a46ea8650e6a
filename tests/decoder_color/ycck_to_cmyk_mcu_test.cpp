// YCCK to CMYK MCU converters against the reference models.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "support/color_kernel_harness.h"

using namespace color_test;
using namespace color_test::decode;

namespace {

// These blacks sit at both ends of the range and around zero. K is the sample plus 128, so they
// give 0, 127, 128 and 255 without a clamp or a wrap, which lets the sweep demand the same K from
// both paths.
constexpr int16_t kBlacks[] = {-128, -1, 0, 127};

// Reads the four bytes in the fixed order C, M, Y, K, counted from dest_offset, where row 0
// starts. The row is widened before the multiply, so the offset is not computed in int.
CMYK_PIXEL pixelOf(const RUN_RESULT& r, int x, int row) {
  const uint8_t* p = r.buffer.data() + r.dest_offset + static_cast<ptrdiff_t>(row) * r.pitch + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace

// Every in-range chroma pair with several lumas and blacks, on both paths: the
// bytes equal the models; the SSE2 cyan, magenta and yellow equal the scalar ones
// or are one lower, K agrees; and the SSE2 arithmetic stays within one of the
// floating-point JFIF conversion.
TEST(YcckToCmykMcu, ExhaustiveInRangeChromaMatchesModelsAndJfif) {
  for (const KERNEL& kr : kernelsOf({KIND::kCmyk})) {
    MCU_SAMPLES s(kr);
    int failures = 0;
    for (int pass = 0; pass < kLumaPasses && failures < 3; ++pass) {
      for (int m = 0; m < 1024 && failures < 3; ++m) {
        inRangeChromaMcu(s, m, pass);
        // Neighbouring samples take different blacks and each pass shifts the cycle by one: sample
        // 3 gets 127 in pass 0 and -128 in pass 1.
        for (size_t j = 0; j < s.k.size(); ++j) s.k[j] = kBlacks[(static_cast<size_t>(pass) + j) % 4];
        const RUN_RESULT simd = runKernel(kr, s, PLACEMENT{});
        const RUN_RESULT scalar = runKernel(kr, s, scalarPlacement());
        // checkRun returns an empty string for a match, and the flag picks the model, true for the
        // SSE2 result. The scalar run and the pixel loop are examined only while bad is empty, so
        // a model mismatch is reported as it was found.
        std::string bad = checkRun(kr, s, simd, true);
        if (bad.empty()) bad = checkRun(kr, s, scalar, false);
        for (int row = 0; row < kr.height() && bad.empty(); ++row) {
          for (int x = 0; x < kr.width() && bad.empty(); ++x) {
            const size_t li = lumaIndex(x, row), ci = chromaIndex(kr.layout, x, row);
            const CMYK_PIXEL a = pixelOf(simd, x, row), b = pixelOf(scalar, x, row);
            const RGB_PIXEL f = rgbJfif(s.y[li], s.cb[ci], s.cr[ci]);
            // C, M and Y are 255 minus R, G and B, so an SSE2 colour one higher turns into an ink
            // one lower: at y 0, cb 0, cr -1 cyan is 128 against the scalar 129.
            for (int d : {a.c - b.c, a.m - b.m, a.y - b.y}) {
              if (d != 0 && d != -1) bad = "simd minus scalar " + std::to_string(d);
            }
            if (a.k != b.k) bad = "K differs";
            // Taking the ink from 255 gives the colour back for the comparison. Only the SSE2
            // pixel is measured here; the scalar one is held by its own model and by the
            // difference above.
            for (int d : {255 - a.c - f.r, 255 - a.m - f.g, 255 - a.y - f.b}) {
              if (std::abs(d) > 1) bad = "off the JFIF conversion by " + std::to_string(d);
            }
            if (!bad.empty()) {
              bad += " at y " + std::to_string(s.y[li]) + " cb " + std::to_string(s.cb[ci]) +
                     " cr " + std::to_string(s.cr[ci]);
            }
          }
        }
        // ADD_FAILURE lets the test go on, so the count is what ends both loops after three bad
        // MCUs; the next kernel starts again from zero.
        if (!bad.empty()) {
          ADD_FAILURE() << kr.name << ": " << bad;
          ++failures;
        }
      }
    }
  }
}

// Out-of-range samples can wrap or clamp differently on the two paths, so each result is compared
// with its own model only, not with the other path or with JFIF.
TEST(YcckToCmykMcu, RandomBlocksWithExtremesMatchModels) {
  std::mt19937 rng(77);
  for (const KERNEL& kr : kernelsOf({KIND::kCmyk})) {
    MCU_SAMPLES s(kr);
    for (int m = 0; m < kRandomMcus; ++m) {
      for (auto* v : {&s.y, &s.cb, &s.cr, &s.k}) {
        for (int16_t& x : *v) x = randomSample(rng);
      }
      ASSERT_EQ(checkRun(kr, s, runKernel(kr, s, PLACEMENT{}), true), "");
      ASSERT_EQ(checkRun(kr, s, runKernel(kr, s, scalarPlacement()), false), "");
    }
  }
}

TEST(YcckToCmykMcu, UniformMcusGiveKnownPixels) {
  // full is the SSE2 result of the 4:4:4 kernels, subsampled that of the other layouts, and scalar
  // holds for every layout.
  struct CASE {
    int16_t y, cb, cr, k;
    CMYK_PIXEL full, subsampled, scalar;
  };
  // A k of 200 plus 128 is 328: clamped that is 255, cut to 8 bits it is 72. Likewise -129 plus
  // 128 is -1, which becomes 0 or 255.
  const CASE cases[] = {
      {0, 0, 0, 0, {127, 127, 127, 128}, {127, 127, 127, 128}, {127, 127, 127, 128}},
      {127, 0, 0, 127, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}},
      {-128, 0, 0, -128, {255, 255, 255, 0}, {255, 255, 255, 0}, {255, 255, 255, 0}},
      {0, 0, -1, 0, {128, 126, 127, 128}, {128, 126, 127, 128}, {129, 127, 127, 128}},
      {0, 0, 2, 0, {124, 128, 127, 128}, {124, 128, 127, 128}, {125, 129, 127, 128}},
      // K outside -128..127: the SSE2 path clamps, the scalar path keeps 8 bits.
      {0, 0, 0, 200, {127, 127, 127, 255}, {127, 127, 127, 255}, {127, 127, 127, 72}},
      {0, 0, 0, -129, {127, 127, 127, 0}, {127, 127, 127, 0}, {127, 127, 127, 255}},
      // The 16-bit wraps of R and of 255 - R cancel on the SSE2 path.
      {32767, 0, 0, 0, {0, 0, 0, 128}, {0, 0, 0, 128}, {0, 0, 0, 128}},
      // Blue term saturates in 4:4:4, wraps in 4:2:2 / 4:2:0 and on the scalar path.
      {0, 30000, 0, 0, {127, 255, 0, 128}, {127, 255, 255, 128}, {127, 255, 255, 128}},
  };
  for (const KERNEL& kr : kernelsOf({KIND::kCmyk})) {
    for (const CASE& c : cases) {
      // Constant planes give every pixel the same answer whichever chroma sample it uses, so one
      // expected pixel serves the whole MCU.
      MCU_SAMPLES s(kr);
      std::fill(s.y.begin(), s.y.end(), c.y);
      std::fill(s.cb.begin(), s.cb.end(), c.cb);
      std::fill(s.cr.begin(), s.cr.end(), c.cr);
      std::fill(s.k.begin(), s.k.end(), c.k);
      const RUN_RESULT simd = runKernel(kr, s, PLACEMENT{});
      const RUN_RESULT scalar = runKernel(kr, s, scalarPlacement());
      const CMYK_PIXEL w = kr.layout == LAYOUT::k444 ? c.full : c.subsampled;
      for (int row = 0; row < kr.height(); ++row) {
        for (int x = 0; x < kr.width(); ++x) {
          const CMYK_PIXEL a = pixelOf(simd, x, row), b = pixelOf(scalar, x, row);
          ASSERT_TRUE(a.c == w.c && a.m == w.m && a.y == w.y && a.k == w.k)
              << kr.name << " simd case y " << c.y << " cb " << c.cb << " cr " << c.cr << " k "
              << c.k << ": " << a.c << " " << a.m << " " << a.y << " " << a.k;
          ASSERT_TRUE(b.c == c.scalar.c && b.m == c.scalar.m && b.y == c.scalar.y &&
                      b.k == c.scalar.k)
              << kr.name << " scalar case y " << c.y << " cb " << c.cb << " cr " << c.cr << " k "
              << c.k << ": " << b.c << " " << b.m << " " << b.y << " " << b.k;
        }
      }
    }
  }
}
