// Whole-image sequential reads checked against libjpeg-turbo.
//
// Fixtures are made at test time. Pixels must agree with libjpeg-turbo's
// accurate integer IDCT without fancy upsampling within a small tolerance (the
// colour arithmetic differs); coefficients, and the samples of reads without
// colour conversion, follow from the same integer steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/scan_record.h"
#include "rmx.h"
#include "support/jpeg_fixtures.h"
#include "support/libjpeg_oracle.h"
#include "support/libjpeg_session.h"
#include "support/sizes.h"

namespace {

using fixtures::FIXTURE_OPTIONS;
using fixtures::JPEG_MODEL;

// Result of one readImage call. The pixels are always put in top-down order, so callers compare
// them with the oracle's rows whichever direction was requested.
struct READ {
  // Stays at -100 only when rmxInit fails; after that it holds the status of the last rmxRead
  // made.
  int32_t status = -100;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // top-down rows of `channels` bytes, no padding
};

// Choices for the second, pixel-carrying read. Setting file changes only that read: the parameters
// read still takes the bytes in memory, so both must hold the same image.
struct READ_OPTIONS {
  int32_t pixel_color = RMX_COLOR_BGR;
  int32_t channels = 3;
  bool bottom_up = false;
  std::string file;      // read from this file (mode 2) instead of memory (mode 3)
  RAW_PLANES* raw = nullptr;
};

// Learns the image's description with a parameters read, then reads the pixels.
READ readImage(const std::vector<uint8_t>& jpeg, const READ_OPTIONS& o) {
  // Two reads share one record: the first fills in the JPEG's size, which fixes how large the
  // pixel buffer must be, and the second decodes into it. A failure in the first returns early
  // with empty pixels, so callers check status before they use the pixels.
  READ result;
  auto record = std::make_unique<CODEC_PROPERTIES>();
  CODEC_PROPERTIES* cp = record.get();
  if (rmxInit(cp) != 0) return result;
  // The record holds a pointer to mutable bytes, hence the cast. The caller's vector has to stay
  // alive until both reads are done.
  cp->jpeg_buffer = const_cast<uint8_t*>(jpeg.data());
  cp->jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  result.status = rmxRead(cp, RMX_MODE_READ_PARAMS_BUFFER);
  if (result.status != 0) {
    rmxFree(cp);
    return result;
  }
  result.width = cp->jpeg_width;
  result.height = cp->jpeg_height;
  // Rows are packed without padding. A 37 x 29 image of 3 channels has a stride of 111, and the
  // buffer below takes 111 * 31 = 3441 bytes with the two spare rows.
  const size_t stride = rmxtest::sizeProduct(result.width, o.channels);
  const size_t rows = static_cast<size_t>(result.height);
  // One spare row on each side catches a store outside the image (AddressSanitizer
  // does the rest in the sanitised build).
  std::vector<uint8_t> buffer(stride * (rows + 2), 0x5A);
  // The image starts one row into the buffer, leaving the first spare row in front of it and the
  // other behind its last row.
  uint8_t* first = buffer.data() + stride;
  cp->pixel_buffer = first;
  cp->pixel_width = result.width;
  // A negative height asks for bottom-up rows. The buffer pointer stays at the lowest address in
  // both directions, so the spare rows guard both.
  cp->pixel_height = o.bottom_up ? -result.height : result.height;
  cp->pixel_channels = o.channels;
  cp->pixel_color = o.pixel_color;
  // Null for ordinary reads. When set, the caller owns the planes and must have sized them for the
  // whole MCU grid.
  cp->jpeg_properties.raw_planes = o.raw;
  int32_t mode = RMX_MODE_READ_IMAGE_BUFFER;
  if (!o.file.empty()) {
    cp->jpeg_file_name = const_cast<char*>(o.file.c_str());
    mode = RMX_MODE_READ_IMAGE_FILE;
  }
  result.status = rmxRead(cp, mode);
  // The pixels live in this function's own vector, not in the record, so they can still be
  // examined after the record is freed.
  rmxFree(cp);
  // Walks the leading spare row forwards and the trailing one backwards in the same loop. It runs
  // after failed pixel reads too, since a refused image must not spill over either.
  for (size_t i = 0; i < stride; ++i) {
    EXPECT_EQ(buffer[i], 0x5A) << "store before the image";
    EXPECT_EQ(buffer[buffer.size() - 1 - i], 0x5A) << "store after the image";
  }
  result.pixels.resize(stride * rows);
  for (size_t y = 0; y < rows; ++y) {
    // Undoes the bottom-up order: with 29 rows, result row 0 comes from memory row 28 and result
    // row 28 from memory row 0.
    const size_t memoryRow = o.bottom_up ? rows - 1 - y : y;
    std::copy_n(first + stride * memoryRow, stride, result.pixels.data() + stride * y);
  }
  return result;
}

using oracle::compare;
using DIFF = oracle::PIXEL_DIFFERENCE;

// Only prints and records the measured difference; the limits are asserted by the callers. The
// name becomes part of the property key, so it should be distinct within a test.
void report(const std::string& name, const DIFF& d) {
  std::printf("[ oracle   ] %-40s max %d mean %.4f\n", name.c_str(), d.max, d.mean);
  ::testing::Test::RecordProperty(name + "_max", d.max);
}

// Common starting point for the fixtures. Fields not set here keep the defaults of
// FIXTURE_OPTIONS, and tests change restart interval, scan layout or sampling on the returned
// copy.
FIXTURE_OPTIONS options(JPEG_MODEL model, int32_t width, int32_t height) {
  FIXTURE_OPTIONS o;
  o.model = model;
  o.width = width;
  o.height = height;
  o.quality = 92;
  return o;
}

// One fixture decoded by both sides. channels must equal the component count libjpeg-turbo gives
// for oracle_space, because the two pixel arrays are compared byte by byte.
struct ORACLE_CASE {
  std::string name;
  FIXTURE_OPTIONS fixture;
  int32_t pixel_color;
  int32_t channels;
  J_COLOR_SPACE oracle_space;
  int32_t tolerance;  // largest difference allowed per byte
};

// The sizes exercise partial blocks: 1x1 fills one pixel of a block, 17x17 needs a third block for
// a single column and row, and 37x29 leaves 5 pixels over in both directions, giving 5 x 4 blocks.
std::vector<ORACLE_CASE> samplesAndPlainCases() {
  std::vector<ORACLE_CASE> cases;
  for (auto [w, h] : {std::pair{1, 1}, {17, 17}, {37, 29}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    cases.push_back({"grey " + size, options(JPEG_MODEL::Gray, w, h), RMX_COLOR_GRAY, 1,
                     JCS_GRAYSCALE, 1});
    cases.push_back({"4:4:4 samples " + size, options(JPEG_MODEL::YCbCr, w, h), RMX_COLOR_YCBCR, 3,
                     JCS_YCbCr, 1});
  }
  cases.push_back({"RGB with Adobe", options(JPEG_MODEL::RGB_PIXEL, 37, 29), RMX_COLOR_RGB, 3, JCS_RGB, 1});
  cases.push_back({"CMYK", options(JPEG_MODEL::CMYK_PIXEL, 37, 29), RMX_COLOR_CMYK, 4, JCS_CMYK, 1});
  // One options object serves both restart cases. push_back stores a copy, so raising the interval
  // to 5 later leaves the first case at 3.
  FIXTURE_OPTIONS restart = options(JPEG_MODEL::YCbCr, 37, 29);
  restart.restart_interval = 3;  // 5 x 4 MCUs: 20 is not a multiple of 3
  cases.push_back({"4:4:4 restart 3", restart, RMX_COLOR_YCBCR, 3, JCS_YCbCr, 1});
  restart.restart_interval = 5;  // divides the 20 MCUs: no marker after the last
  cases.push_back({"4:4:4 restart 5", restart, RMX_COLOR_YCBCR, 3, JCS_YCbCr, 1});
  FIXTURE_OPTIONS greyRestart = options(JPEG_MODEL::Gray, 37, 29);
  // Every MCU is its own restart interval, so the DC prediction starts afresh for each of the 20
  // blocks. The 19 markers between them also make the marker number, which counts modulo 8, wrap
  // around twice.
  greyRestart.restart_interval = 1;
  cases.push_back({"grey restart 1", greyRestart, RMX_COLOR_GRAY, 1, JCS_GRAYSCALE, 1});
  FIXTURE_OPTIONS multi = options(JPEG_MODEL::YCbCr, 37, 29);
  // Each component gets a scan of its own, so no pixel is complete until the last scan has been
  // decoded.
  multi.non_interleaved = true;
  cases.push_back({"multi-scan 4:4:4 samples", multi, RMX_COLOR_YCBCR, 3, JCS_YCbCr, 1});
  FIXTURE_OPTIONS multiRgb = options(JPEG_MODEL::RGB_PIXEL, 37, 29);
  multiRgb.non_interleaved = true;
  cases.push_back({"multi-scan RGB", multiRgb, RMX_COLOR_RGB, 3, JCS_RGB, 1});
  return cases;
}

// Without colour conversion only the inverse DCT's integer rounding can differ
// from the oracle's: at most 1, and rarely (a few pixels in a hundred).
TEST(SequentialDecodeOracle, SamplesAndPlainLayoutsMatch) {
  for (const ORACLE_CASE& c : samplesAndPlainCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> jpeg = fixtures::makeFixture(c.fixture);
    ASSERT_FALSE(jpeg.empty());
    READ_OPTIONS o;
    o.pixel_color = c.pixel_color;
    o.channels = c.channels;
    const READ ours = readImage(jpeg, o);
    ASSERT_EQ(ours.status, 0);
    const oracle::IMAGE theirs = oracle::decode(jpeg, c.oracle_space);
    // A differing component count would misalign the byte-by-byte comparison, so it ends the test
    // here.
    ASSERT_EQ(theirs.components, c.channels);
    const DIFF d = compare(ours.pixels, theirs.pixels);
    report(c.name, d);
    EXPECT_LE(d.max, c.tolerance);
    // A maximum of 1 alone would let every sample be off. With the mean taken over the bytes, 37 x
    // 29 x 3 = 3219 samples may hold at most 160 such differences, and a 1x1 image has to match
    // exactly.
    EXPECT_LT(d.mean, 0.05);
  }
}

// Colour conversion: the multi-scan path converts the whole output in place
// once; interleaved images go through the colour kernels.
TEST(SequentialDecodeOracle, ColourConversionWithinTolerance) {
  struct CASE {
    std::string name;
    FIXTURE_OPTIONS fixture;
    int32_t pixel_color;
    int32_t channels;
    J_COLOR_SPACE space;
    bool swap;  // B,G,R pixels against the oracle's R,G,B
  };
  FIXTURE_OPTIONS multi = options(JPEG_MODEL::YCbCr, 37, 29);
  multi.non_interleaved = true;
  FIXTURE_OPTIONS multiYcck = options(JPEG_MODEL::Ycck, 37, 29);
  multiYcck.non_interleaved = true;
  FIXTURE_OPTIONS multiRgb = options(JPEG_MODEL::RGB_PIXEL, 37, 29);
  multiRgb.non_interleaved = true;
  // Pairs of interleaved and multi-scan fixtures with the same target cover both conversion paths.
  // In the 4-byte cases the last byte is compared too, so the filler of the RGB,255 layouts must
  // agree with the oracle's as well.
  const CASE cases[] = {
      {"4:4:4 into BGR", options(JPEG_MODEL::YCbCr, 37, 29), RMX_COLOR_BGR, 3, JCS_RGB, true},
      {"4:4:4 into RGB", options(JPEG_MODEL::YCbCr, 17, 17), RMX_COLOR_RGB, 3, JCS_RGB, false},
      {"YCCK into CMYK", options(JPEG_MODEL::Ycck, 37, 29), RMX_COLOR_CMYK, 4, JCS_CMYK, false},
      {"multi-scan 4:4:4 into BGR", multi, RMX_COLOR_BGR, 3, JCS_RGB, true},
      {"multi-scan 4:4:4 into RGB", multi, RMX_COLOR_RGB, 3, JCS_RGB, false},
      {"4:4:4 into RGB,255", options(JPEG_MODEL::YCbCr, 37, 29), RMX_COLOR_CMYK, 4, JCS_EXT_RGBX,
       false},
      {"multi-scan 4:4:4 into RGB,255", multi, RMX_COLOR_CMYK, 4, JCS_EXT_RGBX, false},
      {"multi-scan YCCK into CMYK", multiYcck, RMX_COLOR_CMYK, 4, JCS_CMYK, false},
      {"multi-scan RGB into BGR", multiRgb, RMX_COLOR_BGR, 3, JCS_RGB, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> jpeg = fixtures::makeFixture(c.fixture);
    READ_OPTIONS o;
    o.pixel_color = c.pixel_color;
    o.channels = c.channels;
    READ ours = readImage(jpeg, o);
    ASSERT_EQ(ours.status, 0);
    if (c.swap) {
      // Reorders our copy to R,G,B in place. The step of 3 fits because swap is set only for
      // 3-channel cases, and testing i + 2 against the size avoids an unsigned subtraction that
      // would wrap on an empty result.
      for (size_t i = 0; i + 2 < ours.pixels.size(); i += 3) std::swap(ours.pixels[i], ours.pixels[i + 2]);
    }
    const DIFF d = compare(ours.pixels, oracle::decode(jpeg, c.space).pixels);
    report(c.name, d);
    // Looser than the sample test because rounding errors of the inverse DCT are multiplied by the
    // conversion: a luma and a Cb value each off by 1 can move blue by 1 + 1.772, close to 3.
    EXPECT_LE(d.max, 3);
    EXPECT_LT(d.mean, 1.0);
  }
}

// Layouts that spread or reorder components: grey into 3 and 4 bytes, an RGB
// image into B,G,R pixels, three components into CMYK-coded 4-byte pixels.
TEST(SequentialDecodeOracle, ChannelLayoutsMatchTheSamples) {
  const std::vector<uint8_t> grey = fixtures::makeFixture(options(JPEG_MODEL::Gray, 37, 29));
  const std::vector<uint8_t> rgb = fixtures::makeFixture(options(JPEG_MODEL::RGB_PIXEL, 37, 29));
  const oracle::IMAGE greySamples = oracle::decode(grey, JCS_GRAYSCALE);
  const oracle::IMAGE rgbSamples = oracle::decode(rgb, JCS_RGB);
  // The cases point at the JPEGs and oracle images declared above, so each image is encoded and
  // decoded by the oracle just once for all its layouts.
  struct CASE {
    const char* name;
    const std::vector<uint8_t>* jpeg;
    int32_t pixel_color, channels;
    std::vector<int32_t> source;  // per pixel byte: sample index in the oracle pixel, -1 for 255
    const oracle::IMAGE* samples;
  };
  // Each source list has one entry per output byte. For RGB into BGR, {2, 1, 0} says that byte 0
  // of a pixel is the oracle's third sample, blue.
  const CASE cases[] = {
      {"grey into RGB", &grey, RMX_COLOR_RGB, 3, {0, 0, 0}, &greySamples},
      {"grey into CMYK pixels", &grey, RMX_COLOR_CMYK, 4, {0, 0, 0, -1}, &greySamples},
      {"RGB into BGR", &rgb, RMX_COLOR_BGR, 3, {2, 1, 0}, &rgbSamples},
      {"RGB into CMYK pixels", &rgb, RMX_COLOR_CMYK, 4, {0, 1, 2, -1}, &rgbSamples},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // readImage returns top-down rows either way, so one expectation serves both directions, and a
    // mistake in the row order shows up as wrong pixels.
    for (bool bottomUp : {false, true}) {
      READ_OPTIONS o;
      o.pixel_color = c.pixel_color;
      o.channels = c.channels;
      o.bottom_up = bottomUp;
      const READ ours = readImage(*c.jpeg, o);
      ASSERT_EQ(ours.status, 0);
      // Pixel widths differ between the two sides. For grey into 4 bytes, pixel 10 occupies our
      // bytes 40 to 43: the first three are checked against oracle sample 10 and the last against
      // 255.
      const size_t n = static_cast<size_t>(c.samples->components);
      const size_t channels = static_cast<size_t>(c.channels);
      for (size_t i = 0; i < ours.pixels.size() / channels; ++i) {
        for (size_t b = 0; b < channels; ++b) {
          const int32_t src = c.source[b];
          const int32_t expected = src < 0 ? 255 : c.samples->pixels[i * n + static_cast<size_t>(src)];
          // Decoded samples may differ by the rounding of the inverse DCT, but the filler byte is
          // a constant and gets no tolerance.
          ASSERT_NEAR(ours.pixels[i * channels + b], expected, src < 0 ? 0 : 1) << i << " byte " << b;
        }
      }
    }
  }
}

// No inverse DCT is involved, so the entropy-decoded values must be equal, not merely close. The
// cases vary what changes the order in which blocks arrive: sampling, separate scans, restarts and
// component count.
TEST(SequentialDecodeOracle, RawCoefficientPlanesEqualTheCoefficients) {
  struct CASE {
    std::string name;
    FIXTURE_OPTIONS fixture;
  };
  FIXTURE_OPTIONS s420 = options(JPEG_MODEL::YCbCr, 37, 29);
  // Two luma blocks each way against one for the chroma components makes a 16 x 16 pixel MCU with
  // four luma blocks.
  s420.h[0] = 2;
  s420.v[0] = 2;
  FIXTURE_OPTIONS multi = options(JPEG_MODEL::YCbCr, 37, 29);
  multi.non_interleaved = true;
  FIXTURE_OPTIONS restart = options(JPEG_MODEL::YCbCr, 37, 29);
  restart.restart_interval = 2;
  const CASE cases[] = {{"4:4:4", options(JPEG_MODEL::YCbCr, 37, 29)},
                        {"grey", options(JPEG_MODEL::Gray, 17, 17)},
                        {"4:2:0", s420},
                        {"multi-scan", multi},
                        {"restart 2", restart},
                        {"CMYK", options(JPEG_MODEL::CMYK_PIXEL, 9, 9)}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> jpeg = fixtures::makeFixture(c.fixture);
    const std::vector<oracle::COMPONENT_COEFFICIENTS> expected = oracle::readCoefficients(jpeg);
    // Planes sized for the MCU grid: mcus_per_row * h * 8 values per row.
    int32_t maxH = 1, maxV = 1;
    for (const auto& e : expected) {
      maxH = std::max(maxH, e.h_sampling);
      maxV = std::max(maxV, e.v_sampling);
    }
    // Rounds up to whole MCUs. At 37 x 29, 4:2:0 gives (37 + 15) / 16 = 3 per row and 2 rows, so
    // the luma plane is 3 * 2 * 8 = 48 values wide and 32 high; without subsampling it is 5 and 4.
    const int32_t perRow = (c.fixture.width + 8 * maxH - 1) / (8 * maxH);
    const int32_t rows = (c.fixture.height + 8 * maxV - 1) / (8 * maxV);
    std::vector<std::vector<int16_t>> planes(expected.size());
    RAW_PLANES raw{};
    raw.plane_kind = RMX_PLANE_KIND_COEFFICIENTS;
    for (size_t k = 0; k < expected.size(); ++k) {
      // A scan of a single component has one block per MCU whatever its sampling factors say, so
      // they are taken as 1 here and again when the pitch is computed below.
      const int32_t h = expected.size() == 1 ? 1 : expected[k].h_sampling;
      const int32_t v = expected.size() == 1 ? 1 : expected[k].v_sampling;
      // The fill value, 30583, lies far beyond any coefficient of an 8-bit JPEG, so a block the
      // decoder never stored cannot pass as a match.
      planes[k].assign(rmxtest::sizeProduct(perRow, h, 8, rows, v, 8), 0x7777);
      raw.planes[k] = planes[k].data();
    }
    READ_OPTIONS o;
    o.raw = &raw;
    // The pixel format still has to suit the component count, since readImage passes an ordinary
    // pixel buffer along with the planes.
    o.pixel_color = expected.size() == 4 ? RMX_COLOR_CMYK : (expected.size() == 1 ? RMX_COLOR_GRAY : RMX_COLOR_BGR);
    o.channels = expected.size() == 4 ? 4 : (expected.size() == 1 ? 1 : 3);
    ASSERT_EQ(readImage(jpeg, o).status, 0);
    for (size_t k = 0; k < expected.size(); ++k) {
      const oracle::COMPONENT_COEFFICIENTS& e = expected[k];
      const int32_t h = expected.size() == 1 ? 1 : e.h_sampling;
      const size_t pitch = rmxtest::sizeProduct(perRow, h, 8);
      // Covers only the blocks that hold image data. In the 4:2:0 case luma has 5 such blocks per
      // row in a plane 6 blocks wide; the sixth is MCU padding and is not compared.
      for (int32_t by = 0; by < e.height_in_blocks; ++by) {
        for (int32_t bx = 0; bx < e.width_in_blocks; ++bx) {
          for (int32_t i = 0; i < 64; ++i) {
            // In our plane a block is an 8 x 8 tile, while the oracle stores its 64 values in a
            // row. For block 1,1 and i = 10 at a pitch of 40, ours is row 9, column 10, index 370;
            // with 5 blocks per row the oracle's index is 6 * 64 + 10 = 394.
            const int16_t ours = planes[k][static_cast<size_t>(by * 8 + i / 8) * pitch + static_cast<size_t>(bx * 8 + i % 8)];
            const int16_t theirs = e.blocks[rmxtest::sizeProduct(by * e.width_in_blocks + bx, 64) + static_cast<size_t>(i)];
            ASSERT_EQ(ours, theirs) << "component " << k << " block " << bx << "," << by << " at " << i;
          }
        }
      }
    }
  }
}

// Sample planes receive the inverse DCT's output without the +128 shift and
// no pixels are written.
TEST(SequentialDecodeOracle, RawSamplePlanesMatchTheSamples) {
  const std::vector<uint8_t> jpeg = fixtures::makeFixture(options(JPEG_MODEL::YCbCr, 37, 29));
  const oracle::IMAGE samples = oracle::decode(jpeg, JCS_YCbCr);
  const size_t pitch = 5 * 8;  // 5 MCUs per row of 8x8 blocks
  std::vector<std::vector<int16_t>> planes(3, std::vector<int16_t>(pitch * 4 * 8, 0x7777));
  RAW_PLANES raw{};
  raw.plane_kind = 1;
  for (size_t k = 0; k < 3; ++k) raw.planes[k] = planes[k].data();
  READ_OPTIONS o;
  o.raw = &raw;
  const READ ours = readImage(jpeg, o);
  ASSERT_EQ(ours.status, 0);
  // readImage fills its whole buffer with 0x5A before the read, so any other value here means that
  // pixels were written although planes were asked for.
  for (uint8_t b : ours.pixels) ASSERT_EQ(b, 0x5A);  // the pixel buffer is untouched
  for (size_t y = 0; y < 29; ++y) {
    for (size_t x = 0; x < 37; ++x) {
      for (size_t k = 0; k < 3; ++k) {
        // Plane values are signed and can overshoot the byte range, so the shift and the clamp are
        // done here before comparing: 130 becomes 258 and then 255. The plane's pitch of 40
        // exceeds the image width of 37, and the extra columns are skipped.
        const int32_t sample = planes[k][y * pitch + x] + 128;
        const int32_t clamped = sample < 0 ? 0 : (sample > 255 ? 255 : sample);
        ASSERT_NEAR(clamped, samples.pixels[(y * 37 + x) * 3 + k], 1) << x << "," << y;
      }
    }
  }
}

// Two components of no particular colour (JPEG and pixel colour 255): channels
// 0 and 1 take the components, the third byte keeps the caller's value.
TEST(SequentialDecodeOracle, TwoComponentImages) {
  const int32_t width = 19, height = 11;
  // With JCS_UNKNOWN libjpeg stores the components unconverted and writes no JFIF or Adobe marker,
  // so nothing in the file names a colour space.
  libjpeg::COMPRESSOR compressor(width, height, 2, JCS_UNKNOWN);
  jpeg_set_colorspace(&compressor.cinfo, JCS_UNKNOWN);
  const std::vector<uint8_t> jpeg = compressor.compress(fixtures::makePixels(width, height, 2, 9));

  const oracle::IMAGE samples = oracle::decode(jpeg, JCS_UNKNOWN);
  ASSERT_EQ(samples.components, 2);
  for (bool bottomUp : {false, true}) {
    // Fills the record by hand instead of calling readImage, because the JPEG's channels and
    // colour are stated by the caller here and the untouched third byte needs a known starting
    // value.
    auto record = std::make_unique<CODEC_PROPERTIES>();
    CODEC_PROPERTIES* cp = record.get();
    ASSERT_EQ(rmxInit(cp), 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3, 0x33);
    cp->jpeg_buffer = const_cast<uint8_t*>(jpeg.data());
    cp->jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
    cp->jpeg_channels = 2;
    cp->jpeg_color = RMX_COLOR_OTHER;
    cp->pixel_color = RMX_COLOR_OTHER;
    cp->pixel_channels = 3;
    cp->pixel_width = width;
    cp->pixel_height = bottomUp ? -height : height;
    cp->pixel_buffer = pixels.data();
    ASSERT_EQ(rmxRead(cp, RMX_MODE_READ_IMAGE_BUFFER), 0);
    rmxFree(cp);
    for (int32_t y = 0; y < height; ++y) {
      const int32_t memoryRow = bottomUp ? height - 1 - y : y;
      for (int32_t x = 0; x < width; ++x) {
        // Our pixels advance by 3 bytes and the oracle's by 2. Read bottom-up, the image's top row
        // is memory row 10, which starts at byte 10 * 19 * 3 = 570.
        const uint8_t* px = &pixels[rmxtest::sizeProduct(memoryRow * width + x, 3)];
        const size_t at = rmxtest::sizeProduct(y * width + x, 2);
        ASSERT_NEAR(px[0], samples.pixels[at], 1);
        ASSERT_NEAR(px[1], samples.pixels[at + 1], 1);
        ASSERT_EQ(px[2], 0x33);
      }
    }
  }
}

// Grey noise at quality 100 coded with Huffman tables whose every code is 16
// bits long: each block takes about 200 bytes, more than the 128 bytes the file
// window used to keep ahead of a block.
std::vector<uint8_t> encodeLongCodes(int32_t width, int32_t height) {
  // A fixed seed gives the same image on each run. The top byte of the state is used because the
  // low bits of such a generator repeat after short periods.
  std::vector<uint8_t> noise(rmxtest::sizeProduct(width, height));
  uint32_t state = 7;
  for (uint8_t& b : noise) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  libjpeg::COMPRESSOR compressor(width, height, 1, JCS_GRAYSCALE);
  jpeg_compress_struct& cinfo = compressor.cinfo;
  // Quality 100 makes every quantisation step 1, so few coefficients of the noise become zero and
  // nearly every one costs a code.
  jpeg_set_quality(&cinfo, 100, TRUE);
  JHUFF_TBL* dc = cinfo.dc_huff_tbl_ptrs[0];
  JHUFF_TBL* ac = cinfo.ac_huff_tbl_ptrs[0];
  // bits[k] counts the codes of length k, and libjpeg assigns huffval entries in that order. The
  // old counts must go, or the short codes would remain and take the first values.
  std::memset(dc->bits, 0, sizeof(dc->bits));
  std::memset(ac->bits, 0, sizeof(ac->bits));
  // Twelve DC symbols, the size categories 0 to 11, cover all differences that 8-bit samples can
  // produce.
  dc->bits[16] = 12;
  for (int i = 0; i < 12; ++i) dc->huffval[i] = static_cast<UINT8>(i);
  int n = 0;
  // End of block and the run of 16 zeros come first, followed by the 160 pairs of run and size;
  // run 3 with size 5 is stored as 0x35. The order only decides which code a symbol gets, as all
  // are equally long.
  ac->huffval[n++] = 0x00;
  ac->huffval[n++] = 0xF0;
  for (int run = 0; run < 16; ++run) {
    for (int size = 1; size <= 10; ++size) ac->huffval[n++] = static_cast<UINT8>(run << 4 | size);
  }
  // n is 162 here, which fits the one-byte count and leaves most of the 16-bit code space unused.
  ac->bits[16] = static_cast<UINT8>(n);
  return compressor.compress(noise);
}

TEST(SequentialDecodeOracle, LargeBlocksDecodeTheSameFromAFile) {
  // 256 x 128 grey pixels are 32 x 16 = 512 blocks. The memory read serves as the reference for
  // the file read, which has to refill its window in the middle of the data.
  const std::vector<uint8_t> base = encodeLongCodes(256, 128);
  ASSERT_GT(base.size(), static_cast<size_t>(512 * 160));  // 512 blocks of well over 128 bytes
  // A comment segment after SOI shifts where the blocks meet the 4096-byte
  // window's end, so some block starts with fewer bytes left than it needs.
  for (int32_t pad = 0; pad < 176; pad += 25) {
    SCOPED_TRACE(pad);
    // Takes over just the two SOI bytes; the comment segment goes in behind them and the rest of
    // the file follows unchanged.
    std::vector<uint8_t> jpeg(base.begin(), base.begin() + 2);
    jpeg.reserve(base.size() + 4 + static_cast<size_t>(pad));  // (GCC 12 warns of insert into a known size otherwise)
    // The segment length counts its own two bytes but not the marker, so a pad of 25 is written as
    // 27, and a pad of 0 still makes a valid, empty comment.
    const int32_t length = pad + 2;
    jpeg.insert(jpeg.end(), {0xFF, 0xFE, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    jpeg.insert(jpeg.end(), static_cast<size_t>(pad), 'c');
    jpeg.insert(jpeg.end(), base.begin() + 2, base.end());
    READ_OPTIONS o;
    o.pixel_color = RMX_COLOR_GRAY;
    o.channels = 1;
    const READ memory = readImage(jpeg, o);
    ASSERT_EQ(memory.status, 0);
    o.file = fixtures::writeTempFile(jpeg, "large");
    const READ file = readImage(jpeg, o);
    // Removed before the status is asserted, so that a failing read does not leave the file
    // behind.
    std::remove(o.file.c_str());
    ASSERT_EQ(file.status, 0);
    EXPECT_EQ(file.pixels, memory.pixels);
    // Equal results from memory and file could share one error, so the pixels are also held
    // against the oracle. The padding does not alter the image, hence a single report for pad 0.
    const DIFF d = compare(file.pixels, oracle::decode(jpeg, JCS_GRAYSCALE).pixels);
    if (pad == 0) report("16-bit codes, quality 100 noise", d);
    EXPECT_LE(d.max, 1);
  }
}

TEST(SequentialDecodeOracle, YcbcrPixelsOfOneByOneImagesAndRefusals) {
  const std::vector<uint8_t> jpeg = fixtures::makeFixture(options(JPEG_MODEL::YCbCr, 37, 29));
  const oracle::IMAGE samples = oracle::decode(jpeg, JCS_YCbCr);
  // One channel receives only Y, three receive the full samples, and with four just the first
  // three bytes are checked.
  for (int32_t channels : {1, 3, 4}) {
    SCOPED_TRACE(channels);
    READ_OPTIONS o;
    o.pixel_color = RMX_COLOR_YCBCR;
    o.channels = channels;
    const READ ours = readImage(jpeg, o);
    ASSERT_EQ(ours.status, 0);
    const size_t unit = static_cast<size_t>(channels);
    for (size_t i = 0; i < samples.pixels.size() / 3; ++i) {
      for (size_t c = 0; c < std::min<size_t>(unit, 3); ++c) {
        ASSERT_NEAR(ours.pixels[i * unit + c], samples.pixels[i * 3 + c], 1) << i;
      }
    }
  }
  // 4:2:0 into 3-byte YCbCr pixels would place the samples wrongly: refused.
  FIXTURE_OPTIONS s420 = options(JPEG_MODEL::YCbCr, 37, 29);
  s420.h[0] = 2;
  s420.v[0] = 2;
  READ_OPTIONS o;
  o.pixel_color = RMX_COLOR_YCBCR;
  o.channels = 3;
  // readImage passes on the status of whichever of its two reads failed, so this holds wherever
  // the refusal is raised.
  EXPECT_EQ(readImage(fixtures::makeFixture(s420), o).status, RMX_STATUS_INVALID_JPEG_PROPERTIES);
}

}  // namespace
