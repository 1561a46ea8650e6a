// End to end through the specialised input routines: 4:4:4 at quality 100,
// decoded by libjpeg-turbo to its raw samples, stays near the floating-point
// conversion of the input pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "codec/mcu_routine_code.h"
#include "support/libjpeg_oracle.h"
#include "support/rmx_encode.h"
#include "support/sizes.h"

namespace {

// A smooth image with mild noise, `channels` bytes a pixel.
std::vector<uint8_t> smoothImage(int32_t width, int32_t height, int32_t channels, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> pixels(rmxtest::sizeProduct(width, height, channels));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        // The wave runs from 7.5 to 247.5 and the noise adds -3 to 3, so samples stay within 4 and
        // 250 and the clamp does not flatten them. Each channel gets its own frequency and phase,
        // so swapped channels would show.
        const double wave = 127.5 + 120 * std::sin(0.11 * x * (c + 1) + 0.07 * y * (3 - c) + c);
        const int32_t v = static_cast<int32_t>(wave) + static_cast<int32_t>(random() % 7) - 3;
        pixels[rmxtest::sizeProduct(y * width + x, channels) + static_cast<size_t>(c)] =
            static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    }
  }
  return pixels;
}

}  // namespace

TEST(SpecialisedInputOracle, Quality100At444StaysNearTheExactConversion) {
  struct CASE {
    const char* what;
    int32_t pixel_color, channels, jpeg_color, components;
    MCU_ROUTINE_CODE code;
    J_COLOR_SPACE space;
    // Largest error allowed for any single sample, in levels of 0 to 255.
    double tolerance;
  };
  const CASE cases[] = {
      {"R,G,B", RMX_COLOR_RGB, 3, RMX_COLOR_YCBCR, 3, MCU_ROUTINE_CODE_RGB_444, JCS_YCbCr, 2},
      {"B,G,R", RMX_COLOR_BGR, 3, RMX_COLOR_YCBCR, 3, MCU_ROUTINE_CODE_BGR_444, JCS_YCbCr, 2},
      {"C,M,Y,K", RMX_COLOR_CMYK, 4, RMX_COLOR_YCCK, 4, MCU_ROUTINE_CODE_CMYK_444, JCS_YCCK, 3},
  };
  for (const CASE& c : cases) {
    for (const bool bottom_up : {false, true}) {
      rmxtest::WRITE_REQUEST request;
      // 45 and 37 both leave 5 over when divided by 8, so the last column and the last row of
      // blocks are only partly covered by pixels.
      request.pixel_width = 45;
      request.pixel_height = 37;
      request.pixel_channels = c.channels;
      request.pixel_color = c.pixel_color;
      request.pixel_row_pad = 3;
      request.bottom_up = bottom_up;
      request.jpeg_channels = c.components;
      request.jpeg_color = c.jpeg_color;
      request.quality = 100;
      const std::vector<uint8_t> image = smoothImage(45, 37, c.channels, 5);
      const int32_t row = 45 * c.channels;
      request.pixels.assign(static_cast<size_t>(row + 3) * 37, 0);
      // The rows go in the same order for both directions, and the decoded picture is compared
      // with that same order, so bottom_up must not change the picture.
      for (int32_t y = 0; y < 37; ++y) std::copy_n(image.begin() + row * y, row, request.pixels.begin() + (row + 3) * y);
      const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(request);
      ASSERT_EQ(written.status, 0) << c.what;
      // Without this check a fall back to a general routine could pass on accuracy alone and leave
      // the specialised one untested.
      EXPECT_EQ(written.routine_code, c.code) << c.what;
      // Asking for the stream's own colour space keeps the decoder from converting, so the samples
      // compared are the ones that were coded.
      const oracle::IMAGE decoded = oracle::decode(written.jpeg, c.space);
      ASSERT_EQ(decoded.width, 45);
      ASSERT_EQ(decoded.height, 37);
      double worst = 0;
      for (size_t i = 0; i < static_cast<size_t>(45) * 37; ++i) {
        const uint8_t* px = image.data() + i * static_cast<size_t>(c.channels);
        double r = px[0], g = px[1], b = px[2];
        if (c.pixel_color == RMX_COLOR_BGR) std::swap(r, b);
        // The first three inks are converted as 255 minus their value, while K is compared
        // unchanged. No ink at all gives r = g = b = 255, so Y is 255 and both chroma values are
        // 128.
        if (c.pixel_color == RMX_COLOR_CMYK) r = 255 - r, g = 255 - g, b = 255 - b;
        const double want[4] = {0.299 * r + 0.587 * g + 0.114 * b,
                                128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                                128 + 0.5 * r - 0.418688 * g - 0.081312 * b, c.channels == 4 ? double(px[3]) : 0};
        for (size_t k = 0; k < static_cast<size_t>(c.components); ++k) {
          // Keeps the maximum rather than a mean, so one bad pixel at an edge is enough to fail.
          worst = std::max(worst, std::abs(decoded.pixels[i * static_cast<size_t>(c.components) + k] - want[k]));
        }
      }
      EXPECT_LE(worst, c.tolerance) << c.what << (bottom_up ? " bottom-up" : " top-down");
    }
  }
}
