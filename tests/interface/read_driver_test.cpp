// The read driver: caller tables, state a write leaves behind, the subsampling
// code it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec/scan_record.h"
#include "interface/read_driver.h"
#include "platform/platform_heap.h"
#include "primitives/standard_tables.h"
#include "support/fake_platform.h"
#include "support/jpeg_builder.h"
#include "support/noise_bytes.h"
#include "support/rmx_decode.h"
#include "support/rmx_encode.h"
#include "support/rmx_record.h"

using jpegbuild::BUILDER;
using rmxtest::RECORD;

namespace {

// An abbreviated image: frame and scan only, every block zero, so it decodes to
// grey 128 with whatever tables the record holds.
std::vector<uint8_t> abbreviatedGrey(uint16_t size) {
  BUILDER b;
  b.soi().sof(0xC0, 8, size, size, {{1, 1, 1, 0}}).sos({{1, 0, 0}}).zeroBlocks(((size + 7) / 8) * ((size + 7) / 8));
  b.eoi();
  return b.data();
}

void greyPixels(RECORD& r, std::vector<uint8_t>& pixels, int32_t size) {
  r.pixels(pixels, size, size, 1, RMX_COLOR_GRAY);
  r.cp.jpeg_channels = 1;
  r.cp.jpeg_color = RMX_COLOR_GRAY;
}

// Region fields of the next read.
void regionOf(RECORD& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  r.jp().roi_left = left;
  r.jp().roi_top = top;
  r.jp().roi_right = right;
  r.jp().roi_bottom = bottom;
}

// What the cases of the read plan's table read: a sequential image in memory and
// in a file, a progressive one in memory, and the pixels.
struct PLAN_INPUTS {
  std::vector<uint8_t> sequential;
  std::vector<uint8_t> progressive;
  std::vector<uint8_t> pixels;
  std::string name;
};

}  // namespace

TEST(ReadDriver, LoadsCallerTablesForAnAbbreviatedImage) {
  uint8_t quant[64];
  std::memset(quant, 2, sizeof quant);
  uint8_t dcBits[16], acBits[16], dcValues[12], acValues[162];
  std::memcpy(dcBits, kStdDcLuminanceBits, 16);
  std::memcpy(acBits, kStdAcLuminanceBits, 16);
  std::memcpy(dcValues, kStdDcLuminanceValues, 12);
  std::memcpy(acValues, kStdAcLuminanceValues, 162);
  RECORD r;
  JPEG_PROPERTIES& jp = r.jp();
  jp.use_caller_quant_tables = 1;
  jp.quant_table_count = 1;
  jp.quant_table_specs[0] = {0, quant};
  jp.use_caller_huffman_tables = 1;
  jp.huffman_table_pairs = 2;
  jp.huffman_table_specs[0] = {0, 0, dcBits, dcValues};
  jp.huffman_table_specs[1] = {1, 0, acBits, acValues};
  std::vector<uint8_t> jpeg = abbreviatedGrey(16);
  std::vector<uint8_t> pixels;
  r.source(jpeg);
  greyPixels(r, pixels, 16);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_ABBREVIATED_BUFFER), 0);
  EXPECT_EQ(pixels, std::vector<uint8_t>(256, 128));
  EXPECT_EQ(jp.quant_tables[0].values[5], 2);
}

