// The MCU walk (both builds). Runs of MCUs are Huffman-decoded in one go with
// the bit window kept between them, then handed to the sink; a read
// that stops after every MCU decodes them one by one: both must give the same
// statuses and pixels on every layout and scale, across restart boundaries, stuffed
// bytes, data that ends inside a run and reads from a file. The lookups come
// with the tables, smoothed interrupted reads report what they wrote, raw
// sample planes come at every scale, and a progressive image, its blocks from
// the coefficient buffer, reads as a sequential one of the same coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/scan_record.h"
#include "decoder/smooth_upsampling.h"
#include "platform/platform_hooks.h"
#include "support/fake_platform.h"
#include "support/jpeg_builder.h"
#include "support/rmx_decode.h"
#include "support/rmx_encode.h"
#include "support/rmx_record.h"
#include "support/sizes.h"

namespace {

// Noise over gradients at quality 97: long blocks with many 0xFF bytes to stuff.
std::vector<uint8_t> noisyPixels(int32_t width, int32_t height, int32_t channels) {
  std::vector<uint8_t> pixels(rmxtest::sizeProduct(width, height, channels));
  uint32_t state = 12345;
  for (size_t i = 0; i < pixels.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const size_t x = (i / static_cast<size_t>(channels)) % static_cast<size_t>(width);
    pixels[i] = static_cast<uint8_t>((x * 3 + (state >> 27)) + ((state >> 20) & 1 ? 60 : 0));
  }
  return pixels;
}

struct LAYOUT {
  const char* name;
  int32_t channels;
  int32_t color;
  int32_t subsampling;
};

}  // namespace

TEST(McuWalk, RunsOfMcusDecodeAsOneByOne) {
  const LAYOUT layouts[] = {
      {"grey", 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE},
      {"4:2:0", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420},
      {"4:4:4", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_NONE},
      {"4:2:2", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_422},
  };
  for (const LAYOUT& layout : layouts) {
    // Restart intervals shorter and longer than a run, one not dividing the MCU count.
    for (const int32_t interval : {0, 1, 5, 37}) {
      rmxtest::WRITE_REQUEST request;
      request.pixel_width = 203;
      request.pixel_height = 77;
      request.pixel_channels = layout.channels;
      request.pixel_color = layout.channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_RGB;
      request.pixels = noisyPixels(request.pixel_width, request.pixel_height, layout.channels);
      request.jpeg_channels = layout.channels;
      request.jpeg_color = layout.color;
      request.jpeg_subsampling = layout.subsampling;
      request.quality = 97;
      request.restart_interval = interval;
      const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(request);
      ASSERT_EQ(written.status, 0) << layout.name;
      ASSERT_GT(written.jpeg.size(), 8000u) << layout.name;

      // Whole, and cut inside the data at a few places (the read fails with the
      // pixels decoded so far), at every scale.
      const size_t whole = written.jpeg.size();
      for (const size_t size : {whole, whole / 2, whole / 2 + 1, whole - 700}) {
        std::vector<uint8_t> jpeg(written.jpeg.begin(), written.jpeg.begin() + static_cast<std::ptrdiff_t>(size));
        rmxtest::DECODE_OPTIONS options;  // grey into grey, colour into BGR
        rmxtest::DECODED runs;
        for (const int32_t scale : {8, 4, 2, 1}) {
          const std::string what = std::string(layout.name) + ", restart " + std::to_string(interval) + ", " +
                                   std::to_string(size) + " bytes, 1/" + std::to_string(scale);
          options.scale = scale;
          options.interrupt_every_mcu = false;
          runs = rmxtest::decode(jpeg, options);
          if (size == whole) {
            ASSERT_EQ(runs.status, 0) << what;
          }
          options.interrupt_every_mcu = true;
          const rmxtest::DECODED oneByOne = rmxtest::decode(jpeg, options);
          EXPECT_EQ(runs.status, oneByOne.status) << what;
          EXPECT_TRUE(runs.pixels == oneByOne.pixels) << what;
        }
        const std::string what = std::string(layout.name) + ", restart " +
                                 std::to_string(interval) + ", " + std::to_string(size) + " bytes";

        TEMP_FILE file("scan_runs");
        file.write(jpeg.data(), jpeg.size());
        options.interrupt_every_mcu = false;
        options.file = file.path();
        const rmxtest::DECODED fromFile = rmxtest::decode(jpeg, options);
        if (size == whole) {
          EXPECT_EQ(fromFile.status, 0) << what;
          EXPECT_TRUE(fromFile.pixels == runs.pixels) << what;
        }
      }
    }
  }
}

