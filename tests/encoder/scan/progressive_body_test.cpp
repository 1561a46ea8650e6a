// Progressive writes end to end on both builds: the segments of every script,
// our own decoder's pixels equal to those of the baseline write (whole, smoothed
// and reduced reads), what the body guarantees (no DRI, the body's own table
// identifiers, the script chosen before any allocation, the coefficient
// buffer's cap and reuse, a record reused across progressive and baseline
// writes, memory targets too small at any scan), and every allocation failure
// released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/coefficient_buffer.h"
#include "primitives/standard_tables.h"
#include "support/fake_platform.h"
#include "support/jpeg_scan_walker.h"
#include "support/raw_sample_planes.h"
#include "support/rmx_decode.h"
#include "support/rmx_encode.h"
#include "support/rmx_record.h"
#include "support/sizes.h"

namespace {

using rmxtest::WRITE_REQUEST;
using rmxtest::WRITE_RESULT;

struct SCRIPT {
  const char* name;
  int32_t pixel_color;
  int32_t pixel_channels;
  int32_t jpeg_color;
  int32_t jpeg_channels;
  int32_t code;
  int32_t scans;
};

const SCRIPT kScripts[] = {
    {"grey", RMX_COLOR_GRAY, 1, RMX_COLOR_GRAY, 1, RMX_SUBSAMPLING_NONE, 6},
    {"two components", RMX_COLOR_OTHER, 2, RMX_COLOR_OTHER, 2, RMX_SUBSAMPLING_NONE, 5},
    {"RGB", RMX_COLOR_RGB, 3, RMX_COLOR_RGB, 3, RMX_SUBSAMPLING_NONE, 8},
    {"three other", RMX_COLOR_OTHER, 3, RMX_COLOR_OTHER, 3, RMX_SUBSAMPLING_NONE, 8},
    {"YCbCr 4:4:4", RMX_COLOR_RGB, 3, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_NONE, 10},
    {"YCbCr 4:2:0", RMX_COLOR_BGR, 3, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_420, 10},
    {"YCbCr 4:2:2", RMX_COLOR_RGB, 3, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_422, 10},
    {"CMYK 4:2:2:4", RMX_COLOR_CMYK, 4, RMX_COLOR_CMYK, 4, RMX_SUBSAMPLING_4224, 10},
    {"four other", RMX_COLOR_OTHER, 4, RMX_COLOR_OTHER, 4, RMX_SUBSAMPLING_NONE, 10},
    {"YCCK 4:2:0:4", RMX_COLOR_CMYK, 4, RMX_COLOR_YCCK, 4, RMX_SUBSAMPLING_4204, 11},
};

// Gradients with some noise, `rowBytes` bytes a row.
std::vector<uint8_t> makePixels(int32_t rowBytes, int32_t height, uint32_t seed) {
  std::vector<uint8_t> pixels(rmxtest::sizeProduct(rowBytes, height));
  uint32_t state = seed * 2654435761u + 12345u;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < rowBytes; ++x) {
      state = state * 1664525u + 1013904223u;
      const int32_t value = (x * 7 + y * 3) % 256 + static_cast<int32_t>((state >> 24) & 31) - 16;
      pixels[static_cast<size_t>(y * rowBytes + x)] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
  }
  return pixels;
}

WRITE_REQUEST request(const SCRIPT& s, int32_t width, int32_t height, uint32_t seed = 1) {
  WRITE_REQUEST r;
  r.pixel_width = width;
  r.pixel_height = height;
  r.pixel_color = s.pixel_color;
  r.pixel_channels = s.pixel_channels;
  r.jpeg_color = s.jpeg_color;
  r.jpeg_channels = s.jpeg_channels;
  r.jpeg_subsampling = s.code;
  r.pixels = makePixels(rmxtest::pixelRowBytes(r), height, seed);
  return r;
}

WRITE_REQUEST progressive(WRITE_REQUEST r) {
  r.progressive_scan_count = 1;
  return r;
}

