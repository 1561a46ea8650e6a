// The sink's own work on one MCU of quantised blocks: dequantised and
// transformed for the read's routine, or into the caller's raw planes at the
// read's scale, without pixels.
#include "decoder/mcu_sink.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/scan_record.h"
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
  r.workspace.decoder_mcu_routine = recordCall;
  const DEQUANT_TABLE unit = unitTable();
  const DEQUANT_TABLE* dequants[1] = {&unit};
  MCU_SINK sink;
  ASSERT_EQ(selectSink(r.get(), &r.scan, r.blockLayout(dequants), 1, &sink), 0);
  EXPECT_EQ(sink.kind, MCU_SINK_KIND::kDirect);
  COEF_BLOCK quantised;
  setDc(&quantised, 80);  // a flat block: every sample 80 / 8
  EXPECT_TRUE(putMcu(&sink, &quantised, 1, 0));
  EXPECT_EQ(sink.written.column, 1);
  EXPECT_EQ(lastColumn, 1);
  EXPECT_EQ(lastRow, 0);
  for (int16_t v : r.blocks()[0].v) ASSERT_EQ(v, 10);

  // No routine installed: no sink serves the read.
  r.workspace.decoder_mcu_routine = nullptr;
  EXPECT_EQ(selectSink(r.get(), &r.scan, r.blockLayout(dequants), 1, &sink), RMX_STATUS_INVALID_JPEG_PROPERTIES);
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
