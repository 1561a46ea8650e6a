// The fused smoothed output of 4:2:0 and 4:2:2 YCbCr into 3-byte pixels
// against the generic smoothed stores with the in-place conversion it stands in
// for: the same MCUs through the same ring must give the same bytes, for cut
// MCUs at the image's right and bottom edges, bottom-up buffers, padded rows and
// regions that cut MCUs on every side, and samples over the whole 16-bit range
// as crafted coefficients can make them (the filters' 16-bit sums wrap then).
#include "decoder/smoothed_ycc_output.h"

#include <gtest/gtest.h>

#include "decoder/output_selection.h"
#include "decoder/smooth_upsampling.h"
#include "decoder/upsampled_output.h"
#include "decoder_test_record.h"

namespace {

struct REGION {
  int32_t left, top, right, bottom;  // all zero: the whole image
};

}  // namespace

TEST(SmoothedYccOutput, FusedRowsEqualTheGenericSmoothedStoresByteForByte) {
  struct LAYOUT {
    const char* name;
    int32_t v0;  // luma 2 x v0 beside 1x1 chroma
    int32_t color;
    MCU_ROUTINE fused;
  };
  const LAYOUT layouts[] = {
      {"4:2:0 into BGR", 2, RMX_COLOR_BGR, writeMcuSmoothedYccToBgr420},
      {"4:2:0 into RGB", 2, RMX_COLOR_RGB, writeMcuSmoothedYccToRgb420},
      {"4:2:2 into BGR", 1, RMX_COLOR_BGR, writeMcuSmoothedYccToBgr422},
      {"4:2:2 into RGB", 1, RMX_COLOR_RGB, writeMcuSmoothedYccToRgb422},
  };
  struct SHAPE {
    int32_t width, height;
    bool bottomUp;
    int32_t pad;
    REGION region;
  };
  const SHAPE shapes[] = {
      {48, 32, false, 0, {}},              // whole MCUs
      {41, 27, false, 0, {}},              // cut last column and row, odd edges
      {33, 17, true, 5, {}},               // bottom-up, padded rows
      {16, 8, false, 0, {}},               // one MCU: every neighbour its own
      {57, 41, false, 3, {5, 3, 45, 38}},  // a region cutting MCUs on all sides
      {57, 41, true, 0, {17, 9, 18, 25}},  // one column inside one MCU
  };
  for (const LAYOUT& l : layouts) {
    for (const SHAPE& s : shapes) {
      for (const uint32_t reach : {300u, 32767u}) {
        SCOPED_TRACE(testing::Message() << l.name << " " << s.width << "x" << s.height
                                        << (s.bottomUp ? " bottom-up" : "") << " region " << s.region.left
                                        << "," << s.region.top << " samples to " << reach);
        TEST_RECORD fused;
        TEST_RECORD generic;
        for (TEST_RECORD* r : {&fused, &generic}) {
          r->setFrame(s.width, s.height, {2, l.v0, 1, 1, 1, 1});
          (*r)->smooth_upsampling = 1;
          (*r)->pixel_color = l.color;
          (*r)->roi_left = s.region.left;
          (*r)->roi_top = s.region.top;
          (*r)->roi_right = s.region.right;
          (*r)->roi_bottom = s.region.bottom;
          const bool region = s.region.right != 0;
          const int32_t w = region ? s.region.right - s.region.left : s.width;
          const int32_t h = region ? s.region.bottom - s.region.top : s.height;
          r->setPixels(w, s.bottomUp ? -h : h, 3, 0xAA, s.pad);
          ASSERT_EQ(describeFrame(r->get()), 0);
          ASSERT_NE(selectMcuOutputRoutine(r->get(), 1).routine, nullptr);
        }
        ASSERT_EQ(fused.workspace.decoder_mcu_routine, l.fused);
        generic.workspace.decoder_mcu_routine = writeMcuUpsampledConverted;

        const SMOOTHING_MODE mode = smoothingMode(fused.get(), 1);
        const int32_t blocksPerMcu = 2 * l.v0 + 2;
        const int32_t perRow = (s.width + 15) / 16;
        const int32_t rows = (s.height + 8 * l.v0 - 1) / (8 * l.v0);
        const MCU_RANGE grid{0, perRow, 0, rows};
        for (TEST_RECORD* r : {&fused, &generic}) {
          ASSERT_EQ(ensureSmoothRing(r->get(), perRow + 2, blocksPerMcu), 0);
        }
        uint32_t seed = 11;
        for (int32_t row = 0; row < rows; ++row) {
          for (int32_t col = 0; col < perRow; ++col) {
            ++seed;
            for (TEST_RECORD* r : {&fused, &generic}) {
              fillSamples(r->blocks(), blocksPerMcu, seed, reach);
              smoothRingStep(r->get(), &(*r)->stream, &r->scan, mode, col, row, blocksPerMcu,
                             r->blocks(), perRow, rows, 1, 0);
              MCU_POSITION written;
              flushSmoothedMcus(r->get(), &r->scan, mode, grid, col, row, blocksPerMcu, r->blocks(),
                                perRow, rows, 1, 0, &written);
            }
          }
        }
        EXPECT_EQ(fused.pixels, generic.pixels);
        for (TEST_RECORD* r : {&fused, &generic}) {
          releaseSmoothRing((*r)->smooth_ring);
          (*r)->smooth_ring = nullptr;
        }
      }
    }
  }
}
