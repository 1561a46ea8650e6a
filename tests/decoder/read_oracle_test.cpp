// rmxRead on streams made by libjpeg-turbo: what it refuses, what a parameters
// read reports, and the equalities that must hold between reads of the same
// image (bottom-up rows, interrupted after every MCU, file or memory, restart
// markers added, factors declared on a one-component frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/jpeg_fixtures.h"
#include "support/libjpeg_oracle.h"
#include "support/rmx_decode.h"
#include "support/rmx_record.h"

using fixtures::FIXTURE_OPTIONS;
using fixtures::JPEG_MODEL;
using rmxtest::decode;
using rmxtest::DECODE_OPTIONS;

namespace {

FIXTURE_OPTIONS options(JPEG_MODEL model, int32_t width, int32_t height) {
  FIXTURE_OPTIONS o;
  o.model = model;
  o.width = width;
  o.height = height;
  return o;
}

// The first frame header's precision byte and marker code.
void patchFrame(std::vector<uint8_t>& jpeg, uint8_t marker, uint8_t precision) {
  const ptrdiff_t sof = fixtures::findMarker(jpeg, 0xC0);
  ASSERT_GE(sof, 0);
  jpeg[static_cast<size_t>(sof) + 1] = marker;
  jpeg[static_cast<size_t>(sof) + 4] = precision;
}

}  // namespace

TEST(ReadOracle, RefusesFramesOutsideSequentialEightBit) {
  std::vector<uint8_t> base = fixtures::makeFixture(options(JPEG_MODEL::YCbCr, 24, 16));
  struct CASE {
    const char* name;
    uint8_t marker;
    uint8_t precision;
  };
  for (const CASE& c : {CASE{"12-bit", 0xC0, 12}, CASE{"12-bit extended", 0xC1, 12}, CASE{"lossless", 0xC3, 8},
                        CASE{"hierarchical", 0xC5, 8}, CASE{"arithmetic", 0xC9, 8}}) {
    std::vector<uint8_t> jpeg = base;
    patchFrame(jpeg, c.marker, c.precision);
    EXPECT_EQ(decode(jpeg).status, RMX_STATUS_UNSUPPORTED_FRAME) << c.name;
  }
  FIXTURE_OPTIONS arithmetic = options(JPEG_MODEL::YCbCr, 24, 16);
  arithmetic.arithmetic = true;
  EXPECT_EQ(decode(fixtures::makeFixture(arithmetic)).status, RMX_STATUS_UNSUPPORTED_FRAME);
  std::vector<uint8_t> viaTool = fixtures::runJpegTool("cjpeg -arithmetic -grayscale",
                                                       fixtures::runJpegTool("djpeg -pnm", base));
  ASSERT_FALSE(viaTool.empty());
  EXPECT_EQ(decode(viaTool).status, RMX_STATUS_UNSUPPORTED_FRAME);
}

