// What the mode table drives. Across its rows: every mode goes one way, and its
// file form and its caller-memory form differ in that alone. Through rmxRead and
// rmxWrite: the two forms of each mode do the same work, the modes that move
// pixels are the ones that touch the caller's pixels (at the mode's scale), the
// image writes are the ones that write a frame, and each direction refuses the
// other direction's modes and every number that is no mode.
#include "codec/io_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/jpeg_builder.h"
#include "support/jpeg_scan_walker.h"
#include "support/reused_record.h"
#include "support/rmx_encode.h"
#include "support/rmx_record.h"

using rmxtest::OPERATION;
using rmxtest::OUTCOME;
using rmxtest::READ_CALL;
using rmxtest::READ_SOURCE;
using rmxtest::WORKBENCH;

namespace {

constexpr int32_t kModeCount = RMX_MODE_READ_THUMBNAIL_BUFFER + 1;
const int32_t kNoModes[] = {RMX_MODE_NONE, kModeCount, INT32_MIN, INT32_MAX};

TEST(IoMode, EveryModeGoesOneWayWithAFileAndAMemoryForm) {
  for (int32_t mode = 0; mode < kModeCount; ++mode) {
    SCOPED_TRACE(mode);
    EXPECT_NE(isReadMode(mode), isWriteMode(mode));
    // Even modes name a file; the odd mode after each does the same in memory.
    const int32_t twin = mode ^ 1;
    EXPECT_EQ(isFileMode(mode), mode % 2 == 0);
    EXPECT_EQ(ioModeTraits(mode).traits & ~IO_MODE_FILE, ioModeTraits(twin).traits & ~IO_MODE_FILE);
    EXPECT_EQ(ioModeTraits(mode).scale, ioModeTraits(twin).scale);
    if (isReadMode(mode)) {
      // A read takes the description, the tables or the image data: one of them.
      EXPECT_EQ(int{isParamsRead(mode)} + int{isTablesRead(mode)} + int{isImageRead(mode)}, 1);
      EXPECT_TRUE(!isImageRead(mode) || isPixelMode(mode));
      EXPECT_EQ(readScale(mode) != 1, modeHas(mode, IO_MODE_SCALED));
    } else {
      // A write codes the tables alone or an image (with its tables or without).
      EXPECT_NE(isTablesWrite(mode), isImageWrite(mode));
      EXPECT_EQ(isImageWrite(mode), isPixelMode(mode));
      EXPECT_EQ(readScale(mode), 1);
    }
  }
  for (const int32_t none : kNoModes) {
    SCOPED_TRACE(none);
    EXPECT_EQ(ioModeTraits(none).traits, 0u);
    EXPECT_FALSE(isReadMode(none) || isWriteMode(none) || isFileMode(none) || isPixelMode(none));
    EXPECT_FALSE(stopsBeforeImage(none));
    EXPECT_EQ(readScale(none), 1);
  }
}

// ---------------------------------------------------------------- reads

constexpr int32_t kWidth = 40, kHeight = 24;  // the image
constexpr int32_t kThumbnail = 2;             // its JFIF thumbnail, square
constexpr int32_t kAbbreviatedSize = 16;      // the abbreviated image, square
constexpr uint8_t kUntouched = 0xEE;          // no pixel of the streams below has it

enum SOURCE_INDEX : size_t { kImage, kTables, kAbbreviated };

WORKBENCH sources() {
  jpegbuild::FLAT_IMAGE image;
  image.width = kWidth;
  image.height = kHeight;
  image.components = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  image.levels = {20, -30, 40};
  jpegbuild::BUILDER jfif;  // JFIF 1.02 with a 2 x 2 thumbnail of R,G,B pixels
  jfif.segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, kThumbnail, kThumbnail,
                      255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 90, 90});
  image.extra = jfif.data();
  jpegbuild::BUILDER tables;
  tables.soi().dqt(0).dhtStandard(0).eoi();
  jpegbuild::BUILDER abbreviated;
  abbreviated.soi()
      .sof(0xC0, 8, kAbbreviatedSize, kAbbreviatedSize, {{1, 1, 1, 0}})
      .sos({{1, 0, 0}})
      .dcBlocks({96, 0, -40, 0})
      .eoi();
  std::vector<READ_SOURCE> list(3);
  list[kImage].name = "4:2:0 with a thumbnail";
  list[kImage].jpeg = jpegbuild::flatImage(image);
  list[kTables].name = "tables only";
  list[kTables].jpeg = tables.data();
  // Stated before the tables read: the description of the abbreviated image
  // that follows it (a read that meets no frame header hands it on).
  list[kTables].jpeg_channels = 1;
  list[kTables].jpeg_color = RMX_COLOR_GRAY;
  list[kAbbreviated].name = "abbreviated";
  list[kAbbreviated].jpeg = abbreviated.data();
  list[kAbbreviated].jpeg_channels = 1;
  list[kAbbreviated].jpeg_color = RMX_COLOR_GRAY;
  WORKBENCH bench;
  bench.sources = rmxtest::makeReadSources(std::move(list));
  return bench;
}

