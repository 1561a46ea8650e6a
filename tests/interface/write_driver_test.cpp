// rmxWrite end to end on both builds: segments by mode, what is refused before
// the first byte, stopping and resuming, memory and file targets, one record
// reused. Raw sample planes stand in for pixels, so every case here runs the same
// on the DLL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "primitives/standard_tables.h"
#include "support/fake_platform.h"
#include "support/noise_bytes.h"
#include "support/raw_sample_planes.h"
#include "support/rmx_encode.h"
#include "support/rmx_record.h"
#include "support/sizes.h"

namespace {

using rmxtest::WRITE_REQUEST;
using rmxtest::WRITE_RESULT;

const uint8_t kSos[2] = {0xFF, 0xDA};

// Markers of a stream outside its scan data, in order.
std::vector<int32_t> markersOf(const std::vector<uint8_t>& jpeg) {
  std::vector<int32_t> markers;
  size_t i = 0;
  while (i + 1 < jpeg.size()) {
    if (jpeg[i] != 0xFF) return markers;
    const int32_t m = jpeg[i + 1];
    markers.push_back(m);
    if (m == 0xD8 || m == 0xD9) {
      i += 2;
      continue;
    }
    if (i + 3 >= jpeg.size()) return markers;
    i += 2 + (static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    if (m == 0xDA) {
      // Scan data: up to the next marker that is neither stuffing nor RSTm.
      while (i + 1 < jpeg.size() && !(jpeg[i] == 0xFF && jpeg[i + 1] != 0 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7))) {
        ++i;
      }
    }
  }
  return markers;
}

WRITE_REQUEST rawRequest(rmxtest::SAMPLE_PLANES& planes, int32_t channels, int32_t code, int32_t width, int32_t height,
                        uint32_t seed = 1, bool noise = false) {
  rmxtest::makeSamplePlanes(&planes, channels, code, width, height, seed, noise);
  WRITE_REQUEST r;
  r.raw_planes = &planes.raw;
  r.pixel_width = width;
  r.pixel_height = height;
  r.jpeg_channels = channels;
  r.jpeg_color = channels == 1 ? RMX_COLOR_GRAY : channels == 4 ? RMX_COLOR_YCCK : RMX_COLOR_YCBCR;
  r.pixel_color = channels == 1 ? RMX_COLOR_GRAY : channels == 4 ? RMX_COLOR_CMYK : RMX_COLOR_YCBCR;
  r.pixel_channels = channels;
  r.jpeg_subsampling = code;
  return r;
}

// Writes `r` into a file of its own: the file holds the bytes of `memory`, a
// write of the same request into memory, and the call reports as many.
void expectFileHolds(WRITE_REQUEST r, const char* name, const WRITE_RESULT& memory) {
  TEMP_FILE file(name);
  r.mode = RMX_MODE_WRITE_IMAGE_FILE;
  r.file = file.path();
  const WRITE_RESULT onDisk = rmxtest::writeJpeg(r);
  ASSERT_EQ(onDisk.status, 0);
  EXPECT_EQ(onDisk.jpeg, memory.jpeg);
  EXPECT_EQ(onDisk.reported_size, memory.reported_size);
}

TEST(WriteDriver, TablesOnlyStreams) {
  struct CASE {
    int32_t channels;
    int32_t color;
    size_t size;
    std::vector<int32_t> markers;
  };
  const CASE cases[] = {
      {3, RMX_COLOR_YCBCR, 627, {0xD8, 0xE0, 0xFE, 0xDB, 0xDB, 0xC4, 0xD9}},
      {1, RMX_COLOR_GRAY, 419, {0xD8, 0xE0, 0xFE, 0xDB, 0xDB, 0xC4, 0xD9}},
      {3, RMX_COLOR_RGB, 625, {0xD8, 0xEE, 0xFE, 0xDB, 0xDB, 0xC4, 0xD9}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.size);
    rmxtest::SAMPLE_PLANES planes;
    WRITE_REQUEST r = rawRequest(planes, c.channels, 0, 8, 8);
    r.jpeg_color = c.color;
    r.pixel_color = c.color == RMX_COLOR_RGB ? RMX_COLOR_RGB : r.pixel_color;
    r.mode = RMX_MODE_WRITE_TABLES_BUFFER;
    const WRITE_RESULT memory = rmxtest::writeJpeg(r);
    ASSERT_EQ(memory.status, 0);
    EXPECT_EQ(memory.jpeg.size(), c.size);
    EXPECT_EQ(markersOf(memory.jpeg), c.markers);
    TEMP_FILE file("tables");
    r.mode = RMX_MODE_WRITE_TABLES_FILE;
    r.file = file.path();
    const WRITE_RESULT onDisk = rmxtest::writeJpeg(r);
    ASSERT_EQ(onDisk.status, 0);
    EXPECT_EQ(onDisk.reported_size, static_cast<int32_t>(c.size));
    EXPECT_EQ(onDisk.jpeg, memory.jpeg);
  }
}

TEST(WriteDriver, SegmentsOfImageWrites) {
  rmxtest::SAMPLE_PLANES planes;
  WRITE_REQUEST r = rawRequest(planes, 3, RMX_SUBSAMPLING_420, 40, 24);
  EXPECT_EQ(markersOf(rmxtest::writeJpeg(r).jpeg),
            (std::vector<int32_t>{0xD8, 0xE0, 0xFE, 0xDB, 0xDB, 0xC4, 0xC0, 0xDA, 0xD9}));
  r.restart_interval = 2;
  EXPECT_EQ(markersOf(rmxtest::writeJpeg(r).jpeg),
            (std::vector<int32_t>{0xD8, 0xE0, 0xFE, 0xDB, 0xDB, 0xC4, 0xC0, 0xDD, 0xDA, 0xD9}));

  // Tables first, then the image without them on the same record: SOI, then the
  // frame at once, and from there the bytes of the complete stream.
  const std::vector<uint8_t> whole = rmxtest::writeJpeg(r).jpeg;
  rmxtest::RECORD record;
  std::vector<uint8_t> storage, output;
  std::vector<char> name;
  rmxtest::describeWrite(&record.cp, r, storage, output, name);
  ASSERT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_TABLES_BUFFER), 0);
  record.cp.jpeg_buffer_size = static_cast<int32_t>(output.size());
  ASSERT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_ABBREVIATED_BUFFER), 0);
  const std::vector<uint8_t> image(output.begin(), output.begin() + record.cp.jpeg_buffer_size);
  EXPECT_EQ(markersOf(image), (std::vector<int32_t>{0xD8, 0xC0, 0xDD, 0xDA, 0xD9}));
  ASSERT_GT(whole.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin() + 2, image.end(), whole.end() - static_cast<ptrdiff_t>(image.size() - 2)));
}