// A one-component scan of a frame whose factors do not divide the largest ones
// codes ceil(ceil(X * h / Hmax) / 8) x ceil(ceil(Y * v / Vmax) / 8) blocks of its
// component (T.81 A.1.1, A.2.2), with X x Y the frame size. Each block carries
// its own DC, so a miscounted scan shifts blocks into the wrong places (or past
// the plane) and the next scans read from the wrong place.
TEST(McuWalk, OneComponentScansOfFactorsThatDoNotDivideCountTheirOwnBlocks) {
  struct CASE {
    uint16_t width, height;
    std::vector<jpegbuild::COMPONENT> components;
  };
  const CASE cases[] = {
      {48, 16, {{1, 2, 2, 0}, {2, 3, 1, 0}, {3, 1, 1, 0}}},
      {50, 48, {{1, 1, 2, 0}, {2, 1, 3, 0}, {3, 1, 1, 0}}},
      {100, 70, {{1, 3, 1, 0}, {2, 2, 3, 0}, {3, 1, 1, 0}}},
  };
  for (const CASE& c : cases) {
    int32_t maxH = 1, maxV = 1;
    for (const jpegbuild::COMPONENT& k : c.components) {
      maxH = std::max<int32_t>(maxH, k.h);
      maxV = std::max<int32_t>(maxV, k.v);
    }
    const int32_t mcusPerRow = (c.width + 8 * maxH - 1) / (8 * maxH);
    const int32_t mcuRows = (c.height + 8 * maxV - 1) / (8 * maxV);
    jpegbuild::BUILDER b;
    b.soi().dqt(0).dhtStandard(0).sof(0xC0, 8, c.height, c.width, c.components);
    struct BLOCKS {
      int32_t across, down;
    };
    std::vector<BLOCKS> counts;
    for (size_t i = 0; i < c.components.size(); ++i) {
      const jpegbuild::COMPONENT& k = c.components[i];
      const int32_t samplesAcross = (c.width * k.h + maxH - 1) / maxH;
      const int32_t samplesDown = (c.height * k.v + maxV - 1) / maxV;
      counts.push_back({(samplesAcross + 7) / 8, (samplesDown + 7) / 8});
      // Block n of component i has DC 100 * i + n + 1.
      std::vector<int32_t> differences(static_cast<size_t>(counts.back().across * counts.back().down), 1);
      differences[0] = static_cast<int32_t>(100 * i + 1);
      b.sos({{k.id, 0, 0}}).dcBlocks(differences);
    }
    std::vector<uint8_t> jpeg = b.eoi().data();

    rmxtest::RECORD r;
    std::vector<uint8_t> pixels;
    r.source(jpeg);
    r.pixels(pixels, c.width, c.height, 3, RMX_COLOR_BGR);
    std::vector<std::vector<int16_t>> planes;
    RAW_PLANES raw{RMX_PLANE_KIND_COEFFICIENTS, {}};
    std::vector<int32_t> pitch;
    for (size_t i = 0; i < c.components.size(); ++i) {
      // Whole MCUs of the frame, with a guard block row below to catch overruns.
      pitch.push_back(mcusPerRow * c.components[i].h * 8);
      planes.emplace_back(rmxtest::sizeProduct(pitch[i], 8, mcuRows * c.components[i].v + 1), -1);
      raw.planes[i] = planes[i].data();
    }
    r.jp().raw_planes = &raw;
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), 0) << c.width << "x" << c.height;
    for (size_t i = 0; i < c.components.size(); ++i) {
      const int32_t guardRow = mcuRows * c.components[i].v;
      for (int32_t by = 0; by <= guardRow; ++by) {
        for (int32_t bx = 0; bx < pitch[i] / 8; ++bx) {
          const int16_t dc = planes[i][static_cast<size_t>(by * 8 * pitch[i] + bx * 8)];
          // Blocks past the scan's own lie in the padding of the plane: left alone.
          const bool coded = bx < counts[i].across && by < counts[i].down;
          const int32_t expected = coded ? static_cast<int32_t>(100 * i) + by * counts[i].across + bx + 1 : -1;
          EXPECT_EQ(dc, expected) << c.width << "x" << c.height << " component " << i << " block " << bx
                                  << "," << by;
        }
      }
    }
  }
}