// One read in `mode` into B,G,R pixels the size of the whole image (an
// abbreviated read after a tables read from memory, which loads the tables and
// reports the end of a stream without a frame).
OPERATION readIn(int32_t mode) {
  OPERATION op{"mode " + std::to_string(mode), kImage, 0, {}};
  if (isAbbreviatedRead(mode)) {
    op.calls.push_back(READ_CALL{RMX_MODE_READ_TABLES_BUFFER, 0, 0, 3, RMX_COLOR_BGR, rmxtest::INTERRUPT::None, kTables});
    op.calls.push_back(READ_CALL{mode, kWidth, kHeight, 3, RMX_COLOR_BGR, rmxtest::INTERRUPT::None, kAbbreviated});
  } else {
    op.calls.push_back(READ_CALL{mode, kWidth, kHeight, 3, RMX_COLOR_BGR});
  }
  return op;
}

// The divisor a read's name promises.
int32_t namedScale(int32_t mode) {
  switch (mode) {
    case RMX_MODE_READ_HALF_FILE:
    case RMX_MODE_READ_HALF_BUFFER: return 2;
    case RMX_MODE_READ_QUARTER_FILE:
    case RMX_MODE_READ_QUARTER_BUFFER: return 4;
    case RMX_MODE_READ_EIGHTH_FILE:
    case RMX_MODE_READ_EIGHTH_BUFFER: return 8;
    default: return 1;
  }
}

OUTCOME freshRead(const OPERATION& op, const WORKBENCH& bench) {
  rmxtest::RECORD r;
  return rmxtest::runOperation(r.cp, op, bench);
}

// The two forms of every read give the same statuses, pixels and public fields.
TEST(IoMode, EachReadDoesTheSameFromAFileAsFromMemory) {
  const WORKBENCH all = sources();
  for (int32_t mode = 0; mode < kModeCount; mode += 2) {
    if (!isReadMode(mode)) continue;
    SCOPED_TRACE(mode);
    const OUTCOME fromFile = freshRead(readIn(mode), all);
    const OUTCOME fromMemory = freshRead(readIn(mode + 1), all);
    EXPECT_EQ(fromFile.statuses.back(), 0);
    EXPECT_TRUE(fromFile == fromMemory) << rmxtest::describeDifference(fromFile, fromMemory);
  }
}

// The pixel modes write the caller's pixels and the others leave them alone; a
// scaled read writes its fraction of the image at the top left, a thumbnail
// read the thumbnail.
TEST(IoMode, PixelModesWriteTheirShareOfThePixels) {
  const WORKBENCH all = sources();
  for (int32_t mode = 0; mode < kModeCount; ++mode) {
    if (!isReadMode(mode)) continue;
    SCOPED_TRACE(mode);
    const OUTCOME outcome = freshRead(readIn(mode), all);
    ASSERT_EQ(outcome.statuses.back(), 0);
    int32_t width = 0, height = 0;  // of the area the read should write
    if (isThumbnailMode(mode)) {
      width = height = kThumbnail;
    } else if (isAbbreviatedRead(mode)) {
      width = height = kAbbreviatedSize;
    } else if (isPixelMode(mode)) {
      width = (kWidth + namedScale(mode) - 1) / namedScale(mode);
      height = (kHeight + namedScale(mode) - 1) / namedScale(mode);
    }
    const std::vector<uint8_t>& pixels = outcome.outputs.back();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(3 * kWidth * kHeight));
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const bool inside = x < width && y < height;
        const uint8_t* px = &pixels[static_cast<size_t>(3 * (kWidth * y + x))];
        const bool written = px[0] != kUntouched || px[1] != kUntouched || px[2] != kUntouched;
        ASSERT_EQ(written, inside) << "pixel " << x << "," << y;
      }
    }
  }
}

