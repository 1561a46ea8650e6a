// Progressive reads checked against libjpeg-turbo, exactly: the quantised
// coefficients equal jpeg_read_coefficients for the scripts cjpeg -progressive
// and jpegtran -scans write, and a progressive file decodes to the very pixels
// of its baseline transcode (the same coefficients coded sequentially) in every
// pixel layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/scan_record.h"
#include "rmx.h"
#include "support/jpeg_fixtures.h"
#include "support/libjpeg_oracle.h"
#include "support/rmx_decode.h"
#include "support/rmx_record.h"
#include "support/sizes.h"

namespace {

using fixtures::FIXTURE_OPTIONS;
using fixtures::JPEG_MODEL;

// The factors go in two groups: h0 and v0 for components 0 and 3, h12 and v12 for components 1 and
// 2. A YCCK image asked for 2x2 therefore gets 2x2, 1x1, 1x1, 2x2, with K sampled like Y.
FIXTURE_OPTIONS options(JPEG_MODEL model, int32_t width, int32_t height, int32_t h0 = 1,
                       int32_t v0 = 1, int32_t h12 = 1, int32_t v12 = 1) {
  FIXTURE_OPTIONS o;
  o.model = model;
  o.width = width;
  o.height = height;
  o.h[0] = o.h[3] = h0;
  o.v[0] = o.v[3] = v0;
  o.h[1] = o.h[2] = h12;
  o.v[1] = o.v[2] = v12;
  return o;
}

// A baseline fixture recoded by jpegtran with a scan script (and restart
// interval, when not empty).
std::vector<uint8_t> withScript(const std::vector<uint8_t>& baseline, const std::string& script,
                                const std::string& restart = "") {
  // jpegtran takes its scan script from a file, which has to exist until the tool has run, so it
  // is removed only after runJpegTool returns.
  const std::string path = fixtures::writeTempFile(
      std::vector<uint8_t>(script.begin(), script.end()), "scans");
  std::string command = "jpegtran -scans " + path;
  // jpegtran counts a plain number in MCU rows and a number followed by B in MCUs.
  if (!restart.empty()) command += " -restart " + restart;
  std::vector<uint8_t> out = fixtures::runJpegTool(command, baseline);
  std::remove(path.c_str());
  return out;
}

// Each entry reads components: first-last coefficient, Ah, Al. Here every coefficient comes at
// full precision (Al 0), with the AC band of component 0 split in two. AC scans name a single
// component, as progressive JPEG demands; only DC scans may interleave several.
const char* const kSpectralOnly =
    "0,1,2: 0-0, 0, 0; 0: 1-5, 0, 0; 0: 6-63, 0, 0; 1: 1-63, 0, 0; 2: 1-63, 0, 0;";
// The first four scans send values without their low three bits, then each group of four adds one
// bit, its Ah being the Al of the group before. A coefficient of 13 arrives as 1, then 3, 6 and
// 13.
const char* const kApproximationToThree =
    "0,1,2: 0-0, 0, 3; 0: 1-63, 0, 3; 1: 1-63, 0, 3; 2: 1-63, 0, 3;"
    "0,1,2: 0-0, 3, 2; 0: 1-63, 3, 2; 1: 1-63, 3, 2; 2: 1-63, 3, 2;"
    "0,1,2: 0-0, 2, 1; 0: 1-63, 2, 1; 1: 1-63, 2, 1; 2: 1-63, 2, 1;"
    "0,1,2: 0-0, 1, 0; 0: 1-63, 1, 0; 1: 1-63, 1, 0; 2: 1-63, 1, 0;";
// DC scans of one component each, out of frame order, and a band split.
const char* const kDcPerComponent =
    "2: 0-0, 0, 1; 0: 0-0, 0, 1; 1: 0-0, 0, 1; 1: 1-63, 0, 0; 0: 1-2, 0, 0;"
    "0: 3-63, 0, 1; 2: 1-63, 0, 0; 1,2: 0-0, 1, 0; 0: 0-0, 1, 0; 0: 3-63, 1, 0;";
// The AC bands 1-9 and 10-63 start apart and are refined together as 1-63, so a refinement scan
// crosses the border between two earlier scans.
const char* const kGreyScript =
    "0: 0-0, 0, 1; 0: 1-9, 0, 2; 0: 10-63, 0, 2; 0: 1-63, 2, 1; 0: 0-0, 1, 0; 0: 1-63, 1, 0;";

struct COEFFICIENT_CASE {
  const char* name;
  FIXTURE_OPTIONS fixture;
  const char* script;  // null: cjpeg -progressive's script (jpeg_simple_progression)
  // Handed to jpegtran's -restart; must not be null, since makeProgressive reads its first
  // character.
  const char* restart;
};

// Three routes to a progressive file: the encoder writes it directly when the case has neither
// script nor restart; jpegtran -progressive recodes a baseline when only a restart is given;
// withScript handles each case with a script.
std::vector<uint8_t> makeProgressive(const COEFFICIENT_CASE& c) {
  FIXTURE_OPTIONS o = c.fixture;
  if (c.script == nullptr && c.restart[0] == '\0') {
    o.progressive = true;
    return fixtures::makeFixture(o);
  }
  const std::vector<uint8_t> baseline = fixtures::makeFixture(o);
  if (c.script == nullptr) {
    return fixtures::runJpegTool(std::string("jpegtran -progressive -restart ") + c.restart, baseline);
  }
  return withScript(baseline, c.script, c.restart);
}

// Many sizes leave partial MCUs. At 37x29 with 2x2 factors the interleaved DC scan covers 6x4 luma
// blocks, but the luma AC scans only 5x4, so the decoder must step over the padding blocks.
std::vector<COEFFICIENT_CASE> coefficientCases() {
  return {
      {"4:2:0 simple", options(JPEG_MODEL::YCbCr, 37, 29, 2, 2), nullptr, ""},
      {"4:2:2 simple", options(JPEG_MODEL::YCbCr, 50, 17, 2, 1), nullptr, ""},
      {"4:4:4 simple", options(JPEG_MODEL::YCbCr, 20, 20), nullptr, ""},
      {"grey simple", options(JPEG_MODEL::Gray, 33, 9), nullptr, ""},
      {"YCCK simple", options(JPEG_MODEL::Ycck, 19, 23, 2, 2), nullptr, ""},
      {"1x1 image", options(JPEG_MODEL::YCbCr, 1, 1, 2, 2), nullptr, ""},
      {"4x1 2x1 2x1", options(JPEG_MODEL::YCbCr, 75, 13, 4, 1, 2, 1), nullptr, ""},
      {"1x2 1x1 1x1", options(JPEG_MODEL::YCbCr, 21, 35, 1, 2), nullptr, ""},
      {"spectral selection", options(JPEG_MODEL::YCbCr, 44, 27, 2, 2), kSpectralOnly, ""},
      {"approximation to Al 3", options(JPEG_MODEL::YCbCr, 41, 30, 2, 1), kApproximationToThree, ""},
      {"DC per component", options(JPEG_MODEL::YCbCr, 35, 33, 2, 2), kDcPerComponent, ""},
      {"grey script", options(JPEG_MODEL::Gray, 70, 20), kGreyScript, ""},
      {"restart every MCU", options(JPEG_MODEL::YCbCr, 37, 29, 2, 2), nullptr, "1"},
      {"restart 3 in scripts", options(JPEG_MODEL::YCbCr, 45, 26, 2, 2), kApproximationToThree, "3"},
      {"restart every row", options(JPEG_MODEL::YCbCr, 60, 40, 2, 1), kDcPerComponent, "1B"},
      // Scans of several kilobytes: refinements decode runs of blocks per call.
      {"larger image", options(JPEG_MODEL::YCbCr, 360, 250, 2, 2), nullptr, ""},
      {"larger, approximation, restarts", options(JPEG_MODEL::YCbCr, 330, 270, 2, 1), kApproximationToThree, "7"},
  };
}

// The quantised coefficients rmx delivers into raw planes of kind 0, per
// component as oracle::COMPONENT_COEFFICIENTS lays them out.
std::vector<std::vector<int16_t>> readRawCoefficients(std::vector<uint8_t>& jpeg,
                                                      const std::vector<oracle::COMPONENT_COEFFICIENTS>& shape,
                                                      int32_t* status) {
  // The largest factors fix the MCU size, and with it the size of the planes.
  int32_t maxH = 1, maxV = 1;
  for (const auto& e : shape) {
    maxH = std::max(maxH, e.h_sampling);
    maxV = std::max(maxV, e.v_sampling);
  }
  rmxtest::RECORD r;
  r.source(jpeg);
  *status = rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER);
  // The result is empty on failure, so a caller must check the status before indexing it by
  // component.
  if (*status != 0) return {};
  // Rounds up to whole MCUs: width 37 with a largest factor of 2 gives (37 + 15) / 16 = 3.
  const int32_t perRow = (r.cp.jpeg_width + 8 * maxH - 1) / (8 * maxH);
  const int32_t rows = (r.cp.jpeg_height + 8 * maxV - 1) / (8 * maxV);
  std::vector<std::vector<int16_t>> planes(shape.size());
  RAW_PLANES raw{};
  raw.plane_kind = RMX_PLANE_KIND_COEFFICIENTS;
  for (size_t k = 0; k < shape.size(); ++k) {
    // The only component of an image has one block per MCU whatever its factors, so it counts as
    // 1x1.
    const int32_t h = shape.size() == 1 ? 1 : shape[k].h_sampling;
    const int32_t v = shape.size() == 1 ? 1 : shape[k].v_sampling;
    // Planes cover the padded MCU grid and not just the image. The fill lies outside the range of
    // 8-bit JPEG coefficients, so a value the read never wrote shows up as a mismatch.
    planes[k].assign(rmxtest::sizeProduct(perRow, h, 8, rows, v, 8), 0x7777);
    raw.planes[k] = planes[k].data();
  }
  std::vector<uint8_t> pixels;
  r.pixels(pixels, r.cp.jpeg_width, r.cp.jpeg_height, r.cp.pixel_channels, r.cp.pixel_color);
  // The record keeps a pointer to this local, which in turn points into planes; neither may move
  // or go away before the read below is done.
  r.jp().raw_planes = &raw;
  *status = rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER);
  std::vector<std::vector<int16_t>> result(shape.size());
  for (size_t k = 0; k < shape.size(); ++k) {
    const int32_t h = shape.size() == 1 ? 1 : shape[k].h_sampling;
    const size_t pitch = rmxtest::sizeProduct(perRow, h, 8);
    // Walks the component's own blocks only, leaving out the padding at the right and bottom,
    // because the oracle's list has none: 5 of the 6 luma blocks across in the 37-pixel case.
    for (int32_t by = 0; by < shape[k].height_in_blocks; ++by) {
      for (int32_t bx = 0; bx < shape[k].width_in_blocks; ++bx) {
        for (int32_t i = 0; i < 64; ++i) {
          // Each block lies in the plane as an 8x8 square, coefficient i at row i / 8 and column i
          // % 8. Block row 1, block column 2, i = 10 is read from plane row 9, column 18.
          result[k].push_back(planes[k][static_cast<size_t>(by * 8 + i / 8) * pitch + static_cast<size_t>(bx * 8 + i % 8)]);
        }
      }
    }
  }
  return result;
}

}  // namespace