// The fast Huffman lookups are made once per table definition, at the first
// scan that reads them, not by each scan or call: a read interrupted after
// every MCU builds as many as a read in one call, for sequential and
// progressive images alike.
TEST(McuWalk, LookupsAreBuiltOncePerTableDefinition) {
  for (const int32_t progressive : {0, 1}) {
    rmxtest::WRITE_REQUEST request;
    request.pixel_width = 203;
    request.pixel_height = 77;
    request.pixels = noisyPixels(request.pixel_width, request.pixel_height, 3);
    request.jpeg_subsampling = RMX_SUBSAMPLING_420;
    request.restart_interval = progressive != 0 ? 0 : 5;
    request.progressive_scan_count = progressive;
    const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(request);
    ASSERT_EQ(written.status, 0);
    rmxtest::DECODE_OPTIONS options;
    const int64_t before = platformLookupBuildCount();
    const rmxtest::DECODED whole = rmxtest::decode(written.jpeg, options);
    const int64_t oneCall = platformLookupBuildCount() - before;
    options.interrupt_every_mcu = true;
    const rmxtest::DECODED interrupted = rmxtest::decode(written.jpeg, options);
    const int64_t everyMcu = platformLookupBuildCount() - before - oneCall;
    ASSERT_EQ(whole.status, 0);
    ASSERT_EQ(interrupted.status, 0);
    ASSERT_GT(interrupted.calls, 40);
    EXPECT_TRUE(whole.pixels == interrupted.pixels);
    EXPECT_EQ(everyMcu, oneCall) << "progressive " << progressive;
    // The sequential image carries the Annex K tables, whose lookups are
    // ready-made; the progressive one its own optimised tables, each built once.
    if (progressive == 0) {
      EXPECT_EQ(oneCall, 0);
    } else {
      EXPECT_GT(oneCall, 0);
    }
  }
}

namespace {

// Reads `jpeg` into B,G,R pixels, smoothed, stopping after every MCU output:
// the status and the MCU (column, row) each stopped call reported.
struct INTERRUPTED_READ {
  int32_t status = 0;
  std::vector<std::pair<int32_t, int32_t>> reports;
  std::vector<uint8_t> pixels;
};

INTERRUPTED_READ readInterrupted(std::vector<uint8_t>& jpeg, int32_t mcuWidth, int32_t mcuHeight) {
  INTERRUPTED_READ out;
  rmxtest::RECORD r;
  r.source(jpeg);
  if (rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER) != 0) return out;
  r.pixels(out.pixels, r.cp.jpeg_width, r.cp.jpeg_height, 3, RMX_COLOR_BGR);
  r.jp().smooth_upsampling = 1;
  for (int32_t calls = 0; calls < 100; ++calls) {
    r.jp().roi_left = r.jp().roi_top = r.jp().roi_right = r.jp().roi_bottom = 0;
    r.jp().interrupt_after_mcu = 1;
    out.status = rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER);
    if (out.status != RMX_STATUS_INTERRUPT_SUCCESS) break;
    // The MCU reported, from the pixel limits rmxRead leaves.
    out.reports.emplace_back(r.jp().roi_left, r.jp().roi_top);
    EXPECT_EQ(r.jp().roi_right, std::min((r.jp().roi_left + 1) * mcuWidth, r.cp.jpeg_width));
    EXPECT_EQ(r.jp().roi_bottom, std::min((r.jp().roi_top + 1) * mcuHeight, r.cp.jpeg_height));
  }
  return out;
}

}  // namespace

