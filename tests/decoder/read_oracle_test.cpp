// rmxRead on streams made by libjpeg-turbo: what it refuses, what a parameters
// read reports, and the equalities that must hold between reads of the same
// image (restart markers added, interrupted after every MCU, file or memory,
// factors declared on a one-component frame, bottom-up rows).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "support/jpeg_fixtures.h"
#include "support/rmx_decode.h"
#include "support/rmx_record.h"

using fixtures::FixtureOptions;
using fixtures::JpegModel;
using rmxtest::decode;
using rmxtest::DecodeOptions;

namespace {

FixtureOptions options(JpegModel model, int32_t width, int32_t height) {
  FixtureOptions o;
  o.model = model;
  o.width = width;
  o.height = height;
  return o;
}

// The first frame header's precision byte and marker code.
void patchFrame(std::vector<uint8_t>& jpeg, uint8_t marker, uint8_t precision) {
  const ptrdiff_t sof = fixtures::findMarker(jpeg, 0xC0);
  ASSERT_GE(sof, 0);
  jpeg[sof + 1] = marker;
  jpeg[sof + 4] = precision;
}

}  // namespace

TEST(ReadOracle, RefusesFramesOutsideSequentialEightBit) {
  std::vector<uint8_t> base = fixtures::makeFixture(options(JpegModel::YCbCr, 24, 16));
  struct Case {
    const char* name;
    uint8_t marker;
    uint8_t precision;
  };
  for (const Case& c : {Case{"12-bit", 0xC0, 12}, Case{"12-bit extended", 0xC1, 12}, Case{"lossless", 0xC3, 8},
                        Case{"hierarchical", 0xC5, 8}, Case{"arithmetic", 0xC9, 8}}) {
    std::vector<uint8_t> jpeg = base;
    patchFrame(jpeg, c.marker, c.precision);
    EXPECT_EQ(decode(jpeg).status, RMX_STATUS_UNSUPPORTED_FRAME) << c.name;
  }
  FixtureOptions arithmetic = options(JpegModel::YCbCr, 24, 16);
  arithmetic.arithmetic = true;
  EXPECT_EQ(decode(fixtures::makeFixture(arithmetic)).status, RMX_STATUS_UNSUPPORTED_FRAME);
  std::vector<uint8_t> viaTool = fixtures::runJpegTool("cjpeg -arithmetic -grayscale",
                                                       fixtures::runJpegTool("djpeg -pnm", base));
  ASSERT_FALSE(viaTool.empty());
  EXPECT_EQ(decode(viaTool).status, RMX_STATUS_UNSUPPORTED_FRAME);
}

