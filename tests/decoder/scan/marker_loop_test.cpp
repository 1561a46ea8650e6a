// The marker loop and the segment readers on crafted streams: refusals of every
// header the decoder cannot or must not take, the stop points of the parameter
// and tables reads, and the marker search.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/scan_record.h"
#include "support/fake_platform.h"
#include "support/jpeg_builder.h"
#include "support/noise_bytes.h"
#include "support/rmx_encode.h"
#include "support/rmx_record.h"

using jpegbuild::BUILDER;
using rmxtest::RECORD;

namespace {

// Reads `jpeg` whole from memory into grey pixels (or 3-byte BGR for three or
// more components) and returns the status.
int32_t readImage(std::vector<uint8_t> jpeg, int32_t channels = 1, int32_t mode = RMX_MODE_READ_IMAGE_BUFFER) {
  RECORD r;
  std::vector<uint8_t> pixels;
  r.source(jpeg);
  r.pixels(pixels, 64, 64, channels, channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_BGR);
  if (channels == 1) {
    r.cp.jpeg_channels = 1;
    r.cp.jpeg_color = RMX_COLOR_GRAY;
  }
  return rmxRead(&r.cp, mode);
}

// A stream with one frame of `components` and one scan of `scan`, tables 0 defined.
std::vector<uint8_t> frameAndScan(uint8_t sofMarker, uint8_t precision,
                                  const std::vector<jpegbuild::COMPONENT>& components,
                                  const std::vector<jpegbuild::JPEG_SCAN_COMPONENT>& scan, int32_t zeroBlocks = 4) {
  BUILDER b;
  b.soi().dqt(0).dhtStandard(0).sof(sofMarker, precision, 16, 16, components).sos(scan).zeroBlocks(zeroBlocks).eoi();
  return b.data();
}

// A whole grey image with `segment` right after SOI.
std::vector<uint8_t> withSegmentBeforeImage(std::initializer_list<uint8_t> segment) {
  BUILDER b;
  b.soi().bytes(segment).dqt(0).dhtStandard(0).sof(0xC0, 8, 16, 16, {{1, 1, 1, 0}}).sos({{1, 0, 0}});
  b.zeroBlocks(4).eoi();
  return b.data();
}

struct REFUSAL_CASE {
  const char* name;
  std::vector<uint8_t> jpeg;
  int32_t channels;
  int32_t expected;
  int32_t mode = RMX_MODE_READ_IMAGE_BUFFER;
};

}  // namespace