TEST(ProgressiveDecodeOracle, CoefficientsEqualLibjpeg) {
  for (const COEFFICIENT_CASE& c : coefficientCases()) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> jpeg = makeProgressive(c);
    ASSERT_FALSE(jpeg.empty());
    // 0xC2 is the progressive frame header; without it the case would pass without testing a
    // progressive read.
    ASSERT_GE(fixtures::findMarker(jpeg, 0xC2), 0);
    const std::vector<oracle::COMPONENT_COEFFICIENTS> expected = oracle::readCoefficients(jpeg);
    // Starts as a failure, so a status that was never set can't pass for success.
    int32_t status = -100;
    const std::vector<std::vector<int16_t>> ours = readRawCoefficients(jpeg, expected, &status);
    ASSERT_EQ(status, 0);
    for (size_t k = 0; k < expected.size(); ++k) {
      // Sizes first: std::mismatch with three iterators reads as many values from the second range
      // as the first one holds.
      ASSERT_EQ(ours[k].size(), expected[k].blocks.size());
      const auto mismatch = std::mismatch(ours[k].begin(), ours[k].end(), expected[k].blocks.begin());
      // Divide the reported index by 64 for the block; the remainder is the coefficient. Value 200
      // is coefficient 8 of block 3.
      EXPECT_TRUE(mismatch.first == ours[k].end())
          << "component " << k << " differs at value " << (mismatch.first - ours[k].begin());
    }
  }
}

