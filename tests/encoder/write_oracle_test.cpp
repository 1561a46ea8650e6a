// What we write, as libjpeg-turbo sees it: every admitted pixel and JPEG layout
// decodes without a warning to the size and components written, and the quality
// at each setting matches cjpeg's.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "support/jpeg_fixtures.h"
#include "support/libjpeg_session.h"
#include "support/libjpeg_strict.h"
#include "support/rmx_encode.h"
#include "support/sizes.h"

namespace {

using libjpeg::decodeStrict;
using libjpeg::LIBJPEG_VIEW;

// One combination of caller's pixels and JPEG layout; the test crosses each with the sampling
// codes that its JPEG channel count allows.
struct PAIR {
  int32_t pixel_color;
  int32_t pixel_channels;
  int32_t pixel_subsampling;
  int32_t jpeg_color;
  int32_t jpeg_channels;
};

// Every pixel / JPEG pair a write admits, packed Y Cb Y Cr pixels included.
const PAIR kPairs[] = {
    {RMX_COLOR_RGB, 3, 0, RMX_COLOR_RGB, 3},      {RMX_COLOR_RGB, 3, 0, RMX_COLOR_YCBCR, 3},
    {RMX_COLOR_RGB, 3, 0, RMX_COLOR_GRAY, 1},     {RMX_COLOR_RGB, 4, 0, RMX_COLOR_YCBCR, 3},
    {RMX_COLOR_BGR, 3, 0, RMX_COLOR_RGB, 3},      {RMX_COLOR_BGR, 3, 0, RMX_COLOR_YCBCR, 3},
    {RMX_COLOR_BGR, 3, 0, RMX_COLOR_GRAY, 1},     {RMX_COLOR_YCBCR, 3, 0, RMX_COLOR_YCBCR, 3},
    {RMX_COLOR_YCBCR, 3, 2, RMX_COLOR_YCBCR, 3},  {RMX_COLOR_GRAY, 1, 0, RMX_COLOR_GRAY, 1},
    {RMX_COLOR_GRAY, 1, 0, RMX_COLOR_YCBCR, 3},   {RMX_COLOR_CMYK, 4, 0, RMX_COLOR_CMYK, 4},
    {RMX_COLOR_CMYK, 4, 0, RMX_COLOR_YCCK, 4},    {RMX_COLOR_OTHER, 3, 0, RMX_COLOR_OTHER, 3},
    {RMX_COLOR_OTHER, 4, 0, RMX_COLOR_OTHER, 2},
};

// The codes differ between three and four channels, and other counts get no subsampling at all.
std::vector<int32_t> codesFor(int32_t channels) {
  if (channels == 3) return {RMX_SUBSAMPLING_NONE, RMX_SUBSAMPLING_420, RMX_SUBSAMPLING_422};
  if (channels == 4) return {RMX_SUBSAMPLING_NONE, RMX_SUBSAMPLING_4204, RMX_SUBSAMPLING_4224};
  return {RMX_SUBSAMPLING_NONE};
}

TEST(WriteOracle, EveryLayoutDecodesWithoutWarning) {
  // The sizes include a single pixel, an exact 16 by 16, and 17 by 17, which is one pixel over.
  const int32_t sizes[][2] = {{1, 1}, {7, 9}, {16, 16}, {17, 17}, {33, 31}, {640, 480}};
  const int32_t restarts[] = {0, 1, 3, 100000};
  const int32_t qualities[] = {1, 50, 75, 100};
  int32_t turn = 0;
  for (const PAIR& pair : kPairs) {
    for (const int32_t code : codesFor(pair.jpeg_channels)) {
      for (const auto& size : sizes) {
        // The counter also advances for sizes skipped below, so the settings of a case depend on
        // its place in the tables; adding a pair or a size shifts those of the later cases.
        const int32_t k = turn++;
        // The large image once per pair, to keep the table quick.
        if (size[0] == 640 && code != RMX_SUBSAMPLING_NONE) continue;
        rmxtest::WRITE_REQUEST r;
        r.pixel_width = size[0];
        r.pixel_height = size[1];
        r.pixel_color = pair.pixel_color;
        r.pixel_channels = pair.pixel_channels;
        r.pixel_subsampling = pair.pixel_subsampling;
        r.jpeg_color = pair.jpeg_color;
        r.jpeg_channels = pair.jpeg_channels;
        r.jpeg_subsampling = code;
        // Restart interval, quality and row layout are picked from k instead of being fully
        // crossed. For k = 13 the interval is 1 (13 % 4), the quality 100 (13 / 4 = 3) and the
        // rows bottom-up (13 % 3 = 1). The table's 100000 stands for 65535, the largest value a
        // 16-bit interval can hold.
        r.restart_interval = restarts[k % 4] == 100000 ? 65535 : restarts[k % 4];
        r.quality = qualities[(k / 4) % 4];
        // Bottom-up and padding use different remainders of the same division, so the two are not
        // combined in this test.
        r.bottom_up = k % 3 == 1;
        r.pixel_row_pad = k % 3 == 2 ? 5 : 0;
        const size_t step = static_cast<size_t>(rmxtest::pixelRowBytes(r) + r.pixel_row_pad);
        // The image is made as one channel of step bytes a row, so the padding is filled along
        // with the pixels.
        r.pixels = fixtures::makePixels(static_cast<int32_t>(step), size[1], 1, static_cast<uint32_t>(k));
        SCOPED_TRACE(testing::Message() << "pixels " << pair.pixel_color << "/" << pair.pixel_channels << "/"
                                        << pair.pixel_subsampling << " jpeg " << pair.jpeg_color << "/"
                                        << pair.jpeg_channels << " code " << code << " " << size[0] << "x"
                                        << size[1] << " restart " << r.restart_interval << " q" << r.quality
                                        << (r.bottom_up ? " bottom-up" : "") << (r.pixel_row_pad ? " padded" : ""));
        const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(r);
        ASSERT_EQ(written.status, 0);
        // No output colour space is requested, because only validity, size and component count are
        // checked here, not sample values.
        const LIBJPEG_VIEW view = decodeStrict(written.jpeg, JCS_UNKNOWN);
        ASSERT_TRUE(view.ok);
        EXPECT_EQ(view.warnings, 0);
        EXPECT_EQ(view.width, size[0]);
        EXPECT_EQ(view.height, size[1]);
        EXPECT_EQ(view.components, pair.jpeg_channels);
      }
    }
  }
}

// Both vectors must be the same size and not empty, since the loop and the mean take their count
// from a.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  // Identical images would divide by zero, so they get a fixed 99 dB. A mean squared error of 1
  // gives about 48.1 dB.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Entropy-coded bytes: from after the SOS segment to EOI.
size_t scanDataSize(const std::vector<uint8_t>& jpeg) {
  const ptrdiff_t sos = fixtures::findMarker(jpeg, 0xDA);
  if (sos < 0) return 0;
  const size_t at = static_cast<size_t>(sos);
  // The length is stored high byte first and counts itself but not the marker, so data starts at
  // at + 2 + length. For three components the length is 12 and data starts 14 bytes after the
  // marker; the final 2 taken off are the EOI, which must end the stream.
  const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
  return jpeg.size() - (at + 2 + length) - 2;
}

// A photograph-like image: smooth shapes, edges and fine texture.
std::vector<uint8_t> naturalImage(int32_t width, int32_t height, int32_t channels) {
  std::vector<uint8_t> pixels(rmxtest::sizeProduct(width, height, channels));
  // A fixed start value makes the texture the same on every run, so the measured PSNR and sizes
  // can be compared between runs.
  uint32_t state = 99;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        state = state * 1664525u + 1013904223u;
        // Waves of up to 60 either way, plus a checkerboard of 40 by 30 pixel cells that adds 20
        // or takes it away, which gives the sharp edges.
        double v = 128 + 60 * std::sin(x * 0.05 + c) * std::cos(y * 0.07 - c) + ((x / 40 + y / 30) % 2) * 40 - 20;
        // The top four bits give noise from -8 to 7. The total stays between 40 and 215, so the
        // clamp below is only a guard.
        v += static_cast<double>(state >> 28) - 8;
        pixels[rmxtest::sizeProduct(y * width + x, channels) + static_cast<size_t>(c)] =
            static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return pixels;
}

// libjpeg-turbo's compression of the same pixels as cjpeg does it (standard
// tables, accurate integer transform), from R,G,B, grey or Y,Cb,Cr samples.
std::vector<uint8_t> libjpegCompress(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                                     int32_t channels, J_COLOR_SPACE input, int32_t quality, int32_t h0, int32_t v0) {
  libjpeg::COMPRESSOR c(width, height, channels, input);
  // TRUE limits the quantization entries to the baseline range of 1 to 255, which matters at low
  // qualities.
  jpeg_set_quality(&c.cinfo, quality, TRUE);
  c.cinfo.dct_method = JDCT_ISLOW;
  // Only the first component's factors are set; the sampling ratio follows from how they compare
  // with those of the others, so 2 and 2 mean 4:2:0 when the others are 1 and 1.
  c.cinfo.comp_info[0].h_samp_factor = h0;
  c.cinfo.comp_info[0].v_samp_factor = v0;
  return c.compress(pixels);
}

// PSNR against the source rises with quality and stays within 0.5 dB of cjpeg's
// at the same quality and sampling; the entropy-coded size, with the same tables,
// stays within 6 % of cjpeg's. Both streams are decoded by libjpeg-turbo into
// the pixels' own colour space.
TEST(WriteOracle, QualityAndSizeMatchCjpeg) {
  // Both sides are multiples of 16, so edge padding does not affect the comparison at either
  // sampling.
  const int32_t width = 256;
  const int32_t height = 192;
  struct CASE {
    int32_t pixel_color;
    int32_t channels;
    int32_t code;
  };
  const CASE cases[] = {{RMX_COLOR_RGB, 3, RMX_SUBSAMPLING_420}, {RMX_COLOR_RGB, 3, RMX_SUBSAMPLING_NONE},
                        {RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_NONE}, {RMX_COLOR_GRAY, 1, RMX_SUBSAMPLING_NONE}};
  for (const CASE& c : cases) {
    const std::vector<uint8_t> pixels = naturalImage(width, height, c.channels);
    // Starts again for each case, since PSNR is compared only between qualities of the same pixels
    // and sampling.
    double previous = 0;
    // The qualities must stay in rising order, because each result has to beat the one before it.
    for (const int32_t quality : {10, 30, 50, 75, 90, 100}) {
      SCOPED_TRACE(testing::Message() << "pixels " << c.pixel_color << ", code " << c.code << ", quality " << quality);
      rmxtest::WRITE_REQUEST r;
      r.pixels = pixels;
      r.pixel_width = width;
      r.pixel_height = height;
      r.pixel_channels = c.channels;
      r.pixel_color = c.pixel_color;
      r.jpeg_channels = c.channels;
      r.jpeg_color = c.channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_YCBCR;
      r.jpeg_subsampling = c.code;
      r.quality = quality;
      const rmxtest::WRITE_RESULT ours = rmxtest::writeJpeg(r);
      ASSERT_EQ(ours.status, 0);
      // Both streams are decoded to the colour space the pixels were given in, so the PSNR
      // includes the colour conversion as well as the coding loss.
      const J_COLOR_SPACE space = c.pixel_color == RMX_COLOR_GRAY ? JCS_GRAYSCALE
                                  : c.pixel_color == RMX_COLOR_RGB ? JCS_RGB
                                                                   : JCS_YCbCr;
      // One value serves for both directions, which is enough for 4:2:0 and no subsampling; a
      // 4:2:2 case would need two different factors.
      const int32_t h0 = c.code == RMX_SUBSAMPLING_420 ? 2 : 1;
      const std::vector<uint8_t> theirs = libjpegCompress(pixels, width, height, c.channels, space, quality, h0, h0);
      const LIBJPEG_VIEW oursDecoded = decodeStrict(ours.jpeg, space);
      const LIBJPEG_VIEW theirsDecoded = decodeStrict(theirs, space);
      ASSERT_TRUE(oursDecoded.ok);
      ASSERT_TRUE(theirsDecoded.ok);
      const double oursPsnr = psnr(pixels, oursDecoded.pixels);
      const double theirsPsnr = psnr(pixels, theirsDecoded.pixels);
      const double sizeRatio =
          static_cast<double>(scanDataSize(ours.jpeg)) / static_cast<double>(scanDataSize(theirs));
      std::printf("  pixels %d code %d q%3d: PSNR %.2f dB (cjpeg %.2f), scan %zu bytes (cjpeg %zu, %+.2f%%)\n",
                  c.pixel_color, c.code, quality, oursPsnr, theirsPsnr, scanDataSize(ours.jpeg), scanDataSize(theirs),
                  (sizeRatio - 1) * 100);
      EXPECT_GT(oursPsnr, previous);
      // One-sided: a result better than cjpeg's by any amount passes.
      EXPECT_GT(oursPsnr, theirsPsnr - 0.5);
      // Two-sided, so a scan that is much smaller fails as well: a ratio of 0.95 or 1.05 passes,
      // 0.93 or 1.07 does not.
      EXPECT_LT(std::fabs(sizeRatio - 1), 0.06);
      previous = oursPsnr;
    }
  }
}

}  // namespace