TEST(MarkerLoop, RefusesFramesAndScansItCannotDecode) {
  const std::vector<jpegbuild::COMPONENT> grey{{1, 1, 1, 0}};
  const std::vector<jpegbuild::JPEG_SCAN_COMPONENT> greyScan{{1, 0, 0}};
  const std::vector<jpegbuild::COMPONENT> three{{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  const std::vector<REFUSAL_CASE> cases = {
      {"lossless SOF3", frameAndScan(0xC3, 8, grey, greyScan), 1, RMX_STATUS_UNSUPPORTED_FRAME},
      {"hierarchical SOF5", frameAndScan(0xC5, 8, grey, greyScan), 1, RMX_STATUS_UNSUPPORTED_FRAME},
      {"arithmetic SOF9", frameAndScan(0xC9, 8, grey, greyScan), 1, RMX_STATUS_UNSUPPORTED_FRAME},
      {"12-bit SOF1", frameAndScan(0xC1, 12, grey, greyScan), 1, RMX_STATUS_UNSUPPORTED_FRAME},
      {"progressive DC scan over a band", [&] {
         BUILDER b;
         b.soi().dqt(0).dhtStandard(0).sof(0xC2, 8, 16, 16, grey).sos(greyScan, 0, 63, 1).zeroBlocks(4).eoi();
         return b.data();
       }(), 1, RMX_STATUS_DATA_ERROR},
      {"horizontal factor 5", frameAndScan(0xC0, 8, {{1, 5, 1, 0}, {2, 1, 1, 0}}, greyScan), 3,
       RMX_STATUS_ERROR_SOF},
      {"vertical factor 0", frameAndScan(0xC0, 8, {{1, 1, 0, 0}}, greyScan), 1, RMX_STATUS_ERROR_SOF},
      {"quantisation table 4 in the frame", frameAndScan(0xC0, 8, {{1, 1, 1, 4}}, greyScan), 1,
       RMX_STATUS_BAD_QUANTIZATION_TABLE},
      {"no components", frameAndScan(0xC0, 8, {}, greyScan), 1, RMX_STATUS_ERROR_COMP},
      {"scan selector not in the frame", frameAndScan(0xC0, 8, grey, {{9, 0, 0}}), 1, RMX_STATUS_DATA_ERROR},
      {"scan DC table 4", frameAndScan(0xC0, 8, grey, {{1, 4, 0}}), 1, RMX_STATUS_DATA_ERROR},
      {"scan with no component", frameAndScan(0xC0, 8, grey, {}), 1, RMX_STATUS_DATA_ERROR},
      {"scan with more components than the frame", frameAndScan(0xC0, 8, grey, {{1, 0, 0}, {1, 0, 0}}), 1,
       RMX_STATUS_DATA_ERROR},
      {"scan of five components",
       frameAndScan(0xC0, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}, {5, 1, 1, 0}},
                    {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}),
       3, RMX_STATUS_DATA_ERROR, RMX_MODE_READ_PARAMS_BUFFER},
      {"repeated scan selector", frameAndScan(0xC0, 8, three, {{1, 0, 0}, {1, 0, 0}}), 3, RMX_STATUS_DATA_ERROR,
       RMX_MODE_READ_PARAMS_BUFFER},
      {"scan components out of frame order", frameAndScan(0xC0, 8, three, {{2, 0, 0}, {1, 0, 0}}), 3,
       RMX_STATUS_DATA_ERROR, RMX_MODE_READ_PARAMS_BUFFER},
      {"18 blocks per MCU", frameAndScan(0xC0, 8, {{1, 4, 4, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}},
                                         {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}),
       3, RMX_STATUS_ERROR_SOF},
      {"AC table 1 never defined", frameAndScan(0xC0, 8, grey, {{1, 0, 1}}), 1, RMX_STATUS_NO_HUFFMAN_TABLE},
      {"quantisation table 1 never defined", frameAndScan(0xC0, 8, {{1, 1, 1, 1}}, greyScan), 1,
       RMX_STATUS_NO_QUANTIZATION_TABLE},
      {"DQT identifier 4", [] {
         BUILDER b;
         b.soi().dqt(4).eoi();
         return b.data();
       }(), 1, RMX_STATUS_BAD_QUANTIZATION_TABLE},
      {"DHT identifier 4", [] {
         BUILDER b;
         b.soi().dht(0x04, std::vector<uint8_t>(16, 0), {}).eoi();
         return b.data();
       }(), 1, RMX_STATUS_BAD_HUFFMAN_TABLE},
      {"DHT class 2", [] {
         BUILDER b;
         b.soi().dht(0x20, std::vector<uint8_t>(16, 0), {}).eoi();
         return b.data();
       }(), 1, RMX_STATUS_BAD_HUFFMAN_TABLE},
      {"DHT of 256 symbols", [] {
         std::vector<uint8_t> bits(16, 0);
         bits[15] = 255;
         bits[14] = 1;
         BUILDER b;
         b.soi().dht(0x00, bits, std::vector<uint8_t>(256, 0)).eoi();
         return b.data();
       }(), 1, RMX_STATUS_BAD_HUFFMAN_TABLE},
      {"DHT over-subscribed", [] {
         std::vector<uint8_t> bits(16, 0);
         bits[0] = 3;
         BUILDER b;
         b.soi().dht(0x00, bits, {0, 1, 2}).eoi();
         return b.data();
       }(), 1, RMX_STATUS_BAD_HUFFMAN_TABLE},
      {"DQT length 66", [] {
         BUILDER b;
         b.soi().segment(0xDB, std::vector<uint8_t>(64, 1)).eoi();
         return b.data();
       }(), 1, RMX_STATUS_DATA_ERROR},
      // Every segment's length counts itself: below 2 is damage, whatever the
      // segment, even where the image behind it would decode.
      {"DHT length below 2", withSegmentBeforeImage({0xFF, 0xC4, 0x00, 0x01}), 1, RMX_STATUS_DATA_ERROR},
      {"DRI length below 2", withSegmentBeforeImage({0xFF, 0xDD, 0x00, 0x00, 0x00, 0x04}), 1,
       RMX_STATUS_DATA_ERROR},
      {"APP0 length below 2", withSegmentBeforeImage({0xFF, 0xE0, 0x00, 0x01}), 1, RMX_STATUS_DATA_ERROR},
      {"scan before any frame", [] {
         BUILDER b;
         b.soi().dqt(0).dhtStandard(0).sos({{1, 0, 0}}).eoi();
         return b.data();
       }(), 1, RMX_STATUS_NO_FRAME},
      {"truncated in a segment", [] {
         BUILDER b;
         b.soi().bytes({0xFF, 0xDB, 0x00, 0x43, 0x00, 0x01});
         return b.data();
       }(), 1, RMX_STATUS_DATA_ERROR},
  };
  for (const REFUSAL_CASE& c : cases) {
    EXPECT_EQ(readImage(c.jpeg, c.channels, c.mode), c.expected) << c.name;
  }
}