TEST(ProgressiveDecodeOracle, PixelsEqualTheBaselineTranscodeInEveryLayout) {
  struct LAYOUT {
    const char* name;
    int32_t channels;
    int32_t color;
    bool bottom_up;
  };
  const LAYOUT colourLayouts[] = {{"BGR", 3, RMX_COLOR_BGR, false},  {"RGB", 3, RMX_COLOR_RGB, false},
                                  {"RGBA", 4, RMX_COLOR_CMYK, false}, {"grey", 1, RMX_COLOR_GRAY, false},
                                  {"BGR bottom-up", 3, RMX_COLOR_BGR, true},
                                  {"samples", 3, RMX_COLOR_YCBCR, false}};
  const LAYOUT greyLayouts[] = {{"grey", 1, RMX_COLOR_GRAY, false}, {"BGR", 3, RMX_COLOR_BGR, false},
                                {"RGBA", 4, RMX_COLOR_CMYK, true}};
  const LAYOUT cmykLayouts[] = {{"CMYK", 4, RMX_COLOR_CMYK, false}, {"CMYK bottom-up", 4, RMX_COLOR_CMYK, true}};
  struct IMAGE {
    const char* name;
    FIXTURE_OPTIONS fixture;
    // Points to one of the tables above, which differ in length, hence the count beside it.
    const LAYOUT* layouts;
    size_t layout_count;
  };
  const IMAGE images[] = {
      {"4:2:0", options(JPEG_MODEL::YCbCr, 45, 31, 2, 2), colourLayouts, std::size(colourLayouts)},
      {"4:2:2", options(JPEG_MODEL::YCbCr, 33, 18, 2, 1), colourLayouts, std::size(colourLayouts)},
      {"4:4:4", options(JPEG_MODEL::YCbCr, 25, 14), colourLayouts, std::size(colourLayouts)},
      {"1x2", options(JPEG_MODEL::YCbCr, 19, 35, 1, 2), colourLayouts, std::size(colourLayouts)},
      {"4x1 2x1", options(JPEG_MODEL::YCbCr, 70, 12, 4, 1, 2, 1), colourLayouts, std::size(colourLayouts)},
      {"RGB", options(JPEG_MODEL::RGB_PIXEL, 23, 17), colourLayouts, std::size(colourLayouts)},
      {"grey", options(JPEG_MODEL::Gray, 29, 13), greyLayouts, std::size(greyLayouts)},
      {"YCCK 4:2:0", options(JPEG_MODEL::Ycck, 27, 21, 2, 2), cmykLayouts, std::size(cmykLayouts)},
      {"CMYK", options(JPEG_MODEL::CMYK_PIXEL, 16, 9), cmykLayouts, std::size(cmykLayouts)},
  };
  for (const IMAGE& image : images) {
    FIXTURE_OPTIONS o = image.fixture;
    o.progressive = true;
    const std::vector<uint8_t> progressive = fixtures::makeFixture(o);
    // Without options jpegtran copies the coefficients into a sequential file, so a difference in
    // pixels can only come from how the two files are read.
    const std::vector<uint8_t> baseline = fixtures::runJpegTool("jpegtran", progressive);
    ASSERT_EQ(fixtures::findMarker(baseline, 0xC2), -1);
    for (size_t i = 0; i < image.layout_count; ++i) {
      // At every scale: the reduced reads of both take their MCUs from
      // different places (the coefficient buffer, the Huffman decoder).
      for (int32_t scale : {1, 2, 4, 8}) {
        const LAYOUT& layout = image.layouts[i];
        SCOPED_TRACE(std::string(image.name) + " into " + layout.name + " at 1/" + std::to_string(scale));
        rmxtest::DECODE_OPTIONS read;
        read.pixel_channels = layout.channels;
        read.pixel_color = layout.color;
        read.bottom_up = layout.bottom_up;
        read.scale = scale;
        const rmxtest::DECODED expected = rmxtest::decode(baseline, read);
        const rmxtest::DECODED ours = rmxtest::decode(progressive, read);
        // Refusals are compared too: a layout refused for the baseline file must be refused with
        // the same status for the progressive one.
        ASSERT_EQ(expected.status, ours.status);
        if (expected.status != 0) continue;  // a layout this image does not serve
        EXPECT_EQ(ours.pixels, expected.pixels);
      }
    }
  }
}