// Each request is refused with its status before the first byte: the target
// keeps every byte and jpeg_buffer_size its value.
TEST(WriteDriver, RefusedBeforeTheFirstByte) {
  static uint8_t zeroEntry[64];
  static uint8_t ones[64];
  static uint8_t tooManyCodes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255};
  static uint8_t symbols[256];
  std::memset(ones, 1, sizeof(ones));
  std::memset(zeroEntry, 1, sizeof(zeroEntry));
  zeroEntry[5] = 0;
  for (int i = 0; i < 256; ++i) symbols[i] = static_cast<uint8_t>(i);
  tooManyCodes[14] = 2;  // 257 codes
  auto callerQuant = [](CODEC_PROPERTIES* cp, int32_t count) {
    JPEG_PROPERTIES& jp = cp->jpeg_properties;
    jp.use_caller_quant_tables = 1;
    jp.quant_table_count = count;
    for (int32_t i = 0; i < 4; ++i) jp.quant_table_specs[i] = {i, ones};
    for (int32_t i = 0; i < 4; ++i) jp.frame.components[i].quant_table_id = i == 0 ? 0 : 1;
  };
  auto callerHuffman = [](CODEC_PROPERTIES* cp, int32_t pairs) {
    JPEG_PROPERTIES& jp = cp->jpeg_properties;
    jp.use_caller_huffman_tables = 1;
    jp.huffman_table_pairs = pairs;
    const uint8_t* bits[4] = {kStdDcLuminanceBits, kStdAcLuminanceBits, kStdDcChrominanceBits, kStdAcChrominanceBits};
    const uint8_t* vals[4] = {kStdDcLuminanceValues, kStdAcLuminanceValues, kStdDcChrominanceValues,
                              kStdAcChrominanceValues};
    for (int32_t t = 0; t < 4; ++t) {
      jp.huffman_table_specs[t] = {t % 2, t / 2, const_cast<uint8_t*>(bits[t]), const_cast<uint8_t*>(vals[t])};
    }
  };
  struct CASE {
    const char* name;
    int32_t mode;
    std::function<void(CODEC_PROPERTIES*)> set;
    int32_t status;
  };
  const CASE cases[] = {
      {"restart interval -1", 9, [](CODEC_PROPERTIES* cp) { cp->jpeg_properties.restart_interval = -1; }, -8},
      {"restart interval 65536", 9, [](CODEC_PROPERTIES* cp) { cp->jpeg_properties.restart_interval = 65536; }, -8},
      {"five channels", 9,
       [](CODEC_PROPERTIES* cp) {
         cp->jpeg_channels = 5;
         cp->jpeg_subsampling = 0;
         cp->jpeg_color = cp->pixel_color = RMX_COLOR_OTHER;
         cp->pixel_channels = 5;
       },
       -8},
      {"five channels, tables only", 11,
       [](CODEC_PROPERTIES* cp) {
         cp->jpeg_channels = 5;
         cp->jpeg_subsampling = 0;
         cp->jpeg_color = cp->pixel_color = RMX_COLOR_OTHER;
         cp->pixel_channels = 5;
       },
       -8},
      {"no quantisation table", 9, [&](CODEC_PROPERTIES* cp) { callerQuant(cp, 0); }, -7},
      {"five quantisation tables", 9, [&](CODEC_PROPERTIES* cp) { callerQuant(cp, 5); }, -7},
      {"a quantisation table description without bytes", 9,
       [&](CODEC_PROPERTIES* cp) {
         callerQuant(cp, 2);
         cp->jpeg_properties.quant_table_specs[1].table_bytes = nullptr;
       },
       -7},
      {"a quantisation identifier off its position", 9,
       [&](CODEC_PROPERTIES* cp) {
         callerQuant(cp, 2);
         cp->jpeg_properties.quant_table_specs[1].table_id = 3;
       },
       -7},
      {"an entry of 0 left unscaled", 9,
       [&](CODEC_PROPERTIES* cp) {
         callerQuant(cp, 2);
         cp->jpeg_properties.quant_table_specs[1].table_bytes = zeroEntry;
         cp->jpeg_quality = 0;
       },
       -7},
      {"a component naming an unbuilt quantiser", 9,
       [&](CODEC_PROPERTIES* cp) {
         callerQuant(cp, 2);
         cp->jpeg_properties.frame.components[2].quant_table_id = 2;
       },
       -8},
      {"no Huffman pair", 9, [&](CODEC_PROPERTIES* cp) { callerHuffman(cp, 0); }, -6},
      {"three Huffman pairs", 9, [&](CODEC_PROPERTIES* cp) { callerHuffman(cp, 3); }, -6},
      {"a Huffman table description without symbols", 9,
       [&](CODEC_PROPERTIES* cp) {
         callerHuffman(cp, 2);
         cp->jpeg_properties.huffman_table_specs[3].huffval = nullptr;
       },
       -6},
      {"classes swapped", 9,
       [&](CODEC_PROPERTIES* cp) {
         callerHuffman(cp, 2);
         std::swap(cp->jpeg_properties.huffman_table_specs[0], cp->jpeg_properties.huffman_table_specs[1]);
       },
       -6},
      {"257 codes", 11,
       [&](CODEC_PROPERTIES* cp) {
         callerHuffman(cp, 2);
         cp->jpeg_properties.huffman_table_specs[1] = {1, 0, tooManyCodes, symbols};
       },
       -6},
      {"a selector naming an unbuilt pair", 9,
       [&](CODEC_PROPERTIES* cp) {
         callerHuffman(cp, 1);
         cp->jpeg_properties.ac_table_selectors[1] = 1;
       },
       -8},
      {"pixels narrower than the image", 9,
       [](CODEC_PROPERTIES* cp) {
         cp->jpeg_properties.raw_planes = nullptr;
         cp->jpeg_width = cp->pixel_width + 1;
       },
       -8},
      {"pixels lower than the image", 9,
       [](CODEC_PROPERTIES* cp) {
         cp->jpeg_properties.raw_planes = nullptr;
         cp->pixel_height = -(cp->jpeg_height - 1);
       },
       -8},
      {"no pixel rows", 9,
       [](CODEC_PROPERTIES* cp) {
         cp->jpeg_properties.raw_planes = nullptr;
         cp->pixel_height = 0;
       },
       -8},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    rmxtest::SAMPLE_PLANES planes;
    WRITE_REQUEST r = rawRequest(planes, 3, RMX_SUBSAMPLING_420, 24, 24);
    r.pixels.assign(24 * 24 * 3, 0);
    r.pixel_color = RMX_COLOR_RGB;
    rmxtest::RECORD record;
    std::vector<uint8_t> storage, output;
    std::vector<char> name;
    rmxtest::describeWrite(&record.cp, r, storage, output, name);
    std::fill(output.begin(), output.end(), 0xA5);
    c.set(&record.cp);
    const int32_t size = record.cp.jpeg_buffer_size;
    EXPECT_EQ(rmxWrite(&record.cp, c.mode), c.status);
    EXPECT_EQ(record.cp.jpeg_buffer_size, size);
    EXPECT_EQ(std::count(output.begin(), output.end(), 0xA5), static_cast<ptrdiff_t>(output.size()));
    EXPECT_EQ(record.jp().current_scan, nullptr);
  }
}

