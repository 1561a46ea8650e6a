// The sink's own work on one MCU of quantised blocks: dequantised and
// transformed for the read's routine, or into the caller's raw planes at the
// read's scale, without pixels.
#include "decoder/mcu_sink.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/mcu_routine_code.h"
#include "codec/scan_record.h"
#include "decoder/eighth_output.h"
#include "decoder/fast_output.h"
#include "decoder/generic_output.h"
#include "decoder/output_selection.h"
#include "decoder/smooth_upsampling.h"
#include "decoder/smoothed_ycc_output.h"
#include "decoder/upsampled_output.h"
#include "decoder_test_record.h"

namespace {

int32_t lastColumn = -1;
int32_t lastRow = -1;
int32_t recordCall(JPEG_PROPERTIES*, int32_t column, int32_t row) {
  lastColumn = column;
  lastRow = row;
  return 0;
}

void setDc(COEF_BLOCK* block, int16_t dc) {
  for (int16_t& v : block->v) v = 0;
  block->v[0] = dc;
}

DEQUANT_TABLE unitTable() {
  DEQUANT_TABLE t;
  for (int16_t& q : t.v) q = 1;
  return t;
}

TEST(McuSink, TransformsThenCallsTheRoutine) {
  TestRecord r;
  r.setFrame(16, 16, {1, 1});
  const DEQUANT_TABLE unit = unitTable();
  const DEQUANT_TABLE* dequants[1] = {&unit};
  MCU_SINK sink;
  ASSERT_EQ(selectSink(r.get(), &r.scan, r.blockLayout(dequants), 1, &sink), 0);
  EXPECT_EQ(sink.kind, MCU_SINK_KIND::kDirect);
  EXPECT_EQ(sink.routine, writeMcuGeneric);
  sink.routine = recordCall;
  COEF_BLOCK quantised;
  setDc(&quantised, 80);  // a flat block: every sample 80 / 8
  EXPECT_TRUE(putMcu(&sink, &quantised, 1, 0));
  EXPECT_EQ(sink.written.column, 1);
  EXPECT_EQ(lastColumn, 1);
  EXPECT_EQ(lastRow, 0);
  for (int16_t v : r.blocks()[0].v) ASSERT_EQ(v, 10);

  // Pixels no routine serves (one YCbCr-coded component converted into B,G,R):
  // no sink, and the routine slot keeps nothing from the read before.
  r->color_conversion = 1;
  r.workspace.decoder_mcu_routine = recordCall;
  EXPECT_EQ(selectSink(r.get(), &r.scan, r.blockLayout(dequants), 1, &sink), RMX_STATUS_INVALID_JPEG_PROPERTIES);
  EXPECT_EQ(r.workspace.decoder_mcu_routine, nullptr);
}

// Raw sample planes at full and reduced scale: each block where its component's
// plane keeps it, the samples without the level shift in its corner (at 1/2 a
// 4 x 4 corner; the chroma of 4:2:0 comes out one size larger, 8 x 8), no pixels.
TEST(McuSink, SamplePlanesReceiveUnshiftedSamplesOnTheMcuGrid) {
  for (const int32_t scale : {1, 2}) {
    SCOPED_TRACE(scale);
    // 4:2:0 frame, 2 x 1 MCUs: the Y plane holds 4 blocks per row, chroma 2.
    TestRecord r;
    r.setFrame(32, 16, {2, 2, 1, 1, 1, 1});
    std::vector<int16_t> y(32 * 16, 999), cb(16 * 8, 999), cr(16 * 8, 999);
    RAW_PLANES raw{};
    raw.plane_kind = RMX_PLANE_KIND_SAMPLES;
    raw.planes[0] = y.data();
    raw.planes[1] = cb.data();
    raw.planes[2] = cr.data();
    r->raw_planes = &raw;
    r.workspace.decoder_mcu_routine = recordCall;
    lastColumn = -1;
    const DEQUANT_TABLE unit = unitTable();
    const DEQUANT_TABLE* dequants[6] = {&unit, &unit, &unit, &unit, &unit, &unit};
    MCU_SINK sink;
    ASSERT_EQ(selectSink(r.get(), &r.scan, r.blockLayout(dequants), scale, &sink), 0);
    EXPECT_EQ(sink.kind, MCU_SINK_KIND::kRawSamples);
    COEF_BLOCK quantised[6];
    for (int32_t b = 0; b < 6; ++b) setDc(&quantised[b], static_cast<int16_t>(-8 * (b + 1)));
    putMcu(&sink, quantised, 1, 0);
    EXPECT_EQ(lastColumn, -1);  // no pixels
    const int32_t edge = 8 / scale;
    for (int32_t row = 0; row < 16; ++row) {
      for (int32_t x = 0; x < 32; ++x) {
        if (x < 16 || (x % 8) >= edge || (row % 8) >= edge) continue;  // another MCU, or past the corner
        const int16_t expected = static_cast<int16_t>(-(1 + 2 * (row / 8) + (x - 16) / 8));
        ASSERT_EQ(y[static_cast<size_t>(row * 32 + x)], expected) << x << "," << row;
      }
    }
    for (size_t x = 0; x < 16; ++x) ASSERT_EQ(y[x], 999);
    EXPECT_EQ(cb[0], 999);
    EXPECT_EQ(cb[8], -5);
    EXPECT_EQ(cr[7 * 16 + 15], -6);
  }
}

}  // namespace