// Counts and identifiers beyond the caller-table arrays and table records are refused
// before any table is loaded.
TEST(ReadDriver, RefusesCallerTableCountsAndIdentifiersOutOfRange) {
  uint8_t quant[64];
  std::memset(quant, 9, sizeof quant);
  uint8_t bits[16] = {0, 1};
  uint8_t values[1] = {0};
  struct CASE {
    const char* name;
    int32_t quantCount;
    int32_t quantId1;
    int32_t huffmanPairs;
    int32_t huffmanId;
    bool nullBits;
    int32_t expected;
  };
  const CASE cases[] = {
      {"five quantisation tables", 5, 1, 0, 0, false, RMX_STATUS_BAD_QUANTIZATION_TABLE},
      {"quantisation identifier 4", 2, 4, 0, 0, false, RMX_STATUS_BAD_QUANTIZATION_TABLE},
      {"quantisation identifier -1", 2, -1, 0, 0, false, RMX_STATUS_BAD_QUANTIZATION_TABLE},
      {"nine Huffman table descriptions", 1, 1, 9, 0, false, RMX_STATUS_BAD_HUFFMAN_TABLE},
      {"Huffman identifier 4", 1, 1, 1, 4, false, RMX_STATUS_BAD_HUFFMAN_TABLE},
      {"Huffman table without counts", 1, 1, 1, 0, true, RMX_STATUS_BAD_HUFFMAN_TABLE},
  };
  for (const CASE& c : cases) {
    RECORD r;
    JPEG_PROPERTIES& jp = r.jp();
    jp.use_caller_quant_tables = 1;
    jp.quant_table_count = c.quantCount;
    for (QUANT_TABLE_SPEC& desc : jp.quant_table_specs) desc = {0, quant};
    jp.quant_table_specs[1].table_id = c.quantId1;
    jp.use_caller_huffman_tables = 1;
    jp.huffman_table_pairs = c.huffmanPairs;
    for (HUFFMAN_TABLE_SPEC& desc : jp.huffman_table_specs) desc = {0, c.huffmanId, c.nullBits ? nullptr : bits, values};
    std::vector<uint8_t> jpeg = abbreviatedGrey(8);
    std::vector<uint8_t> pixels;
    r.source(jpeg);
    greyPixels(r, pixels, 8);
    EXPECT_EQ(rmxRead(&r.cp, RMX_MODE_READ_ABBREVIATED_BUFFER), c.expected) << c.name;
    EXPECT_EQ(jp.quant_tables[0].values[0], 0) << c.name << ": nothing loaded";
    EXPECT_EQ(jp.defined_tables, 0) << c.name;
  }
}

// After a write, the table descriptions may name the library's constant tables; a read that
// meets DQT and DHT segments must not mirror into them.
TEST(ReadDriver, NeverWritesIntoTheStandardTables) {
  RECORD r;
  JPEG_PROPERTIES& jp = r.jp();
  jp.quant_table_specs[0] = {0, const_cast<uint8_t*>(kStdLuminanceQuant)};
  jp.huffman_table_specs[0] = {0, 0, const_cast<uint8_t*>(kStdDcLuminanceBits),
                               const_cast<uint8_t*>(kStdDcLuminanceValues)};
  jp.huffman_table_specs[1] = {1, 0, const_cast<uint8_t*>(kStdAcLuminanceBits),
                               const_cast<uint8_t*>(kStdAcLuminanceValues)};
  std::vector<uint8_t> jpeg = jpegbuild::greyImage(8, 8);
  std::vector<uint8_t> pixels;
  r.source(jpeg);
  greyPixels(r, pixels, 8);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), 0);
  EXPECT_EQ(kStdLuminanceQuant[0], 16);
  EXPECT_EQ(kStdDcLuminanceBits[1], 1);
  EXPECT_EQ(jp.quant_table_specs[0].table_bytes, nullptr);
  EXPECT_EQ(jp.huffman_table_specs[0].bits, nullptr);
  EXPECT_EQ(jp.huffman_table_specs[1].huffval, nullptr);
}