TEST(ReadOracle, ParametersReadReportsTheImage) {
  struct Case {
    const char* name;
    JpegModel model;
    int32_t h0, v0, h3, v3;
    int32_t channels;
    int32_t color;
    int32_t subsampling;
  };
  const Case cases[] = {
      {"grey", JpegModel::Gray, 1, 1, 1, 1, 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE},
      {"4:4:4", JpegModel::YCbCr, 1, 1, 1, 1, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_NONE},
      {"4:2:0", JpegModel::YCbCr, 2, 2, 1, 1, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420},
      {"4:2:2", JpegModel::YCbCr, 2, 1, 1, 1, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_422},
      {"4:4:0", JpegModel::YCbCr, 1, 2, 1, 1, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_OTHER},
      {"RGB with Adobe", JpegModel::Rgb, 1, 1, 1, 1, 3, RMX_COLOR_RGB, RMX_SUBSAMPLING_NONE},
      {"CMYK", JpegModel::Cmyk, 1, 1, 1, 1, 4, RMX_COLOR_CMYK, RMX_SUBSAMPLING_NONE},
      {"YCCK", JpegModel::Ycck, 1, 1, 1, 1, 4, RMX_COLOR_YCCK, RMX_SUBSAMPLING_NONE},
      {"YCCK 4:2:0", JpegModel::Ycck, 2, 2, 2, 2, 4, RMX_COLOR_YCCK, RMX_SUBSAMPLING_4204},
  };
  for (const Case& c : cases) {
    FixtureOptions o = options(c.model, 37, 29);
    o.h[0] = c.h0;
    o.v[0] = c.v0;
    o.h[3] = c.h3;
    o.v[3] = c.v3;
    std::vector<uint8_t> jpeg = fixtures::makeFixture(o);
    rmxtest::Record r;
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
  FixtureOptions progressive = options(JpegModel::YCbCr, 33, 17);
  progressive.progressive = true;
  progressive.h[0] = 2;
  progressive.v[0] = 2;
  std::vector<uint8_t> jpeg = fixtures::makeFixture(progressive);
  rmxtest::Record r;
  r.source(jpeg);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
  EXPECT_EQ(r.cp.jpeg_width, 33);
  EXPECT_EQ(r.cp.jpeg_subsampling, RMX_SUBSAMPLING_420);
}

TEST(ReadOracle, JfifThumbnailAndCommentFromLibjpeg) {
  FixtureOptions o = options(JpegModel::YCbCr, 40, 30);
  o.thumb_width = 3;
  o.thumb_height = 2;
  for (int i = 0; i < 18; ++i) o.thumb_rgb.push_back(static_cast<uint8_t>(10 * i));
  o.comment = "made by the test";
  std::vector<uint8_t> jpeg = fixtures::makeFixture(o);
  rmxtest::Record r;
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

// Layouts served by the decoder's generic output, so these equalities hold
// whatever specialised routines exist.
namespace {

struct Layout {
  const char* name;
  FixtureOptions fixture;
  DecodeOptions read;
};

std::vector<Layout> genericLayouts() {
  std::vector<Layout> layouts;
  layouts.push_back({"grey 37x29", options(JpegModel::Gray, 37, 29), {}});
  layouts.push_back({"grey 1x1", options(JpegModel::Gray, 1, 1), {}});
  DecodeOptions bgr;
  bgr.pixel_channels = 3;
  bgr.pixel_color = RMX_COLOR_BGR;
  layouts.push_back({"grey into BGR 17x17", options(JpegModel::Gray, 17, 17), bgr});
  layouts.push_back({"RGB into BGR 37x29", options(JpegModel::Rgb, 37, 29), bgr});
  FixtureOptions multiScan = options(JpegModel::Rgb, 37, 29);
  multiScan.non_interleaved = true;
  layouts.push_back({"one scan per component into BGR", multiScan, bgr});
  return layouts;
}

}  // namespace

TEST(ReadOracle, RestartMarkersAddedByJpegtranDecodeToTheSamePixels) {
  for (const Layout& layout : genericLayouts()) {
    std::vector<uint8_t> original = fixtures::makeFixture(layout.fixture);
    rmxtest::Decoded plain = decode(original, layout.read);
    ASSERT_EQ(plain.status, 0) << layout.name;
    for (const char* interval : {"1", "1B", "2B"}) {
      std::vector<uint8_t> restarted =
          fixtures::runJpegTool(std::string("jpegtran -restart ") + interval, original);
      ASSERT_FALSE(restarted.empty());
      ASSERT_GE(fixtures::findMarker(restarted, 0xDD), 0);
      rmxtest::Decoded withRestarts = decode(restarted, layout.read);
      ASSERT_EQ(withRestarts.status, 0) << layout.name << " restart " << interval;
      EXPECT_EQ(withRestarts.pixels, plain.pixels) << layout.name << " restart " << interval;
    }
  }
}

TEST(ReadOracle, InterruptAfterEveryMcuEqualsOneCall) {
  for (Layout layout : genericLayouts()) {
    for (int32_t restart : {0, 3}) {
      layout.fixture.restart_interval = restart;
      std::vector<uint8_t> jpeg = fixtures::makeFixture(layout.fixture);
      rmxtest::Decoded once = decode(jpeg, layout.read);
      ASSERT_EQ(once.status, 0) << layout.name;
      DecodeOptions stepwise = layout.read;
      stepwise.interrupt_every_mcu = true;
      rmxtest::Decoded stepped = decode(jpeg, stepwise);
      ASSERT_EQ(stepped.status, 0) << layout.name;
      EXPECT_EQ(stepped.pixels, once.pixels) << layout.name << " restart " << restart;
      // One call per MCU: N - 1 interrupted returns, then the one that completes.
      const int32_t mcus = ((layout.fixture.width + 7) / 8) * ((layout.fixture.height + 7) / 8);
      if (!layout.fixture.non_interleaved) EXPECT_EQ(stepped.calls, mcus) << layout.name;
    }
  }
}

TEST(ReadOracle, FileAndMemorySourcesGiveTheSamePixels) {
  std::vector<Layout> layouts = genericLayouts();
  // Large enough that the entropy-coded data crosses several 4096-byte chunks.
  FixtureOptions big = options(JpegModel::Gray, 300, 260);
  big.quality = 98;
  big.restart_interval = 7;
  layouts.push_back({"grey 300x260", big, {}});
  for (const Layout& layout : layouts) {
    std::vector<uint8_t> jpeg = fixtures::makeFixture(layout.fixture);
    rmxtest::Decoded fromMemory = decode(jpeg, layout.read);
    ASSERT_EQ(fromMemory.status, 0) << layout.name;
    DecodeOptions fromFile = layout.read;
    fromFile.file = fixtures::writeTempFile(jpeg, "source");
    rmxtest::Decoded viaFile = decode(jpeg, fromFile);
    std::remove(fromFile.file.c_str());
    ASSERT_EQ(viaFile.status, 0) << layout.name;
    EXPECT_EQ(viaFile.pixels, fromMemory.pixels) << layout.name;
  }
}

TEST(ReadOracle, BottomUpEqualsTopDownReversed) {
  for (const Layout& layout : genericLayouts()) {
    std::vector<uint8_t> jpeg = fixtures::makeFixture(layout.fixture);
    rmxtest::Decoded topDown = decode(jpeg, layout.read);
    DecodeOptions reversed = layout.read;
    reversed.bottom_up = true;
    rmxtest::Decoded bottomUp = decode(jpeg, reversed);
    ASSERT_EQ(topDown.status, 0) << layout.name;
    ASSERT_EQ(bottomUp.status, 0) << layout.name;
    const size_t row = topDown.pixels.size() / static_cast<size_t>(topDown.height);
    for (int32_t y = 0; y < topDown.height; ++y) {
      const auto* a = topDown.pixels.data() + static_cast<size_t>(y) * row;
      const auto* b = bottomUp.pixels.data() + static_cast<size_t>(topDown.height - 1 - y) * row;
      ASSERT_TRUE(std::equal(a, a + row, b)) << layout.name << " row " << y;
    }
  }
}

// T.81 A.2.2: a one-component scan has one block per MCU whatever factors the
// frame declares, so declaring 2x2 or 2x1 changes nothing in the pixels.
TEST(ReadOracle, GreyWithDeclaredFactorsDecodesAsOneByOne) {
  std::vector<uint8_t> pixels = fixtures::makePixels(37, 29, 1, 7);
  FixtureOptions plain = options(JpegModel::Gray, 37, 29);
  rmxtest::Decoded reference = decode(fixtures::encodeFixture(plain, pixels));
  ASSERT_EQ(reference.status, 0);
  for (auto [h, v] : {std::pair{2, 2}, std::pair{2, 1}, std::pair{1, 3}}) {
    FixtureOptions declared = plain;
    declared.h[0] = h;
    declared.v[0] = v;
    std::vector<uint8_t> jpeg = fixtures::encodeFixture(declared, pixels);
    const ptrdiff_t sof = fixtures::findMarker(jpeg, 0xC0);
    ASSERT_EQ(jpeg[sof + 11], (h << 4) | v);  // the factors really are in the header
    rmxtest::Decoded got = decode(jpeg);
    ASSERT_EQ(got.status, 0) << h << "x" << v;
    EXPECT_EQ(got.pixels, reference.pixels) << h << "x" << v;
  }
}

// A one-component-scan image goes channel by channel, so its scans must bring the
// components once each, in frame order.
// A component brought twice (and another never) is refused.
TEST(ReadOracle, OneComponentScansOfOneComponentTwiceAreRefused) {
  FixtureOptions o = options(JpegModel::Rgb, 24, 16);
  o.non_interleaved = true;
  const std::vector<uint8_t> jpeg = fixtures::makeFixture(o);
  DecodeOptions bgr;
  bgr.pixel_channels = 3;
  bgr.pixel_color = RMX_COLOR_BGR;
  ASSERT_EQ(decode(jpeg, bgr).status, 0);

  // The offsets of the three scan headers.
  std::vector<ptrdiff_t> scans;
  for (ptrdiff_t at = 0; at + 1 < static_cast<ptrdiff_t>(jpeg.size()); ++at) {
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
  std::vector<uint8_t> jpeg = fixtures::makeFixture(options(JpegModel::Gray, 50, 40));
  const std::string path = fixtures::writeTempFile(jpeg, "handover");
  rmxtest::Record r;
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  r.cp.jpeg_file_name = name.data();
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_FILE), 0);
  EXPECT_NE(r.jp().stream.file_handle, nullptr);
  std::vector<uint8_t> pixels;
  r.pixels(pixels, 50, 40, 1, RMX_COLOR_GRAY);
  r.cp.jpeg_file_name = nullptr;
  char other[] = "/nonexistent/file.jpg";
  r.cp.jpeg_file_name = other;  // the open file is used whatever the name says
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_FILE), 0);
  EXPECT_EQ(r.jp().stream.file_handle, nullptr);
  EXPECT_EQ(pixels, decode(jpeg).pixels);
  std::remove(path.c_str());
  rmxtest::Record missing;
  missing.cp.jpeg_file_name = other;
  EXPECT_EQ(rmxRead(&missing.cp, RMX_MODE_READ_PARAMS_FILE), RMX_STATUS_INVALID_FILE_NAME);
}