TEST(ReadOracle, ParametersReadReportsTheImage) {
  struct CASE {
    const char* name;
    JPEG_MODEL model;
    int32_t h0, v0, h3, v3;
    int32_t channels;
    int32_t color;
    int32_t subsampling;
  };
  const CASE cases[] = {
      {"grey", JPEG_MODEL::Gray, 1, 1, 1, 1, 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE},
      {"4:4:4", JPEG_MODEL::YCbCr, 1, 1, 1, 1, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_NONE},
      {"4:2:0", JPEG_MODEL::YCbCr, 2, 2, 1, 1, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420},
      {"4:2:2", JPEG_MODEL::YCbCr, 2, 1, 1, 1, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_422},
      {"4:4:0", JPEG_MODEL::YCbCr, 1, 2, 1, 1, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_OTHER},
      {"RGB with Adobe", JPEG_MODEL::RGB_PIXEL, 1, 1, 1, 1, 3, RMX_COLOR_RGB, RMX_SUBSAMPLING_NONE},
      {"CMYK", JPEG_MODEL::CMYK_PIXEL, 1, 1, 1, 1, 4, RMX_COLOR_CMYK, RMX_SUBSAMPLING_NONE},
      {"YCCK", JPEG_MODEL::Ycck, 1, 1, 1, 1, 4, RMX_COLOR_YCCK, RMX_SUBSAMPLING_NONE},
      {"YCCK 4:2:0", JPEG_MODEL::Ycck, 2, 2, 2, 2, 4, RMX_COLOR_YCCK, RMX_SUBSAMPLING_4204},
  };
  for (const CASE& c : cases) {
    FIXTURE_OPTIONS o = options(c.model, 37, 29);
    o.h[0] = c.h0;
    o.v[0] = c.v0;
    o.h[3] = c.h3;
    o.v[3] = c.v3;
    std::vector<uint8_t> jpeg = fixtures::makeFixture(o);
    rmxtest::RECORD r;
    r.source(jpeg);
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0) << c.name;
    EXPECT_EQ(r.cp.jpeg_width, 37) << c.name;
    EXPECT_EQ(r.cp.jpeg_height, 29) << c.name;
    EXPECT_EQ(r.cp.jpeg_channels, c.channels) << c.name;
    EXPECT_EQ(r.cp.jpeg_color, c.color) << c.name;
    EXPECT_EQ(r.cp.jpeg_subsampling, c.subsampling) << c.name;
    if (c.channels == 4) {
      EXPECT_EQ(r.cp.pixel_channels, 4) << c.name;
      EXPECT_EQ(r.cp.pixel_color, RMX_COLOR_CMYK) << c.name;
    }
  }
  // A progressive frame is described by a parameters read too.
  FIXTURE_OPTIONS progressive = options(JPEG_MODEL::YCbCr, 33, 17);
  progressive.progressive = true;
  progressive.h[0] = 2;
  progressive.v[0] = 2;
  std::vector<uint8_t> jpeg = fixtures::makeFixture(progressive);
  rmxtest::RECORD r;
  r.source(jpeg);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
  EXPECT_EQ(r.cp.jpeg_width, 33);
  EXPECT_EQ(r.cp.jpeg_subsampling, RMX_SUBSAMPLING_420);
}

TEST(ReadOracle, JfifThumbnailAndCommentFromLibjpeg) {
  FIXTURE_OPTIONS o = options(JPEG_MODEL::YCbCr, 40, 30);
  o.thumb_width = 3;
  o.thumb_height = 2;
  for (int i = 0; i < 18; ++i) o.thumb_rgb.push_back(static_cast<uint8_t>(10 * i));
  o.comment = "made by the test";
  std::vector<uint8_t> jpeg = fixtures::makeFixture(o);
  rmxtest::RECORD r;
  std::vector<uint8_t> pixels;
  char comment[64] = {};
  r.jp().jpeg_comment = comment;
  r.jp().jpeg_comment_size = sizeof comment;
  r.source(jpeg);
  r.pixels(pixels, 3, 2, 3, RMX_COLOR_RGB);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_THUMBNAIL_BUFFER), 0);
  EXPECT_EQ(pixels, o.thumb_rgb);
  EXPECT_EQ(std::string(comment, r.jp().jpeg_comment_size), o.comment);
  EXPECT_EQ(r.cp.jpeg_thumbnail_width, 3);
  EXPECT_EQ(r.cp.jpeg_width, 40);
}