// A write stopped after an MCU keeps the encoder's scan: a read ends that write
// and starts its own.
TEST(ReadDriver, NeverResumesAScanLeftByAWrite) {
  RECORD r;
  rmxtest::WRITE_REQUEST grey;
  grey.pixels.assign(16 * 16, 90);
  grey.pixel_width = grey.pixel_height = 16;
  grey.pixel_channels = 1;
  grey.pixel_color = RMX_COLOR_GRAY;
  grey.jpeg_channels = 1;
  grey.jpeg_color = RMX_COLOR_GRAY;
  rmxtest::WRITE_BUFFERS buffers;
  rmxtest::describeWrite(&r.cp, grey, buffers.storage, buffers.output, buffers.name);
  r.jp().interrupt_after_mcu = 1;
  ASSERT_EQ(rmxWrite(&r.cp, RMX_MODE_WRITE_IMAGE_BUFFER), RMX_STATUS_INTERRUPT_SUCCESS);
  ASSERT_NE(r.jp().current_scan, nullptr);
  r.jp().roi_left = r.jp().roi_top = r.jp().roi_right = r.jp().roi_bottom = 0;  // the write's report
  std::vector<uint8_t> jpeg = jpegbuild::greyImage(16, 16);
  std::vector<uint8_t> pixels;
  r.source(jpeg);
  greyPixels(r, pixels, 16);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), 0);
  EXPECT_EQ(pixels, std::vector<uint8_t>(256, 128));
  EXPECT_EQ(r.jp().current_scan, nullptr);
}

TEST(ReadDriver, SubsamplingCodeOfTheFrame) {
  struct CASE {
    std::vector<std::pair<int32_t, int32_t>> factors;
    int32_t code;
  };
  const std::vector<CASE> cases = {
      {{{2, 2}}, RMX_SUBSAMPLING_NONE},
      {{{1, 1}, {1, 1}}, RMX_SUBSAMPLING_NONE},
      {{{1, 1}, {1, 1}, {1, 1}}, RMX_SUBSAMPLING_NONE},
      {{{2, 2}, {1, 1}, {1, 1}}, RMX_SUBSAMPLING_420},
      {{{2, 1}, {1, 1}, {1, 1}}, RMX_SUBSAMPLING_422},
      {{{1, 2}, {1, 1}, {1, 1}}, RMX_SUBSAMPLING_OTHER},
      {{{1, 1}, {1, 1}, {1, 1}, {1, 1}}, RMX_SUBSAMPLING_NONE},
      {{{2, 2}, {1, 1}, {1, 1}, {2, 2}}, RMX_SUBSAMPLING_4204},
      {{{2, 1}, {1, 1}, {1, 1}, {2, 1}}, RMX_SUBSAMPLING_4224},
      {{{2, 1}, {1, 1}, {1, 1}, {1, 1}}, RMX_SUBSAMPLING_OTHER},
      {{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, RMX_SUBSAMPLING_OTHER},
  };
  for (const CASE& c : cases) {
    FRAME_COMPONENT components[5] = {};
    FRAME_HEADER frame{};
    frame.component_count = static_cast<int32_t>(c.factors.size());
    frame.components = components;
    for (size_t k = 0; k < c.factors.size(); ++k) {
      components[k].h_sampling = c.factors[k].first;
      components[k].v_sampling = c.factors[k].second;
    }
    EXPECT_EQ(subsamplingCodeOfFrame(&frame), c.code) << c.factors.size() << " components";
  }
}

// A parameters read after an interrupted image read parses the stream again; it
// never resumes the kept scan (it has no pixels to resume it into).
TEST(ReadDriver, ParametersReadAfterAnInterruptedReadStartsAfresh) {
  RECORD r;
  std::vector<uint8_t> jpeg = jpegbuild::greyImage(32, 32);
  std::vector<uint8_t> pixels;
  r.source(jpeg);
  greyPixels(r, pixels, 32);
  r.jp().interrupt_after_mcu = 1;
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_INTERRUPT_SUCCESS);
  ASSERT_NE(r.jp().current_scan, nullptr);
  r.cp.pixel_buffer = nullptr;
  EXPECT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
  EXPECT_EQ(r.jp().current_scan, nullptr);
  EXPECT_EQ(r.cp.jpeg_width, 32);
}