// A table counts as defined by its own identifier and slot, whatever the counts
// say: two AC tables 0 do not define AC table 1.
TEST(MarkerLoop, JudgesDefinedTablesPerSlot) {
  BUILDER b;
  b.soi().dqt(0).dhtStandard(0).dhtStandard(0).sof(0xC0, 8, 8, 8, {{1, 1, 1, 0}}).sos({{1, 0, 1}}).zeroBlocks(1).eoi();
  EXPECT_EQ(readImage(b.data()), RMX_STATUS_NO_HUFFMAN_TABLE);

  // A table whose build failed is not defined, even when it was defined before.
  RECORD r;
  BUILDER tables;
  std::vector<uint8_t> bad(16, 0);
  bad[0] = 3;
  tables.soi().dqt(0).dhtStandard(0).eoi();
  std::vector<uint8_t> jpeg = tables.data();
  r.source(jpeg);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_TABLES_BUFFER), 0);
  BUILDER image;
  image.soi().sof(0xC0, 8, 8, 8, {{1, 1, 1, 0}}).sos({{1, 0, 0}}).zeroBlocks(1).eoi();
  std::vector<uint8_t> pixels;
  r.pixels(pixels, 8, 8, 1, RMX_COLOR_GRAY);
  r.cp.jpeg_channels = 1;
  r.cp.jpeg_color = RMX_COLOR_GRAY;
  // The abbreviated reads that follow keep the tables read; one whose DHT
  // fails to build loses that slot's table.
  BUILDER broken;
  broken.soi().dht(0x10, bad, {0, 1, 2}).bytes({image.data().begin() + 2, image.data().end()});
  jpeg = broken.data();
  r.source(jpeg);
  EXPECT_EQ(rmxRead(&r.cp, RMX_MODE_READ_ABBREVIATED_BUFFER), RMX_STATUS_BAD_HUFFMAN_TABLE);
  jpeg = image.data();
  r.source(jpeg);
  EXPECT_EQ(rmxRead(&r.cp, RMX_MODE_READ_ABBREVIATED_BUFFER), RMX_STATUS_NO_HUFFMAN_TABLE);
}