// Reads of one image that must give the same pixels whatever route they take.
// The layouts cover the generic output, the colour kernels and the whole-image
// conversion of images with one scan per component; each is read once plainly,
// then in every variant below.
namespace {

struct LAYOUT {
  const char* name;
  FIXTURE_OPTIONS fixture;
  DECODE_OPTIONS read;
};

DECODE_OPTIONS into(int32_t channels, int32_t color) {
  DECODE_OPTIONS o;
  o.pixel_channels = channels;
  o.pixel_color = color;
  return o;
}

FIXTURE_OPTIONS oneScanPerComponent(FIXTURE_OPTIONS o) {
  o.non_interleaved = true;
  return o;
}

FIXTURE_OPTIONS withRestart(FIXTURE_OPTIONS o, int32_t interval) {
  o.restart_interval = interval;
  return o;
}

std::vector<LAYOUT> sameImageLayouts() {
  const DECODE_OPTIONS bgr = into(3, RMX_COLOR_BGR), rgb = into(3, RMX_COLOR_RGB);
  const DECODE_OPTIONS samples = into(3, RMX_COLOR_YCBCR), four = into(4, RMX_COLOR_CMYK);
  // Large enough that the entropy-coded data crosses several 4096-byte file chunks.
  FIXTURE_OPTIONS big = withRestart(options(JPEG_MODEL::Gray, 300, 260), 7);
  big.quality = 98;
  return {
      {"grey 37x29", options(JPEG_MODEL::Gray, 37, 29), {}},
      {"grey 1x1", options(JPEG_MODEL::Gray, 1, 1), {}},
      {"grey into BGR 17x17", options(JPEG_MODEL::Gray, 17, 17), bgr},
      {"grey 300x260 restart 7", big, {}},
      {"CMYK", options(JPEG_MODEL::CMYK_PIXEL, 37, 29), four},
      {"RGB into BGR", options(JPEG_MODEL::RGB_PIXEL, 37, 29), bgr},
      {"4:4:4 samples", options(JPEG_MODEL::YCbCr, 37, 29), samples},
      {"4:4:4 samples 1x1", options(JPEG_MODEL::YCbCr, 1, 1), samples},
      {"4:4:4 samples restart 3", withRestart(options(JPEG_MODEL::YCbCr, 37, 29), 3), samples},
      {"4:4:4 into BGR", options(JPEG_MODEL::YCbCr, 37, 29), bgr},
      {"4:4:4 into RGB 17x17", options(JPEG_MODEL::YCbCr, 17, 17), rgb},
      {"4:4:4 into RGB,255", options(JPEG_MODEL::YCbCr, 37, 29), four},
      {"4:4:4 20x17 restart 2 into BGR", withRestart(options(JPEG_MODEL::YCbCr, 20, 17), 2), bgr},
      {"YCCK into CMYK", options(JPEG_MODEL::Ycck, 37, 29), four},
      {"one scan per component: 4:4:4 samples", oneScanPerComponent(options(JPEG_MODEL::YCbCr, 37, 29)),
       samples},
      {"one scan per component: RGB into BGR", oneScanPerComponent(options(JPEG_MODEL::RGB_PIXEL, 37, 29)), bgr},
      {"one scan per component: 4:4:4 20x17 into BGR", oneScanPerComponent(options(JPEG_MODEL::YCbCr, 20, 17)),
       bgr},
      {"one scan per component: 4:4:4 into RGB,255", oneScanPerComponent(options(JPEG_MODEL::YCbCr, 37, 29)),
       four},
      {"one scan per component: YCCK into CMYK", oneScanPerComponent(options(JPEG_MODEL::Ycck, 37, 29)), four},
  };
}

// Calls an image read takes when it stops after every MCU (the layouts above are
// all sampled 1x1): each scan returns after every MCU but its last, which ends
// the scan, and the call goes on into the next scan and stops after its first MCU.
int32_t callsWhenInterruptedEveryMcu(const FIXTURE_OPTIONS& f) {
  const int32_t mcus = ((f.width + 7) / 8) * ((f.height + 7) / 8);
  const int32_t scans = f.non_interleaved ? fixtures::inputChannels(f.model) : 1;
  return scans * (mcus - 1) + 1;
}

constexpr int32_t kRestartEveryMcuRow = -1;

struct RUN_VARIANT {
  const char* name;
  bool bottom_up;            // rows stored bottom-up: the same rows reversed
  bool interrupt_every_mcu;
  bool from_file;
  int32_t restart_interval;  // in MCUs, or kRestartEveryMcuRow; 0 keeps the layout's
};

// The restart variants re-encode the same pixels with markers: libjpeg-turbo's
// coefficients do not depend on the interval, so neither do the pixels.
const RUN_VARIANT kVariants[] = {
    {"bottom-up rows", true, false, false, 0},
    {"interrupted after every MCU", false, true, false, 0},
    {"from a file", false, false, true, 0},
    {"restart every MCU row", false, false, false, kRestartEveryMcuRow},
    {"restart every MCU", false, false, false, 1},
    {"restart every 3 MCUs, interrupted", false, true, false, 3},
    {"bottom-up from a file, interrupted", true, true, true, 0},
};

}  // namespace