// With smoothing an MCU is written one MCU (4:2:0: and one MCU row) after it
// is decoded: an interrupted read stops only after a call that wrote an MCU
// and reports that one, and gives the pixels of one call. A 4:2:0 image of 3 x 2
// MCUs writes its first MCU when the fifth is decoded, the rest with the last;
// a 4:2:2 one writes each MCU with the next and a row's last with it.
TEST(McuWalk, SmoothedInterruptedReadsReportTheMcuWritten) {
  struct CASE {
    const char* name;
    int32_t subsampling;
    int32_t width, height;  // 3 x 2 MCUs
    int32_t mcu_width, mcu_height;
    std::vector<std::pair<int32_t, int32_t>> reports;
  };
  const CASE cases[] = {
      {"4:2:0", RMX_SUBSAMPLING_420, 48, 32, 16, 16, {{0, 0}}},
      {"4:2:2", RMX_SUBSAMPLING_422, 48, 16, 16, 8, {{0, 0}, {2, 0}, {0, 1}}},
  };
  for (const CASE& c : cases) {
    for (const bool progressive : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (progressive ? " progressive" : ""));
      rmxtest::WRITE_REQUEST request;
      request.pixel_width = c.width;
      request.pixel_height = c.height;
      request.pixels = noisyPixels(c.width, c.height, 3);
      request.jpeg_subsampling = c.subsampling;
      request.progressive_scan_count = progressive ? 1 : 0;
      const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(request);
      ASSERT_EQ(written.status, 0);
      std::vector<uint8_t> jpeg = written.jpeg;
      rmxtest::DECODE_OPTIONS options;
      options.smooth_upsampling = 1;
      const rmxtest::DECODED whole = rmxtest::decode(jpeg, options);
      ASSERT_EQ(whole.status, 0);
      const INTERRUPTED_READ interrupted = readInterrupted(jpeg, c.mcu_width, c.mcu_height);
      EXPECT_EQ(interrupted.status, 0);
      EXPECT_TRUE(interrupted.pixels == whole.pixels);
      // A progressive image writes its MCUs in the scan that completes it: the
      // calls before stop after MCUs (or rows) of the scans that write none.
      if (!progressive) {
        EXPECT_EQ(interrupted.reports, c.reports);
      }
      for (const auto& report : interrupted.reports) {
        EXPECT_GE(report.first, 0);
        EXPECT_GE(report.second, 0);
      }
    }
  }
}

// A smoothed 4:2:0 read that fails partway (the data cut without an end
// marker) delivers every row the MCUs decoded before the failure complete, as
// an unsmoothed read delivers every MCU decoded: each MCU's rows but its last
// go out once its right neighbour is decoded, its last row once the MCU below
// it is. With the failing MCU at column c of MCU row r, that is every pixel
// row above the last of MCU row r - 1 across the width, and rows 16r - 1 to
// 16r + 14 left of MCU column c - 1, each equal to the intact image's smoothed
// read; no other pixel is written. With or without restart markers and cut at
// several places, the failing MCU taken from the unsmoothed read of the cut.
TEST(McuWalk, SmoothedReadsThatFailDeliverTheRowsTheDecodedMcusComplete) {
  constexpr int32_t kWidth = 90, kHeight = 60;  // 6 x 4 MCUs, the last column and row cut
  constexpr int32_t kMcusPerRow = 6;
  constexpr uint8_t kFill = 0xEE;  // what rmxtest::RECORD fills the pixels with
  for (const int32_t restart : {0, 2}) {
    rmxtest::WRITE_REQUEST request;
    request.pixel_width = kWidth;
    request.pixel_height = kHeight;
    request.pixels = noisyPixels(kWidth, kHeight, 3);
    request.jpeg_subsampling = RMX_SUBSAMPLING_420;
    request.quality = 97;
    request.restart_interval = restart;
    const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(request);
    ASSERT_EQ(written.status, 0);
    rmxtest::DECODE_OPTIONS smoothed;
    smoothed.smooth_upsampling = 1;
    const rmxtest::DECODED intact = rmxtest::decode(written.jpeg, smoothed);
    ASSERT_EQ(intact.status, 0);
    const auto at = [](int32_t y, int32_t x) { return static_cast<size_t>(y) * kWidth * 3 + static_cast<size_t>(x); };
    for (int32_t tenths = 3; tenths <= 9; tenths += 2) {
      SCOPED_TRACE(testing::Message() << "restart interval " << restart << ", cut at " << tenths << "/10");
      const std::vector<uint8_t> cut(written.jpeg.begin(),
                                     written.jpeg.begin() + static_cast<ptrdiff_t>(written.jpeg.size() * static_cast<size_t>(tenths) / 10));
      const rmxtest::DECODED plain = rmxtest::decode(cut);
      ASSERT_EQ(plain.status, RMX_STATUS_DATA_ERROR);
      // The failing MCU: the first the unsmoothed read left untouched.
      int32_t failing = 0;
      for (;; ++failing) {
        ASSERT_LT(failing, kMcusPerRow * 4);
        const int32_t x0 = 16 * (failing % kMcusPerRow), y0 = 16 * (failing / kMcusPerRow);
        bool untouched = true;
        for (int32_t y = y0; y < std::min(y0 + 16, kHeight); ++y) {
          for (int32_t x = 3 * x0; x < 3 * std::min(x0 + 16, kWidth); ++x) untouched &= plain.pixels[at(y, x)] == kFill;
        }
        if (untouched) break;
      }
      const int32_t c = failing % kMcusPerRow, r = failing / kMcusPerRow;
      const rmxtest::DECODED read = rmxtest::decode(cut, smoothed);
      EXPECT_EQ(read.status, RMX_STATUS_DATA_ERROR);
      ASSERT_EQ(read.pixels.size(), intact.pixels.size());
      int32_t wrong = 0;
      for (int32_t y = 0; y < kHeight; ++y) {
        // The bytes of row y the decoded MCUs complete.
        const int32_t complete = y <= 16 * r - 2 ? kWidth
                                 : y <= 16 * r + 14 ? std::min(kWidth, 16 * std::max(c - 1, 0))
                                                    : 0;
        for (int32_t x = 0; x < 3 * kWidth; ++x) {
          wrong += read.pixels[at(y, x)] != (x < 3 * complete ? intact.pixels[at(y, x)] : kFill);
        }
      }
      EXPECT_EQ(wrong, 0) << "failing MCU (" << c << ", " << r << ")";
    }
  }
}