// Segments and scans of a stream as the walker sees them.
jpegwalk::STREAM walk(const std::vector<uint8_t>& jpeg) { return jpegwalk::walkJpeg(jpeg.data(), jpeg.size()); }

TEST(ProgressiveBody, EveryScriptWritesItsScansAndDecodesToTheBaselinePixels) {
  for (const SCRIPT& s : kScripts) {
    for (const auto& size : {std::pair{20, 20}, std::pair{45, 19}}) {
      SCOPED_TRACE(testing::Message() << s.name << " " << size.first << "x" << size.second);
      const WRITE_REQUEST r = request(s, size.first, size.second);
      const WRITE_RESULT baseline = rmxtest::writeJpeg(r);
      const WRITE_RESULT written = rmxtest::writeJpeg(progressive(r));
      ASSERT_EQ(baseline.status, 0);
      ASSERT_EQ(written.status, 0);
      const jpegwalk::STREAM stream = walk(written.jpeg);
      ASSERT_TRUE(stream.ok);
      EXPECT_EQ(stream.frame.sof, 0xC2);
      ASSERT_EQ(static_cast<int32_t>(stream.scans.size()), s.scans);
      EXPECT_EQ(std::count(stream.markers.begin(), stream.markers.end(), 0xD8), 1);
      EXPECT_EQ(stream.markers.back(), 0xD9);
      for (const jpegwalk::SCAN& scan : stream.scans) {
        // Identifier 0 for component 0, 1 for every other, in SOS and DHT alike.
        for (size_t j = 0; j < scan.components.size(); ++j) {
          const int32_t id = scan.components[j] == 0 ? 0 : 1;
          EXPECT_EQ(scan.dc_table[j], id);
          EXPECT_EQ(scan.ac_table[j], id);
        }
        std::vector<int32_t> expected;  // class * 16 + id of each DHT before the scan
        if (scan.ss != 0) {
          expected.push_back(16 + (scan.components[0] == 0 ? 0 : 1));
        } else if (scan.ah == 0) {
          expected.push_back(0);
          if (s.jpeg_channels > 1) expected.push_back(1);
        }
        std::vector<int32_t> sent;
        for (const auto& segment : scan.dht_segments) {
          EXPECT_EQ(segment.size(), 1u);
          sent.insert(sent.end(), segment.begin(), segment.end());
        }
        EXPECT_EQ(sent, expected) << "scan Ss " << scan.ss << " Se " << scan.se << " Ah " << scan.ah;
      }
      // Our decoder: the same coefficients give the same pixels. (It has no
      // output for two or four components of no known colour; the oracle test
      // compares those.)
      if (s.jpeg_color == RMX_COLOR_OTHER && s.jpeg_channels != 3) continue;
      rmxtest::DECODE_OPTIONS into;
      if (s.jpeg_channels == 4) {
        into.pixel_channels = 4;
        into.pixel_color = RMX_COLOR_CMYK;
      }
      // Whole size, smoothed, and each reduced size: the progressive reads'
      // own output paths against the sequential ones.
      for (const auto& read : {std::pair{1, 0}, std::pair{1, 1}, std::pair{2, 0}, std::pair{4, 0},
                               std::pair{8, 0}}) {
        SCOPED_TRACE(testing::Message() << "1/" << read.first << (read.second ? " smoothed" : ""));
        into.scale = read.first;
        into.smooth_upsampling = read.second;
        const rmxtest::DECODED a = rmxtest::decode(baseline.jpeg, into);
        const rmxtest::DECODED b = rmxtest::decode(written.jpeg, into);
        ASSERT_EQ(a.status, 0);
        ASSERT_EQ(b.status, 0);
        EXPECT_TRUE(a.pixels == b.pixels);
      }
    }
  }
}