// The caller describes the JPEG once, reads the tables, then the abbreviated
// image with nothing set in between: the tables read meets no frame header, so
// it leaves the description (public and inner) as it was, and the abbreviated
// read gives the pixels of the same image read whole from a complete stream.
TEST(ReadDriver, TablesThenAbbreviatedImageWithNothingSetInBetween) {
  struct CASE {
    const char* name;
    int32_t channels;
    int32_t color;
    int32_t subsampling;
    int32_t progressive;
  };
  const CASE cases[] = {
      {"baseline 4:2:0", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420, 0},
      {"progressive 4:2:0", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420, 1},
      {"grey", 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE, 0},
  };
  constexpr int32_t kWidth = 40;
  constexpr int32_t kHeight = 24;
  for (const CASE& c : cases) {
    rmxtest::WRITE_REQUEST w;
    w.pixels = rmxtest::noiseBytes(static_cast<size_t>(kWidth * kHeight * c.channels), 31);
    w.pixel_width = kWidth;
    w.pixel_height = kHeight;
    w.pixel_channels = c.channels;
    w.pixel_color = c.channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_RGB;
    w.jpeg_channels = c.channels;
    w.jpeg_color = c.color;
    w.jpeg_subsampling = c.subsampling;
    w.progressive_scan_count = c.progressive;
    const rmxtest::WRITE_RESULT whole = rmxtest::writeJpeg(w);
    ASSERT_EQ(whole.status, 0) << c.name;
    // The tables, then the image without them, written on one record.
    RECORD writer;
    rmxtest::WRITE_BUFFERS tablesOut, imageOut;
    w.mode = RMX_MODE_WRITE_TABLES_BUFFER;
    const rmxtest::WRITE_RESULT tables = rmxtest::writeWith(&writer.cp, w, tablesOut);
    w.mode = RMX_MODE_WRITE_ABBREVIATED_BUFFER;
    const rmxtest::WRITE_RESULT image = rmxtest::writeWith(&writer.cp, w, imageOut);
    ASSERT_EQ(tables.status, 0) << c.name;
    ASSERT_EQ(image.status, 0) << c.name;
    const rmxtest::DECODED expected = rmxtest::decode(whole.jpeg);
    ASSERT_EQ(expected.status, 0) << c.name;
    const int32_t pixelChannels = c.channels == 1 ? 1 : 3;
    const int32_t pixelColor = c.channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_BGR;
    TEMP_FILE tablesFile("tables");
    TEMP_FILE imageFile("abbreviated");
    tablesFile.write(tables.jpeg.data(), tables.jpeg.size());
    imageFile.write(image.jpeg.data(), image.jpeg.size());
    for (const bool file : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (file ? " from files" : " from memory"));
      RECORD r;
      std::vector<uint8_t> tablesJpeg = tables.jpeg;
      std::vector<uint8_t> imageJpeg = image.jpeg;
      std::vector<uint8_t> pixels;
      // The description and the pixels, stated once.
      r.cp.jpeg_channels = c.channels;
      r.cp.jpeg_color = c.color;
      r.pixels(pixels, kWidth, kHeight, pixelChannels, pixelColor);
      r.source(tablesJpeg);
      r.cp.jpeg_file_name = const_cast<char*>(tablesFile.path());
      ASSERT_EQ(rmxRead(&r.cp, file ? RMX_MODE_READ_TABLES_FILE : RMX_MODE_READ_TABLES_BUFFER), 0);
      EXPECT_EQ(r.cp.jpeg_channels, c.channels);
      EXPECT_EQ(r.cp.jpeg_width, 0);
      EXPECT_EQ(r.cp.jpeg_height, 0);
      EXPECT_EQ(r.cp.jpeg_subsampling, RMX_SUBSAMPLING_420) << "as rmxInit left it";
      EXPECT_EQ(r.jp().jpeg_channels, 3) << "the inner copy as rmxInit left it";
      // Only the source changes.
      r.source(imageJpeg);
      r.cp.jpeg_file_name = const_cast<char*>(imageFile.path());
      ASSERT_EQ(rmxRead(&r.cp, file ? RMX_MODE_READ_ABBREVIATED_FILE : RMX_MODE_READ_ABBREVIATED_BUFFER), 0);
      EXPECT_TRUE(pixels == expected.pixels);
      EXPECT_EQ(r.cp.jpeg_channels, c.channels);
      EXPECT_EQ(r.cp.jpeg_width, kWidth);
      EXPECT_EQ(r.cp.jpeg_height, kHeight);
      EXPECT_EQ(r.cp.jpeg_subsampling, c.subsampling);
    }
  }
}

