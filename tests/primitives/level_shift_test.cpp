/*
 * Checks the conversion between unsigned bytes and signed 16-bit samples, which subtracts 128 in
 * one direction and adds 128 with clamping to 0..255 in the other. Fixed tables pin the edge
 * values first, then a sweep over widths and start offsets compares both directions with the plain
 * formula, guard bytes included. The last test fixes which error wins when several arguments are
 * bad.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "primitives/level_shift.h"

namespace {

constexpr uint8_t kCanary = 0xC5;

// Goes through memcpy because the sweep places samples at odd addresses, where a direct int16_t
// read is not allowed.
int16_t sampleAt(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

TEST(LevelShift, ElementValues) {
  const uint8_t bytes[5] = {0, 1, 127, 128, 255};
  const int16_t samples[5] = {-128, -127, -1, 0, 127};
  int16_t out[5] = {};
  // Steps count bytes, not elements: five samples take a step of 10.
  ASSERT_EQ(levelShiftU8ToS16(bytes, 5, out, 10, makeRegionSize(5, 1)), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(std::memcmp(out, samples, sizeof(out)), 0);

  // The inputs surround both clamping limits. -128 becomes exactly 0 and -129 would be -1, so it
  // clamps to 0; 127 becomes exactly 255 and 128 would be 256, so it clamps to 255.
  const int16_t in[9] = {-32768, -129, -128, -1, 0, 127, 128, 200, 32767};
  const uint8_t want[9] = {0, 0, 0, 127, 128, 255, 255, 255, 255};
  uint8_t got[9] = {};
  ASSERT_EQ(levelShiftS16ToU8(in, 18, got, 9, makeRegionSize(9, 1)), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(std::memcmp(got, want, 9), 0);
}

// Every width and every alignment of either side gives the element formula and
// touches nothing past the rows.
TEST(LevelShift, WidthsAndAlignmentsMatchTheFormula) {
  for (const int32_t width : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 127, 128, 129, 300}) {
    // Eighteen consecutive offsets cover each position within a 16-byte block, odd ones included,
    // and run on past the first block.
    for (int32_t sampleOffset = 0; sampleOffset < 18; sampleOffset += 1) {
      for (const int32_t byteOffset : {0, 1, 5}) {
        const int32_t height = 3;
        const int32_t byteStep = width + 7;
        const int32_t sampleStep = 2 * width + 6;
        std::vector<uint8_t> byteSide(static_cast<size_t>(byteStep * height + 32));
        std::vector<uint8_t> sampleSide(static_cast<size_t>(sampleStep * height + 48));
        // The multiplier 37 is odd, so any 256 consecutive entries contain each byte value once,
        // and the wide rows exercise the full input range.
        for (size_t i = 0; i < byteSide.size(); ++i) byteSide[i] = static_cast<uint8_t>(i * 37 + static_cast<size_t>(width));

        // Bytes to samples.
        std::fill(sampleSide.begin(), sampleSide.end(), kCanary);
        std::vector<uint8_t> expected = sampleSide;
        for (int32_t y = 0; y < height; ++y) {
          for (int32_t x = 0; x < width; ++x) {
            const int16_t v = static_cast<int16_t>(byteSide.data()[byteOffset + y * byteStep + x] - 128);
            std::memcpy(expected.data() + sampleOffset + y * sampleStep + 2 * x, &v, 2);
          }
        }
        ASSERT_EQ(levelShiftU8ToS16(byteSide.data() + byteOffset, byteStep,
                                    reinterpret_cast<int16_t*>(sampleSide.data() + sampleOffset), sampleStep,
                                    makeRegionSize(width, height)),
                  PRIMITIVE_STATUS_OK);
        ASSERT_EQ(sampleSide, expected) << width << " " << sampleOffset << " " << byteOffset;

        // Samples to bytes, with values beyond the byte range.
        for (size_t i = 0; i < sampleSide.size(); ++i) sampleSide[i] = static_cast<uint8_t>(i * 91 + 3);
        std::fill(byteSide.begin(), byteSide.end(), kCanary);
        std::vector<uint8_t> wantBytes = byteSide;
        for (int32_t y = 0; y < height; ++y) {
          for (int32_t x = 0; x < width; ++x) {
            // The sum is formed in 32 bits, so 32767 + 128 stays 32895 and reaches the clamp
            // without wrapping.
            const int32_t v = sampleAt(sampleSide.data() + sampleOffset + y * sampleStep + 2 * x) + 128;
            wantBytes.data()[byteOffset + y * byteStep + x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
          }
        }
        ASSERT_EQ(levelShiftS16ToU8(reinterpret_cast<const int16_t*>(sampleSide.data() + sampleOffset), sampleStep,
                                    byteSide.data() + byteOffset, byteStep, makeRegionSize(width, height)),
                  PRIMITIVE_STATUS_OK);
        ASSERT_EQ(byteSide, wantBytes) << width << " " << sampleOffset << " " << byteOffset;
      }
    }
  }
}

TEST(LevelShift, StatusOrderAndNothingWrittenOnFailure) {
  uint8_t bytes[32];
  int16_t samples[32];
  std::memset(bytes, kCanary, sizeof(bytes));
  std::memset(samples, kCanary, sizeof(samples));
  const REGION_SIZE good = makeRegionSize(4, 2);
  struct CASE {
    const char* name;
    PRIMITIVE_STATUS got;
    PRIMITIVE_STATUS expected;
  };
  // The combined cases fix the order of checks: source pointer, source step, destination pointer,
  // destination step, then size. For example, a zero source step is reported ahead of a null
  // destination, and a zero destination step ahead of width 0.
  const CASE cases[] = {
      {"width 0", levelShiftU8ToS16(bytes, 4, samples, 8, makeRegionSize(0, 2)), PRIMITIVE_STATUS_BAD_SIZE},
      {"height 0", levelShiftS16ToU8(samples, 8, bytes, 4, makeRegionSize(4, 0)), PRIMITIVE_STATUS_BAD_SIZE},
      {"negative width", levelShiftU8ToS16(bytes, 4, samples, 8, makeRegionSize(-1, 2)), PRIMITIVE_STATUS_BAD_SIZE},
      {"negative height", levelShiftS16ToU8(samples, 8, bytes, 4, makeRegionSize(4, -2)), PRIMITIVE_STATUS_BAD_SIZE},
      {"source null, step 0", levelShiftU8ToS16(nullptr, 0, samples, 8, good), PRIMITIVE_STATUS_NULL_POINTER},
      {"source step 0, destination null", levelShiftS16ToU8(samples, 0, nullptr, 4, good), PRIMITIVE_STATUS_BAD_STEP},
      {"source step negative", levelShiftU8ToS16(bytes, -4, samples, 8, good), PRIMITIVE_STATUS_BAD_STEP},
      {"destination null", levelShiftU8ToS16(bytes, 4, nullptr, 8, good), PRIMITIVE_STATUS_NULL_POINTER},
      {"destination step 0, width 0", levelShiftS16ToU8(samples, 8, bytes, 0, makeRegionSize(0, 2)), PRIMITIVE_STATUS_BAD_STEP},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  for (uint8_t b : bytes) EXPECT_EQ(b, kCanary);
  EXPECT_EQ(std::memcmp(samples, std::vector<uint8_t>(sizeof(samples), kCanary).data(), sizeof(samples)), 0);
}

}  // namespace