TEST(ReadOracle, ReadsOfOneImageAgree) {
  for (const LAYOUT& layout : sameImageLayouts()) {
    SCOPED_TRACE(layout.name);
    const std::vector<uint8_t> original = fixtures::makeFixture(layout.fixture);
    const rmxtest::DECODED plain = decode(original, layout.read);
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(plain.calls, 1);
    const size_t row = plain.pixels.size() / static_cast<size_t>(plain.height);
    for (const RUN_VARIANT& variant : kVariants) {
      SCOPED_TRACE(variant.name);
      std::vector<uint8_t> jpeg = original;
      if (variant.restart_interval != 0) {
        FIXTURE_OPTIONS restarted = layout.fixture;
        restarted.restart_interval = variant.restart_interval == kRestartEveryMcuRow
                                         ? (restarted.width + 7) / 8
                                         : variant.restart_interval;
        jpeg = fixtures::makeFixture(restarted);
        ASSERT_GE(fixtures::findMarker(jpeg, 0xDD), 0);
      }
      DECODE_OPTIONS o = layout.read;
      o.bottom_up = variant.bottom_up;
      o.interrupt_every_mcu = variant.interrupt_every_mcu;
      if (variant.from_file) o.file = fixtures::writeTempFile(jpeg, "variant");
      const rmxtest::DECODED got = decode(jpeg, o);
      if (variant.from_file) std::remove(o.file.c_str());
      ASSERT_EQ(got.status, 0);
      EXPECT_EQ(got.calls, variant.interrupt_every_mcu ? callsWhenInterruptedEveryMcu(layout.fixture) : 1);
      ASSERT_EQ(got.pixels.size(), plain.pixels.size());
      for (int32_t y = 0; y < plain.height; ++y) {
        const int32_t stored = variant.bottom_up ? plain.height - 1 - y : y;
        const auto* want = plain.pixels.data() + static_cast<size_t>(y) * row;
        ASSERT_TRUE(std::equal(want, want + row, got.pixels.data() + static_cast<size_t>(stored) * row))
            << "row " << y;
      }
    }
  }
}

// T.81 A.2.2: a one-component scan has one block per MCU whatever factors the
// frame declares, so declaring 2x2, 2x1 or 1x3 changes nothing in the pixels.
TEST(ReadOracle, GreyWithDeclaredFactorsDecodesAsOneByOne) {
  std::vector<uint8_t> pixels = fixtures::makePixels(37, 29, 1, 7);
  FIXTURE_OPTIONS plain = options(JPEG_MODEL::Gray, 37, 29);
  rmxtest::DECODED reference = decode(fixtures::encodeFixture(plain, pixels));
  ASSERT_EQ(reference.status, 0);
  for (auto [h, v] : {std::pair{2, 2}, std::pair{2, 1}, std::pair{1, 3}}) {
    SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(v));
    FIXTURE_OPTIONS declared = plain;
    declared.h[0] = h;
    declared.v[0] = v;
    std::vector<uint8_t> jpeg = fixtures::encodeFixture(declared, pixels);
    const ptrdiff_t sof = fixtures::findMarker(jpeg, 0xC0);
    ASSERT_GE(sof, 0);
    ASSERT_EQ(jpeg[static_cast<size_t>(sof) + 11], (h << 4) | v);  // the factors really are in the header
    rmxtest::DECODED got = decode(jpeg);
    ASSERT_EQ(got.status, 0);
    EXPECT_EQ(got.pixels, reference.pixels);
    EXPECT_LE(oracle::compare(got.pixels, oracle::decode(jpeg, JCS_GRAYSCALE).pixels).max, 1);
  }
}

// A one-component-scan image goes channel by channel, so its scans must bring the
// components once each, in frame order.
// A component brought twice (and another never) is refused.
TEST(ReadOracle, OneComponentScansOfOneComponentTwiceAreRefused) {
  FIXTURE_OPTIONS o = options(JPEG_MODEL::RGB_PIXEL, 24, 16);
  o.non_interleaved = true;
  const std::vector<uint8_t> jpeg = fixtures::makeFixture(o);
  DECODE_OPTIONS bgr;
  bgr.pixel_channels = 3;
  bgr.pixel_color = RMX_COLOR_BGR;
  ASSERT_EQ(decode(jpeg, bgr).status, 0);

  // The offsets of the three scan headers.
  std::vector<size_t> scans;
  for (size_t at = 0; at + 1 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) scans.push_back(at);
  }
  ASSERT_EQ(scans.size(), 3u);
  std::vector<uint8_t> secondFirst = jpeg;  // first scan claims component 2
  secondFirst[scans[0] + 5] = jpeg[scans[1] + 5];
  EXPECT_EQ(decode(secondFirst, bgr).status, RMX_STATUS_DATA_ERROR);
  std::vector<uint8_t> lumaTwice = jpeg;  // second scan decodes component 1 again
  lumaTwice[scans[1] + 5] = jpeg[scans[0] + 5];
  EXPECT_EQ(decode(lumaTwice, bgr).status, RMX_STATUS_DATA_ERROR);
}