// Raw sample planes at 1/2, 1/4 and 1/8 (each block the transform of the
// read's scale leaves: its corner holds the samples): a whole-image read fills
// them as a region read covering every MCU does, sequential and progressive.
TEST(McuWalk, RawSamplePlanesAtEveryScale) {
  for (const bool progressive : {false, true}) {
    rmxtest::WRITE_REQUEST request;
    request.pixel_width = 45;
    request.pixel_height = 37;
    request.pixels = noisyPixels(45, 37, 3);
    request.jpeg_subsampling = RMX_SUBSAMPLING_420;
    request.progressive_scan_count = progressive ? 1 : 0;
    const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(request);
    ASSERT_EQ(written.status, 0);
    std::vector<uint8_t> jpeg = written.jpeg;
    // 3 x 3 MCUs: the luma plane 48 x 48 values, chroma 24 x 24.
    const size_t sizes[3] = {48 * 48, 24 * 24, 24 * 24};
    for (const int32_t scale : {2, 4, 8}) {
      SCOPED_TRACE(testing::Message() << (progressive ? "progressive" : "baseline") << " 1/" << scale);
      std::vector<int16_t> planes[2][3];
      int32_t statuses[2];
      for (int32_t region = 0; region < 2; ++region) {
        rmxtest::RECORD r;
        r.source(jpeg);
        ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
        RAW_PLANES raw{};
        raw.plane_kind = RMX_PLANE_KIND_SAMPLES;
        for (int32_t k = 0; k < 3; ++k) {
          planes[region][k].assign(sizes[k], int16_t{0x5A5A});
          raw.planes[k] = planes[region][k].data();
        }
        r.jp().raw_planes = &raw;
        // A region from the first column's second pixel: every MCU, read as a region.
        if (region != 0) {
          r.jp().roi_left = 1;
          r.jp().roi_right = (45 + scale - 1) / scale;
          r.jp().roi_bottom = (37 + scale - 1) / scale;
        }
        const int32_t mode = scale == 2   ? RMX_MODE_READ_HALF_BUFFER
                             : scale == 4 ? RMX_MODE_READ_QUARTER_BUFFER
                                          : RMX_MODE_READ_EIGHTH_BUFFER;
        statuses[region] = rmxRead(&r.cp, mode);
      }
      EXPECT_EQ(statuses[0], 0);
      EXPECT_EQ(statuses[1], RMX_STATUS_ROI_SUCCESS);
      for (int32_t k = 0; k < 3; ++k) EXPECT_TRUE(planes[0][k] == planes[1][k]) << "component " << k;
      // The planes hold samples: the luma corner of the first block is written.
      EXPECT_NE(planes[0][0][0], int16_t{0x5A5A});
    }
  }
}