// An image written with a stop after every MCU is the image written in one call,
// byte for byte, and takes one call per MCU and one more.
TEST(WriteDriver, InterruptedWriteEqualsUninterrupted) {
  struct CASE {
    int32_t channels;
    int32_t code;
    int32_t width;
    int32_t height;
    int32_t restart;
  };
  const CASE cases[] = {{3, RMX_SUBSAMPLING_420, 40, 33, 3}, {1, 0, 17, 9, 1}, {4, RMX_SUBSAMPLING_4224, 33, 8, 0}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.width);
    rmxtest::SAMPLE_PLANES planes;
    WRITE_REQUEST r = rawRequest(planes, c.channels, c.code, c.width, c.height);
    r.restart_interval = c.restart;
    const WRITE_RESULT once = rmxtest::writeJpeg(r);
    ASSERT_EQ(once.status, 0);
    r.interrupt_every_mcu = true;
    const WRITE_RESULT stepped = rmxtest::writeJpeg(r);
    ASSERT_EQ(stepped.status, 0);
    EXPECT_EQ(stepped.jpeg, once.jpeg);
    const int32_t mcuW = 8 * rmxtest::codeH(c.code, 0);
    const int32_t mcuH = 8 * rmxtest::codeV(c.code, 0);
    EXPECT_EQ(stepped.calls, ((c.width + mcuW - 1) / mcuW) * ((c.height + mcuH - 1) / mcuH) + 1);
    expectFileHolds(r, "stepped", once);
  }
}

TEST(WriteDriver, InterruptReportsTheMcuAsPixelBounds) {
  rmxtest::SAMPLE_PLANES planes;
  WRITE_REQUEST r = rawRequest(planes, 3, RMX_SUBSAMPLING_420, 40, 20);
  rmxtest::RECORD record;
  std::vector<uint8_t> storage, output;
  std::vector<char> name;
  rmxtest::describeWrite(&record.cp, r, storage, output, name);
  const int32_t expected[][2] = {{16, 16}, {32, 16}, {40, 16}, {16, 20}};
  for (const auto& bounds : expected) {
    record.jp().interrupt_after_mcu = 1;
    ASSERT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_BUFFER), 1);
    EXPECT_EQ(record.jp().roi_right, bounds[0]);
    EXPECT_EQ(record.jp().roi_bottom, bounds[1]);
    EXPECT_EQ(record.jp().interrupt_after_mcu, 0);
  }
  EXPECT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_BUFFER), 0);
  EXPECT_EQ(record.cp.jpeg_buffer_size, rmxtest::writeJpeg(r).reported_size);
}

