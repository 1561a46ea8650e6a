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
  TEST_RECORD r;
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
    TEST_RECORD r;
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
enum class SCANS { kInterleaved, kByComponent, kProgressive };

struct SINK_CASE {
  const char* name;
  std::initializer_list<int32_t> factors;
  int32_t jpegColor, pixelColor, channels, smooth;
  SCANS scans;
  // The frame's selection.
  int32_t status;
  MCU_ROUTINE_CODE code;
  // The sink at 1/1, 1/2, 1/4, 1/8 (unused when the frame is refused).
  MCU_SINK_KIND kinds[4];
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

// One case per kind of key: the frame's code (or its refusal, which every
// scale keeps) and the sink each scale gets; what the sink writes is compared
// with the generic output below.
const SINK_CASE kSinkCases[] = {
    {"grey into grey", kGreyFactors, RMX_COLOR_GRAY, RMX_COLOR_GRAY, 1, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}},
    {"grey into BGR", kGreyFactors, RMX_COLOR_GRAY, RMX_COLOR_BGR, 3, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}},
    {"grey into 4 bytes", kGreyFactors, RMX_COLOR_GRAY, RMX_COLOR_CMYK, 4, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_GENERIC, {D, S, S, S}},
    {"one component of an RGB frame into one byte", kGreyFactors, RMX_COLOR_RGB, RMX_COLOR_RGB, 1, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_GENERIC, {D, S, S, S}},
    {"4:2:0 into BGR", k420, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_BGR_420, {D, R, R, R}},
    {"4:2:0 into RGB, smoothed", k420, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3, 1,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_GENERIC, {M, R, R, R}},
    {"4:2:2 into RGB, smoothed", k422, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3, 1,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_GENERIC, {M, M, M, M}},
    {"4:2:0 into BGR, smoothing 2", k420, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 2,
     SCANS::kInterleaved, kRefused, MCU_ROUTINE_CODE_GENERIC, {}},
    {"4:2:2 into RGB255", k422, RMX_COLOR_YCBCR, RMX_COLOR_CMYK, 4, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_RGBA_422, {D, R, R, S}},
    {"4:2:0 into RGB255, smoothed", k420, RMX_COLOR_YCBCR, RMX_COLOR_CMYK, 4, 1,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_GENERIC, {M, R, R, S}},
    {"4:2:0 luma into grey", k420, RMX_COLOR_YCBCR, RMX_COLOR_GRAY, 1, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}},
    {"4:2:0 luma into grey, progressive", k420, RMX_COLOR_YCBCR, RMX_COLOR_GRAY, 1, 0,
     SCANS::kProgressive, 0, MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}},
    {"4:2:2 luma into grey", k422, RMX_COLOR_YCBCR, RMX_COLOR_GRAY, 1, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}},
    {"4:4:4 into RGB", k444, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_RGB_444, {D, R, R, D}},
    {"4:4:4 into grey", k444, RMX_COLOR_YCBCR, RMX_COLOR_GRAY, 1, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_GENERIC, {D, R, R, D}},
    {"4:4:4 into RGB255", k444, RMX_COLOR_YCBCR, RMX_COLOR_CMYK, 4, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_RGBA_444, {D, R, R, S}},
    {"4:4:4 into BGR, one-component scans", k444, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 0,
     SCANS::kByComponent, 0, MCU_ROUTINE_CODE_GENERIC, {D, S, S, S}},
    {"4:4:0 into BGR, smoothed", k440, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 1,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_GENERIC, {D, S, S, S}},
    {"RGB 4:2:0 plain", k420, RMX_COLOR_RGB, RMX_COLOR_RGB, 3, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_PLAIN3_420, {D, S, S, S}},
    {"RGB 4:2:2 plain, smoothed, progressive", k422, RMX_COLOR_RGB, RMX_COLOR_RGB, 3, 1,
     SCANS::kProgressive, 0, MCU_ROUTINE_CODE_PLAIN3_422, {M, M, M, M}},
    {"RGB 4:2:0 plain, smoothing 2: refused, the code kept", k420, RMX_COLOR_RGB, RMX_COLOR_RGB, 3, 2,
     SCANS::kInterleaved, kRefused, MCU_ROUTINE_CODE_PLAIN3_420, {}},
    {"4:2:2 packed", k422, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, 2, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_YCBYCR_422_OUT, {D, S, S, S}},
    {"4:2:2 packed, one-component scans", k422, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, 2, 0,
     SCANS::kByComponent, 0, MCU_ROUTINE_CODE_GENERIC, {D, S, S, S}},
    {"4:2:0 into 3-byte YCbCr", k420, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, 3, 0,
     SCANS::kInterleaved, kRefused, MCU_ROUTINE_CODE_GENERIC, {}},
    {"YCCK 4:2:0", kYcck420, RMX_COLOR_YCCK, RMX_COLOR_CMYK, 4, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_CMYK_420, {D, S, S, S}},
    {"YCCK-coded 3 components into RGB", k420, RMX_COLOR_YCCK, RMX_COLOR_RGB, 3, 0,
     SCANS::kInterleaved, 0, MCU_ROUTINE_CODE_RGB_420, {D, S, S, S}},
    {"one YCbCr-coded component into RGB", kGreyFactors, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3, 0,
     SCANS::kInterleaved, kRefused, MCU_ROUTINE_CODE_GENERIC, {}},
};

}  // namespace