namespace {

// How the image's scans bring its MCUs.
enum class Scans { kInterleaved, kByComponent, kProgressive };

struct SinkCase {
  const char* name;
  std::initializer_list<int32_t> factors;
  int32_t jpegColor, pixelColor, channels, smooth;
  Scans scans;
  // The frame's selection.
  int32_t status;
  MCU_ROUTINE routine;
  MCU_ROUTINE_CODE code;
  // The sink at 1/1, 1/2, 1/4, 1/8 (unused when the frame is refused), and
  // the 1/8 routine where the sink's own replaces the frame's.
  MCU_SINK_KIND kinds[4];
  MCU_ROUTINE eighth;
};

constexpr std::initializer_list<int32_t> kGreyFactors = {1, 1};
constexpr std::initializer_list<int32_t> k444 = {1, 1, 1, 1, 1, 1};
constexpr std::initializer_list<int32_t> k420 = {2, 2, 1, 1, 1, 1};
constexpr std::initializer_list<int32_t> k422 = {2, 1, 1, 1, 1, 1};
constexpr std::initializer_list<int32_t> k440 = {1, 2, 1, 1, 1, 1};
constexpr std::initializer_list<int32_t> kYcck420 = {2, 2, 1, 1, 1, 1, 2, 2};

constexpr MCU_SINK_KIND D = MCU_SINK_KIND::kDirect;
constexpr MCU_SINK_KIND R = MCU_SINK_KIND::kReduced;
constexpr MCU_SINK_KIND S = MCU_SINK_KIND::kScaled;
constexpr MCU_SINK_KIND M = MCU_SINK_KIND::kSmoothed;
constexpr int32_t kRefused = RMX_STATUS_INVALID_JPEG_PROPERTIES;

// One case per kind of key: the frame's description (or its refusal, which
// every scale keeps), the routine and code the sink installs, and the sink each
// scale gets. Checked against the
// selection as it was before the one table, so a table that mixes up a key
// fails here on both builds.
const SinkCase kSinkCases[] = {
    {"grey into grey", kGreyFactors, RMX_COLOR_GRAY, RMX_COLOR_GRAY, 1, 0, Scans::kInterleaved, 0, writeMcuGray,
     MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}, writeEighthGrey},
    {"grey into BGR", kGreyFactors, RMX_COLOR_GRAY, RMX_COLOR_BGR, 3, 0, Scans::kInterleaved, 0,
     writeMcuGrayToThree, MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}, writeEighthGreyToThree},
    {"grey into 4 bytes", kGreyFactors, RMX_COLOR_GRAY, RMX_COLOR_CMYK, 4, 0, Scans::kInterleaved, 0,
     writeMcuGeneric, MCU_ROUTINE_CODE_GENERIC, {D, S, S, S}, nullptr},
    {"one component of an RGB frame into one byte", kGreyFactors, RMX_COLOR_RGB, RMX_COLOR_RGB, 1, 0,
     Scans::kInterleaved, 0, writeMcuGray, MCU_ROUTINE_CODE_GENERIC, {D, S, S, S}, nullptr},
    {"4:2:0 into BGR", k420, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 0, Scans::kInterleaved, 0, writeMcuYccToBgr420,
     MCU_ROUTINE_CODE_BGR_420, {D, R, R, R}, nullptr},
    {"4:2:0 into RGB, smoothed", k420, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3, 1, Scans::kInterleaved, 0,
     writeMcuSmoothedYccToRgb420, MCU_ROUTINE_CODE_GENERIC, {M, R, R, R}, nullptr},
    {"4:2:2 into RGB, smoothed", k422, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3, 1, Scans::kInterleaved, 0,
     writeMcuSmoothedYccToRgb422, MCU_ROUTINE_CODE_GENERIC, {M, M, M, M}, nullptr},
    {"4:2:0 into BGR, smoothing 2", k420, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 2, Scans::kInterleaved, kRefused,
     nullptr, MCU_ROUTINE_CODE_GENERIC, {}, nullptr},
    {"4:2:2 into RGB255", k422, RMX_COLOR_YCBCR, RMX_COLOR_CMYK, 4, 0, Scans::kInterleaved, 0,
     writeMcuYccToRgba422, MCU_ROUTINE_CODE_RGBA_422, {D, R, R, S}, nullptr},
    {"4:2:0 into RGB255, smoothed", k420, RMX_COLOR_YCBCR, RMX_COLOR_CMYK, 4, 1, Scans::kInterleaved, 0,
     writeMcuUpsampledConverted, MCU_ROUTINE_CODE_GENERIC, {M, R, R, S}, nullptr},
    {"4:2:0 luma into grey", k420, RMX_COLOR_YCBCR, RMX_COLOR_GRAY, 1, 0, Scans::kInterleaved, 0,
     writeMcuUpsampled, MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}, writeEighthLuma420},
    {"4:2:0 luma into grey, progressive", k420, RMX_COLOR_YCBCR, RMX_COLOR_GRAY, 1, 0, Scans::kProgressive, 0,
     writeMcuUpsampledFromFrame, MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}, writeEighthLuma420},
    {"4:2:2 luma into grey", k422, RMX_COLOR_YCBCR, RMX_COLOR_GRAY, 1, 0, Scans::kInterleaved, 0,
     writeMcuUpsampled, MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}, writeEighthLuma422},
    {"4:4:4 into RGB", k444, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3, 0, Scans::kInterleaved, 0, writeMcuYccToRgb444,
     MCU_ROUTINE_CODE_RGB_444, {D, R, R, D}, writeEighthYcc444ToRgb},
    {"4:4:4 into grey", k444, RMX_COLOR_YCBCR, RMX_COLOR_GRAY, 1, 0, Scans::kInterleaved, 0, writeMcuGeneric,
     MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}, writeEighthGrey},
    {"4:4:4 into RGB255", k444, RMX_COLOR_YCBCR, RMX_COLOR_CMYK, 4, 0, Scans::kInterleaved, 0,
     writeMcuYccToRgba444, MCU_ROUTINE_CODE_RGBA_444, {D, R, R, S}, nullptr},
    {"4:4:4 into BGR, one-component scans", k444, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 0, Scans::kByComponent, 0,
     writeMcuUpsampled, MCU_ROUTINE_CODE_GENERIC, {D, S, S, S}, nullptr},
    {"4:4:0 into BGR, smoothed", k440, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 1, Scans::kInterleaved, 0,
     writeMcuUpsampledConverted, MCU_ROUTINE_CODE_GENERIC, {D, S, S, S}, nullptr},
    {"RGB 4:2:0 plain", k420, RMX_COLOR_RGB, RMX_COLOR_RGB, 3, 0, Scans::kInterleaved, 0,
     writeMcuThreeChannels420, MCU_ROUTINE_CODE_PLAIN3_420, {D, S, S, S}, nullptr},
    {"RGB 4:2:2 plain, smoothed, progressive", k422, RMX_COLOR_RGB, RMX_COLOR_RGB, 3, 1, Scans::kProgressive, 0,
     writeMcuUpsampledFromFrame, MCU_ROUTINE_CODE_PLAIN3_422, {M, M, M, M}, nullptr},
    {"RGB 4:2:0 plain, smoothing 2: refused, the code kept", k420, RMX_COLOR_RGB, RMX_COLOR_RGB, 3, 2,
     Scans::kInterleaved, kRefused, nullptr, MCU_ROUTINE_CODE_PLAIN3_420, {}, nullptr},
    {"4:2:2 packed", k422, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, 2, 0, Scans::kInterleaved, 0, writeMcuYcbycr422,
     MCU_ROUTINE_CODE_YCBYCR_422_OUT, {D, S, S, S}, nullptr},
    {"4:2:2 packed, one-component scans", k422, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, 2, 0, Scans::kByComponent, 0,
     writeComponentToYcbycr, MCU_ROUTINE_CODE_GENERIC, {D, S, S, S}, nullptr},
    {"4:2:0 into 3-byte YCbCr", k420, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, 3, 0, Scans::kInterleaved, kRefused,
     nullptr, MCU_ROUTINE_CODE_GENERIC, {}, nullptr},
    {"YCCK 4:2:0", kYcck420, RMX_COLOR_YCCK, RMX_COLOR_CMYK, 4, 0, Scans::kInterleaved, 0,
     writeMcuYcckToCmyk420, MCU_ROUTINE_CODE_CMYK_420, {D, S, S, S}, nullptr},
    {"YCCK-coded 3 components into RGB", k420, RMX_COLOR_YCCK, RMX_COLOR_RGB, 3, 0, Scans::kInterleaved, 0,
     writeMcuYccToRgb420, MCU_ROUTINE_CODE_RGB_420, {D, S, S, S}, nullptr},
    {"one YCbCr-coded component into RGB", kGreyFactors, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3, 0,
     Scans::kInterleaved, kRefused, nullptr, MCU_ROUTINE_CODE_GENERIC, {}, nullptr},
};

}  // namespace