// Pixels no output serves (4:2:0 into 3-byte Y, Cb, Cr) end a read at its
// first scan, before anything is decoded, also where the frame header is not
// read again: an image read going on from the scan header a parameters read of
// the file stopped at, and asking to stop after each MCU, gives -8 at once and
// never a stop, whatever its scans; a region read going on with such pixels
// from the scan an earlier region read kept gives -8 too. 4:4:4, which such
// pixels take, is read.
TEST(MarkerLoop, PixelsNoOutputServesEndTheReadAtItsFirstScan) {
  for (const int32_t subsampling : {RMX_SUBSAMPLING_420, RMX_SUBSAMPLING_NONE}) {
    for (const int32_t progressive : {0, 1}) {
      SCOPED_TRACE(subsampling * 10 + progressive);
      const int32_t expected = subsampling == RMX_SUBSAMPLING_420 ? RMX_STATUS_INVALID_JPEG_PROPERTIES : 0;
      rmxtest::WRITE_REQUEST w;
      w.pixels = rmxtest::noiseBytes(48 * 32 * 3, 7);
      w.pixel_width = 48;
      w.pixel_height = 32;
      w.jpeg_subsampling = subsampling;
      w.progressive_scan_count = progressive;
      std::vector<uint8_t> jpeg = rmxtest::writeJpeg(w).jpeg;
      ASSERT_FALSE(jpeg.empty());
      TEMP_FILE file("refused");
      file.write(jpeg.data(), jpeg.size());
      std::vector<char> name(file.path(), file.path() + std::strlen(file.path()) + 1);

      RECORD atScan;
      atScan.cp.jpeg_file_name = name.data();
      ASSERT_EQ(rmxRead(&atScan.cp, RMX_MODE_READ_PARAMS_FILE), 0);
      std::vector<uint8_t> pixels;
      atScan.pixels(pixels, 48, 32, 3, RMX_COLOR_YCBCR);
      atScan.jp().interrupt_after_mcu = 1;
      int32_t status = rmxRead(&atScan.cp, RMX_MODE_READ_IMAGE_FILE);
      while (expected == 0 && status == RMX_STATUS_INTERRUPT_SUCCESS) {
        atScan.jp().interrupt_after_mcu = 1;
        status = rmxRead(&atScan.cp, RMX_MODE_READ_IMAGE_FILE);
      }
      EXPECT_EQ(status, expected);
      if (expected != 0) {
        for (const uint8_t v : pixels) ASSERT_EQ(v, 0xEE);
      }

      RECORD region;
      region.source(jpeg);
      region.pixels(pixels, 16, 16, 3, RMX_COLOR_BGR);
      region.jp().roi_left = region.jp().roi_top = 16;
      region.jp().roi_right = region.jp().roi_bottom = 32;
      ASSERT_EQ(rmxRead(&region.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_ROI_SUCCESS);
      region.pixels(pixels, 16, 16, 3, RMX_COLOR_YCBCR);
      region.jp().roi_left = region.jp().roi_top = 0;
      region.jp().roi_right = region.jp().roi_bottom = 16;
      EXPECT_EQ(rmxRead(&region.cp, RMX_MODE_READ_IMAGE_BUFFER),
                expected == 0 ? RMX_STATUS_ROI_SUCCESS : expected);
      if (expected != 0) {
        for (const uint8_t v : pixels) ASSERT_EQ(v, 0xEE);
      }
    }
  }
}

TEST(MarkerLoop, ParametersReadStopsAtTheFirstScanHeader) {
  BUILDER b;
  // Bytes before SOI, fill bytes before markers, a stuffed pair and an RST between segments.
  b.bytes({0x00, 0x12, 0xFF, 0x00}).soi().bytes({0xFF, 0xFF}).dqt(0).bytes({0xFF, 0xD3}).dhtStandard(0);
  b.bytes({0xFF, 0xFF, 0xFF}).sof(0xC1, 8, 29, 37, {{1, 1, 1, 0}});
  const size_t sosOffset = b.data().size();
  b.sos({{1, 0, 0}}).zeroBlocks(20).eoi();
  std::vector<uint8_t> jpeg = b.data();
  RECORD r;
  r.source(jpeg);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
  EXPECT_EQ(r.cp.jpeg_width, 37);
  EXPECT_EQ(r.cp.jpeg_height, 29);
  EXPECT_EQ(r.cp.jpeg_channels, 1);
  EXPECT_EQ(r.cp.jpeg_color, RMX_COLOR_GRAY);
  EXPECT_EQ(r.cp.jpeg_subsampling, RMX_SUBSAMPLING_NONE);
  EXPECT_EQ(r.jp().stream.byte_count, static_cast<int32_t>(sosOffset));
  EXPECT_EQ(r.jp().stream.buffer_start, jpeg.data() + sosOffset);

  // EOI before any frame header: "Data error".
  BUILDER empty;
  empty.soi().dqt(0).eoi();
  std::vector<uint8_t> noFrame = empty.data();
  RECORD fresh;
  fresh.source(noFrame);
  EXPECT_EQ(rmxRead(&fresh.cp, RMX_MODE_READ_PARAMS_BUFFER), RMX_STATUS_DATA_ERROR);
}

TEST(MarkerLoop, TablesReadStopsAtTheFrameAndKeepsTables) {
  BUILDER b;
  b.soi().dqt(0, 3).dhtStandard(0).sof(0xC0, 8, 8, 8, {{1, 1, 1, 0}}).sos({{1, 0, 0}}).zeroBlocks(1).eoi();
  std::vector<uint8_t> jpeg = b.data();
  RECORD r;
  r.source(jpeg);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_TABLES_BUFFER), 0);
  EXPECT_EQ(r.jp().quant_table_count, 1);
  EXPECT_EQ(r.jp().quant_tables_defined, 1);
  EXPECT_EQ(r.jp().dc_huffman_tables_defined, 1);
  EXPECT_EQ(r.jp().ac_huffman_tables_defined, 1);
  EXPECT_EQ(r.jp().huffman_table_pairs, 1);
  EXPECT_EQ(r.jp().no_frame_header, 1);
  EXPECT_EQ(r.jp().quant_tables[0].values[0], 3);
  EXPECT_EQ(r.jp().quant_tables[0].values[63], 3);
}