// Modes 12 and 13 (no tables before the frame): one SOI straight before SOF2,
// the scans' own DHT segments, and a file target equal to memory.
TEST(ProgressiveBody, ImagesWithoutTablesAndFileTargets) {
  const WRITE_REQUEST r = progressive(request(kScripts[5], 37, 21));
  const WRITE_RESULT memory = rmxtest::writeJpeg(r);
  ASSERT_EQ(memory.status, 0);
  TEMP_FILE file("progressive");
  WRITE_REQUEST toFile = r;
  toFile.mode = RMX_MODE_WRITE_IMAGE_FILE;
  toFile.file = file.path();
  const WRITE_RESULT written = rmxtest::writeJpeg(toFile);
  ASSERT_EQ(written.status, 0);
  EXPECT_EQ(written.jpeg, memory.jpeg);
  EXPECT_EQ(written.reported_size, static_cast<int32_t>(memory.jpeg.size()));

  for (const int32_t mode : {RMX_MODE_WRITE_ABBREVIATED_BUFFER, RMX_MODE_WRITE_ABBREVIATED_FILE}) {
    SCOPED_TRACE(mode);
    rmxtest::RECORD record;
    rmxtest::WRITE_BUFFERS tables, image;
    WRITE_REQUEST first = r;
    first.mode = RMX_MODE_WRITE_TABLES_BUFFER;
    ASSERT_EQ(rmxtest::writeWith(&record.cp, first, tables).status, 0);
    WRITE_REQUEST second = r;
    second.mode = mode;
    second.file = file.path();
    const WRITE_RESULT abbreviated = rmxtest::writeWith(&record.cp, second, image);
    ASSERT_EQ(abbreviated.status, 0);
    const jpegwalk::STREAM stream = walk(abbreviated.jpeg);
    ASSERT_GE(stream.markers.size(), 3u);
    EXPECT_EQ(stream.markers[1], 0xC2);
    EXPECT_EQ(std::count(stream.markers.begin(), stream.markers.end(), 0xD8), 1);
    // The scans are those of the whole stream.
    const size_t sof = static_cast<size_t>(std::search(memory.jpeg.begin(), memory.jpeg.end(),
                                                       abbreviated.jpeg.begin() + 2, abbreviated.jpeg.begin() + 4) -
                                           memory.jpeg.begin());
    ASSERT_LT(sof, memory.jpeg.size());
    EXPECT_TRUE(std::equal(abbreviated.jpeg.begin() + 2, abbreviated.jpeg.end(),
                           memory.jpeg.begin() + static_cast<ptrdiff_t>(sof),
                           memory.jpeg.end()));
  }
}

// A file target whose writes start failing at any chunk, header or scans: -23,
// the file closed, nothing leaked, and the record writes the whole image
// afterwards.
TEST(ProgressiveBody, FileWriteFailures) {
  const WRITE_REQUEST r = progressive(request(kScripts[4], 160, 120, 9));
  const WRITE_RESULT memory = rmxtest::writeJpeg(r);
  ASSERT_EQ(memory.status, 0);
  const int32_t chunks = static_cast<int32_t>(memory.jpeg.size() / RMX_FILE_BUFFER_SIZE) + 1;
  ASSERT_GE(chunks, 3);
  TEMP_FILE file("progressive-fail");
  WRITE_REQUEST toFile = r;
  toFile.mode = RMX_MODE_WRITE_IMAGE_FILE;
  toFile.file = file.path();
  rmxtest::RECORD record;
  const int64_t before = liveBlocks();
  for (int32_t failing = 1; failing <= chunks; ++failing) {
    SCOPED_TRACE(failing);
    FAKE_PLATFORM_FILES fake;
    fake.faults().fail_write_from = failing;
    rmxtest::WRITE_BUFFERS buffers;
    const WRITE_RESULT failed = rmxtest::writeWith(&record.cp, toFile, buffers);
    EXPECT_EQ(failed.status, RMX_STATUS_FILE_ERROR);
    EXPECT_EQ(record.jp().stream.file_handle, nullptr);
    EXPECT_EQ(record.jp().current_scan, nullptr);
    EXPECT_LE(liveBlocks(), before + 1);  // at most the coefficient buffer stays
  }
  rmxtest::WRITE_BUFFERS again;
  const WRITE_RESULT written = rmxtest::writeWith(&record.cp, toFile, again);
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.jpeg, memory.jpeg);
}

