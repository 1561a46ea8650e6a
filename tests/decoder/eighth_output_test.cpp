// The fast paths of reduced and smoothed reads against what they stand in for:
// the fast 1/8 output against the generic reduced stores with the in-place
// conversion (the same MCU buffer must give the same bytes, clipped MCUs
// included), the DC-only block sample against dequantisation followed by the
// 1x1 transform, and the row conversion against the in-place formula.
#include "decoder/eighth_output.h"

#include <gtest/gtest.h>

#include "decoder/output_selection.h"
#include "decoder/scaled_output.h"
#include "decoder/ycc_in_place.h"
#include "decoder_test_record.h"
#include "primitives/idct.h"
#include "primitives/quantise.h"

TEST(EighthOutput, FastStoresEqualTheGenericStoresByteForByte) {
  const YCC_OR_GREY_LAYOUT layouts[] = {
      {"4:2:0 into BGR", 2, 2, 3, RMX_COLOR_BGR},
      {"4:2:0 into RGB", 2, 2, 3, RMX_COLOR_RGB},
      {"4:2:0 into grey", 2, 2, 1, RMX_COLOR_GRAY},
      {"4:2:2 into BGR", 2, 1, 3, RMX_COLOR_BGR},
      {"4:2:2 into RGB", 2, 1, 3, RMX_COLOR_RGB},
      {"4:2:2 into grey", 2, 1, 1, RMX_COLOR_GRAY},
      {"4:4:4 into BGR", 1, 1, 3, RMX_COLOR_BGR},
      {"4:4:4 into RGB", 1, 1, 3, RMX_COLOR_RGB},
      {"4:4:4 into grey", 1, 1, 1, RMX_COLOR_GRAY},
      {"grey into grey", 0, 0, 1, RMX_COLOR_GRAY},
      {"grey into BGR", 0, 0, 3, RMX_COLOR_BGR},
  };
  for (const YCC_OR_GREY_LAYOUT& l : layouts) {
    const bool grey = l.h == 0;
    for (bool bottomUp : {false, true}) {
      SCOPED_TRACE(testing::Message() << l.name << (bottomUp ? " bottom-up" : ""));
      // 36 x 20 pixels: 5 x 3 at 1/8, so the last MCU column and row are cut.
      TestRecord fast;
      TestRecord generic;
      for (TestRecord* r : {&fast, &generic}) {
        r->setLayout(36, 20, l);
        (*r)->io_mode = RMX_MODE_READ_EIGHTH_BUFFER;
        r->setPixels(5, bottomUp ? -3 : 3, l.channels);
        ASSERT_EQ(selectMcuOutputRoutine(r->get()), 0);
      }
      const EIGHTH_OUTPUT chosen = selectEighthOutput(fast.get(), &fast.scan);
      ASSERT_NE(chosen.routine, nullptr);
      const int32_t across = grey ? 1 : l.h;
      const int32_t down = grey ? 1 : l.v;
      const int32_t perRow = (5 + across - 1) / across;
      const int32_t rows = (3 + down - 1) / down;
      uint32_t seed = 7;
      for (int32_t row = 0; row < rows; ++row) {
        for (int32_t col = 0; col < perRow; ++col) {
          fillSamples(fast.blocks(), 6, ++seed);
          fillSamples(generic.blocks(), 6, seed);
          chosen.routine(fast.get(), col, row);
          // One-block components come out at 2x2 only beside a 2x2 luma.
          const int32_t larger = l.h == 2 && l.v == 2 ? 1 : 0;
          writeScaledMcu(generic.get(), &generic->stream, &generic.scan, col, row, 1, larger);
        }
      }
      EXPECT_EQ(fast.pixels, generic.pixels);
    }
  }
}

TEST(EighthOutput, DcSampleEqualsDequantisationAndTheOneByOneTransform) {
  DEQUANT_TABLE table{};
  for (const int16_t quant : {int16_t{1}, int16_t{3}, int16_t{16}, int16_t{255}, int16_t{1000}}) {
    for (int32_t dc : {-2048, -1025, -9, -1, 0, 1, 7, 8, 9, 1023, 2047}) {
      for (int16_t& q : table.v) q = quant;
      COEF_BLOCK block{};
      block.v[0] = static_cast<int16_t>(dc);
      dequantiseBlockChecked(&block, &table);
      idct8x8To1x1Checked(&block);
      EXPECT_EQ(eighthSample(static_cast<int16_t>(dc), quant), block.v[0]) << dc << " x " << quant;
    }
  }
}

TEST(EighthOutput, RowConversionEqualsThePixelFormulaForEveryInput) {
  // Every Y, Cb, Cr triple, eight pixels a call (B,G,R order for every 16th Y);
  // the reduced and smoothed stores convert through it instead of in place.
  uint8_t y[8], cb[8], cr[8], out[24];
  for (int32_t bgr = 0; bgr < 2; ++bgr) {
    for (int32_t Y = 0; Y < 256; Y += bgr ? 16 : 1) {
      for (int32_t Cb = 0; Cb < 256; ++Cb) {
        for (int32_t Cr = 0; Cr < 256; Cr += 8) {
          for (int32_t k = 0; k < 8; ++k) {
            y[k] = static_cast<uint8_t>(Y);
            cb[k] = static_cast<uint8_t>(Cb);
            cr[k] = static_cast<uint8_t>(Cr + k);
          }
          convertYccRowToRgb(y, cb, cr, 8, out, bgr != 0);
          for (int32_t k = 0; k < 8; ++k) {
            uint8_t rgb[3];
            yccToRgbPixel(Y, Cb, Cr + k, rgb);
            const uint8_t* px = out + 3 * k;
            ASSERT_EQ(px[0], rgb[bgr ? 2 : 0]) << Y << " " << Cb << " " << Cr + k;
            ASSERT_EQ(px[1], rgb[1]);
            ASSERT_EQ(px[2], rgb[bgr ? 0 : 2]);
          }
        }
      }
    }
  }
}