// Modes 0 then 2 on one record: the image read continues from the open file.
TEST(ReadOracle, ParametersReadFromAFileHandsTheOpenFileToTheImageRead) {
  std::vector<uint8_t> jpeg = fixtures::makeFixture(options(JPEG_MODEL::Gray, 50, 40));
  const std::string path = fixtures::writeTempFile(jpeg, "handover");
  rmxtest::RECORD r;
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  r.cp.jpeg_file_name = name.data();
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_FILE), 0);
  EXPECT_NE(r.jp().stream.file_handle, nullptr);
  std::vector<uint8_t> pixels;
  r.pixels(pixels, 50, 40, 1, RMX_COLOR_GRAY);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_FILE), 0);
  EXPECT_EQ(r.jp().stream.file_handle, nullptr);
  EXPECT_EQ(pixels, decode(jpeg).pixels);
  // An image read naming another file is no continuation: the open file is
  // closed and the named one opened.
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_FILE), 0);
  char other[] = "/nonexistent/file.jpg";
  r.cp.jpeg_file_name = other;
  EXPECT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_FILE), RMX_STATUS_INVALID_FILE_NAME);
  EXPECT_EQ(r.jp().stream.file_handle, nullptr);
  std::remove(path.c_str());
}

// Tables from one stream, image from another (abbreviated); APP0 is skipped whole
// in mode 6, so an EOI code inside it ends nothing.
TEST(ReadOracle, AbbreviatedFileReadUsesTablesFromATablesRead) {
  std::vector<uint8_t> full = fixtures::makeFixture(options(JPEG_MODEL::Gray, 32, 24));
  const ptrdiff_t sof = fixtures::findMarker(full, 0xC0);
  const ptrdiff_t sos = fixtures::findMarker(full, 0xDA);
  ASSERT_GT(sos, sof);
  // The image without its tables: SOI, an APP0 holding FF D9, then frame and scan on.
  std::vector<uint8_t> abbreviated = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x08, 'X', 'X', 0xFF, 0xD9, 0, 0};
  abbreviated.reserve(abbreviated.size() + full.size());  // (GCC 12 warns of insert into a known size otherwise)
  abbreviated.insert(abbreviated.end(), full.begin() + sof, full.end());
  const std::string path = fixtures::writeTempFile(abbreviated, "abbreviated");
  rmxtest::RECORD r;
  r.source(full);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_TABLES_BUFFER), 0);
  std::vector<uint8_t> pixels;
  r.pixels(pixels, 32, 24, 1, RMX_COLOR_GRAY);
  r.cp.jpeg_channels = 1;
  r.cp.jpeg_color = RMX_COLOR_GRAY;
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  r.cp.jpeg_file_name = name.data();
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_ABBREVIATED_FILE), 0);
  std::remove(path.c_str());
  EXPECT_EQ(pixels, decode(full).pixels);
}

// File forms of the reads that stop early: a thumbnail read leaves the file open
// at the first scan and the next one rewinds it; a tables read closes it. (Any
// other read on a record with an open file continues from where that file stands.)
TEST(ReadOracle, ThumbnailAndTablesReadsFromAFile) {
  FIXTURE_OPTIONS o = options(JPEG_MODEL::YCbCr, 40, 30);
  o.thumb_width = 2;
  o.thumb_height = 2;
  o.thumb_rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<uint8_t> jpeg = fixtures::makeFixture(o);
  const std::string path = fixtures::writeTempFile(jpeg, "thumbnail");
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  rmxtest::RECORD r;
  std::vector<uint8_t> pixels;
  r.cp.jpeg_file_name = name.data();
  r.pixels(pixels, 2, 2, 3, RMX_COLOR_RGB);
  for (int pass = 0; pass < 2; ++pass) {
    std::fill(pixels.begin(), pixels.end(), 0);
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_THUMBNAIL_FILE), 0) << pass;
    EXPECT_EQ(pixels, o.thumb_rgb) << pass;
    EXPECT_NE(r.jp().stream.file_handle, nullptr);
  }
  rmxtest::RECORD tables;
  tables.cp.jpeg_file_name = name.data();
  ASSERT_EQ(rmxRead(&tables.cp, RMX_MODE_READ_TABLES_FILE), 0);
  EXPECT_EQ(tables.jp().stream.file_handle, nullptr);
  EXPECT_EQ(tables.jp().quant_table_count, 2);
  EXPECT_EQ(tables.jp().huffman_table_pairs, 0);  // libjpeg writes its DHT after the frame header
  std::remove(path.c_str());
}