namespace {

constexpr int32_t kCaseWidth = 41;  // the last MCU column and row cut at every scale
constexpr int32_t kCaseHeight = 27;

int32_t readModeOf(int32_t scale) {
  switch (scale) {
    case 2: return RMX_MODE_READ_HALF_BUFFER;
    case 4: return RMX_MODE_READ_QUARTER_BUFFER;
    case 8: return RMX_MODE_READ_EIGHTH_BUFFER;
    default: return RMX_MODE_READ_IMAGE_BUFFER;
  }
}

// The case's frame, colours and scans, read at `scale` into pixels of the
// reduced size.
void describeCase(TEST_RECORD& r, const SINK_CASE& c, int32_t scale) {
  r.setFrame(kCaseWidth, kCaseHeight, c.factors);
  r->jpeg_color = c.jpegColor;
  r->pixel_color = c.pixelColor;
  r->smooth_upsampling = c.smooth;
  r->non_interleaved_scan = c.scans == SCANS::kByComponent ? 1 : 0;
  r->progressive_scan_count = c.scans == SCANS::kProgressive ? 1 : 0;
  r->io_mode = readModeOf(scale);
  r.setPixels((kCaseWidth + scale - 1) / scale, (kCaseHeight + scale - 1) / scale, c.channels);
  if (c.scans == SCANS::kProgressive) {
    // The scan in progress carries one component (here the last), while the
    // MCUs come whole out of the coefficient buffer.
    const int32_t last = r->frame.component_count - 1;
    r.scan.scan_component_count = 1;
    r.scanComponents[0].frame_component_index = last;
    r.scanComponents[0].h_sampling = r->frame.components[last].h_sampling;
    r.scanComponents[0].v_sampling = r->frame.components[last].v_sampling;
  }
}

// The blocks of scan `k` of the case: one scan over every component, or with
// one-component scans the record's scan set to component k, whose MCU is one
// block of the component's own grid.
MCU_BLOCK_LAYOUT scanLayout(TEST_RECORD& r, const SINK_CASE& c, int32_t k, const DEQUANT_TABLE* const* dequants) {
  MCU_BLOCK_LAYOUT layout = r.blockLayout(dequants);
  if (c.scans != SCANS::kByComponent) return layout;
  const FRAME_HEADER& f = r->frame;
  r.scan.scan_component_count = 1;
  r.scanComponents[0].frame_component_index = k;
  r.scanComponents[0].h_sampling = f.components[k].h_sampling;
  r.scanComponents[0].v_sampling = f.components[k].v_sampling;
  r->stream.scan_component_index = k;
  const FRAME_GRID grid = scanGrid(f, r.scan);
  const int32_t planeBlocks = layout.mcus_per_row * frameComponentH(f, k);
  layout.blocks = 1;
  layout.single = true;
  layout.frame_order = false;
  layout.mcus_per_row = grid.mcus_per_row;
  layout.mcu_rows = grid.mcu_rows;
  layout.component[0] = 0;
  layout.one_block[0] = frameComponentH(f, k) * frameComponentV(f, k) == 1;
  layout.place[0] = {k, 0, 0, 1, 1, planeBlocks};
  return layout;
}

// Every MCU of the sink's grid, in raster order, as quantised blocks of
// MCU-dependent seed (the same for every sink).
void feedEveryMcu(MCU_SINK* sink) {
  alignas(32) COEF_BLOCK quantised[kMaxBlocksPerMcu];
  uint32_t seed = 3;
  for (int32_t row = 0; row < sink->mcu_rows; ++row) {
    for (int32_t column = 0; column < sink->mcus_per_row; ++column) {
      fillInRangeQuantised(quantised, sink->blocks, seed++);
      putMcu(sink, quantised, column, row);
    }
  }
}

}  // namespace