// Interrupted after every MCU (DC scans) or MCU row (one-component scans),
// from a file or from memory, with restarts: the same pixels as one call.
TEST(ProgressiveDecodeOracle, InterruptedAndFileReadsEqualOneCall) {
  FIXTURE_OPTIONS o = options(JPEG_MODEL::YCbCr, 150, 70, 2, 2);
  o.quality = 97;  // enough data to cross several file chunks
  const std::vector<uint8_t> baseline = fixtures::makeFixture(o);
  // Sixteen scans, with DC and AC refinements, so the interrupted read has to resume in scans of
  // each kind.
  const std::vector<uint8_t> jpeg = withScript(baseline, kApproximationToThree, "2");
  ASSERT_FALSE(jpeg.empty());
  const rmxtest::DECODED once = rmxtest::decode(jpeg);
  ASSERT_EQ(once.status, 0);
  // Ties the one-call result to the baseline transcode; the stepwise and file reads below are then
  // compared with it alone.
  EXPECT_EQ(once.pixels, rmxtest::decode(fixtures::runJpegTool("jpegtran", jpeg)).pixels);
  rmxtest::DECODE_OPTIONS stepwise;
  stepwise.interrupt_every_mcu = true;
  const rmxtest::DECODED stepped = rmxtest::decode(jpeg, stepwise);
  ASSERT_EQ(stepped.status, 0);
  EXPECT_EQ(stepped.pixels, once.pixels);
  // 150x70 with 16x16 MCUs is 10 by 5, so a single interleaved DC scan already has 50 MCUs to stop
  // after.
  EXPECT_GT(stepped.calls, 10 * 5);
  rmxtest::DECODE_OPTIONS file;
  file.file = fixtures::writeTempFile(jpeg, "progressive");
  const rmxtest::DECODED fromFile = rmxtest::decode(jpeg, file);
  // Removed before the assertions, so a failing one leaves no file behind.
  std::remove(file.file.c_str());
  ASSERT_EQ(fromFile.status, 0);
  EXPECT_EQ(fromFile.pixels, once.pixels);
}

// A real progressive file cut at many points: a status every time, and nothing
// written outside the buffers (the sanitised build checks).
TEST(ProgressiveDecodeOracle, TruncatedFilesReturnAStatus) {
  FIXTURE_OPTIONS o = options(JPEG_MODEL::YCbCr, 61, 47, 2, 2);
  o.progressive = true;
  const std::vector<uint8_t> jpeg = fixtures::makeFixture(o);
  const rmxtest::DECODED whole = rmxtest::decode(jpeg);
  // The uncut file must decode, or the statuses below would say nothing about the cuts.
  ASSERT_EQ(whole.status, 0);
  // Limits the loop to about 150 cuts whatever the file's size; the added 1 keeps the step above
  // zero for a short file. 3000 bytes give a step of 21 and 143 cuts.
  const size_t step = jpeg.size() / 150 + 1;
  // The shortest part keeps the two bytes of the SOI marker.
  for (size_t cut = 2; cut < jpeg.size(); cut += step) {
    const std::vector<uint8_t> part(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(cut));
    const rmxtest::DECODED d = rmxtest::decode(part);
    // A cut read may return zero or a negative status, but not a positive one.
    EXPECT_LE(d.status, 0) << cut;
  }
}