// A write builds encoder tables into the same records and slots, so after one
// the tables a read had are no longer there to decode with.
TEST(ReadDriver, TablesDoNotOutliveAWrite) {
  RECORD r;
  BUILDER tables;
  tables.soi().dqt(0).dhtStandard(0).eoi();
  std::vector<uint8_t> tablesJpeg = tables.data();
  r.source(tablesJpeg);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_TABLES_BUFFER), 0);
  std::vector<uint8_t> jpeg = abbreviatedGrey(8);
  std::vector<uint8_t> pixels;
  r.source(jpeg);
  greyPixels(r, pixels, 8);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_ABBREVIATED_BUFFER), 0);
  EXPECT_EQ(pixels, std::vector<uint8_t>(64, 128));
  // A tables-only write on the record.
  std::vector<uint8_t> written(4096);
  r.cp.jpeg_buffer = written.data();
  r.cp.jpeg_buffer_size = static_cast<int32_t>(written.size());
  ASSERT_EQ(rmxWrite(&r.cp, RMX_MODE_WRITE_TABLES_BUFFER), 0);
  r.source(jpeg);
  EXPECT_EQ(rmxRead(&r.cp, RMX_MODE_READ_ABBREVIATED_BUFFER), RMX_STATUS_NO_HUFFMAN_TABLE);
}

// With use_jpeg_properties the caller fills the working fields; a buffer the
// output would write outside of is refused before anything is decoded.
TEST(ReadDriver, CallerFilledPixelFieldsThatWouldWriteOutsideTheBufferAreRefused) {
  struct CASE {
    const char* name;
    bool nullBuffer;
    int32_t lineStep;     // bytes; the buffer is 16 rows of 16 grey pixels
    int32_t height;       // inner and public
    int32_t expected;
  };
  const CASE cases[] = {
      {"usable", false, 16, 16, 0},
      {"usable, bottom-up", false, -16, -16, 0},
      {"no buffer", true, 16, 16, RMX_STATUS_INVALID_JPEG_PROPERTIES},
      {"step upward, rows downward", false, -16, 16, RMX_STATUS_INVALID_JPEG_PROPERTIES},
      {"step downward, rows upward", false, 16, -16, RMX_STATUS_INVALID_JPEG_PROPERTIES},
      {"rows shorter than the width", false, 15, 16, RMX_STATUS_INVALID_JPEG_PROPERTIES},
      {"rows of no length", false, 0, 16, RMX_STATUS_INVALID_JPEG_PROPERTIES},
  };
  std::vector<uint8_t> jpeg = jpegbuild::greyImage(16, 16);
  for (const CASE& c : cases) {
    RECORD r;
    r.source(jpeg);
    std::vector<uint8_t> pixels;
    greyPixels(r, pixels, 16);
    // One read the usual way sets the working fields up; the next is the caller's.
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), 0) << c.name;
    std::vector<uint8_t> guarded(16 * 16 * 3, 0xEE);
    uint8_t* inside = guarded.data() + 16 * 16;
    JPEG_PROPERTIES& jp = r.jp();
    r.cp.use_jpeg_properties = 1;
    r.cp.pixel_height = c.height;
    jp.pixel_height = c.height;
    jp.pixel_line_step = c.lineStep;
    jp.pixel_buffer = c.nullBuffer ? nullptr : inside;
    jp.stream.cursor = jp.stream.buffer_start = jpeg.data();
    jp.stream.buffer_end = jpeg.data() + jpeg.size();
    jp.stream.bytes_left = jp.stream.buffer_capacity = static_cast<int32_t>(jpeg.size());
    EXPECT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), c.expected) << c.name;
    const auto written = std::count(guarded.begin(), guarded.end(), 128);
    EXPECT_EQ(written, c.expected == 0 ? 256 : 0) << c.name;
    for (size_t i = 0; i < 256; ++i) {
      ASSERT_EQ(guarded[i], 0xEE) << c.name << ": byte " << i << " before the buffer";
      ASSERT_EQ(guarded[512 + i], 0xEE) << c.name << ": byte " << i << " after the buffer";
    }
  }
}