namespace {

struct READ_KIND {
  const char* name;
  int32_t scale;
  int32_t smoothing;
  int32_t region[4];
  bool interrupt;
};

// Calls of read `mode` on `r` until one is not 1, each with the region fields,
// smoothing and stop setting as a caller would set them again; the last status
// and the number of calls go into `out`.
void readUntilDone(rmxtest::RECORD& r, int32_t mode, const int32_t region[4], int32_t smoothing, bool stops,
                   rmxtest::DECODED& out) {
  do {
    JPEG_PROPERTIES& jp = r.jp();
    jp.roi_left = region[0];
    jp.roi_top = region[1];
    jp.roi_right = region[2];
    jp.roi_bottom = region[3];
    jp.smooth_upsampling = smoothing;
    jp.interrupt_after_mcu = stops ? 1 : 0;
    out.status = rmxRead(&r.cp, mode);
    ++out.calls;
  } while (out.status == RMX_STATUS_INTERRUPT_SUCCESS && out.calls < 100000);
}

// Calls of the read `kind` on `r` until one is not 1; the pixels of the read's
// size, the last status.
rmxtest::DECODED readOn(rmxtest::RECORD& r, std::vector<uint8_t>& jpeg, const READ_KIND& kind, int32_t width,
                        int32_t height, int32_t channels, int32_t color) {
  rmxtest::DECODED out;
  r.source(jpeg);
  const bool whole = kind.region[2] == 0;
  out.width = whole ? (width + kind.scale - 1) / kind.scale : kind.region[2] - kind.region[0];
  out.height = whole ? (height + kind.scale - 1) / kind.scale : kind.region[3] - kind.region[1];
  r.pixels(out.pixels, out.width, out.height, channels, color);
  const int32_t mode = kind.scale == 2   ? RMX_MODE_READ_HALF_BUFFER
                       : kind.scale == 4 ? RMX_MODE_READ_QUARTER_BUFFER
                       : kind.scale == 8 ? RMX_MODE_READ_EIGHTH_BUFFER
                                         : RMX_MODE_READ_IMAGE_BUFFER;
  readUntilDone(r, mode, kind.region, kind.smoothing, kind.interrupt, out);
  return out;
}

}  // namespace

// A progressive image is output through the walk with its blocks from the
// coefficient buffer. Written progressive and sequential from the same pixels
// (the same quantised coefficients), every read kind gives the same status and
// bytes: whole images, reduced (two MCUs at once where the reduced output pairs
// them), smoothed, regions and interrupted reads. On one record, a region read
// after another region of the same image (output from the buffer alone) equals
// a fresh read, interrupted or not.
TEST(McuWalk, ProgressiveReadsEqualSequentialReadsOfTheSameCoefficients) {
  const LAYOUT layouts[] = {
      {"4:2:0", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420},
      {"4:2:2", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_422},
      {"4:4:4", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_NONE},
      {"grey", 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE},
  };
  const READ_KIND kinds[] = {
      {"whole", 1, 0, {0, 0, 0, 0}, false},
      {"1/2", 2, 0, {0, 0, 0, 0}, false},
      {"1/4", 4, 0, {0, 0, 0, 0}, false},
      {"1/8", 8, 0, {0, 0, 0, 0}, false},
      {"smoothed", 1, 1, {0, 0, 0, 0}, false},
      {"smoothed, interrupted", 1, 1, {0, 0, 0, 0}, true},
      {"1/2, interrupted", 2, 0, {0, 0, 0, 0}, true},
      {"region", 1, 0, {19, 9, 61, 40}, false},
      {"1/2 region", 2, 0, {5, 3, 33, 21}, false},
      {"region, interrupted", 1, 0, {19, 9, 61, 40}, true},
      {"smoothed region, interrupted", 1, 1, {17, 8, 70, 33}, true},
  };
  const int32_t width = 77;
  const int32_t height = 53;
  for (const LAYOUT& layout : layouts) {
    std::vector<uint8_t> jpegs[2];
    for (int32_t progressive = 0; progressive < 2; ++progressive) {
      rmxtest::WRITE_REQUEST request;
      request.pixel_width = width;
      request.pixel_height = height;
      request.pixels = noisyPixels(width, height, 3);
      request.jpeg_channels = layout.channels;
      request.jpeg_color = layout.color;
      request.jpeg_subsampling = layout.subsampling;
      request.progressive_scan_count = progressive;
      const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(request);
      ASSERT_EQ(written.status, 0) << layout.name;
      jpegs[progressive] = written.jpeg;
    }
    const int32_t channels = layout.channels == 1 ? 1 : 3;
    const int32_t color = layout.channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_BGR;
    for (const READ_KIND& kind : kinds) {
      SCOPED_TRACE(testing::Message() << layout.name << ", " << kind.name);
      rmxtest::RECORD sequentialRecord;
      rmxtest::RECORD progressiveRecord;
      const rmxtest::DECODED sequential = readOn(sequentialRecord, jpegs[0], kind, width, height, channels, color);
      const rmxtest::DECODED progressive = readOn(progressiveRecord, jpegs[1], kind, width, height, channels, color);
      EXPECT_EQ(sequential.status, kind.region[2] == 0 ? 0 : RMX_STATUS_ROI_SUCCESS);
      EXPECT_EQ(progressive.status, sequential.status);
      EXPECT_TRUE(progressive.pixels == sequential.pixels);
      if (kind.region[2] == 0) continue;
      // The same region again on each record, after a region the record read
      // before it: the bytes of the fresh one-call read.
      READ_KIND once = kind;
      once.interrupt = false;
      const rmxtest::DECODED fresh = progressive;
      for (rmxtest::RECORD* r : {&sequentialRecord, &progressiveRecord}) {
        std::vector<uint8_t>& jpeg = r == &sequentialRecord ? jpegs[0] : jpegs[1];
        const rmxtest::DECODED again = readOn(*r, jpeg, kind, width, height, channels, color);
        EXPECT_EQ(again.status, RMX_STATUS_ROI_SUCCESS);
        EXPECT_TRUE(again.pixels == fresh.pixels);
        EXPECT_TRUE(readOn(*r, jpeg, once, width, height, channels, color).pixels == fresh.pixels);
      }
    }
  }
}