TEST(McuSink, OneTableGivesEachKeyItsRoutinesAndSinks) {
  constexpr int32_t kScales[4] = {1, 2, 4, 8};
  const DEQUANT_TABLE unit = unitTable();
  const DEQUANT_TABLE* dequants[kMaxBlocksPerMcu];
  for (const DEQUANT_TABLE*& d : dequants) d = &unit;
  for (const SinkCase& c : kSinkCases) {
    SCOPED_TRACE(c.name);
    TestRecord r;
    r.setFrame(48, 32, c.factors);
    r->jpeg_color = c.jpegColor;
    r->pixel_color = c.pixelColor;
    r->pixel_channels = c.channels;
    r->smooth_upsampling = c.smooth;
    r->non_interleaved_scan = c.scans == Scans::kByComponent ? 1 : 0;
    r->progressive_scan_count = c.scans == Scans::kProgressive ? 1 : 0;
    ASSERT_EQ(describeFrame(r.get()), c.status);
    MCU_BLOCK_LAYOUT layout = r.blockLayout(dequants);
    // One-component scans never hand over MCUs of the frame's blocks.
    layout.frame_order = c.scans != Scans::kByComponent;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t scale = kScales[i];
      SCOPED_TRACE(scale);
      MCU_SINK sink;
      r->mcu_routine_code = 77;
      r.workspace.decoder_mcu_routine = recordCall;
      const int32_t status = selectSink(r.get(), &r.scan, layout, scale, &sink);
      // The frame's full-size routine and its code, at every scale; a refusal
      // leaves no routine of an earlier read.
      EXPECT_EQ(r.workspace.decoder_mcu_routine, c.routine);
      EXPECT_EQ(r->mcu_routine_code, c.code);
      if (c.status != 0) {
        EXPECT_EQ(status, c.status);
        continue;
      }
      ASSERT_EQ(status, 0);
      EXPECT_EQ(sink.kind, c.kinds[i]);
      if (sink.kind == MCU_SINK_KIND::kDirect) {
        EXPECT_EQ(sink.routine, scale == 8 ? c.eighth : c.routine);
      }
      // One-block MCUs (grey, 4:4:4) of the reduced routines also go two at a
      // time, and so do 4:2:0 MCUs at 1/8.
      if (sink.kind == MCU_SINK_KIND::kReduced) {
        EXPECT_NE(sink.reduced.routine, nullptr);
        EXPECT_EQ(sink.reduced.pair != nullptr, layout.blocks == 1 || c.factors.begin()[0] == 1 || scale == 8);
      }
    }
    if (r->smooth_ring != nullptr) releaseSmoothRing(r->smooth_ring);
  }
}