// Restart markers in the scan data of 10 MCUs: RST0 to RST7 and round again, one
// after each interval but the last, none between the last MCU and EOI.
TEST(WriteDriver, RestartMarkersCycleAndNoneEndsTheScan) {
  struct CASE {
    int32_t restart;
    std::vector<int32_t> markers;
  };
  const CASE cases[] = {{1, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD0}},
                        {3, {0xD0, 0xD1, 0xD2}},
                        {5, {0xD0}},
                        {10, {}},
                        {11, {}}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.restart);
    rmxtest::SAMPLE_PLANES planes;
    WRITE_REQUEST r = rawRequest(planes, 3, RMX_SUBSAMPLING_420, 80, 32);
    r.restart_interval = c.restart;
    const WRITE_RESULT written = rmxtest::writeJpeg(r);
    ASSERT_EQ(written.status, 0);
    const auto sos = std::search(written.jpeg.begin(), written.jpeg.end(), kSos, kSos + 2);
    std::vector<int32_t> found;
    for (auto i = sos; i + 1 < written.jpeg.end(); ++i) {
      if (i[0] == 0xFF && i[1] >= 0xD0 && i[1] <= 0xD7) found.push_back(i[1]);
    }
    EXPECT_EQ(found, c.markers);
  }
}

// Coefficient planes `width` values wide whose blocks take the most bytes: every
// AC coefficient is 1023 or -1023 (all magnitude bits set, so most coded bytes
// are 0xFF and stuffed), every DC 0.
void largestCoefficients(rmxtest::SAMPLE_PLANES* planes, size_t width) {
  planes->raw.plane_kind = 0;
  uint32_t state = 3;
  for (std::vector<int16_t>& plane : planes->storage) {
    for (size_t k = 0; k < plane.size(); ++k) {
      state = state * 1664525u + 1013904223u;
      const bool dc = k % 8 == 0 && (k / width) % 8 == 0;
      plane[k] = dc ? 0 : static_cast<int16_t>((state >> 31) != 0 ? 1023 : -1023);
    }
  }
}

// Memory targets around the size the image needs: either the complete stream, or
// -28 with the count honest and nothing written past the buffer.
TEST(WriteDriver, MemoryTargetSizeSweep) {
  rmxtest::SAMPLE_PLANES planes;
  WRITE_REQUEST r = rawRequest(planes, 3, RMX_SUBSAMPLING_NONE, 32, 16, 5);
  largestCoefficients(&planes, 32);
  r.restart_interval = 1;
  const WRITE_RESULT full = rmxtest::writeJpeg(r);
  ASSERT_EQ(full.status, 0);
  const int32_t size = full.reported_size;
  int32_t smallestThatFits = 0;
  for (int32_t room = 1; room <= size + 256; room += (room < size - 300 ? 97 : 1)) {
    rmxtest::RECORD record;
    std::vector<uint8_t> storage, output;
    std::vector<char> name;
    r.buffer_size = room;
    rmxtest::describeWrite(&record.cp, r, storage, output, name);
    output.assign(static_cast<size_t>(room) + 64, 0xA5);
    record.cp.jpeg_buffer = output.data();
    const int32_t status = rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_BUFFER);
    for (size_t g = static_cast<size_t>(room); g < output.size(); ++g) ASSERT_EQ(output[g], 0xA5) << room;
    if (status == 0) {
      if (smallestThatFits == 0) smallestThatFits = room;
      ASSERT_EQ(record.cp.jpeg_buffer_size, size);
      ASSERT_TRUE(std::equal(full.jpeg.begin(), full.jpeg.end(), output.begin())) << room;
    } else {
      ASSERT_EQ(status, RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL) << room;
      ASSERT_EQ(smallestThatFits, 0) << "a larger buffer failed after a smaller one fitted: " << room;
      ASSERT_LE(record.cp.jpeg_buffer_size, room);
      ASSERT_TRUE(std::equal(output.begin(), output.begin() + record.cp.jpeg_buffer_size, full.jpeg.begin()));
    }
  }
  // The room rule asks for more than 128 bytes before the final flush.
  EXPECT_GE(smallestThatFits, size);
  EXPECT_LE(smallestThatFits, size + 129);
}

// Blocks of the largest coefficients take several hundred bytes each: a file
// write never lets one meet the end of its buffer.
TEST(WriteDriver, FileWriteOfTheLargestBlocks) {
  rmxtest::SAMPLE_PLANES planes;
  WRITE_REQUEST r = rawRequest(planes, 3, RMX_SUBSAMPLING_NONE, 128, 64);
  largestCoefficients(&planes, 128);
  const WRITE_RESULT memory = rmxtest::writeJpeg(r);
  ASSERT_EQ(memory.status, 0);
  EXPECT_GT(memory.jpeg.size(), 128u * 64u * 3u / 64u * 200u);
  expectFileHolds(r, "largest", memory);
}

