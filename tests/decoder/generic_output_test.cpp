#include "decoder/generic_output.h"

#include <gtest/gtest.h>

#include "decoder/upsampled_output.h"
#include "decoder/ycc_in_place.h"
#include "decoder_test_record.h"
#include "support/sizes.h"

namespace {

// Fills block b with sample value base + 8y + x (or a constant when step is 0).
void fillBlock(COEF_BLOCK* blocks, int32_t b, int32_t base, int32_t step = 1) {
  for (int32_t i = 0; i < 64; ++i) blocks[b].v[i] = static_cast<int16_t>(base + step * i);
}

TEST(GenericOutput, SampleToByteClampsAfterTheLevelShift) {
  EXPECT_EQ(sampleToByte(127), 255);
  EXPECT_EQ(sampleToByte(128), 255);
  EXPECT_EQ(sampleToByte(-128), 0);
  EXPECT_EQ(sampleToByte(-129), 0);
  EXPECT_EQ(sampleToByte(0), 128);
}

TEST(GenericOutput, GreyReplicatesIntoEveryPixelSize) {
  for (int32_t channels : {2, 3, 4}) {
    SCOPED_TRACE(channels);
    TEST_RECORD r;
    r.setFrame(8, 8, {1, 1});
    r->jpeg_color = RMX_COLOR_GRAY;
    r->pixel_color = channels == 4 ? RMX_COLOR_CMYK : RMX_COLOR_RGB;
    r.setPixels(8, 8, channels);
    fillBlock(r.blocks(), 0, -32);
    ASSERT_EQ(writeMcuGeneric(r.get(), 0, 0), 0);
    for (int32_t i = 0; i < 64; ++i) {
      const uint8_t v = static_cast<uint8_t>(96 + i);
      const uint8_t* px = &r.pixels[rmxtest::sizeProduct(i, channels)];
      EXPECT_EQ(px[0], v);
      EXPECT_EQ(px[1], v);
      if (channels >= 3) { EXPECT_EQ(px[2], v); }
      if (channels == 4) { EXPECT_EQ(px[3], 255); }
    }
  }
}

TEST(GenericOutput, ChannelOrderAndUntouchedChannels) {
  // RGB image into B,G,R pixels: component 2 in byte 0, component 0 in byte 2.
  TEST_RECORD r;
  r.setFrame(8, 8, {1, 1, 1, 1, 1, 1});
  r->jpeg_color = RMX_COLOR_RGB;
  r->pixel_color = RMX_COLOR_BGR;
  r.setPixels(8, 8, 3);
  fillBlock(r.blocks(), 0, 10, 0);
  fillBlock(r.blocks(), 1, 20, 0);
  fillBlock(r.blocks(), 2, 30, 0);
  writeMcuGeneric(r.get(), 0, 0);
  EXPECT_EQ(r.pixels[0], 158);
  EXPECT_EQ(r.pixels[1], 148);
  EXPECT_EQ(r.pixels[2], 138);
  // JPEG colour 255 keeps the component order.
  r->jpeg_color = RMX_COLOR_OTHER;
  writeMcuGeneric(r.get(), 0, 0);
  EXPECT_EQ(r.pixels[0], 138);
  EXPECT_EQ(r.pixels[2], 158);

  // RGB image into 4-byte pixels of colour 2: only the colour bytes reverse, the
  // fourth keeps the caller's byte and nothing lands before the pixel.
  TEST_RECORD four;
  four.setFrame(8, 8, {1, 1, 1, 1, 1, 1});
  four->jpeg_color = RMX_COLOR_RGB;
  four->pixel_color = RMX_COLOR_BGR;
  four.setPixels(8, 8, 4);
  fillBlock(four.blocks(), 0, 10, 0);
  fillBlock(four.blocks(), 1, 20, 0);
  fillBlock(four.blocks(), 2, 30, 0);
  writeMcuGeneric(four.get(), 0, 0);
  EXPECT_EQ(four.pixels[0], 158);
  EXPECT_EQ(four.pixels[2], 138);
  EXPECT_EQ(four.pixels[3], 0xAA);

  // Two components into 3-byte pixels: byte 2 keeps its value.
  TEST_RECORD two;
  two.setFrame(8, 8, {1, 1, 1, 1});
  two->jpeg_color = RMX_COLOR_OTHER;
  two->pixel_color = RMX_COLOR_OTHER;
  two.setPixels(8, 8, 3);
  writeMcuGeneric(two.get(), 0, 0);
  for (size_t i = 2; i < two.pixels.size(); i += 3) ASSERT_EQ(two.pixels[i], 0xAA);
}

TEST(GenericOutput, EdgesAndBottomUpBuffers) {
  // A 10 x 11 image: MCU (1, 1) shows 2 x 3 pixels. The buffers are exact, so a
  // store past the image is an AddressSanitizer report; the pad bytes must stay.
  for (int32_t height : {11, -11}) {
    SCOPED_TRACE(height);
    TEST_RECORD r;
    r.setFrame(10, 11, {1, 1});
    r->jpeg_color = RMX_COLOR_GRAY;
    r->pixel_color = RMX_COLOR_GRAY;
    r.setPixels(10, height, 1, 0xAA, 3);
    for (int32_t row = 0; row < 2; ++row) {
      for (int32_t col = 0; col < 2; ++col) {
        fillBlock(r.blocks(), 0, -128 + 10 * (2 * row + col), 0);
        writeMcuGeneric(r.get(), col, row);
      }
    }
    for (int32_t y = 0; y < 11; ++y) {
      const int32_t memoryRow = height < 0 ? 10 - y : y;
      const uint8_t* line = &r.pixels[static_cast<size_t>(memoryRow) * 13];
      for (int32_t x = 0; x < 10; ++x) {
        ASSERT_EQ(line[x], 10 * (2 * (y / 8) + x / 8)) << x << "," << y;
      }
      for (int32_t x = 10; x < 13; ++x) ASSERT_EQ(line[x], 0xAA);
    }
  }
}

TEST(GenericOutput, ReplicationUpsamplingWithAConstantFourthByte) {
  // An RGB image sampled 2x2, 1x1, 1x1 into CMYK-coded 4-byte pixels: each sample
  // of components 1 and 2 fills a 2x2 cell and the fourth byte becomes 255.
  TEST_RECORD r;
  r.setFrame(16, 16, {2, 2, 1, 1, 1, 1});
  r->jpeg_color = RMX_COLOR_RGB;
  r->pixel_color = RMX_COLOR_CMYK;
  r->frame.max_h_sampling = 2;
  r->frame.max_v_sampling = 2;
  r.setPixels(16, 16, 4);
  for (int32_t b = 0; b < 4; ++b) fillBlock(r.blocks(), b, -100 + b, 0);
  fillBlock(r.blocks(), 4, -64);
  fillBlock(r.blocks(), 5, 0, 0);
  writeMcuUpsampled(r.get(), 0, 0);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      const uint8_t* px = &r.pixels[static_cast<size_t>(y * 16 + x) * 4];
      ASSERT_EQ(px[0], 28 + 2 * (y / 8) + x / 8);
      ASSERT_EQ(px[1], 64 + 8 * (y / 2) + x / 2);
      ASSERT_EQ(px[2], 128);
      ASSERT_EQ(px[3], 255);
    }
  }
}