// Tables from one stream, image from another (abbreviated); APP0 is skipped whole
// in mode 6, so an EOI code inside it ends nothing.
TEST(ReadOracle, AbbreviatedFileReadUsesTablesFromATablesRead) {
  std::vector<uint8_t> full = fixtures::makeFixture(options(JpegModel::Gray, 32, 24));
  const ptrdiff_t sof = fixtures::findMarker(full, 0xC0);
  const ptrdiff_t sos = fixtures::findMarker(full, 0xDA);
  ASSERT_GT(sos, sof);
  // The image without its tables: SOI, an APP0 holding FF D9, then frame and scan on.
  std::vector<uint8_t> abbreviated = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x08, 'X', 'X', 0xFF, 0xD9, 0, 0};
  abbreviated.insert(abbreviated.end(), full.begin() + sof, full.end());
  const std::string path = fixtures::writeTempFile(abbreviated, "abbreviated");
  rmxtest::Record r;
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
  FixtureOptions o = options(JpegModel::YCbCr, 40, 30);
  o.thumb_width = 2;
  o.thumb_height = 2;
  o.thumb_rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<uint8_t> jpeg = fixtures::makeFixture(o);
  const std::string path = fixtures::writeTempFile(jpeg, "thumbnail");
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  rmxtest::Record r;
  std::vector<uint8_t> pixels;
  r.cp.jpeg_file_name = name.data();
  r.pixels(pixels, 2, 2, 3, RMX_COLOR_RGB);
  for (int pass = 0; pass < 2; ++pass) {
    std::fill(pixels.begin(), pixels.end(), 0);
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_THUMBNAIL_FILE), 0) << pass;
    EXPECT_EQ(pixels, o.thumb_rgb) << pass;
    EXPECT_NE(r.jp().stream.file_handle, nullptr);
  }
  rmxtest::Record tables;
  tables.cp.jpeg_file_name = name.data();
  ASSERT_EQ(rmxRead(&tables.cp, RMX_MODE_READ_TABLES_FILE), 0);
  EXPECT_EQ(tables.jp().stream.file_handle, nullptr);
  EXPECT_EQ(tables.jp().quant_table_count, 2);
  EXPECT_EQ(tables.jp().huffman_table_pairs, 0);  // libjpeg writes its DHT after the frame header
  std::remove(path.c_str());
}
