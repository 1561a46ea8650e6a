#include "codec/marker_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/byte_stream.h"

namespace {

struct MEMORY_STREAM {
  std::vector<uint8_t> bytes;
  BYTE_STREAM stream{};
  explicit MEMORY_STREAM(std::vector<uint8_t> input) : bytes(std::move(input)) {
    streamSetupMemoryInput(&stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  int32_t consumed() const { return static_cast<int32_t>(stream.cursor - bytes.data()); }
};

TEST(MarkerReader, FindsMarkersPastDataFillBytesAndStuffedZeros) {
  MEMORY_STREAM m({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xFF, 0xFF, 0xD8, 0xFF, 0xC4});
  int32_t code = 0;
  ASSERT_EQ(readNextMarker(&m.stream, &code), 0);
  EXPECT_EQ(code, 0xD8);
  EXPECT_EQ(m.consumed(), 8);
  EXPECT_EQ(m.stream.byte_count, 8);
  ASSERT_EQ(readNextMarker(&m.stream, &code), 0);
  EXPECT_EQ(code, 0xC4);
  EXPECT_EQ(readNextMarker(&m.stream, &code), RMX_STATUS_DATA_ERROR);

  // A marker the entropy decoder met comes first, without reading.
  MEMORY_STREAM pending({0xFF, 0xD9});
  pending.stream.pending_marker = 0xD2;
  ASSERT_EQ(readNextMarker(&pending.stream, &code), 0);
  EXPECT_EQ(code, 0xD2);
  EXPECT_EQ(pending.stream.pending_marker, 0);
  EXPECT_EQ(pending.consumed(), 0);
}

TEST(MarkerReader, PendingPrefixAndRestartMarkers) {
  // The entropy decoder stopped at a 0xFF: its code byte follows after fill bytes.
  MEMORY_STREAM m({0xFF, 0xFF, 0xD5, 0x00, 0xFF, 0xD6});
  m.stream.pending_marker = 0xFF;
  ASSERT_EQ(completePendingMarker(&m.stream), 0);
  EXPECT_EQ(m.stream.pending_marker, 0xD5);
  EXPECT_EQ(m.consumed(), 3);
  ASSERT_EQ(completePendingMarker(&m.stream), 0);  // a complete marker stays as it is
  EXPECT_EQ(m.consumed(), 3);
  bool restarted = false;
  ASSERT_EQ(consumeRestartMarker(&m.stream, &restarted), 0);  // the pending one
  EXPECT_TRUE(restarted);
  EXPECT_EQ(m.stream.pending_marker, 0);
  EXPECT_EQ(m.consumed(), 3);
  ASSERT_EQ(consumeRestartMarker(&m.stream, &restarted), 0);  // the next in the stream
  EXPECT_TRUE(restarted);
  EXPECT_EQ(m.consumed(), 6);
  EXPECT_EQ(consumeRestartMarker(&m.stream, &restarted), RMX_STATUS_DATA_ERROR);

  // A marker other than RSTn at a boundary is left pending, pending or read.
  MEMORY_STREAM other({0x12, 0xFF, 0xD9});
  ASSERT_EQ(consumeRestartMarker(&other.stream, &restarted), 0);
  EXPECT_FALSE(restarted);
  EXPECT_EQ(other.stream.pending_marker, 0xD9);
  EXPECT_EQ(other.consumed(), 3);
  ASSERT_EQ(consumeRestartMarker(&other.stream, &restarted), 0);
  EXPECT_FALSE(restarted);
  EXPECT_EQ(other.stream.pending_marker, 0xD9);
  EXPECT_EQ(other.consumed(), 3);

  MEMORY_STREAM cut({0xFF});
  cut.stream.pending_marker = 0xFF;
  EXPECT_EQ(completePendingMarker(&cut.stream), RMX_STATUS_DATA_ERROR);
}

TEST(MarkerReader, SegmentLengthsFollowOneRule) {
  struct CASE {
    std::vector<uint8_t> bytes;
    int32_t status;
    int32_t payload;
  };
  const CASE cases[] = {
      {{0x00, 0x02}, 0, 0},
      {{0x01, 0x02}, 0, 256},
      {{0xFF, 0xFF}, 0, 65533},
      {{0x00, 0x01}, RMX_STATUS_DATA_ERROR, -1},
      {{0x00, 0x00}, RMX_STATUS_DATA_ERROR, -1},
      {{0x00}, RMX_STATUS_DATA_ERROR, -1},
  };
  for (const CASE& c : cases) {
    MEMORY_STREAM m(c.bytes);
    int32_t payload = -1;
    EXPECT_EQ(readSegmentLength(&m.stream, &payload), c.status);
    EXPECT_EQ(payload, c.payload);
  }

  // A skipped segment leaves the stream at the next marker and drops a pending one.
  MEMORY_STREAM m({0x00, 0x05, 1, 2, 3, 0xFF, 0xD9});
  m.stream.pending_marker = 0xD0;
  ASSERT_EQ(skipSegment(&m.stream), 0);
  EXPECT_EQ(m.consumed(), 5);
  EXPECT_EQ(m.stream.pending_marker, 0);
  MEMORY_STREAM shortSegment({0x00, 0x09, 1, 2});
  EXPECT_EQ(skipSegment(&shortSegment.stream), RMX_STATUS_DATA_ERROR);
  MEMORY_STREAM badLength({0x00, 0x01, 1, 2});
  EXPECT_EQ(skipSegment(&badLength.stream), RMX_STATUS_DATA_ERROR);
  EXPECT_EQ(badLength.consumed(), 2);
}

}  // namespace