// Pixels take the fused block path, which codes an MCU's blocks while the file
// buffer surely holds them and leaves the rest to the block-at-a-time path once
// it may not: with busy pixels the buffer is written out between the blocks of
// many MCUs, and the file still equals the memory write.
TEST(WriteDriver, FileWriteOfPixelsEqualsTheMemoryWrite) {
  for (const int32_t code : {RMX_SUBSAMPLING_NONE, RMX_SUBSAMPLING_420}) {
    SCOPED_TRACE(code);
    WRITE_REQUEST r;
    r.pixel_width = 192;
    r.pixel_height = 128;
    r.pixel_color = RMX_COLOR_BGR;
    r.jpeg_subsampling = code;
    r.quality = 95;
    r.pixels = rmxtest::noiseBytes(192 * 128 * 3, 7);
    const WRITE_RESULT memory = rmxtest::writeJpeg(r);
    ASSERT_EQ(memory.status, 0);
    EXPECT_GT(memory.jpeg.size(), 6u * 4096u);
    expectFileHolds(r, "pixels", memory);
  }
}

// A write that runs to its end codes MCUs of few blocks (grey, 4:4:4, 4:2:2) a
// run at a time; one stopped after every MCU codes them one by one. Both give
// the same bytes: with restart intervals that end inside a run, with the last
// run cut short by the image's end, into memory and into a file, and into
// memory too small for the image, where the write stops at the same byte.
TEST(WriteDriver, PixelsCodedInRunsEqualPixelsCodedOneByOne) {
  struct CASE {
    const char* name;
    int32_t pixel_color, pixel_channels, jpeg_color, jpeg_channels, code;
  };
  const CASE cases[] = {
      {"B,G,R into grey", RMX_COLOR_BGR, 3, RMX_COLOR_GRAY, 1, RMX_SUBSAMPLING_NONE},
      {"grey into grey", RMX_COLOR_GRAY, 1, RMX_COLOR_GRAY, 1, RMX_SUBSAMPLING_NONE},
      {"R,G,B 4:4:4", RMX_COLOR_RGB, 3, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_NONE},
      {"B,G,R 4:2:2", RMX_COLOR_BGR, 3, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_422},
      {"C,M,Y,K 4:4:4", RMX_COLOR_CMYK, 4, RMX_COLOR_YCCK, 4, RMX_SUBSAMPLING_NONE},
  };
  for (const CASE& c : cases) {
    for (const int32_t restart : {0, 3, 7}) {
      SCOPED_TRACE(testing::Message() << c.name << ", restart interval " << restart);
      WRITE_REQUEST r;
      r.pixel_width = 59;  // 8 or 4 MCUs a row, the last one partial
      r.pixel_height = 21;
      r.pixel_color = c.pixel_color;
      r.pixel_channels = c.pixel_channels;
      r.jpeg_color = c.jpeg_color;
      r.jpeg_channels = c.jpeg_channels;
      r.jpeg_subsampling = c.code;
      r.restart_interval = restart;
      r.quality = 97;
      r.pixels = rmxtest::noiseBytes(static_cast<size_t>(59 * 21 * c.pixel_channels), 11);
      const WRITE_RESULT runs = rmxtest::writeJpeg(r);
      ASSERT_EQ(runs.status, 0);
      WRITE_REQUEST stepped = r;
      stepped.interrupt_every_mcu = true;
      const WRITE_RESULT oneByOne = rmxtest::writeJpeg(stepped);
      ASSERT_EQ(oneByOne.status, 0);
      EXPECT_EQ(runs.jpeg, oneByOne.jpeg);
      expectFileHolds(r, "runs", runs);
      for (const int32_t room : {runs.reported_size / 2, runs.reported_size - 40}) {
        r.buffer_size = room;
        stepped.buffer_size = room;
        const WRITE_RESULT shortRuns = rmxtest::writeJpeg(r);
        const WRITE_RESULT shortSteps = rmxtest::writeJpeg(stepped);
        EXPECT_EQ(shortRuns.status, RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL) << room;
        EXPECT_EQ(shortSteps.status, RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL) << room;
        EXPECT_EQ(shortRuns.reported_size, shortSteps.reported_size) << room;
      }
    }
  }
}

TEST(WriteDriver, RawPlanesThatCannotBeCoded) {
  struct CASE {
    const char* name;
    int32_t kind;
    size_t at;
    int16_t value;
    int32_t status;
  };
  const CASE cases[] = {
      {"AC of 1024", 0, 1, 1024, RMX_STATUS_INTERNAL_ERROR},
      {"AC of -1024", 0, 8 * 16 + 3, -1024, RMX_STATUS_INTERNAL_ERROR},
      {"DC difference of 2048", 0, 0, 2048, RMX_STATUS_INTERNAL_ERROR},
      {"sample of 256", 1, 17, 256, RMX_STATUS_INVALID_JPEG_PROPERTIES},
      {"sample of -1", 1, 9 * 16, -1, RMX_STATUS_INVALID_JPEG_PROPERTIES},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    rmxtest::SAMPLE_PLANES planes;
    WRITE_REQUEST r = rawRequest(planes, 1, 0, 16, 16);
    planes.raw.plane_kind = c.kind;
    if (c.kind == 0) std::fill(planes.storage[0].begin(), planes.storage[0].end(), 0);
    planes.storage[0][c.at] = c.value;
    EXPECT_EQ(rmxtest::writeJpeg(r).status, c.status);
  }
}

