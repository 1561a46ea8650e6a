// Work follows the data present and the caller's buffer, not the declared frame:
// a huge frame whose data soon ends, read into a small buffer, decodes a handful
// of blocks and reads its file a handful of times, with the statuses and visible
// pixels of decoding every block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/bounded_scan.h"
#include "platform/platform_hooks.h"
#include "support/fake_platform.h"
#include "support/jpeg_builder.h"
#include "support/rmx_record.h"

using jpegbuild::Builder;

namespace {

// Grey, quantiser 1: the first block's DC difference 8 * 40 makes the blocks with
// data 168; these three blocks take exactly 32 bits, so no padding follows.
const std::vector<int32_t> kDataBlocks = {320, 0, 0};
constexpr int32_t kLevel = 168;

struct Stream {
  uint16_t width;
  uint16_t height;
  bool colour;          // 2x2, 1x1, 1x1 instead of one grey component
  uint16_t restart;     // DRI interval, 0 for none
  bool eoi;             // an EOI after the data (else the data just stops)
  bool trailing_ones;   // a stuffed 0xFF data byte last: eight one-bits no code completes
};

std::vector<uint8_t> build(const Stream& s) {
  Builder b;
  b.soi().dqt(0).dhtStandard(0);
  if (s.restart != 0) b.dri(s.restart);
  if (s.colour) {
    b.sof(0xC0, 8, s.height, s.width, {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}});
    b.sos({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  } else {
    b.sof(0xC0, 8, s.height, s.width, {{1, 1, 1, 0}});
    b.sos({{1, 0, 0}});
  }
  b.dcBlocks(kDataBlocks);
  if (s.trailing_ones) b.bytes({0xFF, 0x00});
  if (s.eoi) b.eoi();
  return b.data();
}

struct Outcome {
  int32_t status;
  std::vector<uint8_t> pixels;
  int64_t decoded_blocks;
  int64_t file_reads;
};

Outcome read(const std::vector<uint8_t>& jpeg, bool fromFile, int32_t width, int32_t height,
             int32_t channels, int32_t scale = 1) {
  FakePlatformFiles fake;
  TempFile file("bounded");
  file.write(jpeg.data(), jpeg.size());
  std::vector<uint8_t> copy = jpeg;
  rmxtest::Record r;
  r.source(copy);
  r.cp.jpeg_file_name = const_cast<char*>(file.path());
  Outcome o{};
  r.pixels(o.pixels, width, height, channels, channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_BGR);
  r.cp.jpeg_channels = channels == 1 ? 1 : 3;
  r.cp.jpeg_color = channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_YCBCR;
  const int64_t blocksBefore = platformDecodedBlockCount();
  int32_t mode = fromFile ? RMX_MODE_READ_IMAGE_FILE : RMX_MODE_READ_IMAGE_BUFFER;
  if (scale == 2) mode = fromFile ? RMX_MODE_READ_HALF_FILE : RMX_MODE_READ_HALF_BUFFER;
  if (scale == 8) mode = fromFile ? RMX_MODE_READ_EIGHTH_FILE : RMX_MODE_READ_EIGHTH_BUFFER;
  o.status = rmxRead(&r.cp, mode);
  o.decoded_blocks = platformDecodedBlockCount() - blocksBefore;
  o.file_reads = fake.faults().read_calls;
  return o;
}

}  // namespace

TEST(BoundedScan, DeclaredHugeFramesEndWithTheirData) {
  struct Case {
    const char* name;
    Stream stream;
    int32_t memoryStatus;
    int32_t fileStatus;
  };
  const Case cases[] = {
      {"grey 65535 x 65535, EOI", {65535, 65535, false, 0, true, false}, 0, 0},
      {"grey, eight one-bits left", {65535, 65535, false, 0, true, true}, 0, 0},
      {"4:2:0 20000 x 20000, EOI", {20000, 20000, true, 0, true, false}, 0, 0},
      {"4:2:0, eight one-bits left", {20000, 20000, true, 0, true, true}, 0, 0},
      {"grey, data just stops", {65535, 65535, false, 0, false, false},
       RMX_STATUS_DATA_ERROR, RMX_STATUS_FILE_ERROR},
      // The EOI is taken for the first restart marker; the data after it is gone.
      {"grey, restart interval 5000", {65535, 65535, false, 5000, true, false},
       RMX_STATUS_DATA_ERROR, RMX_STATUS_FILE_ERROR},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> jpeg = build(c.stream);
    const int32_t channels = c.stream.colour ? 3 : 1;
    for (const bool fromFile : {false, true}) {
      const Outcome o = read(jpeg, fromFile, c.stream.width, 1, channels);
      const std::string what = std::string(c.name) + (fromFile ? ", file" : ", memory");
      EXPECT_EQ(o.status, fromFile ? c.fileStatus : c.memoryStatus) << what;
      // Visible pixels: the row of MCUs with data, then mid-grey from zero blocks
      // (where the read went that far).
      if (!c.stream.colour && o.status == 0) {
        const size_t withData = 8 * kDataBlocks.size();
        for (size_t x = 0; x < o.pixels.size(); ++x) {
          ASSERT_EQ(o.pixels[x], x < withData ? kLevel : 128) << what << ": pixel " << x;
        }
      }
      if (c.stream.colour && o.status == 0) {
        // The first MCU holds the data; every later one is all zero: Y, Cb, Cr 0.
        for (size_t x = 16 * 3; x < o.pixels.size(); ++x) {
          ASSERT_EQ(o.pixels[x], 128) << what << ": byte " << x;
        }
      }
      EXPECT_LT(o.decoded_blocks, 100) << what;
      if (fromFile) {
        EXPECT_LT(o.file_reads, 10) << what;
      }
    }
  }
}

// Reads at 1/2 and 1/8 size (the generic reduced stores, the fast 1/8 routines)
// end with the data as full-size reads do, their zero MCUs mid-grey.
TEST(BoundedScan, ReducedReadsOfHugeFramesEndWithTheirData) {
  for (const bool colour : {false, true}) {
    const Stream stream = colour ? Stream{20000, 20000, true, 0, true, false}
                                 : Stream{65535, 65535, false, 0, true, false};
    const std::vector<uint8_t> jpeg = build(stream);
    const int32_t channels = colour ? 3 : 1;
    for (const int32_t scale : {2, 8}) {
      const std::string what = std::string(colour ? "4:2:0" : "grey") + " at 1/" + std::to_string(scale);
      const Outcome o = read(jpeg, false, (stream.width + scale - 1) / scale, 1, channels, scale);
      EXPECT_EQ(o.status, 0) << what;
      // Past the MCUs with data (grey: three blocks; colour: the first MCU) every
      // pixel is mid-grey (colour: Y, Cb, Cr 128 through the in-place formula,
      // which gives B,G,R 128, 127, 127).
      const size_t withData = colour ? static_cast<size_t>(16 / scale) * 3 : (8 / scale) * kDataBlocks.size();
      for (size_t x = 0; x < o.pixels.size(); ++x) {
        if (!colour && x < withData) {
          ASSERT_EQ(o.pixels[x], kLevel) << what << ": pixel " << x;
        } else if (x >= withData) {
          ASSERT_EQ(o.pixels[x], colour && x % 3 != 0 ? 127 : 128) << what << ": byte " << x;
        }
      }
      EXPECT_LT(o.decoded_blocks, 100) << what;
    }
  }
}

// A buffer smaller than the image gets the top-left part of what a full-size
// buffer gets, top-down and bottom-up, while MCUs outside it are only decoded.
TEST(BoundedScan, SmallBuffersShowThePartOfTheFullImage) {
  jpegbuild::FlatImage image;
  image.width = 70;
  image.height = 45;
  image.components = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  image.levels = {-20, 35, -15};
  image.restart = 3;
  std::vector<uint8_t> jpeg = jpegbuild::flatImage(image);
  // Damage the data after a few MCUs so that blocks differ from MCU to MCU.
  jpeg.resize(jpeg.size() - 40);
  jpeg.push_back(0xFF);
  jpeg.push_back(0xD9);
  const Outcome full = read(jpeg, false, 70, 45, 3);
  struct Size {
    int32_t width;
    int32_t height;
  };
  for (const Size size : {Size{1, 1}, Size{17, 3}, Size{33, 16}, Size{70, 17}, Size{16, 45}}) {
    for (const bool bottomUp : {false, true}) {
      const Outcome part = read(jpeg, false, size.width, bottomUp ? -size.height : size.height, 3);
      EXPECT_EQ(part.status, full.status);
      for (int32_t y = 0; y < size.height; ++y) {
        const int32_t memoryRow = bottomUp ? size.height - 1 - y : y;
        for (int32_t x = 0; x < 3 * size.width; ++x) {
          ASSERT_EQ(part.pixels[3 * size.width * memoryRow + x], full.pixels[3 * 70 * y + x])
              << size.width << "x" << size.height << (bottomUp ? " bottom-up" : "") << " at byte " << x
              << " of row " << y;
        }
      }
    }
  }
}

TEST(BoundedScan, RestartBoundsAndVisibility) {
  EXPECT_EQ(lastMcuBeforeRestart(0, 100, 0), 99);
  EXPECT_EQ(lastMcuBeforeRestart(7, 100, 10), 9);
  EXPECT_EQ(lastMcuBeforeRestart(10, 100, 10), 19);
  EXPECT_EQ(lastMcuBeforeRestart(95, 100, 10), 99);
  EXPECT_EQ(lastMcuBeforeRestart(95, 98, 10), 97);
  JPEG_PROPERTIES p;
  std::memset(&p, 0, sizeof p);
  p.pixel_width = 17;
  p.pixel_height = -9;
  EXPECT_TRUE(outputBoundedByBuffer(&p));
  const VISIBLE_MCUS visible = visibleMcus(&p, 16, 8);
  EXPECT_EQ(visible.columns, 2);
  EXPECT_EQ(visible.rows, 2);
  p.roi_right = 5;
  EXPECT_FALSE(outputBoundedByBuffer(&p));
}