// ---------------------------------------------------------------- writes

rmxtest::WRITE_REQUEST writeIn(int32_t mode, const std::string& file) {
  rmxtest::WRITE_REQUEST r;
  r.pixel_width = 20;
  r.pixel_height = 12;
  r.pixels.resize(20 * 12 * 3);
  for (size_t i = 0; i < r.pixels.size(); ++i) r.pixels[i] = static_cast<uint8_t>(i * 7 + i / 60);
  r.jpeg_subsampling = RMX_SUBSAMPLING_420;
  r.mode = mode;
  r.file = file;
  return r;
}

// The two forms of every write give the same bytes; the image writes code a
// frame and a scan, the tables writes only tables, and the abbreviated writes
// leave the tables out.
TEST(IoMode, EachWriteGivesTheSameBytesToAFileAsToMemory) {
  for (int32_t mode = 0; mode < kModeCount; mode += 2) {
    if (!isWriteMode(mode)) continue;
    SCOPED_TRACE(mode);
    TEMP_FILE file("io_mode");
    const rmxtest::WRITE_RESULT toFile = rmxtest::writeJpeg(writeIn(mode, file.path()));
    const rmxtest::WRITE_RESULT toMemory = rmxtest::writeJpeg(writeIn(mode + 1, ""));
    ASSERT_EQ(toFile.status, 0);
    ASSERT_EQ(toMemory.status, 0);
    EXPECT_EQ(toFile.jpeg, toMemory.jpeg);
    EXPECT_EQ(toFile.reported_size, toMemory.reported_size);
    const std::vector<uint8_t> markers = jpegwalk::walkJpeg(toMemory.jpeg.data(), toMemory.jpeg.size()).markers;
    const auto has = [&](uint8_t marker) { return std::count(markers.begin(), markers.end(), marker) > 0; };
    EXPECT_EQ(has(0xC0), isImageWrite(mode));
    EXPECT_EQ(has(0xDA), isImageWrite(mode));
    EXPECT_EQ(has(0xDB), !isAbbreviatedWrite(mode));
    EXPECT_EQ(has(0xC4), !isAbbreviatedWrite(mode));
  }
}

// ---------------------------------------------------------------- direction

// rmxRead refuses the write modes and rmxWrite the read modes, each before
// touching anything; both refuse numbers that are no mode.
TEST(IoMode, EachDirectionRefusesTheOthersModes) {
  std::vector<int32_t> numbers(kNoModes, kNoModes + sizeof(kNoModes) / sizeof(kNoModes[0]));
  for (int32_t mode = 0; mode < kModeCount; ++mode) numbers.push_back(mode);
  for (const int32_t mode : numbers) {
    SCOPED_TRACE(mode);
    rmxtest::RECORD r;
    std::vector<uint8_t> jpeg = jpegbuild::greyImage(16, 16, 1, 1);
    r.source(jpeg);
    std::vector<uint8_t> pixels;
    r.pixels(pixels, 16, 16, 1, RMX_COLOR_GRAY);
    if (!isReadMode(mode)) {
      EXPECT_EQ(rmxRead(&r.cp, mode), RMX_STATUS_INVALID_JPEG_PROPERTIES);
    }
    if (!isWriteMode(mode)) {
      EXPECT_EQ(rmxWrite(&r.cp, mode), RMX_STATUS_INVALID_JPEG_PROPERTIES);
    }
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0xEE; }));
  }
}

}  // namespace
