/*
 * Checks mirroring of one-byte and three-byte pixel images, both in place and into a second
 * buffer, against a simple per-pixel reference. The reference result is computed once per shape
 * from an unchanged image and serves both variants, so they are also held to each other. A row
 * flip is then compared with an ordinary copy written bottom-up, and repeated on a large image.
 * The last test covers argument errors and the smallest size that each axis accepts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "primitives/image_copy.h"
#include "primitives/mirror.h"
#include "support/noise_bytes.h"

namespace {

constexpr uint8_t kCanary = 0xC5;

using rmxtest::noiseBytes;

// Naive mirror of a region with `unit`-byte pixels: the pixel at (x, y) comes from
// the mirrored position along the axis.
std::vector<uint8_t> reference(const std::vector<uint8_t>& image, int32_t step, int32_t width, int32_t height,
                               int32_t unit, MIRROR_AXIS axis) {
  // Starts as a copy of the image, so the padding between rows already has the value that the
  // mirror functions must leave there.
  std::vector<uint8_t> out = image;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The axis names what is reordered: flipping columns keeps y and reverses x, flipping rows
      // keeps x and reverses y, and flipping both reverses both. In a row of width 5, x = 1 takes
      // the pixel at 3 and x = 2 stays in place.
      const int32_t sy = axis == MIRROR_AXIS_FLIP_COLUMNS ? y : height - 1 - y;
      const int32_t sx = axis == MIRROR_AXIS_FLIP_ROWS ? x : width - 1 - x;
      // Moves the pixel as a unit, so the three bytes of a colour pixel keep their order while the
      // pixels change places.
      std::memcpy(out.data() + y * step + unit * x, image.data() + sy * step + unit * sx, static_cast<size_t>(unit));
    }
  }
  return out;
}

TEST(Mirror, EveryAxisMatchesTheReferenceInPlaceAndCopying) {
  for (const int32_t unit : {1, 3}) {
    for (const MIRROR_AXIS axis : {MIRROR_AXIS_FLIP_ROWS, MIRROR_AXIS_FLIP_COLUMNS, MIRROR_AXIS_FLIP_BOTH}) {
      for (const int32_t width : {2, 3, 4, 5, 15, 16, 17, 31, 32, 33, 47, 48, 64, 100}) {
        // Even and odd heights are both needed: with 3 or 7 rows, the middle row is its own
        // partner in a row flip, and a flip of both axes must still reverse it within itself.
        for (const int32_t height : {2, 3, 4, 7}) {
          const int32_t step = unit * width + 3;  // the padding bytes must survive
          const std::vector<uint8_t> image =
              noiseBytes(static_cast<size_t>(step * height), static_cast<uint32_t>(width * 13 + height + unit));
          const std::vector<uint8_t> want = reference(image, step, width, height, unit, axis);
          const REGION_SIZE size = makeRegionSize(width, height);

          // Works on a clone, because the copying variant below still needs the original image as
          // its source.
          std::vector<uint8_t> inPlace = image;
          const PRIMITIVE_STATUS status = unit == 1 ? mirrorInPlaceC1(inPlace.data(), step, size, axis)
                                                    : mirrorInPlaceC3(inPlace.data(), step, size, axis);
          ASSERT_EQ(status, PRIMITIVE_STATUS_OK);
          ASSERT_EQ(inPlace, want) << unit << " axis " << axis << " " << width << "x" << height;

          std::vector<uint8_t> copy = image;  // the padding of the destination keeps the source's bytes
          const PRIMITIVE_STATUS copyStatus =
              unit == 1 ? mirrorCopyC1(image.data(), step, copy.data(), step, size, axis)
                        : mirrorCopyC3(image.data(), step, copy.data(), step, size, axis);
          ASSERT_EQ(copyStatus, PRIMITIVE_STATUS_OK);
          ASSERT_EQ(copy, want) << "copy " << unit << " axis " << axis << " " << width << "x" << height;
        }
      }
    }
  }
}

TEST(Mirror, RowFlipCopyEqualsABottomUpCopy) {
  const int32_t width = 21;
  const int32_t height = 6;
  const std::vector<uint8_t> image = noiseBytes(3 * width * height, 8);
  std::vector<uint8_t> flipped(3 * width * height);
  std::vector<uint8_t> bottomUp(3 * width * height);
  ASSERT_EQ(mirrorCopyC3(image.data(), 3 * width, flipped.data(), 3 * width, makeRegionSize(width, height),
                         MIRROR_AXIS_FLIP_ROWS),
            PRIMITIVE_STATUS_OK);
  // Points at the last row and steps backwards. With 63 bytes per row and 6 rows, row 0 is written
  // at 315 and row 5 at 0, which is the row order a flip must give.
  ASSERT_EQ(copyImageC3(image.data(), 3 * width, bottomUp.data() + 3 * width * (height - 1), -3 * width,
                        makeRegionSize(width, height)),
            PRIMITIVE_STATUS_OK);
  EXPECT_EQ(flipped, bottomUp);

  // A row flip large enough to stream gives the same bytes.
  const int32_t big = 1100;
  const std::vector<uint8_t> large = noiseBytes(big * big, 4);
  std::vector<uint8_t> out(big * big);
  ASSERT_EQ(mirrorCopyC1(large.data(), big, out.data(), big, makeRegionSize(big, big), MIRROR_AXIS_FLIP_ROWS), PRIMITIVE_STATUS_OK);
  // Output row y must equal source row 1099 - y, so the first output row is the last row of the
  // source.
  for (int32_t y = 0; y < big; ++y) {
    ASSERT_EQ(std::memcmp(out.data() + y * big, large.data() + (big - 1 - y) * big, static_cast<size_t>(big)), 0);
  }
}

TEST(Mirror, StatusOrderAndNothingWrittenOnFailure) {
  std::vector<uint8_t> image = noiseBytes(64, 1);
  const std::vector<uint8_t> untouched = image;
  std::vector<uint8_t> destination(64, kCanary);
  const std::vector<uint8_t> cleanDestination = destination;
  uint8_t* i = image.data();
  uint8_t* d = destination.data();
  struct CASE {
    const char* name;
    PRIMITIVE_STATUS got;
    PRIMITIVE_STATUS expected;
  };
  // Null is reported first, then a bad size, then a bad axis, so axis 3 with height 0 gives the
  // size error. The minimum size depends on the axis: a row flip needs two rows, a column flip two
  // columns, and flipping both needs two of each. One row is therefore valid for a column flip.
  const CASE cases[] = {
      {"null image", mirrorInPlaceC1(nullptr, 8, makeRegionSize(0, 0), 7), PRIMITIVE_STATUS_NULL_POINTER},
      {"null destination", mirrorCopyC3(i, 8, nullptr, 8, makeRegionSize(2, 2), 0), PRIMITIVE_STATUS_NULL_POINTER},
      {"null source", mirrorCopyC1(nullptr, 8, d, 8, makeRegionSize(2, 2), 0), PRIMITIVE_STATUS_NULL_POINTER},
      {"rows, height 1", mirrorInPlaceC1(i, 8, makeRegionSize(4, 1), MIRROR_AXIS_FLIP_ROWS), PRIMITIVE_STATUS_BAD_SIZE},
      {"rows, height 1, copy", mirrorCopyC1(i, 8, d, 8, makeRegionSize(4, 1), MIRROR_AXIS_FLIP_ROWS), PRIMITIVE_STATUS_BAD_SIZE},
      {"rows, height 1, copy C3", mirrorCopyC3(i, 12, d, 12, makeRegionSize(4, 1), MIRROR_AXIS_FLIP_ROWS), PRIMITIVE_STATUS_BAD_SIZE},
      {"columns, width 1", mirrorInPlaceC3(i, 8, makeRegionSize(1, 4), MIRROR_AXIS_FLIP_COLUMNS), PRIMITIVE_STATUS_BAD_SIZE},
      {"both, width 1", mirrorCopyC3(i, 8, d, 8, makeRegionSize(1, 4), MIRROR_AXIS_FLIP_BOTH), PRIMITIVE_STATUS_BAD_SIZE},
      {"both, height 1", mirrorInPlaceC1(i, 8, makeRegionSize(4, 1), MIRROR_AXIS_FLIP_BOTH), PRIMITIVE_STATUS_BAD_SIZE},
      {"columns, height 1", mirrorInPlaceC1(i, 8, makeRegionSize(4, 1), MIRROR_AXIS_FLIP_COLUMNS), PRIMITIVE_STATUS_OK},
      {"axis 3", mirrorInPlaceC1(i, 8, makeRegionSize(4, 4), 3), PRIMITIVE_STATUS_BAD_AXIS},
      {"axis -1", mirrorCopyC1(i, 8, d, 8, makeRegionSize(4, 4), -1), PRIMITIVE_STATUS_BAD_AXIS},
      {"axis 3, height 0", mirrorInPlaceC3(i, 8, makeRegionSize(4, 0), 3), PRIMITIVE_STATUS_BAD_SIZE},
      {"negative width", mirrorCopyC1(i, 8, d, 8, makeRegionSize(-4, 4), 0), PRIMITIVE_STATUS_BAD_SIZE},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  // Only the columns flip of one row (status 0) changed the image: bytes 0..3 reversed.
  std::vector<uint8_t> expected = untouched;
  // With width 4, x pairs with 3 - x, so two swaps make the full reversal. The calls after that
  // one in the table are rejected and must leave this result alone.
  std::swap(expected[0], expected[3]);
  std::swap(expected[1], expected[2]);
  EXPECT_EQ(image, expected);
  EXPECT_EQ(destination, cleanDestination);
}

}  // namespace