// Packed Y Cb Y Cr pixels always make a 2x1, 1x1, 1x1 frame.
TEST(WriteDriver, PackedPixelsMakeA422Frame) {
  for (const int32_t code : {RMX_SUBSAMPLING_NONE, RMX_SUBSAMPLING_420, RMX_SUBSAMPLING_422}) {
    rmxtest::RECORD record;
    std::vector<uint8_t> pixels(16 * 8 * 2, 128);
    record.cp.pixel_buffer = pixels.data();
    record.cp.pixel_width = 16;
    record.cp.pixel_height = 8;
    record.cp.pixel_channels = 3;
    record.cp.pixel_color = RMX_COLOR_YCBCR;
    record.cp.pixel_subsampling = RMX_SUBSAMPLING_422;
    record.cp.jpeg_width = 16;
    record.cp.jpeg_height = 8;
    record.cp.jpeg_channels = 3;
    record.cp.jpeg_color = RMX_COLOR_YCBCR;
    record.cp.jpeg_subsampling = code;
    std::vector<uint8_t> output(4096);
    record.cp.jpeg_buffer = output.data();
    record.cp.jpeg_buffer_size = 4096;
    ASSERT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_TABLES_BUFFER), 0);
    const FRAME_HEADER& frame = record.jp().frame;
    EXPECT_EQ(frame.components[0].h_sampling, 2);
    EXPECT_EQ(frame.components[0].v_sampling, 1);
    EXPECT_EQ(frame.components[1].h_sampling, 1);
    EXPECT_EQ(frame.components[2].v_sampling, 1);
    EXPECT_EQ(record.jp().jpeg_subsampling, RMX_SUBSAMPLING_422);
  }
}

// A grey image from raw sample planes (which every build writes the same way).
struct GREY_IMAGE {
  rmxtest::SAMPLE_PLANES planes;
  WRITE_REQUEST request;
};
void greyImage(GREY_IMAGE* g, int32_t width, int32_t height, uint32_t seed) {
  g->request = rawRequest(g->planes, 1, RMX_SUBSAMPLING_NONE, width, height, seed);
}

// Reads `jpeg` (a grey image) on the record, stopping after its first MCU when
// asked, so the read leaves its scan and stream behind.
int32_t readOn(rmxtest::RECORD& record, std::vector<uint8_t>& jpeg, std::vector<uint8_t>& pixels, bool stop) {
  record.cp.jpeg_buffer = jpeg.data();
  record.cp.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  if (rmxRead(&record.cp, RMX_MODE_READ_PARAMS_BUFFER) != 0) return -1;
  pixels.assign(rmxtest::sizeProduct(record.cp.jpeg_width, record.cp.jpeg_height), 0);
  record.cp.pixel_buffer = pixels.data();
  record.cp.pixel_width = record.cp.jpeg_width;
  record.cp.pixel_height = record.cp.jpeg_height;
  record.cp.pixel_channels = 1;
  record.cp.pixel_color = RMX_COLOR_GRAY;
  JPEG_PROPERTIES& jp = record.jp();
  jp.interrupt_after_mcu = stop ? 1 : 0;
  jp.raw_planes = nullptr;
  jp.roi_left = jp.roi_top = jp.roi_right = jp.roi_bottom = 0;
  return rmxRead(&record.cp, RMX_MODE_READ_IMAGE_BUFFER);
}

// One record through a sequence of writes and reads gives, at every write, the
// bytes a fresh record gives.
TEST(WriteDriver, RecordReusedAcrossWritesAndReads) {
  static uint8_t flat[64];
  std::memset(flat, 3, sizeof flat);
  rmxtest::SAMPLE_PLANES planes444, planes420;
  WRITE_REQUEST ycc444 = rawRequest(planes444, 3, RMX_SUBSAMPLING_NONE, 35, 21, 1);
  ycc444.restart_interval = 2;
  WRITE_REQUEST ycc420 = rawRequest(planes420, 3, RMX_SUBSAMPLING_420, 35, 21, 2);
  GREY_IMAGE greyImageData;
  greyImage(&greyImageData, 19, 23, 3);
  const WRITE_REQUEST& grey = greyImageData.request;
  // Caller quantisation tables for the first write only.
  auto callerTables = [](CODEC_PROPERTIES* cp, bool on) {
    JPEG_PROPERTIES& jp = cp->jpeg_properties;
    jp.use_caller_quant_tables = on ? 1 : 0;
    if (!on) return;
    jp.quant_table_count = 2;
    jp.quant_table_specs[0] = {0, flat};
    jp.quant_table_specs[1] = {1, flat};
  };
  auto fresh = [&](const WRITE_REQUEST& r, bool caller) {
    rmxtest::RECORD record;
    rmxtest::WRITE_BUFFERS buffers;
    callerTables(&record.cp, caller);
    return rmxtest::writeWith(&record.cp, r, buffers).jpeg;
  };
  const std::vector<uint8_t> expected444 = fresh(ycc444, true);
  const std::vector<uint8_t> expected420 = fresh(ycc420, false);
  std::vector<uint8_t> expectedGrey = fresh(grey, false);
  ASSERT_FALSE(expected444.empty());
  ASSERT_FALSE(expected420.empty());
  ASSERT_FALSE(expectedGrey.empty());

  rmxtest::RECORD record;
  rmxtest::WRITE_BUFFERS a, b, c, d, e;
  std::vector<uint8_t> readPixels;
  callerTables(&record.cp, true);
  EXPECT_EQ(rmxtest::writeWith(&record.cp, ycc444, a).jpeg, expected444);
  callerTables(&record.cp, false);
  EXPECT_EQ(rmxtest::writeWith(&record.cp, ycc420, b).jpeg, expected420);
  EXPECT_EQ(rmxtest::writeWith(&record.cp, grey, c).jpeg, expectedGrey);
  // A read that stops after one MCU leaves its scan on the record.
  ASSERT_EQ(readOn(record, expectedGrey, readPixels, true), RMX_STATUS_INTERRUPT_SUCCESS);
  EXPECT_EQ(rmxtest::writeWith(&record.cp, ycc420, d).jpeg, expected420);
  // A whole read between two writes; then a decoder flag for component-by-component
  // scans, which a write does not take for its own.
  ASSERT_EQ(readOn(record, expectedGrey, readPixels, false), 0);
  record.jp().non_interleaved_scan = 1;
  EXPECT_EQ(rmxtest::writeWith(&record.cp, ycc420, e).jpeg, expected420);
  EXPECT_EQ(record.jp().non_interleaved_scan, 0);
}

