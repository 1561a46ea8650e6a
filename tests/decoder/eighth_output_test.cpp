// The arithmetic the fast paths of reduced and smoothed reads stand on: the
// DC-only block sample against dequantisation followed by the 1x1 transform,
// and the row conversion against the in-place formula. (The fast 1/8 routines
// against the generic stores: reduced_output_test.cpp, through the sink.)
#include "decoder/eighth_output.h"

#include <gtest/gtest.h>

#include "decoder/ycc_in_place.h"
#include "primitives/idct.h"
#include "primitives/quantise.h"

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