// A restart interval is not announced: the scans carry no RSTm markers.
TEST(ProgressiveBody, NoRestartIntervalInAProgressiveStream) {
  for (const int32_t interval : {1, 3, 65535}) {
    SCOPED_TRACE(interval);
    WRITE_REQUEST r = progressive(request(kScripts[4], 40, 24));
    const WRITE_RESULT plain = rmxtest::writeJpeg(r);
    r.restart_interval = interval;
    const WRITE_RESULT withInterval = rmxtest::writeJpeg(r);
    ASSERT_EQ(withInterval.status, 0);
    EXPECT_EQ(withInterval.jpeg, plain.jpeg);
    const jpegwalk::STREAM stream = walk(withInterval.jpeg);
    EXPECT_EQ(std::count(stream.markers.begin(), stream.markers.end(), 0xDD), 0);
    const rmxtest::DECODED decoded = rmxtest::decode(withInterval.jpeg);
    EXPECT_EQ(decoded.status, 0);
  }
}

// Caller selectors name the caller's sequential tables; the progressive body
// counts, codes and announces its own identifiers whatever they hold.
TEST(ProgressiveBody, CallerSelectorsDoNotReachTheScans) {
  const WRITE_REQUEST r = progressive(request(kScripts[5], 33, 17));
  const WRITE_RESULT expected = rmxtest::writeJpeg(r);
  ASSERT_EQ(expected.status, 0);
  const int32_t selectors[][4] = {{1, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}};
  for (const auto& sel : selectors) {
    rmxtest::RECORD record;
    rmxtest::WRITE_BUFFERS buffers;
    rmxtest::describeWrite(&record.cp, r, buffers.storage, buffers.output, buffers.name);
    for (int32_t i = 0; i < 4; ++i) {
      record.jp().dc_table_selectors[i] = sel[i];
      record.jp().ac_table_selectors[i] = sel[i];
    }
    // Caller Huffman tables (the standard ones) keep the selectors as they are.
    JPEG_PROPERTIES& jp = record.jp();
    jp.use_caller_huffman_tables = 1;
    jp.huffman_table_pairs = 2;
    jp.huffman_table_specs[0] = {0, 0, const_cast<uint8_t*>(kStdDcLuminanceBits), const_cast<uint8_t*>(kStdDcLuminanceValues)};
    jp.huffman_table_specs[1] = {1, 0, const_cast<uint8_t*>(kStdAcLuminanceBits), const_cast<uint8_t*>(kStdAcLuminanceValues)};
    jp.huffman_table_specs[2] = {0, 1, const_cast<uint8_t*>(kStdDcChrominanceBits), const_cast<uint8_t*>(kStdDcChrominanceValues)};
    jp.huffman_table_specs[3] = {1, 1, const_cast<uint8_t*>(kStdAcChrominanceBits), const_cast<uint8_t*>(kStdAcChrominanceValues)};
    ASSERT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_BUFFER), 0);
    const std::vector<uint8_t> got(buffers.output.begin(), buffers.output.begin() + record.cp.jpeg_buffer_size);
    EXPECT_EQ(got, expected.jpeg);
  }
}

// A whole-image read of `jpeg` on the record (parameters first): its status.
int32_t readOn(rmxtest::RECORD& record, std::vector<uint8_t> jpeg) {
  std::vector<uint8_t> pixels;
  record.source(jpeg);
  record.pixels(pixels, 1, 1, 3, RMX_COLOR_BGR);
  record.cp.jpeg_properties.raw_planes = nullptr;
  const int32_t params = rmxRead(&record.cp, RMX_MODE_READ_PARAMS_BUFFER);
  if (params != 0) return params;
  const bool grey = record.cp.jpeg_channels == 1;
  record.pixels(pixels, record.cp.jpeg_width, record.cp.jpeg_height, grey ? 1 : 3,
                grey ? RMX_COLOR_GRAY : RMX_COLOR_BGR);
  return rmxRead(&record.cp, RMX_MODE_READ_IMAGE_BUFFER);
}

