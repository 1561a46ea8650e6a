/*
 * Checks the widening of unsigned bytes to 16-bit values, first for the single-row kernel and then
 * for the region form with its argument checks. Destinations are filled with a known pattern, so
 * values written outside the requested area show up as well as wrong ones inside it. Steps and
 * offsets count bytes on both sides, so a destination row can begin at an odd address.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "primitives/widen.h"
#include "support/sizes.h"

namespace {

// Copies the two bytes out because the offset may be odd, where reading through a 16-bit pointer
// would be misaligned.
uint16_t shortAt(const uint8_t* bytes, ptrdiff_t byteOffset) {
  uint16_t v;
  std::memcpy(&v, bytes + byteOffset, sizeof v);
  return v;
}

}  // namespace

// Rows of any width at every destination byte offset (odd ones included), with
// and without streaming stores: every value zero-extended, nothing else touched.
TEST(Widen, RowKernelOverOffsetsAndCounts) {
  std::mt19937 rng(1);
  alignas(16) uint8_t source[160];
  // The largest case starts at byte 31 and writes 260 bytes, ending at 291 of 384, so guard bytes
  // remain on both sides.
  alignas(16) uint8_t destination[2 * 160 + 64];
  for (uint8_t& b : source) b = static_cast<uint8_t>(rng());
  for (int streaming = 0; streaming < 2; ++streaming) {
    for (int offset = 0; offset < 16; ++offset) {
      for (int count = 1; count <= 130; ++count) {
        // Refilled for each case, otherwise values from a longer earlier row would look like
        // writes past the end.
        std::memset(destination, 0xEE, sizeof destination);
        // The 16 offsets cover every position within a 16-byte unit, and the source moves by 0 to
        // 2 bytes so that the two sides do not stay aligned together.
        widenBytesToShortsRow(source + offset % 3, reinterpret_cast<int16_t*>(destination + 16 + offset),
                              count, streaming);
        for (int i = 0; i < 16 + offset; ++i) ASSERT_EQ(destination[i], 0xEE);
        for (int i = 0; i < count; ++i)
          ASSERT_EQ(shortAt(destination, 16 + offset + 2 * i), source[offset % 3 + i])
              << offset << " " << count << " " << i;
        // Catches a kernel that rounds the count up to a full vector when storing the tail.
        for (size_t i = static_cast<size_t>(16 + offset + 2 * count); i < sizeof destination; ++i) {
          ASSERT_EQ(destination[i], 0xEE);
        }
      }
    }
  }
}

// Regions, merged into one run or row by row, against a naive loop.
TEST(Widen, RegionsMatchNaive) {
  std::mt19937 rng(2);
  struct CASE {
    int width, height, sourceStep, destinationStep;
  };
  // A region is contiguous when the source step equals the width and the destination step is twice
  // the width, as in the first case and in 33x4 with steps 33 and 66. The others have padding on
  // one or both sides, and steps 13 and 35 put every second row at an odd address.
  const CASE cases[] = {{8, 8, 8, 16},  {8, 8, 8, 32},  {8, 8, 16, 16}, {5, 3, 7, 13},
                        {33, 4, 33, 66}, {33, 4, 40, 70}, {1, 1, 1, 2},   {17, 2, 17, 35}};
  for (const CASE& c : cases) {
    std::vector<uint8_t> source(rmxtest::sizeProduct(c.sourceStep, c.height));
    for (uint8_t& b : source) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> destination(rmxtest::sizeProduct(c.destinationStep, c.height) + 64, 0xEE);
    // Starting from the filled copy means the padding between rows and the 64 bytes after the last
    // one are compared too.
    std::vector<uint8_t> expected = destination;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const uint16_t v = source.data()[y * c.sourceStep + x];
        std::memcpy(expected.data() + y * c.destinationStep + 2 * x, &v, 2);
      }
    ASSERT_EQ(widenBytesToShorts(source.data(), c.sourceStep, reinterpret_cast<int16_t*>(destination.data()),
                                 c.destinationStep, makeRegionSize(c.width, c.height)),
              PRIMITIVE_STATUS_OK);
    EXPECT_EQ(destination, expected) << c.width << "x" << c.height;
  }
}

TEST(Widen, CheckOrder) {
  uint8_t source[64] = {};
  alignas(16) int16_t destination[64];
  std::memset(destination, 0x5A, sizeof destination);
  struct CASE {
    const char* name;
    PRIMITIVE_STATUS status, expected;
  };
  // Several cases break more than one rule to fix the order: pointers first, then size, then
  // steps. The null source also has an empty size and zero steps, and the zero width also has zero
  // steps.
  const CASE cases[] = {
      {"null source", widenBytesToShorts(nullptr, 0, destination, 0, makeRegionSize(0, 0)), PRIMITIVE_STATUS_NULL_POINTER},
      {"null destination", widenBytesToShorts(source, 8, nullptr, 16, makeRegionSize(8, 8)), PRIMITIVE_STATUS_NULL_POINTER},
      {"width 0 before steps", widenBytesToShorts(source, 0, destination, 0, makeRegionSize(0, 8)), PRIMITIVE_STATUS_BAD_SIZE},
      {"height -1", widenBytesToShorts(source, 8, destination, 16, makeRegionSize(8, -1)), PRIMITIVE_STATUS_BAD_SIZE},
      {"source step 0", widenBytesToShorts(source, 0, destination, 16, makeRegionSize(8, 8)), PRIMITIVE_STATUS_BAD_STEP},
      {"destination step -16", widenBytesToShorts(source, 8, destination, -16, makeRegionSize(8, 8)), PRIMITIVE_STATUS_BAD_STEP},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
  // The calls above have all run by now, so this shows that no refusal wrote to the destination.
  for (int16_t v : destination) EXPECT_EQ(v, 0x5A5A);
}
