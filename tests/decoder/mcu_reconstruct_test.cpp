/*
 * Feeds reconstructMcu blocks that hold only a DC value, so every expected sample is that value
 * divided by 8. A stub routine stores the MCU position it receives in two file-level variables,
 * which show whether the pixel stage ran. The tests cover that path and the one into
 * caller-supplied sample planes.
 */
#include "decoder/mcu_reconstruct.h"

#include <gtest/gtest.h>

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

TEST(McuReconstruct, TransformsThenCallsTheRoutine) {
  TestRecord r;
  r.setFrame(16, 16, {1, 1});
  r.workspace.decoder_mcu_routine = recordCall;
  setDc(&r.blocks()[0], 80);  // a flat block: every sample 80 / 8
  reconstructMcu(r.get(), &r.scan, 1, 0, 1, r.blocks(), 2, 2, 1, 0);
  EXPECT_EQ(lastColumn, 1);
  EXPECT_EQ(lastRow, 0);
  for (int16_t v : r.blocks()[0].v) ASSERT_EQ(v, 10);

  // A flush position transforms nothing but still reaches the routine.
  setDc(&r.blocks()[0], 80);
  // Column 2 is one past the last MCU of the 16-pixel row; a transform would have turned the 80
  // into 10.
  reconstructMcu(r.get(), &r.scan, 2, 1, 1, r.blocks(), 2, 2, 1, 0);
  EXPECT_EQ(lastColumn, 2);
  EXPECT_EQ(r.blocks()[0].v[0], 80);

  // No routine installed: nothing runs.
  r.workspace.decoder_mcu_routine = nullptr;
  EXPECT_EQ(reconstructMcu(r.get(), &r.scan, 0, 0, 1, r.blocks(), 2, 2, 1, 0), RMX_STATUS_INVALID_JPEG_PROPERTIES);
}

TEST(McuReconstruct, SamplePlanesReceiveUnshiftedSamplesOnTheMcuGrid) {
  // 4:2:0 frame, 2 x 1 MCUs: the Y plane holds 4 blocks per row, chroma 2.
  TestRecord r;
  r.setFrame(32, 16, {2, 2, 1, 1, 1, 1});
  std::vector<int16_t> y(32 * 16, 999), cb(16 * 8, 999), cr(16 * 8, 999);
  RAW_PLANES raw{};
  raw.plane_kind = 1;
  raw.planes[0] = y.data();
  raw.planes[1] = cb.data();
  raw.planes[2] = cr.data();
  r->raw_planes = &raw;
  r.workspace.decoder_mcu_routine = recordCall;
  // The variable outlives each test, so a position left by an earlier one would spoil the check
  // below.
  lastColumn = -1;
  for (int32_t b = 0; b < 6; ++b) setDc(&r.blocks()[b], static_cast<int16_t>(-8 * (b + 1)));
  reconstructMcu(r.get(), &r.scan, 1, 0, 6, r.blocks(), 2, 1, 1, 0);
  EXPECT_EQ(lastColumn, -1);  // no pixels
  for (int32_t row = 0; row < 16; ++row) {
    for (int32_t x = 0; x < 32; ++x) {
      // Block b gives samples of -(b + 1): at x 24, row 8 this is -(1 + 2 + 1) = -4, from block 3.
      const int16_t expected = x < 16 ? int16_t{999} : static_cast<int16_t>(-(1 + 2 * (row / 8) + (x - 16) / 8));
      ASSERT_EQ(y[static_cast<size_t>(row * 32 + x)], expected) << x << "," << row;
    }
  }
  EXPECT_EQ(cb[0], 999);
  EXPECT_EQ(cb[8], -5);
  // Last sample of the 16-wide plane, from block 5.
  EXPECT_EQ(cr[7 * 16 + 15], -6);
}

}  // namespace