TEST(InPlaceConversion, PixelFormula) {
  struct CASE {
    int32_t y, cb, cr, r, g, b;
  };
  const CASE cases[] = {{128, 128, 128, 127, 127, 128},
                        {255, 128, 128, 254, 254, 255},
                        {0, 128, 128, 0, 0, 0},
                        {76, 85, 255, 254, 0, 0}};
  for (const CASE& c : cases) {
    uint8_t rgb[3];
    yccToRgbPixel(c.y, c.cb, c.cr, rgb);
    EXPECT_EQ(rgb[0], c.r);
    EXPECT_EQ(rgb[1], c.g);
    EXPECT_EQ(rgb[2], c.b);
  }
}

TEST(InPlaceConversion, WriteBackByPixelLayout) {
  // B,G,R pixels reverse the bytes; YCCK into 4-byte pixels inverts and keeps K.
  TEST_RECORD bgr;
  bgr.setFrame(1, 1, {1, 1, 1, 1, 1, 1});
  bgr->frame.max_h_sampling = bgr->frame.max_v_sampling = 1;
  bgr.setPixels(1, 1, 3);
  bgr.pixels = {76, 85, 255};
  bgr->pixel_buffer = bgr.pixels.data();
  convertMcuYccToRgbInPlace(bgr.get(), &bgr->stream, 0, 0);
  EXPECT_EQ(bgr.pixels, (std::vector<uint8_t>{0, 0, 254}));

  TEST_RECORD ycck;
  ycck.setFrame(1, 1, {1, 1, 1, 1, 1, 1, 1, 1});
  ycck->frame.max_h_sampling = ycck->frame.max_v_sampling = 1;
  ycck->jpeg_color = RMX_COLOR_YCCK;
  ycck->pixel_color = RMX_COLOR_CMYK;
  ycck.setPixels(1, 1, 4);
  ycck.pixels = {76, 85, 255, 42};
  ycck->pixel_buffer = ycck.pixels.data();
  convertMcuYccToRgbInPlace(ycck.get(), &ycck->stream, 0, 0);
  EXPECT_EQ(ycck.pixels, (std::vector<uint8_t>{1, 255, 255, 42}));
}

