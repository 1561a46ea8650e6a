#include <gtest/gtest.h>

#include <vector>

#include "codec/scan_record.h"
#include "decoder/scan/restart_boundary.h"
#include "codec/byte_stream.h"
#include "primitives/huffman_decoder_state.h"
#include "support/jpeg_builder.h"
#include "support/rmx_decode.h"
#include "support/rmx_encode.h"

namespace {

struct STREAM_FIXTURE {
  BYTE_STREAM stream{};
  CODER_WORKSPACE workspace{};
  HUFF_DECODER_STATE* state = nullptr;
  SCAN_RECORD scan{};
  std::vector<uint8_t> bytes;

  explicit STREAM_FIXTURE(std::vector<uint8_t> input) : bytes(std::move(input)) {
    allocHuffDecoderState(&state);
    workspace.coder_state = state;
    stream.workspace = &workspace;
    stream.coder_state = state;
    streamSetupMemoryInput(&stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    for (int32_t& p : scan.dc_predictors) p = 77;
  }
  ~STREAM_FIXTURE() { freeHuffDecoderState(state); }
  int32_t consumed() const { return static_cast<int32_t>(stream.cursor - bytes.data()); }
};

TEST(RestartBoundary, AMarkerMetByTheBlockDecoderIsTakenWithoutReadingFurther) {
  // The block decoder stopped at a 0xFF ending its input: the code byte (after a
  // fill byte) is read, then taken as the restart marker at the boundary.
  STREAM_FIXTURE f({0xFF, 0xD3, 0x12, 0x34});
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
  STREAM_FIXTURE f({0x00, 0xFF, 0xD6, 0xAB});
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
  STREAM_FIXTURE last({0xFF, 0xD9});
  last.scan.restart_state = 4;
  ASSERT_EQ(handleRestartBoundary(&last.stream, &last.scan, 4, 2, 3, 1), 0);
  EXPECT_EQ(last.consumed(), 0);
  EXPECT_EQ(last.scan.dc_predictors[0], 77);
  // A boundary with the input exhausted: the memory source's -21.
  STREAM_FIXTURE empty({0x00});
  empty.scan.restart_state = 1;
  EXPECT_EQ(handleRestartBoundary(&empty.stream, &empty.scan, 4, 2, 0, 0), RMX_STATUS_DATA_ERROR);
}

}  // namespace

namespace {

// `jpeg` cut before the third restart marker of its first scan, then `eois`
// EOI markers.
std::vector<uint8_t> cutBeforeThirdRestart(const std::vector<uint8_t>& jpeg, int32_t eois) {
  size_t at = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xD2) {
      at = i;
      break;
    }
  }
  std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(at));
  for (int32_t k = 0; k < eois; ++k) cut.insert(cut.end(), {0xFF, 0xD9});
  return cut;
}

// A progressive grey image of 64 x 64 pixels (64 MCUs), its only scan the DC
// first scan with a restart interval of one MCU: each MCU's DC 16 (code 110,
// bits 10000), then RSTn.
std::vector<uint8_t> progressiveWithRestarts() {
  jpegbuild::BUILDER b;
  b.soi().dqt(0).dhtStandard(0).dri(1).sof(0xC2, 8, 64, 64, {{1, 1, 1, 0}}).sos({{1, 0, 0}}, 0, 0, 0);
  for (int32_t mcu = 0; mcu < 64; ++mcu) {
    b.entropyBits("110 10000");
    if (mcu < 63) b.bytes({0xFF, static_cast<uint8_t>(0xD0 + mcu % 8)});
  }
  return b.eoi().data();
}

}  // namespace

// At a restart boundary only RSTn is taken; any other marker stays pending and
// ends the scan's data, so an image cut before a restart marker and ended by
// EOI reads the same whether one EOI or fourteen follow: the MCUs before the
// cut as decoded, every later one as zero, and the image ended at the first
// EOI (before, each remaining boundary of a baseline scan swallowed one EOI:
// -21 with one, 0 with other pixels with fourteen).
TEST(RestartBoundary, AnotherMarkerAtABoundaryEndsTheScansData) {
  rmxtest::WRITE_REQUEST request;
  request.pixel_width = 64;
  request.pixel_height = 64;
  request.pixels.resize(64 * 64 * 3);
  for (size_t i = 0; i < request.pixels.size(); ++i) request.pixels[i] = static_cast<uint8_t>(i * 7 % 251);
  request.jpeg_subsampling = RMX_SUBSAMPLING_420;
  request.restart_interval = 1;
  const rmxtest::WRITE_RESULT baseline = rmxtest::writeJpeg(request);
  ASSERT_EQ(baseline.status, 0);
  struct CASE {
    const char* name;
    std::vector<uint8_t> jpeg;
  };
  const CASE cases[] = {{"baseline 4:2:0", baseline.jpeg}, {"progressive grey", progressiveWithRestarts()}};
  for (const CASE& c : cases) {
    std::vector<uint8_t> oneEoi = cutBeforeThirdRestart(c.jpeg, 1);
    std::vector<uint8_t> manyEois = cutBeforeThirdRestart(c.jpeg, 14);
    const rmxtest::DECODED one = rmxtest::decode(oneEoi);
    const rmxtest::DECODED many = rmxtest::decode(manyEois);
    EXPECT_EQ(one.status, 0) << c.name;
    EXPECT_EQ(many.status, one.status) << c.name;
    EXPECT_TRUE(many.pixels == one.pixels) << c.name;
    // The last MCU lies past the cut: all zero, mid-grey.
    ASSERT_FALSE(one.pixels.empty()) << c.name;
    EXPECT_EQ(one.pixels.back(), 128) << c.name;
  }
}
