// YCbCr to B,G,R / R,G,B MCU converters against the reference models.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "support/color_kernel_harness.h"

using namespace color_test;
using namespace color_test::decode;

namespace {

RGB_PIXEL pixelOf(const KERNEL& kr, const RUN_RESULT& r, int x, int row) {
  const uint8_t* p = r.buffer.data() + r.dest_offset + static_cast<ptrdiff_t>(row) * r.pitch + 3 * x;
  return kr.kind == KIND::kBgr ? RGB_PIXEL{p[2], p[1], p[0]} : RGB_PIXEL{p[0], p[1], p[2]};
}

}  // namespace

// Every in-range chroma pair with several lumas, on both paths: the bytes equal
// the models; the SSE2 result equals the scalar one or exceeds it by one; and all
// three arithmetics (SSE2 4:4:4, SSE2 4:2:2/4:2:0, scalar) stay within one of the
// floating-point JFIF conversion.
TEST(YccToRgbMcu, ExhaustiveInRangeChromaMatchesModelsAndJfif) {
  for (const KERNEL& kr : kernelsOf({KIND::kBgr, KIND::kRgb})) {
    MCU_SAMPLES s(kr);
    int failures = 0;
    for (int pass = 0; pass < kLumaPasses && failures < 3; ++pass) {
      for (int m = 0; m < 1024 && failures < 3; ++m) {
        inRangeChromaMcu(s, m, pass);
        const RUN_RESULT simd = runKernel(kr, s, PLACEMENT{});
        const RUN_RESULT scalar = runKernel(kr, s, scalarPlacement());
        std::string bad = checkRun(kr, s, simd, true);
        if (bad.empty()) bad = checkRun(kr, s, scalar, false);
        for (int row = 0; row < kr.height() && bad.empty(); ++row) {
          for (int x = 0; x < kr.width() && bad.empty(); ++x) {
            const size_t li = lumaIndex(x, row), ci = chromaIndex(kr.layout, x, row);
            const RGB_PIXEL a = pixelOf(kr, simd, x, row), b = pixelOf(kr, scalar, x, row);
            const RGB_PIXEL f = rgbJfif(s.y[li], s.cb[ci], s.cr[ci]);
            const int da[] = {a.r - b.r, a.g - b.g, a.b - b.b};
            const int fa[] = {a.r - f.r, a.g - f.g, a.b - f.b, b.r - f.r, b.g - f.g, b.b - f.b};
            for (int d : da) {
              if (d != 0 && d != 1) bad = "simd minus scalar " + std::to_string(d);
            }
            for (int d : fa) {
              if (std::abs(d) > 1) bad = "off the JFIF conversion by " + std::to_string(d);
            }
            if (!bad.empty()) {
              bad += " at y " + std::to_string(s.y[li]) + " cb " + std::to_string(s.cb[ci]) +
                     " cr " + std::to_string(s.cr[ci]);
            }
          }
        }
        if (!bad.empty()) {
          ADD_FAILURE() << kr.name << ": " << bad;
          ++failures;
        }
      }
    }
  }
}

// Chroma pairs where 5638 Cb + 11700 Cr - 127.5 * 2^14 is a multiple of 2^14: the
// green term's exact half, which the 4:4:4 and the subsampled forms round apart.
// No in-range pair has it, so the exhaustive sweep cannot see the difference.
std::vector<std::pair<int16_t, int16_t>> greenHalves() {
  std::vector<std::pair<int16_t, int16_t>> out;
  for (int cb = -400; cb <= 400; ++cb) {
    for (int cr = -400; cr <= 400; ++cr) {
      if ((5638 * cb + 11700 * cr - 2088960) % 16384 == 0) {
        out.emplace_back(static_cast<int16_t>(cb), static_cast<int16_t>(cr));
      }
    }
  }
  return out;
}

// Random 16-bit blocks with the wrap and saturation edges, and some green halves,
// on both paths.
TEST(YccToRgbMcu, RandomBlocksWithExtremesMatchModels) {
  std::mt19937 rng(2024);
  const auto halves = greenHalves();
  ASSERT_FALSE(halves.empty());
  for (const KERNEL& kr : kernelsOf({KIND::kBgr, KIND::kRgb})) {
    MCU_SAMPLES s(kr);
    for (int m = 0; m < kRandomMcus; ++m) {
      for (auto* v : {&s.y, &s.cb, &s.cr}) {
        for (int16_t& x : *v) x = randomSample(rng);
      }
      for (size_t i = 0; i < 64; i += 5) {
        const auto& h = halves[rng() % halves.size()];
        s.cb[i] = h.first;
        s.cr[i] = h.second;
        s.y[i] = static_cast<int16_t>(static_cast<int>(rng() % 256) - 128);
      }
      ASSERT_EQ(checkRun(kr, s, runKernel(kr, s, PLACEMENT{}), true), "");
      ASSERT_EQ(checkRun(kr, s, runKernel(kr, s, scalarPlacement()), false), "");
    }
  }
}

// Uniform MCUs whose results are known by hand: R, G, B from the SSE2 4:4:4
// kernels, the SSE2 4:2:2 / 4:2:0 kernels and the scalar path.
TEST(YccToRgbMcu, UniformMcusGiveKnownPixels) {
  struct CASE {
    int16_t y, cb, cr;
    RGB_PIXEL full, subsampled, scalar;
  };
  const CASE cases[] = {
      {0, 0, 0, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}},
      {0, 0, -1, {127, 129, 128}, {127, 129, 128}, {126, 128, 128}},
      {127, -128, 127, {255, 208, 28}, {255, 208, 28}, {255, 208, 28}},
      // 5638 Cb + 11700 Cr is an exact half: 4:4:4 rounds G up, the others down.
      {100, 146, 153, {255, 69, 255}, {255, 68, 255}, {255, 68, 255}},
      // The 16-bit sum wraps on the SSE2 path only.
      {32767, 0, 0, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}},
      // The blue term saturates in 4:4:4, wraps in 4:2:2 / 4:2:0; the product wraps
      // on the scalar path.
      {0, 32767, 0, {128, 0, 255}, {128, 0, 0}, {128, 0, 0}},
  };
  for (const KERNEL& kr : kernelsOf({KIND::kBgr, KIND::kRgb})) {
    for (const CASE& c : cases) {
      MCU_SAMPLES s(kr);
      std::fill(s.y.begin(), s.y.end(), c.y);
      std::fill(s.cb.begin(), s.cb.end(), c.cb);
      std::fill(s.cr.begin(), s.cr.end(), c.cr);
      const RUN_RESULT simd = runKernel(kr, s, PLACEMENT{});
      const RUN_RESULT scalar = runKernel(kr, s, scalarPlacement());
      const RGB_PIXEL want_simd = kr.layout == LAYOUT::k444 ? c.full : c.subsampled;
      for (int row = 0; row < kr.height(); ++row) {
        for (int x = 0; x < kr.width(); ++x) {
          const RGB_PIXEL a = pixelOf(kr, simd, x, row), b = pixelOf(kr, scalar, x, row);
          ASSERT_TRUE(a.r == want_simd.r && a.g == want_simd.g && a.b == want_simd.b)
              << kr.name << " simd y " << c.y << " cb " << c.cb << " cr " << c.cr << ": " << a.r
              << " " << a.g << " " << a.b;
          ASSERT_TRUE(b.r == c.scalar.r && b.g == c.scalar.g && b.b == c.scalar.b)
              << kr.name << " scalar y " << c.y << " cb " << c.cb << " cr " << c.cr << ": " << b.r
              << " " << b.g << " " << b.b;
        }
      }
    }
  }
}
