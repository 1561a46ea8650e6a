// Work follows the data present and the caller's buffer, not the declared frame:
// a huge frame whose data soon ends, read into a small buffer, decodes a handful
// of blocks and reads its file a handful of times, with the statuses and visible
// pixels of decoding every block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec/coefficient_buffer.h"
#include "decoder/scan/bounded_scan.h"
#include "platform/platform_hooks.h"
#include "support/fake_platform.h"
#include "support/jpeg_builder.h"
#include "support/rmx_record.h"

using jpegbuild::BUILDER;

namespace {

// Grey, quantiser 1: the first block's DC difference 8 * 40 makes the blocks with
// data 168; these three blocks take exactly 32 bits, so no padding follows.
const std::vector<int32_t> kDataBlocks = {320, 0, 0};
constexpr int32_t kLevel = 168;

struct STREAM {
  uint16_t width;
  uint16_t height;
  bool colour;          // 2x2, 1x1, 1x1 instead of one grey component
  uint16_t restart;     // DRI interval, 0 for none
  bool eoi;             // an EOI after the data (else the data just stops)
  bool trailing_ones;   // a stuffed 0xFF data byte last: eight one-bits no code completes
};

std::vector<uint8_t> build(const STREAM& s) {
  BUILDER b;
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

struct OUTCOME {
  int32_t status;
  int32_t calls;             // rmxRead image calls (more than 1 when interrupted)
  std::vector<uint8_t> pixels;
  int64_t decoded_blocks;
  int64_t output_mcus;       // progressive and region reads
  int64_t coefficient_mcus;  // MCUs of the coefficient buffer written (progressive)
  int64_t file_reads;
};

struct READ_KIND {
  int32_t scale = 1;
  int32_t smooth = 0;
  int32_t region[4] = {0, 0, 0, 0};
  bool interrupt = false;  // a stop asked for after every MCU, the region set again for each call
};

// Interrupted reads give up after this many calls.
constexpr int32_t kCallLimit = 5000;

OUTCOME read(const std::vector<uint8_t>& jpeg, bool fromFile, int32_t width, int32_t height,
             int32_t channels, const READ_KIND& kind) {
  FAKE_PLATFORM_FILES fake;
  TEMP_FILE file("bounded");
  file.write(jpeg.data(), jpeg.size());
  std::vector<uint8_t> copy = jpeg;
  rmxtest::RECORD r;
  r.source(copy);
  r.cp.jpeg_file_name = const_cast<char*>(file.path());
  OUTCOME o{};
  r.pixels(o.pixels, width, height, channels, channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_BGR);
  r.cp.jpeg_channels = channels == 1 ? 1 : 3;
  r.cp.jpeg_color = channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_YCBCR;
  r.jp().smooth_upsampling = kind.smooth;
  const int64_t blocksBefore = platformDecodedBlockCount();
  const int64_t mcusBefore = platformOutputMcuCount();
  int32_t mode = fromFile ? RMX_MODE_READ_IMAGE_FILE : RMX_MODE_READ_IMAGE_BUFFER;
  if (kind.scale == 2) mode = fromFile ? RMX_MODE_READ_HALF_FILE : RMX_MODE_READ_HALF_BUFFER;
  if (kind.scale == 4) mode = fromFile ? RMX_MODE_READ_QUARTER_FILE : RMX_MODE_READ_QUARTER_BUFFER;
  if (kind.scale == 8) mode = fromFile ? RMX_MODE_READ_EIGHTH_FILE : RMX_MODE_READ_EIGHTH_BUFFER;
  do {
    r.jp().roi_left = kind.region[0];
    r.jp().roi_top = kind.region[1];
    r.jp().roi_right = kind.region[2];
    r.jp().roi_bottom = kind.region[3];
    r.jp().interrupt_after_mcu = kind.interrupt ? 1 : 0;
    o.status = rmxRead(&r.cp, mode);
    ++o.calls;
  } while (o.status == RMX_STATUS_INTERRUPT_SUCCESS && o.calls < kCallLimit);
  o.decoded_blocks = platformDecodedBlockCount() - blocksBefore;
  o.output_mcus = platformOutputMcuCount() - mcusBefore;
  o.file_reads = fake.faults().read_calls;
  const IMAGE_COEF_BUFFER* coefficients = r.jp().coefficient_buffer;
  o.coefficient_mcus = coefficients != nullptr ? coefficients->written_mcus : 0;
  return o;
}

OUTCOME read(const std::vector<uint8_t>& jpeg, bool fromFile, int32_t width, int32_t height,
             int32_t channels, int32_t scale = 1) {
  READ_KIND kind;
  kind.scale = scale;
  return read(jpeg, fromFile, width, height, channels, kind);
}

}  // namespace

TEST(BoundedScan, DeclaredHugeFramesEndWithTheirData) {
  struct CASE {
    const char* name;
    STREAM stream;
    int32_t memoryStatus;
    int32_t fileStatus;
  };
  const CASE cases[] = {
      {"grey 65535 x 65535, EOI", {65535, 65535, false, 0, true, false}, 0, 0},
      {"grey, eight one-bits left", {65535, 65535, false, 0, true, true}, 0, 0},
      {"4:2:0 20000 x 20000, EOI", {20000, 20000, true, 0, true, false}, 0, 0},
      {"4:2:0, eight one-bits left", {20000, 20000, true, 0, true, true}, 0, 0},
      {"grey, data just stops", {65535, 65535, false, 0, false, false},
       RMX_STATUS_DATA_ERROR, RMX_STATUS_FILE_ERROR},
      // The EOI met at the first restart boundary ends the scan's data there:
      // every later block is zero, and the marker loop ends the image at it.
      {"grey, restart interval 5000", {65535, 65535, false, 5000, true, false}, 0, 0},
  };
  for (const CASE& c : cases) {
    const std::vector<uint8_t> jpeg = build(c.stream);
    const int32_t channels = c.stream.colour ? 3 : 1;
    for (const bool fromFile : {false, true}) {
      const OUTCOME o = read(jpeg, fromFile, c.stream.width, 1, channels);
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
    const STREAM stream = colour ? STREAM{20000, 20000, true, 0, true, false}
                                 : STREAM{65535, 65535, false, 0, true, false};
    const std::vector<uint8_t> jpeg = build(stream);
    const int32_t channels = colour ? 3 : 1;
    for (const int32_t scale : {2, 8}) {
      const std::string what = std::string(colour ? "4:2:0" : "grey") + " at 1/" + std::to_string(scale);
      const OUTCOME o = read(jpeg, false, (stream.width + scale - 1) / scale, 1, channels, scale);
      EXPECT_EQ(o.status, 0) << what;
      // Past the MCUs with data (grey: three blocks; colour: the first MCU) every
      // pixel is mid-grey (colour: Y, Cb, Cr 128 through the in-place formula,
      // which gives B,G,R 128, 127, 127).
      const size_t withData = static_cast<size_t>(colour ? 16 / scale : 8 / scale) * (colour ? 3 : kDataBlocks.size());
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
  jpegbuild::FLAT_IMAGE image;
  image.width = 70;
  image.height = 45;
  image.components = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  image.levels = {-20, 35, -15};
  image.restart = 3;
  std::vector<uint8_t> jpeg = jpegbuild::flatImage(image);
  // Damage the data after a few MCUs so that blocks differ from MCU to MCU.
  jpeg.erase(jpeg.end() - 40, jpeg.end());
  jpeg.push_back(0xFF);
  jpeg.push_back(0xD9);
  const OUTCOME full = read(jpeg, false, 70, 45, 3);
  struct IMAGE_SIZE {
    int32_t width;
    int32_t height;
  };
  for (const IMAGE_SIZE size : {IMAGE_SIZE{1, 1}, IMAGE_SIZE{17, 3}, IMAGE_SIZE{33, 16}, IMAGE_SIZE{70, 17}, IMAGE_SIZE{16, 45}}) {
    for (const bool bottomUp : {false, true}) {
      const OUTCOME part = read(jpeg, false, size.width, bottomUp ? -size.height : size.height, 3);
      EXPECT_EQ(part.status, full.status);
      for (int32_t y = 0; y < size.height; ++y) {
        const int32_t memoryRow = bottomUp ? size.height - 1 - y : y;
        for (int32_t x = 0; x < 3 * size.width; ++x) {
          ASSERT_EQ(part.pixels[static_cast<size_t>(3 * size.width * memoryRow + x)],
                    full.pixels[static_cast<size_t>(3 * 70 * y + x)])
              << size.width << "x" << size.height << (bottomUp ? " bottom-up" : "") << " at byte " << x
              << " of row " << y;
        }
      }
    }
  }
}

namespace {

// The same entropy-coded data under a frame header of any size: the frame's
// first MCUs hold data, then the data ends (padding, EOI). A progressive image
// has a DC first scan over every component (luma blocks DC 320 then 0
// differences, chroma 0), then each component's AC first scan, whose first
// blocks end their band at once.
std::vector<uint8_t> sameData(uint16_t width, uint16_t height, bool colour, bool progressive) {
  BUILDER b;
  b.soi().dqt(0).dhtStandard(0);
  const std::vector<jpegbuild::COMPONENT> grey = {{1, 1, 1, 0}};
  const std::vector<jpegbuild::COMPONENT> yuv = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  b.sof(progressive ? 0xC2 : 0xC0, 8, height, width, colour ? yuv : grey);
  const std::vector<jpegbuild::JPEG_SCAN_COMPONENT> all =
      colour ? std::vector<jpegbuild::JPEG_SCAN_COMPONENT>{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}
             : std::vector<jpegbuild::JPEG_SCAN_COMPONENT>{{1, 0, 0}};
  if (!progressive) {
    b.sos(all).dcBlocks({320, -64, 0, 96, 0, 0, 8, 0, 0});
    return b.eoi().data();
  }
  // Annex K luminance DC codes: category 9 is 111110, 0 is 00; then ones
  // (no code) end the data.
  b.sos(all, 0, 0, 0).entropyBits(colour ? "111110 101000000 00 00 00 00 00 00 00 00 00 00 00 00"
                                         : "111110 101000000 00 00 00 00");
  // Luminance AC code 1010 is EOB.
  for (uint8_t id = 1; id <= (colour ? 3 : 1); ++id) b.sos({{id, 0, 0}}, 1, 63, 0).entropyBits("1010 1010");
  return b.eoi().data();
}

}  // namespace

// Region, reduced, smoothed and progressive reads of a declared-huge frame whose
// data soon ends, into a small buffer, show what the same data under a small
// frame shows there, with its status, while their work follows the data and the
// buffer: a handful of blocks decoded, MCUs output for the buffer alone, the
// coefficient buffer touched for the MCUs the data reaches. Before, each of
// these reads took 1 to 20 s (progressive: every block of a 768 MB buffer
// cleared and every MCU transformed).
TEST(BoundedScan, EveryReadKindOfAHugeFrameEndsWithItsData) {
  struct KIND {
    const char* name;
    bool colour;
    bool progressive;
    READ_KIND read;
    // Where the small frame shows what the huge one does: the same place, or
    // (a region far out in the huge frame) one of its own zero MCUs.
    int32_t small_region[4];
  };
  const KIND kinds[] = {
      {"grey region", false, false, {1, 0, {3, 1, 200, 40}}, {3, 1, 200, 40}},
      {"grey region far out", false, false, {1, 0, {30000, 30000, 30100, 30003}}, {128, 32, 228, 35}},
      {"4:2:0 region", true, false, {1, 0, {5, 2, 230, 50}}, {5, 2, 230, 50}},
      {"4:2:0 region at 1/2", true, false, {2, 0, {1, 1, 100, 20}}, {1, 1, 100, 20}},
      {"4:2:0 region far out", true, false, {1, 0, {12000, 9000, 12100, 9003}}, {128, 32, 228, 35}},
      {"4:2:0 at 1/4", true, false, {4, 0, {}}, {}},
      {"4:2:0 smoothed", true, false, {1, 1, {}}, {}},
      {"4:2:0 smoothed at 1/2", true, false, {2, 1, {}}, {}},
      {"4:2:0 region smoothed", true, false, {1, 1, {3, 1, 200, 40}}, {3, 1, 200, 40}},
      {"progressive grey", false, true, {1, 0, {}}, {}},
      {"progressive 4:2:0", true, true, {1, 0, {}}, {}},
      {"progressive 4:2:0 at 1/4", true, true, {4, 0, {}}, {}},
      {"progressive 4:2:0 smoothed", true, true, {1, 1, {}}, {}},
      {"progressive grey region", false, true, {1, 0, {3, 1, 200, 40}}, {3, 1, 200, 40}},
      {"progressive grey region far out", false, true, {1, 0, {5000, 5000, 5100, 5003}}, {128, 32, 228, 35}},
  };
  for (const KIND& k : kinds) {
    // Huge: sequential 65535 x 65535 (grey) or 20000 x 20000; progressive as
    // large as the coefficient buffer's cap allows for a test (128 MB).
    const uint16_t side = k.progressive ? (k.colour ? 6000 : 8000) : (k.colour ? 20000 : 65535);
    const std::vector<uint8_t> huge = sameData(side, side, k.colour, k.progressive);
    const std::vector<uint8_t> small = sameData(512, 128, k.colour, k.progressive);
    const int32_t channels = k.colour ? 3 : 1;
    // A buffer narrower and shorter than the region or the image: 64 x 2.
    constexpr int32_t kWidth = 64;
    constexpr int32_t kRows = 2;
    READ_KIND smallKind = k.read;
    std::copy(k.small_region, k.small_region + 4, smallKind.region);
    const OUTCOME expected = read(small, false, kWidth, kRows, channels, smallKind);
    for (const bool fromFile : {false, true}) {
      const std::string what = std::string(k.name) + (fromFile ? ", file" : ", memory");
      const OUTCOME o = read(huge, fromFile, kWidth, kRows, channels, k.read);
      EXPECT_EQ(o.status, expected.status) << what;
      EXPECT_TRUE(o.pixels == expected.pixels) << what;
      EXPECT_LT(o.decoded_blocks, 100) << what;
      EXPECT_LT(o.output_mcus, 100) << what;
      EXPECT_LT(o.coefficient_mcus, 100) << what;
      if (fromFile) {
        EXPECT_LE(o.file_reads, 20) << what;
      }
    }
  }
}

// Reads that stop after every MCU are bounded by the data too: once the
// entropy-coded data has ended for good, the call finishes the image (before,
// a 65535 x 65535 frame took about 67 million calls). Statuses and pixels are
// those of the read in one call.
TEST(BoundedScan, InterruptedReadsOfHugeFramesEndWithTheirData) {
  struct KIND {
    const char* name;
    bool colour;
    bool progressive;
    READ_KIND read;
  };
  const KIND kinds[] = {
      {"grey", false, false, {1, 0, {}, true}},
      {"4:2:0", true, false, {1, 0, {}, true}},
      {"4:2:0 smoothed", true, false, {1, 1, {}, true}},
      {"4:2:0 at 1/8", true, false, {8, 0, {}, true}},
      {"grey region", false, false, {1, 0, {3, 1, 200, 40}, true}},
      {"progressive 4:2:0", true, true, {1, 0, {}, true}},
      {"progressive grey region", false, true, {1, 0, {3, 1, 200, 40}, true}},
  };
  for (const KIND& k : kinds) {
    const uint16_t side = k.progressive ? (k.colour ? 6000 : 8000) : (k.colour ? 20000 : 65535);
    const std::vector<uint8_t> huge = sameData(side, side, k.colour, k.progressive);
    const int32_t channels = k.colour ? 3 : 1;
    READ_KIND oneCall = k.read;
    oneCall.interrupt = false;
    const OUTCOME expected = read(huge, false, 64, 2, channels, oneCall);
    const OUTCOME o = read(huge, false, 64, 2, channels, k.read);
    EXPECT_EQ(o.status, expected.status) << k.name;
    EXPECT_TRUE(o.pixels == expected.pixels) << k.name;
    EXPECT_LE(o.calls, 30) << k.name;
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