// One component of no known colour has no script: -8 before anything is
// written, counted or allocated.
TEST(ProgressiveBody, NoScriptIsRefusedBeforeAnyAllocation) {
  WRITE_REQUEST r;
  r.pixel_width = 24;
  r.pixel_height = 16;
  r.pixel_color = RMX_COLOR_OTHER;
  r.pixel_channels = 3;
  r.jpeg_color = RMX_COLOR_OTHER;
  r.jpeg_channels = 1;
  r.pixels = makePixels(24 * 3, 16, 2);
  const WRITE_RESULT baseline = rmxtest::writeJpeg(r);
  ASSERT_EQ(baseline.status, 0);
  rmxtest::RECORD record;
  rmxtest::WRITE_BUFFERS buffers;
  const int64_t before = liveBlocks();
  const WRITE_RESULT refused = rmxtest::writeWith(&record.cp, progressive(r), buffers);
  EXPECT_EQ(refused.status, RMX_STATUS_INVALID_JPEG_PROPERTIES);
  EXPECT_EQ(liveBlocks(), before);
  EXPECT_EQ(record.jp().coefficient_buffer, nullptr);
  EXPECT_EQ(record.jp().current_scan, nullptr);
  // The buffer and the size handed in are as they were.
  EXPECT_EQ(static_cast<size_t>(refused.reported_size), buffers.output.size());
  EXPECT_TRUE(std::all_of(buffers.output.begin(), buffers.output.end(), [](uint8_t v) { return v == 0; }));
}

// The coefficient buffer's size is computed in 64 bits: a 65535 x 65535 image of
// three 1x1 components (24 GiB of coefficients) is refused with -5 before a
// plane is read or anything follows the header.
TEST(ProgressiveBody, CoefficientBufferPastItsCap) {
  int16_t unread = 0;
  RAW_PLANES raw{};
  raw.plane_kind = 1;
  for (int16_t*& plane : raw.planes) plane = &unread;
  WRITE_REQUEST r;
  r.raw_planes = &raw;
  r.pixel_width = 65535;
  r.pixel_height = 65535;
  r.pixel_color = RMX_COLOR_YCBCR;
  r.buffer_size = 4096;
  r.progressive_scan_count = 1;
  rmxtest::RECORD record;
  rmxtest::WRITE_BUFFERS buffers;
  const int64_t before = liveBlocks();
  const WRITE_RESULT refused = rmxtest::writeWith(&record.cp, r, buffers);
  EXPECT_EQ(refused.status, RMX_STATUS_MEMORY_ERROR);
  EXPECT_EQ(liveBlocks(), before);
  EXPECT_EQ(record.jp().coefficient_buffer, nullptr);
  const jpegwalk::STREAM stream = walk(refused.jpeg);
  EXPECT_EQ(std::count(stream.markers.begin(), stream.markers.end(), 0xC2), 0);
}

