/*
 * Checks the routines that copy pixel images, widen three-byte pixels to four, set one channel and
 * interleave planes, by comparing their output with a result built by plain loops. Most
 * comparisons cover the whole destination buffer, which starts out filled with a fixed byte or
 * noise, so a stray write into row padding or past the end fails just like a wrong pixel. Images
 * above about a million bytes repeat the check where streaming stores are used. The last test
 * passes bad arguments and expects an error status and an unchanged destination.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "primitives/image_copy.h"
#include "support/noise_bytes.h"

namespace {

constexpr uint8_t kCanary = 0xC5;

using rmxtest::noiseBytes;

using COPY_FN = PRIMITIVE_STATUS (*)(const uint8_t*, int32_t, uint8_t*, int32_t, REGION_SIZE);

// Runs one body over the three pixel sizes through a table of function pointers, which works
// because the three copy functions share one signature.
TEST(ImageCopy, PlainCopiesMatchTheReference) {
  struct KIND {
    COPY_FN fn;
    int32_t unit;
  };
  for (const KIND kind : {KIND{copyImageC1, 1}, KIND{copyImageC3, 3}, KIND{copyImageC4, 4}}) {
    // The widths put row lengths on both sides of 64 bytes: with three-byte pixels, 21 gives 63
    // bytes and 22 gives 66, while one-byte pixels reach 64 and 65 directly.
    for (const int32_t width : {1, 2, 5, 16, 21, 22, 64, 65, 100}) {
      for (const int32_t height : {1, 3}) {
        for (const int32_t pad : {0, 5}) {  // pad 0 merges the rows into one run
          for (const int32_t offset : {0, 1, 7}) {
            const int32_t row = kind.unit * width;
            const int32_t step = row + pad;
            const size_t span = static_cast<size_t>(step * height);
            const std::vector<uint8_t> source = noiseBytes(span + 16, static_cast<uint32_t>(width * 7 + height));
            std::vector<uint8_t> got(span + 32, kCanary);
            std::vector<uint8_t> expected = got;
            for (int32_t y = 0; y < height; ++y) {
              const size_t at = static_cast<size_t>(y * step);
              // Only the row's own bytes go into the reference, so with pad 5 the gaps must still
              // hold the canary. The source starts 3 bytes into its buffer and the destination at
              // 0, 1 or 7, so the two sides have different alignments.
              std::memcpy(&expected[static_cast<size_t>(offset) + at], &source[3 + at], static_cast<size_t>(row));
            }
            ASSERT_EQ(kind.fn(source.data() + 3, step, got.data() + offset, step, makeRegionSize(width, height)), PRIMITIVE_STATUS_OK);
            ASSERT_EQ(got, expected) << kind.unit << " " << width << "x" << height << " pad " << pad;
          }
        }
      }
    }
  }
}

TEST(ImageCopy, StreamingThresholdGivesTheSameBytes) {
  // 1,048,576 bytes copy with ordinary stores, one more byte with streaming stores.
  for (const int32_t width : {1048576, 1048577}) {
    const size_t bytes = static_cast<size_t>(width);
    const std::vector<uint8_t> source = noiseBytes(bytes, 99);
    // The destination starts one byte in, which leaves a guard byte in front at index 0 and guards
    // behind from index bytes + 1.
    std::vector<uint8_t> merged(bytes + 17, kCanary);
    ASSERT_EQ(copyImageC1(source.data(), width, merged.data() + 1, width, makeRegionSize(width, 1)), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(std::memcmp(merged.data() + 1, source.data(), bytes), 0);
    EXPECT_EQ(merged[0], kCanary);
    EXPECT_EQ(merged[bytes + 1], kCanary);
  }
  // Here the total passes the threshold although each row is short: 1025 x 1024 is 1,049,600
  // bytes. The destination step of 1026 leaves one gap byte per row, so the rows cannot be written
  // as a single run, and that gap byte must survive.
  const std::vector<uint8_t> source = noiseBytes(1024 * 1025, 5);
  std::vector<uint8_t> rows(1024 * 1026, kCanary);
  ASSERT_EQ(copyImageC1(source.data(), 1025, rows.data(), 1026, makeRegionSize(1025, 1024)), PRIMITIVE_STATUS_OK);
  for (size_t y = 0; y < 1024; ++y) {
    ASSERT_EQ(std::memcmp(&rows[y * 1026], &source[y * 1025], 1025), 0) << y;
    ASSERT_EQ(rows[y * 1026 + 1025], kCanary);
  }
}

TEST(ImageCopy, SpreadAndChannelSetKeepOtherBytes) {
  const int32_t width = 13;
  const int32_t height = 3;
  const std::vector<uint8_t> source = noiseBytes(3 * width * height, 3);
  std::vector<uint8_t> pixels = noiseBytes(4 * width * height + 8, 4);
  // The destination starts as noise rather than a constant, so a fourth byte that was overwritten
  // instead of kept would show up. The 8 bytes after the last pixel are compared as well.
  std::vector<uint8_t> expected = pixels;
  for (size_t i = 0; i < width * height; ++i) std::memcpy(&expected[4 * i], &source[3 * i], 3);
  ASSERT_EQ(copyImageC3ToC4(source.data(), 3 * width, pixels.data(), 4 * width, makeRegionSize(width, height)), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(pixels, expected);

  // Continues from the state the widening copy left, so the two halves must stay in this order.
  // The value 0x1FF is stored as 0xFF, its low byte, and the pointer moved on by 3 selects the
  // fourth byte of each pixel.
  for (size_t i = 0; i < width * height; ++i) expected[4 * i + 3] = 0xFF;
  ASSERT_EQ(setChannelC4(0x1FF, pixels.data() + 3, 4 * width, makeRegionSize(width, height)), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(pixels, expected);
}

TEST(ImageCopy, InterleavePlanesMatchTheReference) {
  for (const int32_t planesCount : {3, 4}) {
    for (const int32_t width : {1, 3, 4, 5, 8, 9, 17, 33}) {
      for (const int32_t height : {1, 2, 5}) {
        for (const int32_t offset : {0, 1, 2, 3, 16}) {
          for (const bool merged : {false, true}) {
            const int32_t sourceStep = merged ? width : width + 3;
            const int32_t destinationStep = merged ? planesCount * width : planesCount * width + 5;
            std::vector<std::vector<uint8_t>> planeData;
            uint8_t* planes[4] = {};
            for (int32_t p = 0; p < planesCount; ++p) {
              planeData.push_back(noiseBytes(static_cast<size_t>(sourceStep * height), static_cast<uint32_t>(11 * p + width)));
              // Later push_back calls may move the inner vectors, but a moved vector keeps its
              // heap buffer, so pointers stored here stay valid.
              planes[p] = planeData.back().data();
            }
            std::vector<uint8_t> got(static_cast<size_t>(destinationStep * height + 24), kCanary);
            std::vector<uint8_t> expected = got;
            for (int32_t y = 0; y < height; ++y) {
              for (int32_t x = 0; x < width; ++x) {
                for (int32_t p = 0; p < planesCount; ++p) {
                  // Plane p supplies byte p of each pixel. With three planes and offset 0, plane 2
                  // at x = 1 in row 0 lands at 3 * 1 + 2 = 5.
                  expected[static_cast<size_t>(offset + y * destinationStep + planesCount * x + p)] =
                      planes[p][y * sourceStep + x];
                }
              }
            }
            const REGION_SIZE size = makeRegionSize(width, height);
            const PRIMITIVE_STATUS status =
                planesCount == 3 ? interleavePlanes3(planes, sourceStep, got.data() + offset, destinationStep, size)
                                 : interleavePlanes4(planes, sourceStep, got.data() + offset, destinationStep, size);
            ASSERT_EQ(status, PRIMITIVE_STATUS_OK);
            ASSERT_EQ(got, expected) << planesCount << " " << width << "x" << height << " at " << offset;
          }
        }
      }
    }
  }
  // Large enough to stream (3 x 640 x 600 bytes).
  std::vector<uint8_t> a = noiseBytes(640 * 600, 1), b = noiseBytes(640 * 600, 2), c = noiseBytes(640 * 600, 3);
  uint8_t* planes[3] = {a.data(), b.data(), c.data()};
  // The extra byte lets the output start at index 1, so the streaming case also begins off the
  // buffer's own alignment.
  std::vector<uint8_t> got(3 * 640 * 600 + 1);
  ASSERT_EQ(interleavePlanes3(planes, 640, got.data() + 1, 3 * 640, makeRegionSize(640, 600)), PRIMITIVE_STATUS_OK);
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_TRUE(got[1 + 3 * i] == a[i] && got[2 + 3 * i] == b[i] && got[3 + 3 * i] == c[i]) << i;
  }
}

TEST(ImageCopy, StatusOrderAndNothingWrittenOnFailure) {
  std::vector<uint8_t> destination(64, kCanary);
  const std::vector<uint8_t> untouched = destination;
  uint8_t plane[64] = {};
  uint8_t* planes[4] = {plane, plane, plane, plane};
  // The null sits at index 2, inside the range of both the three-plane and the four-plane
  // function, so both have to reject it.
  uint8_t* missing[4] = {plane, plane, nullptr, plane};
  const REGION_SIZE good = makeRegionSize(2, 2);
  const REGION_SIZE bad = makeRegionSize(0, 2);
  uint8_t* d = destination.data();
  struct CASE {
    const char* name;
    PRIMITIVE_STATUS got;
    PRIMITIVE_STATUS expected;
  };
  // The calls run while this array is initialised, so one comparison of the destination afterwards
  // covers them together. Cases that combine a null pointer with a bad size expect the null
  // status, which fixes the order of the checks.
  const CASE cases[] = {
      {"C1 null source", copyImageC1(nullptr, 8, d, 8, good), PRIMITIVE_STATUS_NULL_POINTER},
      {"C3 null destination, bad size", copyImageC3(plane, 8, nullptr, 8, bad), PRIMITIVE_STATUS_NULL_POINTER},
      {"C4 width 0", copyImageC4(plane, 8, d, 8, bad), PRIMITIVE_STATUS_BAD_SIZE},
      {"C4 height -1", copyImageC4(plane, 8, d, 8, makeRegionSize(2, -1)), PRIMITIVE_STATUS_BAD_SIZE},
      {"C1 width -1", copyImageC1(plane, 8, d, 8, makeRegionSize(-1, 2)), PRIMITIVE_STATUS_BAD_SIZE},
      {"C3ToC4 null", copyImageC3ToC4(nullptr, 8, d, 8, bad), PRIMITIVE_STATUS_NULL_POINTER},
      {"C3ToC4 size", copyImageC3ToC4(plane, 8, d, 8, bad), PRIMITIVE_STATUS_BAD_SIZE},
      {"planes3 null array", interleavePlanes3(nullptr, 8, d, 8, bad), PRIMITIVE_STATUS_NULL_POINTER},
      {"planes3 null destination", interleavePlanes3(planes, 8, nullptr, 8, good), PRIMITIVE_STATUS_NULL_POINTER},
      {"planes3 null plane", interleavePlanes3(missing, 8, d, 8, bad), PRIMITIVE_STATUS_NULL_POINTER},
      {"planes3 size", interleavePlanes3(planes, 8, d, 8, bad), PRIMITIVE_STATUS_BAD_SIZE},
      {"planes4 null plane 2", interleavePlanes4(missing, 8, d, 8, good), PRIMITIVE_STATUS_NULL_POINTER},
      {"planes4 size", interleavePlanes4(planes, 8, d, 8, makeRegionSize(2, 0)), PRIMITIVE_STATUS_BAD_SIZE},
      {"channel null", setChannelC4(1, nullptr, 8, bad), PRIMITIVE_STATUS_NULL_POINTER},
      {"channel size", setChannelC4(1, d, 8, bad), PRIMITIVE_STATUS_BAD_SIZE},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  EXPECT_EQ(destination, untouched);
}

}  // namespace
