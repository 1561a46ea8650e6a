#include <gtest/gtest.h>

#include <vector>

#include "codec/scan_record.h"
#include "decoder/scan_decoder.h"
#include "codec/byte_stream.h"
#include "primitives/huffman_decoder_state.h"

namespace {

struct StreamFixture {
  BYTE_STREAM stream{};
  CODER_WORKSPACE workspace{};
  HUFF_DECODER_STATE* state = nullptr;
  SCAN_RECORD scan{};
  std::vector<uint8_t> bytes;

  explicit StreamFixture(std::vector<uint8_t> input) : bytes(std::move(input)) {
    allocHuffDecoderState(&state);
    workspace.coder_state = state;
    stream.workspace = &workspace;
    stream.coder_state = state;
    streamSetupMemoryInput(&stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    for (int32_t& p : scan.dc_predictors) p = 77;
  }
  ~StreamFixture() { freeHuffDecoderState(state); }
  int32_t consumed() const { return static_cast<int32_t>(stream.cursor - bytes.data()); }
};

TEST(RestartBoundary, AMarkerMetByTheBlockDecoderIsTakenWithoutReadingFurther) {
  // The block decoder stopped at a 0xFF ending its input: the code byte (after a
  // fill byte) is read, then taken as the restart marker at the boundary.
  StreamFixture f({0xFF, 0xD3, 0x12, 0x34});
  f.stream.pending_marker = 0xFF;
  f.scan.restart_state = 2;
  f.state->bit_count = 5;
  ASSERT_EQ(handleRestartBoundary(&f.stream, &f.scan, 4, 2, 1, 0), 0);  // MCU 2 of 8
  EXPECT_EQ(f.consumed(), 2);
  EXPECT_EQ(f.stream.pending_marker, 0);
  EXPECT_EQ(f.state->bit_count, 0);
  for (int32_t p : f.scan.dc_predictors) EXPECT_EQ(p, 0);
}

TEST(RestartBoundary, ReadsTheNextMarkerAtABoundaryOnly) {
  // No marker pending: at the boundary the next marker is consumed, whatever its
  // number; between boundaries nothing is read or reset.
  StreamFixture f({0x00, 0xFF, 0xD6, 0xAB});
  f.scan.restart_state = 3;
  ASSERT_EQ(handleRestartBoundary(&f.stream, &f.scan, 4, 2, 0, 0), 0);
  EXPECT_EQ(f.consumed(), 0);
  EXPECT_EQ(f.scan.dc_predictors[0], 77);
  ASSERT_EQ(handleRestartBoundary(&f.stream, &f.scan, 4, 2, 2, 0), 0);
  EXPECT_EQ(f.consumed(), 3);
  EXPECT_EQ(f.scan.dc_predictors[3], 0);
}

TEST(RestartBoundary, NoMarkerAfterTheLastMcuAndErrorsPassThrough) {
  // 8 MCUs with an interval of 4: the last MCU ends the scan, not an interval.
  StreamFixture last({0xFF, 0xD9});
  last.scan.restart_state = 4;
  ASSERT_EQ(handleRestartBoundary(&last.stream, &last.scan, 4, 2, 3, 1), 0);
  EXPECT_EQ(last.consumed(), 0);
  EXPECT_EQ(last.scan.dc_predictors[0], 77);
  // A boundary with the input exhausted: the memory source's -21.
  StreamFixture empty({0x00});
  empty.scan.restart_state = 1;
  EXPECT_EQ(handleRestartBoundary(&empty.stream, &empty.scan, 4, 2, 0, 0), RMX_STATUS_DATA_ERROR);
}

}  // namespace