TEST(MarkerLoop, DqtSegmentsOfMixedPrecisionAreReadWhole) {
  // One 8-bit and one 16-bit table in a single segment of length 2 + 65 + 129.
  std::vector<uint8_t> payload{0x00};
  for (int i = 0; i < 64; ++i) payload.push_back(static_cast<uint8_t>(i + 1));
  payload.push_back(0x11);
  for (int i = 0; i < 64; ++i) {
    payload.push_back(0x01);
    payload.push_back(static_cast<uint8_t>(i));
  }
  BUILDER b;
  b.soi().segment(0xDB, payload).dhtStandard(0).sof(0xC0, 8, 8, 8, {{1, 1, 1, 1}}).sos({{1, 0, 0}}).eoi();
  std::vector<uint8_t> jpeg = b.data();
  RECORD r;
  uint8_t mirror[64] = {};
  uint8_t mirror16[64] = {};
  r.jp().quant_table_specs[0].table_bytes = mirror;
  r.jp().quant_table_specs[1].table_bytes = mirror16;
  r.source(jpeg);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
  EXPECT_EQ(r.jp().quant_table_count, 2);
  EXPECT_EQ(r.jp().quant_tables[1].precision, 1);
  // Natural index 8 is zig-zag position 2.
  EXPECT_EQ(r.jp().quant_tables[0].values[8], 3);
  EXPECT_EQ(r.jp().quant_tables[1].values[8], 0x0102);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(mirror[i], i + 1) << i;  // as read, zig-zag order
  EXPECT_EQ(r.jp().quant_table_specs[1].table_id, 1);
  EXPECT_EQ(mirror16[8], 0x02);  // low byte, natural order
}

TEST(MarkerLoop, AcceptsEdgeSizedHuffmanSegments) {
  std::vector<uint8_t> bits(16, 0);
  bits[7] = 255;  // 255 codes of length 8
  std::vector<uint8_t> values(255);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i);
  BUILDER b;
  b.soi().segment(0xC4, {}).dht(0x13, bits, values).dqt(0).sof(0xC0, 8, 8, 8, {{1, 1, 1, 0}}).sos({{1, 0, 0}}).eoi();
  std::vector<uint8_t> jpeg = b.data();
  RECORD r;
  r.source(jpeg);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
  EXPECT_EQ(r.jp().ac_huffman_tables_defined, 1);
  EXPECT_EQ(r.jp().huffman_table_pairs, 4);
}

TEST(MarkerLoop, FrameWithFiveComponentsGrowsTheComponentArray) {
  BUILDER b;
  b.soi().dqt(0).sof(0xC0, 8, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}, {5, 1, 1, 0}});
  b.sos({{5, 0, 0}}).eoi();
  std::vector<uint8_t> jpeg = b.data();
  RECORD r;
  r.source(jpeg);
  r.cp.jpeg_channels = 5;
  r.cp.jpeg_color = RMX_COLOR_OTHER;
  r.cp.pixel_color = RMX_COLOR_OTHER;
  r.cp.pixel_channels = 5;
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
  EXPECT_EQ(r.cp.jpeg_channels, 5);
  EXPECT_EQ(r.jp().frame.components[4].component_id, 5);
  EXPECT_EQ(r.cp.jpeg_subsampling, RMX_SUBSAMPLING_OTHER);
}

// A one-component frame is decoded one block per MCU whatever factors it declares.
TEST(MarkerLoop, OneComponentFrameIsTreatedAsOneByOne) {
  RECORD r;
  std::vector<uint8_t> jpeg = jpegbuild::greyImage(17, 9, 2, 2);
  r.source(jpeg);
  r.cp.jpeg_channels = 1;
  r.cp.jpeg_color = RMX_COLOR_GRAY;
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
  EXPECT_EQ(r.jp().frame.components[0].h_sampling, 1);
  EXPECT_EQ(r.jp().frame.components[0].v_sampling, 1);
  EXPECT_EQ(r.jp().frame.mcus_per_row, 3);
  EXPECT_EQ(r.jp().frame.mcu_count, 6);
}

TEST(ApplicationSegments, CommentGoesIntoTheCallerBuffer) {
  struct CASE {
    std::string text;
    uint16_t capacity;
    int32_t expected;
  };
  for (const CASE& c : {CASE{"", 10, 0}, CASE{"hello", 10, 0}, CASE{"twenty bytes of text", 10,
                                                                   RMX_STATUS_ERROR_ACCESS_TO_JPEG_COMMENT_BUFFER}}) {
    BUILDER b;
    b.soi().segment(0xFE, std::vector<uint8_t>(c.text.begin(), c.text.end())).dqt(0);
    b.sof(0xC0, 8, 8, 8, {{1, 1, 1, 0}}).segment(0xFE, {'l', 'a', 't', 'e'}).sos({{1, 0, 0}}).eoi();
    std::vector<uint8_t> jpeg = b.data();
    RECORD r;
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    r.jp().jpeg_comment = buffer;
    r.jp().jpeg_comment_size = c.capacity;
    r.source(jpeg);
    EXPECT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), c.expected) << c.text;
    EXPECT_EQ(r.jp().jpeg_comment_size, c.text.size());
    const size_t copied = c.text.size() < c.capacity ? c.text.size() : c.capacity;
    EXPECT_EQ(std::string(buffer, copied), c.text.substr(0, copied));
    EXPECT_EQ(buffer[copied], '#');  // no terminating zero, nothing past the buffer
  }
}

