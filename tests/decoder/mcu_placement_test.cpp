#include "decoder/mcu_placement.h"

#include <gtest/gtest.h>

namespace {

MCU_PLACEMENT_REQUEST request(int32_t w, int32_t h, int32_t col, int32_t row, int32_t bpp,
                              int32_t step, int32_t pw, int32_t ph) {
  MCU_PLACEMENT_REQUEST r{};
  r.mcu_width = w;
  r.mcu_height = h;
  r.mcu_column = col;
  r.mcu_row = row;
  r.bytes_per_pixel = bpp;
  r.line_step = step;
  r.pixel_width = pw;
  r.pixel_height = ph;
  return r;
}

void expectRect(const MCU_CLIP_RECT& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  EXPECT_EQ(c.x0, x0);
  EXPECT_EQ(c.y0, y0);
  EXPECT_EQ(c.x1, x1);
  EXPECT_EQ(c.y1, y1);
}

TEST(McuPlacement, WholeImageClipsTheLastMcuToTheImage) {
  // 17 x 17 pixels, 16x16 MCUs: MCU (1, 1) starts at pixel (16, 16), one pixel shows.
  ptrdiff_t corner = -1;
  MCU_CLIP_RECT clip;
  ASSERT_EQ(locateMcuInOutput(request(16, 16, 1, 1, 3, 51, 17, 17), &corner, &clip), 0);
  EXPECT_EQ(corner, 16 * 51 + 16 * 3);
  expectRect(clip, 0, 0, 1, 1);
  // A flush position past the last column shows nothing.
  ASSERT_EQ(locateMcuInOutput(request(16, 16, 2, 0, 3, 51, 17, 17), &corner, &clip), 0);
  EXPECT_TRUE(clipIsEmpty(clip));
}

TEST(McuPlacement, RegionCutsMcusAndTheCornerMayLieBeforeTheBuffer) {
  // Region left 5, top 3, right 20, bottom 12 into a 15 x 9 buffer, 8x8 MCUs.
  MCU_PLACEMENT_REQUEST r = request(8, 8, 0, 0, 1, 15, 15, 9);
  r.roi_left = 5;
  r.roi_top = 3;
  r.roi_right = 20;
  r.roi_bottom = 12;
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  ASSERT_EQ(locateMcuInOutput(r, &corner, &clip), 0);
  EXPECT_EQ(corner, -3 * 15 - 5);  // an offset only: no pointer is formed from it
  expectRect(clip, 5, 3, 8, 8);
  EXPECT_EQ(mcuPixelOffset(corner, clip.x0, clip.y0, 15, 1), 0);

  r.mcu_column = 2;
  r.mcu_row = 1;
  ASSERT_EQ(locateMcuInOutput(r, &corner, &clip), 0);
  expectRect(clip, 0, 0, 4, 4);

  r.mcu_column = 3;
  r.mcu_row = 0;
  EXPECT_EQ(locateMcuInOutput(r, &corner, &clip), -8);
}

TEST(McuPlacement, RegionEdgeTestsAreStrictOnTheLeftAndTop) {
  MCU_PLACEMENT_REQUEST r = request(8, 8, 0, 0, 1, 100, 100, 100);
  r.roi_left = 8;
  r.roi_top = 8;
  r.roi_right = 40;
  r.roi_bottom = 40;
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  // MCU (0, 0) ends exactly at the region's left and top edges: placed, empty.
  ASSERT_EQ(locateMcuInOutput(r, &corner, &clip), 0);
  EXPECT_TRUE(clipIsEmpty(clip));
  // Left of the region entirely.
  r.roi_left = 9;
  EXPECT_EQ(locateMcuInOutput(r, &corner, &clip), -8);
  // A right edge of 0 with another edge set: every MCU is outside.
  r = request(8, 8, 0, 0, 1, 100, 100, 100);
  r.roi_top = 1;
  EXPECT_EQ(locateMcuInOutput(r, &corner, &clip), -8);
}

TEST(McuPlacement, BottomUpBuffersAndNarrowBuffersClip) {
  // Negative height and step: MCU row 1 lies 8 rows further in the negative direction.
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  ASSERT_EQ(locateMcuInOutput(request(8, 8, 0, 1, 3, -30, 10, -10), &corner, &clip), 0);
  EXPECT_EQ(corner, -8 * 30);
  expectRect(clip, 0, 0, 8, 2);
  // A buffer narrower than the region clips columns at the buffer's width.
  MCU_PLACEMENT_REQUEST r = request(8, 8, 1, 0, 1, 6, 6, 8);
  r.roi_left = 2;
  r.roi_right = 30;
  r.roi_bottom = 8;
  ASSERT_EQ(locateMcuInOutput(r, &corner, &clip), 0);
  expectRect(clip, 0, 0, 0, 8);  // x1 = min(8, 22, 6 + 2 - 8 = 0)
  EXPECT_TRUE(clipIsEmpty(clip));
}

TEST(McuPlacement, OffsetsAreComputedIn64Bits) {
  // 65535 rows of a 65535-pixel-wide 4-byte buffer reach beyond 2^31 bytes.
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  const int32_t step = 65535 * 4;
  ASSERT_EQ(locateMcuInOutput(request(8, 8, 8000, 8000, 4, step, 65535, 65535), &corner, &clip), 0);
  EXPECT_EQ(corner, static_cast<ptrdiff_t>(64000) * step + static_cast<ptrdiff_t>(64000) * 4);
  EXPECT_GT(corner, static_cast<ptrdiff_t>(1) << 31);
}

}  // namespace