// A buffer left on the record, by a write or a read, serves a later image that
// fits it and is replaced for one that does not; nothing leaks either way.
TEST(ProgressiveBody, CoefficientBufferReusedOrReplaced) {
  const WRITE_REQUEST small = progressive(request(kScripts[5], 40, 24, 1));
  const WRITE_REQUEST large = progressive(request(kScripts[5], 120, 72, 2));
  const std::vector<uint8_t> expectedSmall = rmxtest::writeJpeg(small).jpeg;
  const std::vector<uint8_t> expectedLarge = rmxtest::writeJpeg(large).jpeg;
  rmxtest::RECORD record;
  const int64_t before = liveBlocks();
  rmxtest::WRITE_BUFFERS a, b, c, d;
  EXPECT_EQ(rmxtest::writeWith(&record.cp, large, a).jpeg, expectedLarge);
  const IMAGE_COEF_BUFFER* first = record.jp().coefficient_buffer;
  ASSERT_NE(first, nullptr);
  const int64_t capacity = first->capacity_blocks;
  EXPECT_EQ(rmxtest::writeWith(&record.cp, small, b).jpeg, expectedSmall);
  EXPECT_EQ(record.jp().coefficient_buffer, first);
  EXPECT_EQ(record.jp().coefficient_buffer->capacity_blocks, capacity);
  EXPECT_EQ(liveBlocks(), before + 1);
  // A progressive read of the small image keeps the same buffer; then the large
  // write needs no more than it holds.
  ASSERT_EQ(readOn(record, expectedSmall), 0);
  EXPECT_EQ(record.jp().coefficient_buffer, first);
  EXPECT_EQ(rmxtest::writeWith(&record.cp, large, c).jpeg, expectedLarge);
  EXPECT_EQ(liveBlocks(), before + 1);
  // Larger than any before: replaced, the old block released.
  const WRITE_REQUEST larger = progressive(request(kScripts[5], 200, 100, 3));
  const std::vector<uint8_t> expectedLarger = rmxtest::writeJpeg(larger).jpeg;
  EXPECT_EQ(rmxtest::writeWith(&record.cp, larger, d).jpeg, expectedLarger);
  EXPECT_GT(record.jp().coefficient_buffer->capacity_blocks, capacity);
  EXPECT_EQ(liveBlocks(), before + 1);
}

// One record: progressive, baseline, progressive again, with reads in between;
// each output equals a fresh record's.
TEST(ProgressiveBody, RecordReusedAcrossProgressiveBaselineAndReads) {
  const WRITE_REQUEST base420 = request(kScripts[5], 37, 29, 4);
  const WRITE_REQUEST grey = request(kScripts[0], 23, 18, 5);
  const WRITE_REQUEST sequence[] = {progressive(base420), base420, progressive(grey), grey, progressive(base420)};
  std::vector<std::vector<uint8_t>> expected;
  for (const WRITE_REQUEST& r : sequence) expected.push_back(rmxtest::writeJpeg(r).jpeg);

  rmxtest::RECORD record;
  for (size_t k = 0; k < std::size(sequence); ++k) {
    SCOPED_TRACE(k);
    rmxtest::WRITE_BUFFERS buffers;
    const WRITE_RESULT written = rmxtest::writeWith(&record.cp, sequence[k], buffers);
    ASSERT_EQ(written.status, 0);
    EXPECT_EQ(written.jpeg, expected[k]);
    // A read on the same record between the writes: the progressive stream just
    // written, or the previous one.
    EXPECT_EQ(readOn(record, expected[k == 0 ? 0 : k - 1]), 0);
  }
}

// Memory targets around the exact size of a multi-scan stream: -28 at every
// shortfall, whatever scan it falls in, with the byte count honest (the bytes
// reported are the stream's own first bytes) and nothing written past the
// buffer.
TEST(ProgressiveBody, MemoryTargetSizeSweep) {
  const WRITE_REQUEST r = progressive(request(kScripts[5], 48, 40, 6));
  const WRITE_RESULT full = rmxtest::writeJpeg(r);
  ASSERT_EQ(full.status, 0);
  const int32_t size = full.reported_size;
  int32_t smallestThatFits = 0;
  int32_t failures = 0;
  for (int32_t room = 1; room <= size + 200; ++room) {
    rmxtest::RECORD record;
    rmxtest::WRITE_BUFFERS buffers;
    WRITE_REQUEST sized = r;
    sized.buffer_size = room;
    rmxtest::describeWrite(&record.cp, sized, buffers.storage, buffers.output, buffers.name);
    buffers.output.assign(static_cast<size_t>(room) + 64, 0xA5);
    record.cp.jpeg_buffer = buffers.output.data();
    const int32_t status = rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_BUFFER);
    for (size_t g = static_cast<size_t>(room); g < buffers.output.size(); ++g) ASSERT_EQ(buffers.output[g], 0xA5) << room;
    if (status == 0) {
      if (smallestThatFits == 0) smallestThatFits = room;
      ASSERT_EQ(record.cp.jpeg_buffer_size, size);
      ASSERT_TRUE(std::equal(full.jpeg.begin(), full.jpeg.end(), buffers.output.begin())) << room;
    } else {
      ++failures;
      ASSERT_EQ(status, RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL) << room;
      ASSERT_EQ(smallestThatFits, 0) << "a larger buffer failed after a smaller one fitted: " << room;
      ASSERT_LE(record.cp.jpeg_buffer_size, room);
      ASSERT_TRUE(std::equal(buffers.output.begin(), buffers.output.begin() + record.cp.jpeg_buffer_size,
                             full.jpeg.begin()))
          << room;
    }
    EXPECT_EQ(record.jp().current_scan, nullptr);
  }
  // The room rule asks for more than 128 bytes before the end of every scan.
  EXPECT_GE(smallestThatFits, size);
  EXPECT_LE(smallestThatFits, size + 129);
  EXPECT_EQ(failures, smallestThatFits - 1);
}