TEST(ApplicationSegments, AdobeSegmentDecidesTheColourModel) {
  struct CASE {
    std::vector<jpegbuild::COMPONENT> components;
    uint8_t transform;
    bool shortPayload;
    int32_t jpegColor;
    int32_t pixelColor;
    int32_t pixelChannels;
  };
  const std::vector<jpegbuild::COMPONENT> three{{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  const std::vector<jpegbuild::COMPONENT> four{{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}};
  const std::vector<CASE> cases = {
      {three, 0, false, RMX_COLOR_RGB, RMX_COLOR_BGR, 3},
      {three, 1, false, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3},
      {three, 0, true, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3},  // 11-byte payload: not an Adobe segment
      {four, 0, false, RMX_COLOR_CMYK, RMX_COLOR_CMYK, 4},
      {four, 2, false, RMX_COLOR_YCCK, RMX_COLOR_CMYK, 4},
  };
  for (const CASE& c : cases) {
    std::vector<uint8_t> adobe{'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, c.transform};
    if (c.shortPayload) adobe.pop_back();
    BUILDER b;
    b.soi().segment(0xEE, adobe).dqt(0).sof(0xC0, 8, 8, 8, c.components).sos({{1, 0, 0}}).eoi();
    std::vector<uint8_t> jpeg = b.data();
    RECORD r;
    r.source(jpeg);
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
    EXPECT_EQ(r.jp().adobe_found, c.shortPayload ? 0 : 1);
    EXPECT_EQ(r.cp.jpeg_color, c.jpegColor);
    EXPECT_EQ(r.cp.pixel_color, c.pixelColor);
    EXPECT_EQ(r.cp.pixel_channels, c.pixelChannels);
  }
}

namespace {

// A stream whose APP0 carries a thumbnail, then a grey 8x8 frame.
std::vector<uint8_t> withThumbnail(const std::vector<uint8_t>& app0) {
  BUILDER b;
  b.soi().segment(0xE0, app0).dqt(0).dhtStandard(0).sof(0xC0, 8, 8, 8, {{1, 1, 1, 0}}).sos({{1, 0, 0}});
  b.zeroBlocks(1).eoi();
  return b.data();
}

std::vector<uint8_t> jfifWithThumbnail(uint8_t width, uint8_t height, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> app0{'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 72, width, height};
  app0.reserve(app0.size() + rgb.size());  // (GCC 12 warns of insert into a known size otherwise)
  app0.insert(app0.end(), rgb.begin(), rgb.end());
  return withThumbnail(app0);
}

}  // namespace

TEST(ApplicationSegments, ThumbnailReadCopiesJfifPixels) {
  std::vector<uint8_t> jpeg = jfifWithThumbnail(2, 1, {10, 20, 30, 40, 50, 60});
  for (int32_t color : {RMX_COLOR_BGR, RMX_COLOR_RGB}) {
    RECORD r;
    std::vector<uint8_t> pixels;
    r.source(jpeg);
    r.pixels(pixels, 2, 1, 3, color);
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_THUMBNAIL_BUFFER), 0);
    const std::vector<uint8_t> expected = color == RMX_COLOR_RGB ? std::vector<uint8_t>{10, 20, 30, 40, 50, 60}
                                                                 : std::vector<uint8_t>{30, 20, 10, 60, 50, 40};
    EXPECT_EQ(pixels, expected);
    EXPECT_EQ(r.cp.jpeg_thumbnail_width, 2);
    EXPECT_EQ(r.cp.jpeg_thumbnail_height, 1);
    EXPECT_EQ(r.jp().jfif_version, 0x0102);
    EXPECT_EQ(r.jp().jfif_density_units, 1);
    EXPECT_EQ(r.jp().jfif_x_density, 72);
  }
}

// A whole-image read records the thumbnail's size and leaves the pixels to the
// image. JFIF and JFXX segments too short to hold their fields are passed over:
// the record keeps its JFIF defaults and reports no thumbnail.
TEST(ApplicationSegments, ImageReadSkipsTheThumbnail) {
  struct CASE {
    std::vector<uint8_t> app0;
    int32_t jfif_found;
    int32_t thumbnail_width;
  };
  const CASE cases[] = {
      {{'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 72, 2, 1, 10, 20, 30, 40, 50, 60}, 1, 2},
      {{'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 72, 2}, 0, 0},  // one byte short of the nine fields
      {{'J', 'F', 'X', 'X', 0, 0x13, 2}, 0, 0},                  // extension code and width, no height
      {{'J', 'F', 'I', 'F'}, 0, 0},                              // the identifier without its zero
  };
  for (const CASE& c : cases) {
    std::vector<uint8_t> jpeg = withThumbnail(c.app0);
    RECORD r;
    std::vector<uint8_t> pixels;
    r.source(jpeg);
    r.pixels(pixels, 8, 8, 1, RMX_COLOR_GRAY);
    r.cp.jpeg_channels = 1;
    r.cp.jpeg_color = RMX_COLOR_GRAY;
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), 0) << c.app0.size();
    EXPECT_EQ(r.jp().jfif_found, c.jfif_found);
    EXPECT_EQ(r.jp().jfif_version, c.jfif_found != 0 ? 0x0102 : 0x0101);
    EXPECT_EQ(r.cp.jpeg_thumbnail_width, c.thumbnail_width);
    EXPECT_EQ(pixels, std::vector<uint8_t>(64, 128));
  }
}

TEST(ApplicationSegments, ThumbnailReadOfPaletteExtension) {
  std::vector<uint8_t> app0{'J', 'F', 'X', 'X', 0, 0x11, 3, 2};
  for (int i = 0; i < 256; ++i) {
    app0.push_back(static_cast<uint8_t>(i));
    app0.push_back(static_cast<uint8_t>(255 - i));
    app0.push_back(static_cast<uint8_t>(i / 2));
  }
  for (int i = 0; i < 6; ++i) app0.push_back(7);
  std::vector<uint8_t> jpeg = withThumbnail(app0);
  RECORD r;
  std::vector<uint8_t> pixels;
  r.source(jpeg);
  r.pixels(pixels, 3, 2, 3, RMX_COLOR_RGB);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_THUMBNAIL_BUFFER), 0);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(pixels[3 * i], 7);
    EXPECT_EQ(pixels[3 * i + 1], 248);
    EXPECT_EQ(pixels[3 * i + 2], 3);
  }
}

// The thumbnail goes only into 3-byte pixels at least its size; a smaller buffer
// or none at all is refused rather than written past.
TEST(ApplicationSegments, ThumbnailTooLargeForThePixelsIsRefused) {
  std::vector<uint8_t> rgb(3 * 4 * 3, 99);
  std::vector<uint8_t> jpeg = jfifWithThumbnail(4, 3, rgb);
  struct CASE {
    int32_t width;
    int32_t height;
    int32_t expected;
  };
  for (const CASE& c : {CASE{3, 3, RMX_STATUS_THUMBNAIL_TOO_SMALL}, CASE{4, 2, RMX_STATUS_THUMBNAIL_TOO_SMALL},
                        CASE{4, -2, RMX_STATUS_THUMBNAIL_TOO_SMALL}, CASE{4, -3, 0}, CASE{5, 4, 0}}) {
    RECORD r;
    std::vector<uint8_t> pixels;
    r.source(jpeg);
    r.pixels(pixels, c.width, c.height, 3, RMX_COLOR_BGR);
    EXPECT_EQ(rmxRead(&r.cp, RMX_MODE_READ_THUMBNAIL_BUFFER), c.expected) << c.width << "x" << c.height;
    if (c.expected != 0) { EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0xEE)); }
  }
  // Raw planes replace the pixels, so validation lets a null pixel buffer through.
  RECORD r;
  int16_t plane[64];
  RAW_PLANES raw{};
  raw.plane_kind = 1;
  raw.planes[0] = plane;
  r.source(jpeg);
  r.jp().raw_planes = &raw;
  EXPECT_EQ(rmxRead(&r.cp, RMX_MODE_READ_THUMBNAIL_BUFFER), RMX_STATUS_THUMBNAIL_TOO_SMALL);
  // A thumbnail shorter than its declared size is not copied at all.
  std::vector<uint8_t> shortThumb = jfifWithThumbnail(4, 3, std::vector<uint8_t>(10, 1));
  RECORD s;
  std::vector<uint8_t> pixels;
  s.source(shortThumb);
  s.pixels(pixels, 1, 1, 3, RMX_COLOR_BGR);
  EXPECT_EQ(rmxRead(&s.cp, RMX_MODE_READ_THUMBNAIL_BUFFER), 0);
  EXPECT_EQ(pixels, std::vector<uint8_t>(3, 0xEE));
}