// Tables written once, then images without tables on the same record: a read in
// between reuses the tables' storage, so the next image builds them again.
TEST(WriteDriver, ImagesWithoutTablesAfterARead) {
  rmxtest::SAMPLE_PLANES planes;
  WRITE_REQUEST r = rawRequest(planes, 3, RMX_SUBSAMPLING_420, 40, 24);
  r.quality = 60;
  auto tablesThenImage = [&](rmxtest::RECORD& record, bool readBetween) {
    rmxtest::WRITE_BUFFERS tables, image;
    WRITE_REQUEST t = r;
    t.mode = RMX_MODE_WRITE_TABLES_BUFFER;
    EXPECT_EQ(rmxtest::writeWith(&record.cp, t, tables).status, 0);
    if (readBetween) {
      GREY_IMAGE g;
      greyImage(&g, 16, 16, 9);
      std::vector<uint8_t> jpeg = rmxtest::writeJpeg(g.request).jpeg;
      std::vector<uint8_t> pixels;
      EXPECT_EQ(readOn(record, jpeg, pixels, false), 0);
    }
    WRITE_REQUEST i = r;
    i.mode = RMX_MODE_WRITE_ABBREVIATED_BUFFER;
    return rmxtest::writeWith(&record.cp, i, image).jpeg;
  };
  rmxtest::RECORD plain, withRead;
  const std::vector<uint8_t> expected = tablesThenImage(plain, false);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(tablesThenImage(withRead, true), expected);
}

// A file a read left open is not the file of the next write.
TEST(WriteDriver, WriteCreatesItsOwnFileAfterARead) {
  GREY_IMAGE grey;
  greyImage(&grey, 16, 16, 4);
  std::vector<uint8_t> jpeg = rmxtest::writeJpeg(grey.request).jpeg;
  TEMP_FILE source("source");
  source.write(jpeg.data(), jpeg.size());
  TEMP_FILE target("target");
  rmxtest::RECORD record;
  std::vector<char> sourceName(source.path(), source.path() + std::strlen(source.path()) + 1);
  record.cp.jpeg_file_name = sourceName.data();
  ASSERT_EQ(rmxRead(&record.cp, RMX_MODE_READ_PARAMS_FILE), 0);  // leaves the file open
  GREY_IMAGE small;
  greyImage(&small, 8, 8, 5);
  WRITE_REQUEST toFile = small.request;
  toFile.mode = RMX_MODE_WRITE_IMAGE_FILE;
  toFile.file = target.path();
  rmxtest::WRITE_BUFFERS buffers;
  const WRITE_RESULT written = rmxtest::writeWith(&record.cp, toFile, buffers);
  ASSERT_EQ(written.status, 0);
  EXPECT_EQ(written.jpeg, rmxtest::writeJpeg(small.request).jpeg);
  const std::string after = source.read();
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.end()), jpeg);
}

// The table descriptions a write leaves name the library's constant tables; a later read that
// mirrors its tables into the table descriptions never writes through them.
TEST(WriteDriver, ConstantTablesSurviveAReadAfterAWrite) {
  std::vector<uint8_t> before(kStdLuminanceQuant, kStdLuminanceQuant + 64);
  rmxtest::RECORD record;
  rmxtest::WRITE_BUFFERS buffers;
  GREY_IMAGE grey;
  greyImage(&grey, 16, 16, 6);
  WRITE_REQUEST r = grey.request;
  r.quality = 20;
  ASSERT_EQ(rmxtest::writeWith(&record.cp, r, buffers).status, 0);
  EXPECT_EQ(record.jp().quant_table_specs[0].table_bytes, kStdLuminanceQuant);
  r.quality = 95;
  std::vector<uint8_t> other = rmxtest::writeJpeg(r).jpeg;
  record.cp.jpeg_buffer = other.data();
  record.cp.jpeg_buffer_size = static_cast<int32_t>(other.size());
  ASSERT_EQ(rmxRead(&record.cp, RMX_MODE_READ_TABLES_BUFFER), 0);
  EXPECT_EQ(std::vector<uint8_t>(kStdLuminanceQuant, kStdLuminanceQuant + 64), before);
}