// Each kind of key: the frame's code (or its refusal, which every scale
// keeps), the sink each scale gets, and the bytes that sink writes: every MCU
// of an image whose last MCUs are cut, through the sink the key chose and
// through the generic sink of the same read (writeMcuReference at full size,
// the generic reduced stores at 1/2, 1/4 and 1/8, the same smoothing ring),
// byte for byte, or within one level where a full-size routine converts YCbCr
// or YCCK with the colour kernels (they round differently from the in-place
// formula). The routines are never named here, so a table that gives a key
// another layout's routine, at any scale, fails on both builds.
TEST(McuSink, OneTableGivesEachKeyItsSinksAndTheGenericBytes) {
  constexpr int32_t kScales[4] = {1, 2, 4, 8};
  const DEQUANT_TABLE unit = unitTable();
  const DEQUANT_TABLE* dequants[kMaxBlocksPerMcu];
  for (const DEQUANT_TABLE*& d : dequants) d = &unit;
  for (const SINK_CASE& c : kSinkCases) {
    SCOPED_TRACE(c.name);
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t scale = kScales[i];
      SCOPED_TRACE(scale);
      TEST_RECORD chosen;
      TEST_RECORD generic;
      describeCase(chosen, c, scale);
      describeCase(generic, c, scale);
      chosen->mcu_routine_code = 77;
      chosen.workspace.decoder_mcu_routine = recordCall;
      ASSERT_EQ(describeFrame(chosen.get()), c.status);
      if (c.status != 0) {
        // Refused at every scale, and no routine of an earlier read is left.
        MCU_SINK sink;
        EXPECT_EQ(selectSink(chosen.get(), &chosen.scan, chosen.blockLayout(dequants), scale, &sink), c.status);
        EXPECT_EQ(chosen.workspace.decoder_mcu_routine, nullptr);
        EXPECT_EQ(chosen->mcu_routine_code, c.code);
        continue;
      }
      ASSERT_EQ(describeFrame(generic.get()), 0);

      bool kernelRounding = false;
      const int32_t scans = c.scans == SCANS::kByComponent ? chosen->frame.component_count : 1;
      for (int32_t k = 0; k < scans; ++k) {
        const MCU_BLOCK_LAYOUT layout = scanLayout(chosen, c, k, dequants);
        MCU_BLOCK_LAYOUT genericLayout = scanLayout(generic, c, k, dequants);
        genericLayout.frame_order = false;  // no fast routine: the generic stores
        MCU_SINK sink;
        MCU_SINK genericSink;
        ASSERT_EQ(selectSink(chosen.get(), &chosen.scan, layout, scale, &sink), 0);
        EXPECT_EQ(chosen->mcu_routine_code, c.code);
        ASSERT_EQ(selectSink(generic.get(), &generic.scan, genericLayout, scale, &genericSink), 0);
        // The generic output in place of the routine the key chose, for the
        // direct sink and for the smoothing ring that calls it.
        generic.workspace.decoder_mcu_routine = writeMcuReference;
        if (genericSink.kind == MCU_SINK_KIND::kDirect) genericSink.routine = writeMcuReference;
        EXPECT_EQ(sink.kind, c.kinds[i]);
        // One-block MCUs (grey, 4:4:4) of the reduced routines also go two at a
        // time, and so do 4:2:0 MCUs at 1/8.
        if (sink.kind == MCU_SINK_KIND::kReduced) {
          EXPECT_NE(sink.reduced.routine, nullptr);
          EXPECT_EQ(sink.reduced.pair != nullptr, layout.blocks == 1 || c.factors.begin()[0] == 1 || scale == 8);
        }
        kernelRounding = kernelRounding || (sink.kind == MCU_SINK_KIND::kDirect && scale == 1 &&
                                            c.scans != SCANS::kByComponent && chosen->color_conversion != 0 &&
                                            c.pixelColor != RMX_COLOR_GRAY);
        feedEveryMcu(&sink);
        feedEveryMcu(&genericSink);
      }
      // A multi-scan image is converted once its last component has arrived.
      if (c.scans == SCANS::kByComponent) {
        convertImageYccToRgbInPlace(chosen.get());
        convertImageYccToRgbInPlace(generic.get());
      }
      ASSERT_NE(generic.pixels, std::vector<uint8_t>(generic.pixels.size(), 0xAA)) << "nothing written";
      if (kernelRounding) {
        EXPECT_LE(largestDifference(chosen.pixels, generic.pixels), 1);
      } else {
        EXPECT_EQ(largestDifference(chosen.pixels, generic.pixels), 0);
      }
      for (TEST_RECORD* r : {&chosen, &generic}) {
        if ((*r)->smooth_ring != nullptr) releaseSmoothRing((*r)->smooth_ring);
      }
    }
  }
}