// Every allocation a progressive write makes, failing in turn: -5, nothing
// leaked, and the record writes the image whole afterwards.
TEST(ProgressiveBody, EveryAllocationFailureIsReleased) {
  const WRITE_REQUEST r = progressive(request(kScripts[9], 30, 20, 7));
  const std::vector<uint8_t> expected = rmxtest::writeJpeg(r).jpeg;
  bool reachedTheEnd = false;
  for (int64_t k = 1; k < 20 && !reachedTheEnd; ++k) {
    SCOPED_TRACE(k);
    rmxtest::RECORD record;
    const int64_t before = liveBlocks();
    rmxtest::WRITE_BUFFERS buffers;
    platformFailAllocationAt(k);
    const WRITE_RESULT written = rmxtest::writeWith(&record.cp, r, buffers);
    platformFailAllocationAt(0);
    if (written.status == 0) {
      reachedTheEnd = true;
      EXPECT_EQ(written.jpeg, expected);
    } else {
      EXPECT_EQ(written.status, RMX_STATUS_MEMORY_ERROR);
      EXPECT_EQ(record.jp().current_scan, nullptr);
      EXPECT_LE(liveBlocks(), before + 1);  // at most the coefficient buffer stays
      rmxtest::WRITE_BUFFERS again;
      EXPECT_EQ(rmxtest::writeWith(&record.cp, r, again).jpeg, expected);
    }
  }
  EXPECT_TRUE(reachedTheEnd);
}

// A sequential write stopped after an MCU, then the same write with
// progressive scans asked for: a changed description, refused before anything
// is written, and the stopped write is ended. The interrupt request does not
// stop a progressive write.
TEST(ProgressiveBody, PendingSequentialScanAndInterruptRequest) {
  const WRITE_REQUEST r = request(kScripts[4], 32, 16, 8);
  rmxtest::RECORD record;
  rmxtest::WRITE_BUFFERS buffers;
  rmxtest::describeWrite(&record.cp, r, buffers.storage, buffers.output, buffers.name);
  record.jp().interrupt_after_mcu = 1;
  ASSERT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_BUFFER), RMX_STATUS_INTERRUPT_SUCCESS);
  const int32_t stopped = record.cp.jpeg_buffer_size;
  const std::vector<uint8_t> before = buffers.output;
  record.jp().progressive_scan_count = 1;
  ASSERT_EQ(rmxWrite(&record.cp, RMX_MODE_WRITE_IMAGE_BUFFER), RMX_STATUS_INVALID_JPEG_PROPERTIES);
  EXPECT_EQ(record.jp().current_scan, nullptr);
  EXPECT_EQ(record.cp.jpeg_buffer_size, stopped);
  EXPECT_EQ(buffers.output, before);

  const WRITE_RESULT expected = rmxtest::writeJpeg(progressive(r));
  WRITE_REQUEST interrupted = progressive(r);
  interrupted.interrupt_every_mcu = true;
  const WRITE_RESULT written = rmxtest::writeJpeg(interrupted);
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.calls, 1);
  EXPECT_EQ(written.jpeg, expected.jpeg);
}

}  // namespace