// Grey pixels, which a generic input routine serves on every build.
WRITE_REQUEST greyPixels(int32_t width, int32_t height) {
  WRITE_REQUEST r;
  r.pixel_width = width;
  r.pixel_height = height;
  r.pixel_channels = 1;
  r.pixel_color = RMX_COLOR_GRAY;
  r.jpeg_channels = 1;
  r.jpeg_color = RMX_COLOR_GRAY;
  r.pixels.resize(rmxtest::sizeProduct(width, height));
  for (size_t k = 0; k < r.pixels.size(); ++k) r.pixels[k] = static_cast<uint8_t>(k * 7 + k / 13);
  return r;
}

// Pixels the input selection has no routine for never reach a routine an earlier
// write installed: the write is refused before anything is written.
TEST(WriteDriver, PixelsWithoutARoutineAreRefusedBeforeAnyByte) {
  rmxtest::RECORD record;
  rmxtest::WRITE_BUFFERS buffers;
  const WRITE_REQUEST grey = greyPixels(16, 16);
  ASSERT_EQ(rmxtest::writeWith(&record.cp, grey, buffers).status, 0);
  // The same request on the working record, now with pixels of no channels.
  std::vector<uint8_t> output(4096, 0xA5);
  JPEG_PROPERTIES& jp = record.jp();
  record.cp.use_jpeg_properties = 1;
  record.cp.jpeg_buffer_size = -1;
  jp.pixel_channels = 0;
  jp.jpeg_buffer = output.data();
  jp.jpeg_buffer_size = static_cast<int32_t>(output.size());
  EXPECT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_BUFFER), RMX_STATUS_INVALID_JPEG_PROPERTIES);
  EXPECT_EQ(record.cp.jpeg_buffer_size, -1);
  EXPECT_EQ(output, std::vector<uint8_t>(4096, 0xA5));
  EXPECT_EQ(jp.current_scan, nullptr);
}

// With use_jpeg_properties the caller keeps the inner record, whose JPEG size
// the MCU grid and the input take while the frame header takes the public one:
// an inner width or height that differs from the public one would give a
// stream whose scan does not fit its frame, so the write is refused before any
// byte. With the sizes agreeing again the record writes the first image's bytes.
TEST(WriteDriver, InnerJpegSizeThatDisagreesIsRefusedBeforeAnyByte) {
  rmxtest::RECORD record;
  rmxtest::WRITE_BUFFERS buffers;
  const WRITE_REQUEST grey = greyPixels(24, 16);
  const rmxtest::WRITE_RESULT first = rmxtest::writeWith(&record.cp, grey, buffers);
  ASSERT_EQ(first.status, 0);
  JPEG_PROPERTIES& jp = record.jp();
  std::vector<uint8_t> output(4096, 0xA5);
  record.cp.use_jpeg_properties = 1;
  jp.jpeg_buffer = output.data();
  struct IMAGE_SIZE {
    int32_t width, height;
  };
  for (const IMAGE_SIZE inner : {IMAGE_SIZE{16, 16}, IMAGE_SIZE{24, 8}, IMAGE_SIZE{32, 16}, IMAGE_SIZE{24, 24}, IMAGE_SIZE{8, 32}}) {
    jp.jpeg_width = inner.width;
    jp.jpeg_height = inner.height;
    jp.jpeg_buffer_size = static_cast<int32_t>(output.size());
    record.cp.jpeg_buffer_size = -1;
    EXPECT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_BUFFER), RMX_STATUS_INVALID_JPEG_PROPERTIES)
        << inner.width << "x" << inner.height;
    EXPECT_EQ(record.cp.jpeg_buffer_size, -1);
    EXPECT_TRUE(output == std::vector<uint8_t>(4096, 0xA5));
    EXPECT_EQ(jp.current_scan, nullptr);
  }
  jp.jpeg_width = 24;
  jp.jpeg_height = 16;
  jp.jpeg_buffer_size = static_cast<int32_t>(output.size());
  ASSERT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_BUFFER), 0);
  ASSERT_EQ(jp.jpeg_buffer_size, static_cast<int32_t>(first.jpeg.size()));
  EXPECT_TRUE(std::equal(first.jpeg.begin(), first.jpeg.end(), output.begin()));
}

// A call that fails while a write is stopped ends that write: the file is
// closed, and the next call starts a new stream instead of resuming into nothing.
TEST(WriteDriver, AFailedCallEndsAStoppedWrite) {
  rmxtest::SAMPLE_PLANES planes;
  WRITE_REQUEST r = rawRequest(planes, 3, RMX_SUBSAMPLING_420, 40, 24);
  const std::vector<uint8_t> expected = rmxtest::writeJpeg(r).jpeg;
  TEMP_FILE file("stopped");
  r.mode = RMX_MODE_WRITE_IMAGE_FILE;
  r.file = file.path();
  rmxtest::RECORD record;
  std::vector<uint8_t> storage, output;
  std::vector<char> name;
  rmxtest::describeWrite(&record.cp, r, storage, output, name);
  record.jp().interrupt_after_mcu = 1;
  ASSERT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_FILE), RMX_STATUS_INTERRUPT_SUCCESS);
  record.jp().restart_interval = -1;
  ASSERT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_FILE), RMX_STATUS_INVALID_JPEG_PROPERTIES);
  EXPECT_EQ(record.jp().current_scan, nullptr);
  record.jp().restart_interval = 0;
  ASSERT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_FILE), 0);
  EXPECT_EQ(rmxtest::readFileBytes(file.path()), expected);
}

}  // namespace