// The plan a read makes at its entry from what the calls before it left: the
// one decision between going on and starting afresh, which the marker loop and
// the walk carry out. Each case runs its calls on a fresh record, then asks for
// the plan of the next call as the case sets it up.
TEST(ReadDriver, PlanOfTheNextReadFollowsTheCallsBefore) {
  PLAN_INPUTS given;
  given.sequential = jpegbuild::greyImage(48, 32);
  rmxtest::WRITE_REQUEST progressiveRequest;
  progressiveRequest.pixel_width = 40;
  progressiveRequest.pixel_height = 24;
  progressiveRequest.pixels.assign(40 * 24 * 3, 90);
  progressiveRequest.progressive_scan_count = 1;
  const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(progressiveRequest);
  ASSERT_EQ(written.status, 0);
  TEMP_FILE file("plan");
  file.write(given.sequential.data(), given.sequential.size());
  given.name = file.path();

  using STEPS = void (*)(RECORD&, PLAN_INPUTS&, int32_t*);
  struct CASE {
    const char* calls;
    STEPS steps;  // the calls before, then the next call's fields; sets its mode
    READ_PLAN_KIND expected;
  };
  const CASE cases[] = {
      {"nothing before",
       [](RECORD& r, PLAN_INPUTS& inputs, int32_t* mode) {
         r.source(inputs.sequential);
         greyPixels(r, inputs.pixels, 48);
         *mode = RMX_MODE_READ_IMAGE_BUFFER;
       },
       READ_PLAN_KIND::kAfresh},
      {"parameters read of a file, then its image",
       [](RECORD& r, PLAN_INPUTS& inputs, int32_t* mode) {
         r.cp.jpeg_file_name = inputs.name.data();
         ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_FILE), 0);
         greyPixels(r, inputs.pixels, 48);
         *mode = RMX_MODE_READ_IMAGE_FILE;
       },
       READ_PLAN_KIND::kAtScan},
      {"interrupted read, asked again as handed back",
       [](RECORD& r, PLAN_INPUTS& inputs, int32_t* mode) {
         r.source(inputs.sequential);
         greyPixels(r, inputs.pixels, 48);
         r.jp().interrupt_after_mcu = 1;
         ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_INTERRUPT_SUCCESS);
         *mode = RMX_MODE_READ_IMAGE_BUFFER;
       },
       READ_PLAN_KIND::kContinue},
      {"interrupted read, its region as asked",
       [](RECORD& r, PLAN_INPUTS& inputs, int32_t* mode) {
         r.source(inputs.sequential);
         greyPixels(r, inputs.pixels, 48);
         r.jp().interrupt_after_mcu = 1;
         ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_INTERRUPT_SUCCESS);
         regionOf(r, 0, 0, 0, 0);
         *mode = RMX_MODE_READ_IMAGE_BUFFER;
       },
       READ_PLAN_KIND::kContinue},
      {"interrupted read, its region as handed back, the pixels changed",
       [](RECORD& r, PLAN_INPUTS& inputs, int32_t* mode) {
         r.source(inputs.sequential);
         greyPixels(r, inputs.pixels, 48);
         r.jp().interrupt_after_mcu = 1;
         ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_INTERRUPT_SUCCESS);
         r.cp.pixel_width = 40;
         *mode = RMX_MODE_READ_IMAGE_BUFFER;
       },
       READ_PLAN_KIND::kRefused},
      {"interrupted read, then its parameters",
       [](RECORD& r, PLAN_INPUTS& inputs, int32_t* mode) {
         r.source(inputs.sequential);
         greyPixels(r, inputs.pixels, 48);
         r.jp().interrupt_after_mcu = 1;
         ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_INTERRUPT_SUCCESS);
         *mode = RMX_MODE_READ_PARAMS_BUFFER;
       },
       READ_PLAN_KIND::kAfresh},
      {"sequential region read, another region",
       [](RECORD& r, PLAN_INPUTS& inputs, int32_t* mode) {
         r.source(inputs.sequential);
         greyPixels(r, inputs.pixels, 48);
         regionOf(r, 8, 8, 24, 16);
         ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_ROI_SUCCESS);
         regionOf(r, 16, 0, 40, 24);
         *mode = RMX_MODE_READ_IMAGE_BUFFER;
       },
       READ_PLAN_KIND::kRegion},
      {"sequential region read, then the whole image",
       [](RECORD& r, PLAN_INPUTS& inputs, int32_t* mode) {
         r.source(inputs.sequential);
         greyPixels(r, inputs.pixels, 48);
         regionOf(r, 8, 8, 24, 16);
         ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_ROI_SUCCESS);
         regionOf(r, 0, 0, 0, 0);
         *mode = RMX_MODE_READ_IMAGE_BUFFER;
       },
       READ_PLAN_KIND::kAfresh},
      {"sequential region read, another region at half scale",
       [](RECORD& r, PLAN_INPUTS& inputs, int32_t* mode) {
         r.source(inputs.sequential);
         greyPixels(r, inputs.pixels, 48);
         regionOf(r, 8, 8, 24, 16);
         ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_ROI_SUCCESS);
         regionOf(r, 0, 0, 8, 8);
         *mode = RMX_MODE_READ_HALF_BUFFER;
       },
       READ_PLAN_KIND::kAfresh},
      {"progressive region read, another region",
       [](RECORD& r, PLAN_INPUTS& inputs, int32_t* mode) {
         r.source(inputs.progressive);
         r.pixels(inputs.pixels, 40, 24, 3, RMX_COLOR_BGR);
         regionOf(r, 8, 8, 24, 16);
         ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_ROI_SUCCESS);
         regionOf(r, 16, 0, 40, 24);
         *mode = RMX_MODE_READ_IMAGE_BUFFER;
       },
       READ_PLAN_KIND::kOutputOnly},
      {"progressive read of an empty region, another region",
       [](RECORD& r, PLAN_INPUTS& inputs, int32_t* mode) {
         r.source(inputs.progressive);
         r.pixels(inputs.pixels, 40, 24, 3, RMX_COLOR_BGR);
         regionOf(r, 20, 0, 10, 8);
         ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_ROI_SUCCESS);
         regionOf(r, 16, 0, 40, 24);
         *mode = RMX_MODE_READ_IMAGE_BUFFER;
       },
       READ_PLAN_KIND::kRegion},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.calls);
    RECORD r;
    PLAN_INPUTS inputs = given;
    inputs.progressive = written.jpeg;
    int32_t mode = -1;
    c.steps(r, inputs, &mode);
    ASSERT_NE(mode, -1);
    CALL_REQUEST request = describeRequest(&r.cp, mode);
    EXPECT_EQ(planRead(callState(&r.jp()), &r.cp, &request).kind, c.expected);
    // Carried out, the plan gives the read's own status: a refused continuation
    // is -8, anything else decodes.
    const int32_t status = rmxRead(&r.cp, mode);
    if (c.expected == READ_PLAN_KIND::kRefused) {
      EXPECT_EQ(status, RMX_STATUS_INVALID_JPEG_PROPERTIES);
    } else {
      EXPECT_GE(status, 0);
    }
  }
}