TEST(InPlaceConversion, WholeImageIsClippedToImageAndBuffer) {
  // A 3 x 2 image in a 5 x 4 buffer (bottom-up): only the image's pixels change,
  // and the fourth byte of YCbCr into 4-byte pixels becomes 255.
  TEST_RECORD r;
  r.setFrame(3, 2, {1, 1, 1, 1, 1, 1});
  r->pixel_color = RMX_COLOR_CMYK;
  r->color_conversion = 1;
  r.setPixels(5, -4, 4, 128);
  convertImageYccToRgbInPlace(r.get());
  for (int32_t memoryRow = 0; memoryRow < 4; ++memoryRow) {
    for (int32_t x = 0; x < 5; ++x) {
      const uint8_t* px = &r.pixels[static_cast<size_t>(memoryRow * 5 + x) * 4];
      const bool inside = memoryRow >= 2 && x < 3;  // image rows 0 and 1 are the last in memory
      EXPECT_EQ(px[0], inside ? 127 : 128);
      EXPECT_EQ(px[3], inside ? 255 : 128);
    }
  }
  // A buffer narrower and shorter than the image: nothing outside it is touched
  // (AddressSanitizer would report it).
  TEST_RECORD small;
  small.setFrame(64, 64, {1, 1, 1, 1, 1, 1});
  small->pixel_color = RMX_COLOR_RGB;
  small->color_conversion = 1;
  small.setPixels(2, 2, 3, 128);
  convertImageYccToRgbInPlace(small.get());
  EXPECT_EQ(small.pixels[0], 127);
  // Without conversion, or for one-byte pixels, nothing happens.
  small->color_conversion = 0;
  small.pixels.assign(small.pixels.size(), 128);
  convertImageYccToRgbInPlace(small.get());
  EXPECT_EQ(small.pixels[0], 128);
}

}  // namespace

TEST(GenericOutput, UpsamplingFillsEveryPixelOrNoneForFactorsThePlaneCannotHold) {
  // The staging plane holds MCUs up to 32 x 32: larger factors leave the
  // caller's pixels alone. Factors that are no whole fraction of the largest
  // (T.81 allows them) still give every pixel a sample, never stale memory.
  struct CASE {
    const char* name;
    std::initializer_list<int32_t> factors;
    int32_t maxH, maxV;
    uint8_t expected;  // every byte of the MCU: 133 from samples of 5, or 0xAA untouched
  };
  const CASE cases[] = {
      {"ratio 4:3 across", {4, 1, 3, 1, 1, 1}, 4, 1, 133},
      {"ratio 2:3 down", {2, 2, 1, 3, 1, 1}, 2, 3, 133},
      {"largest factor 5", {5, 1, 1, 1, 1, 1}, 5, 1, 0xAA},
  };
  for (const CASE& c : cases) {
    TEST_RECORD r;
    r.setFrame(40, 24, c.factors);
    r->jpeg_color = RMX_COLOR_OTHER;
    r->pixel_color = RMX_COLOR_OTHER;
    r->frame.max_h_sampling = c.maxH;
    r->frame.max_v_sampling = c.maxV;
    r.setPixels(40, 24, 3);
    for (int32_t b = 0; b < 10; ++b) fillBlock(r.blocks(), b, 5, 0);
    writeMcuUpsampled(r.get(), 0, 0);
    for (int32_t y = 0; y < 24; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        const bool inMcu = x < 8 * c.maxH && y < 8 * c.maxV;
        for (int32_t ch = 0; ch < 3; ++ch) {
          ASSERT_EQ(r.pixels[static_cast<size_t>((40 * y + x) * 3 + ch)], inMcu ? c.expected : 0xAA)
              << c.name << " at " << x << "," << y;
        }
      }
    }
  }
}