// One record, two images: the second one's colour model comes from its own
// segments, not from the first one's Adobe segment.
TEST(ApplicationSegments, EachImageIsDescribedByItsOwnSegments) {
  const std::vector<jpegbuild::COMPONENT> three{{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  BUILDER adobe;
  adobe.soi().segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0}).dqt(0).sof(0xC0, 8, 8, 8, three);
  adobe.sos({{1, 0, 0}}).eoi();
  BUILDER jfif;
  jfif.soi().segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}).dqt(0).sof(0xC0, 8, 8, 8, three);
  jfif.sos({{1, 0, 0}}).eoi();
  std::vector<uint8_t> first = adobe.data();
  std::vector<uint8_t> second = jfif.data();
  RECORD r;
  r.source(first);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
  EXPECT_EQ(r.cp.jpeg_color, RMX_COLOR_RGB);
  r.source(second);
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
  EXPECT_EQ(r.jp().adobe_found, 0);
  EXPECT_EQ(r.cp.jpeg_color, RMX_COLOR_YCBCR);
}

// One-component sequential scans may come in any order (T.81 B.2.3): each
// goes to the channel of its own frame component.
TEST(MarkerLoop, OneComponentScansInAnyOrderFillTheirOwnChannels) {
  const std::vector<jpegbuild::COMPONENT> three{{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  // Four blocks per component, every DC +1, 0 or -1 (a table of 16: samples 130, 128, 126).
  const char* const data[3] = {"0101 1010 00 1010 00 1010 00 1010", "00 1010 00 1010 00 1010 00 1010",
                               "0100 1010 00 1010 00 1010 00 1010"};
  const uint8_t expected[3] = {130, 128, 126};
  const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    BUILDER b;
    b.soi().dqt(0, 16).dhtStandard(0).sof(0xC0, 8, 16, 16, three);
    for (int k : order) {
      b.sos({{static_cast<uint8_t>(k + 1), 0, 0}}).entropyBits(data[k]);
    }
    std::vector<uint8_t> jpeg = b.eoi().data();
    RECORD r;
    std::vector<uint8_t> pixels;
    r.source(jpeg);
    r.pixels(pixels, 16, 16, 3, RMX_COLOR_YCBCR);
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), 0) << order[0] << order[1] << order[2];
    for (size_t i = 0; i < pixels.size(); ++i) {
      ASSERT_EQ(pixels[i], expected[i % 3]) << order[0] << order[1] << order[2] << " byte " << i;
    }
    // The counters keep their meaning: no DC completion in a sequential image,
    // the components decoded so far in the AC counter.
    EXPECT_EQ(r.jp().dc_complete_components, 0);
    EXPECT_EQ(r.jp().ac_complete_components, 3);
  }
}

