// Plain interleaving and packed Y Cb Y Cr kernels: clamp(sample + 128), chroma
// replicated or stored once, the same bytes on both paths.
#include <gtest/gtest.h>

#include <random>

#include "support/color_kernel_harness.h"

using namespace color_test;
using namespace color_test::decode;

// Every 16-bit sample value passes through every component position once per
// kernel, on both paths, against the model (which also places every sample).
TEST(InterleaveAndPackMcu, EverySampleValueOnBothPaths) {
  for (const KERNEL& kr : kernelsOf({KIND::kInterleaved, KIND::kPacked})) {
    MCU_SAMPLES s(kr);
    int value = -32768;
    auto next = [&value]() {
      const int16_t v = static_cast<int16_t>(value);
      value = value == 32767 ? -32768 : value + 1;
      return v;
    };
    const int per_mcu = static_cast<int>(s.y.size()) + 128;
    for (int m = 0; m < 65536 / per_mcu + 1; ++m) {
      for (int16_t& x : s.y) x = next();
      for (int16_t& x : s.cb) x = next();
      for (int16_t& x : s.cr) x = next();
      ASSERT_EQ(checkRun(kr, s, runKernel(kr, s, PLACEMENT{}), true), "");
      ASSERT_EQ(checkRun(kr, s, runKernel(kr, s, scalarPlacement()), false), "");
    }
  }
}

TEST(InterleaveAndPackMcu, RandomBlocksWithExtremesMatchModel) {
  std::mt19937 rng(5);
  for (const KERNEL& kr : kernelsOf({KIND::kInterleaved, KIND::kPacked})) {
    MCU_SAMPLES s(kr);
    for (int m = 0; m < 100; ++m) {
      for (auto* v : {&s.y, &s.cb, &s.cr}) {
        for (int16_t& x : *v) x = randomSample(rng);
      }
      ASSERT_EQ(checkRun(kr, s, runKernel(kr, s, PLACEMENT{}), true), "");
      ASSERT_EQ(checkRun(kr, s, runKernel(kr, s, scalarPlacement()), false), "");
    }
  }
}

// Where samples land, spelled out by hand rather than through the model.
TEST(InterleaveAndPackMcu, SamplePlacement) {
  const KERNEL i420 = kernelsOf({KIND::kInterleaved})[2];
  MCU_SAMPLES s(i420);
  for (size_t i = 0; i < 64; ++i) s.cb[i] = static_cast<int16_t>(static_cast<int>(i) - 64);
  const RUN_RESULT r = runKernel(i420, s, PLACEMENT{});
  // Component 1's sample at row 3, column 5 feeds pixels (10, 6), (11, 6), (10, 7), (11, 7).
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      EXPECT_EQ(r.buffer[static_cast<size_t>((6 + dy) * 48 + 3 * (10 + dx) + 1)], 3 * 8 + 5 - 64 + 128);
    }
  }
  const KERNEL pack = kernelsOf({KIND::kPacked})[0];
  MCU_SAMPLES p(pack);
  for (size_t i = 0; i < 128; ++i) p.y[i] = static_cast<int16_t>(static_cast<int>(i) - 64);
  for (size_t i = 0; i < 64; ++i) {
    p.cb[i] = static_cast<int16_t>(i);
    p.cr[i] = static_cast<int16_t>(-static_cast<int>(i));
  }
  const RUN_RESULT q = runKernel(pack, p, PLACEMENT{});
  for (int row = 0; row < 8; ++row) {
    const uint8_t* line = q.buffer.data() + 32 * row;
    EXPECT_EQ(line[16], 64 + 8 * row - 64 + 128);  // first sample of Y block 1's row
    EXPECT_EQ(line[1], 8 * row + 128);             // first Cb of the row
    EXPECT_EQ(line[3], -8 * row + 128);            // first Cr of the row
  }
}