namespace {

// Reads `jpeg` on `r` into a buffer of the whole image (`channels` bytes a
// pixel, filled with 0xEE) with the region fields set to `region` before each
// call, stopping after every MCU when asked; the pixels and the last status.
rmxtest::DECODED readWholeBuffer(rmxtest::RECORD& r, std::vector<uint8_t>& jpeg, const int32_t region[4],
                                 int32_t smoothing, bool stops, int32_t channels, int32_t color) {
  rmxtest::DECODED out;
  r.source(jpeg);
  out.status = rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER);
  if (out.status != 0) return out;
  r.pixels(out.pixels, r.cp.jpeg_width, r.cp.jpeg_height, channels, color);
  readUntilDone(r, RMX_MODE_READ_IMAGE_BUFFER, region, smoothing, stops, out);
  return out;
}

}  // namespace

// A region whose left or top edge is below 0 while its right and bottom edges
// are 0 or at or past the image's is the whole image: each such read equals
// the read with every region field 0, smoothed or not, in one call or stopping
// after every MCU, on a fresh record (under memcheck: no byte of a smoothing
// ring it never filled reaches the pixels) and on one whose smoothing ring
// holds poison. They returned 0 having written nothing, or the image one pixel
// right and down. A negative origin with a real right or bottom edge is
// clamped to 0: the pixels of the same region from 0.
TEST(McuWalk, NegativeRegionOriginsWithoutOtherEdgesReadTheWholeImage) {
  const int32_t width = 45;
  const int32_t height = 29;
  struct IMAGE {
    const char* name;
    std::vector<uint8_t> jpeg;
    bool grey;
  };
  std::vector<IMAGE> images;
  const LAYOUT layouts[] = {
      {"4:2:0", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420},
      {"4:2:2", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_422},
      {"4:4:4", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_NONE},
      {"grey", 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE},
  };
  for (const LAYOUT& layout : layouts) {
    for (const int32_t progressive : {0, 1}) {
      rmxtest::WRITE_REQUEST request;
      request.pixel_width = width;
      request.pixel_height = height;
      request.pixel_channels = layout.channels;
      request.pixel_color = layout.channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_RGB;
      request.pixels = noisyPixels(width, height, layout.channels);
      request.jpeg_channels = layout.channels;
      request.jpeg_color = layout.color;
      request.jpeg_subsampling = layout.subsampling;
      request.progressive_scan_count = progressive;
      const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(request);
      ASSERT_EQ(written.status, 0) << layout.name;
      images.push_back({layout.name, written.jpeg, layout.channels == 1});
      images.back().name = progressive != 0 ? (layout.channels == 1 ? "grey progressive" : "colour progressive")
                                            : layout.name;
    }
  }
  // Luma sampled 1x2, and 4:2:0 in one scan per component.
  jpegbuild::FLAT_IMAGE flat;
  flat.width = width;
  flat.height = height;
  flat.levels = {40, -30, 25};
  flat.components = {{1, 1, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  images.push_back({"1x2 luma", jpegbuild::flatImage(flat), false});
  flat.components = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  flat.one_scan_per_component = true;
  images.push_back({"4:2:0 one scan each", jpegbuild::flatImage(flat), false});
  // A 4:2:2 image of other samples, read smoothed to fill the ring first.
  rmxtest::WRITE_REQUEST other;
  other.pixel_width = 2 * width;
  other.pixel_height = height + 3;
  other.pixels = noisyPixels(other.pixel_width, other.pixel_height, 3);
  other.jpeg_subsampling = RMX_SUBSAMPLING_422;
  std::vector<uint8_t> otherJpeg = rmxtest::writeJpeg(other).jpeg;

  const int32_t wholeImage[][4] = {{-1, -1, 0, 0},   {-1, -1, width, height}, {-3, 0, 0, height + 5},
                                   {0, -2, width + 1, 0}, {-1, 0, 0, 0},     {-70000, -70000, 70000, 70000}};
  const int32_t none[4] = {0, 0, 0, 0};
  for (IMAGE& image : images) {
    const int32_t channels = image.grey ? 1 : 3;
    const int32_t color = image.grey ? RMX_COLOR_GRAY : RMX_COLOR_BGR;
    for (const int32_t smoothing : {0, 1}) {
      for (const bool stops : {false, true}) {
        rmxtest::RECORD plain;
        const rmxtest::DECODED expected = readWholeBuffer(plain, image.jpeg, none, smoothing, stops, channels, color);
        ASSERT_EQ(expected.status, 0) << image.name;
        for (const auto& region : wholeImage) {
          SCOPED_TRACE(testing::Message() << image.name << (smoothing != 0 ? ", smoothed" : "")
                                          << (stops ? ", stopping" : "") << ", region " << region[0] << ","
                                          << region[1] << "," << region[2] << "," << region[3]);
          rmxtest::RECORD fresh;
          const rmxtest::DECODED got = readWholeBuffer(fresh, image.jpeg, region, smoothing, stops, channels, color);
          EXPECT_EQ(got.status, 0);
          EXPECT_TRUE(got.pixels == expected.pixels);
          // The ring of an earlier read, poisoned.
          rmxtest::RECORD reused;
          ASSERT_EQ(readWholeBuffer(reused, otherJpeg, none, 1, false, 3, RMX_COLOR_BGR).status, 0);
          const SMOOTH_RING* ring = reused.jp().smooth_ring;
          ASSERT_NE(ring, nullptr);
          std::memset(ring->storage, 0xA5, static_cast<size_t>(ring->storage_bytes));
          const rmxtest::DECODED again = readWholeBuffer(reused, image.jpeg, region, smoothing, stops, channels, color);
          EXPECT_EQ(again.status, 0);
          EXPECT_TRUE(again.pixels == expected.pixels);
        }
        // Clamped: a negative origin with real right and bottom edges.
        rmxtest::DECODED clamped, fromZero;
        for (const bool negative : {true, false}) {
          rmxtest::RECORD r;
          r.source(image.jpeg);
          rmxtest::DECODED& out = negative ? clamped : fromZero;
          r.pixels(out.pixels, 30, 20, channels, color);
          r.jp().roi_left = negative ? -5 : 0;
          r.jp().roi_top = negative ? -7 : 0;
          r.jp().roi_right = 30;
          r.jp().roi_bottom = 20;
          r.jp().smooth_upsampling = smoothing;
          out.status = rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER);
        }
        EXPECT_EQ(clamped.status, fromZero.status) << image.name;
        EXPECT_TRUE(clamped.pixels == fromZero.pixels) << image.name;
      }
    }
  }
}