TEST(MarkerLoop, ProgressiveRegionReadsLeaveTheCompletionCountsAtTheComponents) {
  rmxtest::WRITE_REQUEST request;
  request.pixel_width = 40;
  request.pixel_height = 24;
  request.pixels.resize(40 * 24 * 3);
  for (size_t i = 0; i < request.pixels.size(); ++i) request.pixels[i] = static_cast<uint8_t>(i * 7 % 251);
  request.progressive_scan_count = 1;
  const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(request);
  ASSERT_EQ(written.status, 0);
  std::vector<uint8_t> jpeg = written.jpeg;
  // An empty region (returned at once), then regions read on the same record:
  // each later region is the image's, as read afresh, and the counters stay at
  // the three components whatever the regions delivered.
  struct REGION {
    int32_t left, top, right, bottom;
  };
  const REGION regions[] = {{20, 0, 10, 8}, {8, 8, 24, 16}, {16, 0, 40, 24}};
  RECORD kept;
  for (const REGION& region : regions) {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> fresh;
    RECORD alone;
    for (RECORD* r : {&kept, &alone}) {
      r->source(jpeg);
      r->pixels(r == &kept ? pixels : fresh, 40, 24, 3, RMX_COLOR_BGR);
      r->cp.jpeg_properties.roi_left = region.left;
      r->cp.jpeg_properties.roi_top = region.top;
      r->cp.jpeg_properties.roi_right = region.right;
      r->cp.jpeg_properties.roi_bottom = region.bottom;
      ASSERT_EQ(rmxRead(&r->cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_ROI_SUCCESS) << region.left;
    }
    EXPECT_EQ(pixels, fresh) << region.left;
    if (region.right > region.left) {
      EXPECT_EQ(kept.jp().dc_complete_components, 3) << region.left;
      EXPECT_EQ(kept.jp().ac_complete_components, 3) << region.left;
    }
  }
}
