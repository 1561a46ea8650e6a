/*
 * Drives the request validator with a table of small changes to one acceptable request, and the
 * row step calculation with three hand-worked values. A case builds a fresh request for its mode,
 * applies its edit, calls validateProperties and compares the returned status exactly. It then
 * compares the whole record with a copy taken just before the call, since validation must leave
 * its input as it was. Some cases carry two faults with different statuses, so the one returned
 * pins the order of the checks.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>

#include "interface/validate_properties.h"

namespace {

// Sixteen bytes are far fewer than the 300 a 10x10 BGR image takes, and some cases claim 65535
// pixels a row, so the tests rely on validation looking at the addresses and not at the pixels.
uint8_t gPixels[16];
uint8_t gJpeg[16];
char gFileName[] = "image.jpg";
// The cases only need its address to be non-null; no planes are described in it.
RAW_PLANES gRawPlanes;
RAW_PLANES* const kRawPlanes = &gRawPlanes;

// A request that passes: 10x10 BGR pixels from or to a YCbCr JPEG, file and memory.
std::unique_ptr<CODEC_PROPERTIES> acceptableRequest(int32_t mode) {
  auto p = std::make_unique<CODEC_PROPERTIES>();
  // Fields not set below start from zero: no row pad, no pixel subsampling, no raw planes and no
  // smoothing. Cases that set just one of these depend on that.
  std::memset(p.get(), 0, sizeof(CODEC_PROPERTIES));
  p->pixel_buffer = gPixels;
  p->pixel_width = 10;
  p->pixel_height = 10;
  p->pixel_channels = 3;
  p->pixel_color = RMX_COLOR_BGR;
  p->jpeg_file_name = gFileName;
  p->jpeg_buffer = gJpeg;
  p->jpeg_buffer_size = 16;
  p->jpeg_width = 10;
  p->jpeg_height = 10;
  p->jpeg_channels = 3;
  p->jpeg_color = RMX_COLOR_YCBCR;
  // Fits three components only: the grey case that leaves this value in place expects -3, so the
  // other one-component writes set code 0 as well.
  p->jpeg_subsampling = RMX_SUBSAMPLING_420;
  p->jpeg_quality = 75;
  // validateProperties receives just the record, so this field is how it learns the mode.
  p->jpeg_properties.io_mode = mode;
  p->jpeg_properties.spare_switch = 1;
  return p;
}

using EDIT = std::function<void(CODEC_PROPERTIES&)>;

// Takes the colour first and the channel count second, the reverse of jpeg() below. Both are
// int32_t, so swapped arguments still compile.
void pixels(CODEC_PROPERTIES& p, int32_t color, int32_t channels) {
  p.pixel_color = color;
  p.pixel_channels = channels;
}
void jpeg(CODEC_PROPERTIES& p, int32_t channels, int32_t color) {
  p.jpeg_channels = channels;
  p.jpeg_color = color;
}

// One row of the table. The mode goes into the request before the edit runs, and the name is what
// a failure prints.
struct CASE {
  const char* name;
  int32_t mode;
  EDIT edit;
  // The exact status, 0 for a request that passes. Which negative number comes back matters,
  // because it tells one refused rule from another.
  int32_t expected;
};

TEST(ValidateProperties, RulesInTheirOrder) {
  const CASE cases[] = {
      // The mode: a number no mode has is refused before anything else
      {"mode -1", -1, [](CODEC_PROPERTIES&) {}, -8},
      {"mode 22", 22, [](CODEC_PROPERTIES&) {}, -8},
      {"mode 100", 100, [](CODEC_PROPERTIES&) {}, -8},
      {"read image", 3, [](CODEC_PROPERTIES&) {}, 0},
      {"read image file", 2, [](CODEC_PROPERTIES&) {}, 0},
      {"write image", 9, [](CODEC_PROPERTIES&) {}, 0},
      // The pixel buffer and its size, for the modes that move pixels
      {"null pixels", 2, [](CODEC_PROPERTIES& p) { p.pixel_buffer = nullptr; }, -8},
      {"null pixels half", 14, [](CODEC_PROPERTIES& p) { p.pixel_buffer = nullptr; }, -8},
      {"null pixels eighth", 19, [](CODEC_PROPERTIES& p) { p.pixel_buffer = nullptr; }, -8},
      {"null pixels params", 0, [](CODEC_PROPERTIES& p) { p.pixel_buffer = nullptr; }, 0},
      {"null pixels tables", 5, [](CODEC_PROPERTIES& p) { p.pixel_buffer = nullptr; }, 0},
      {"null pixels write tables", 11, [](CODEC_PROPERTIES& p) { p.pixel_buffer = nullptr; }, 0},
      {"width 0", 2, [](CODEC_PROPERTIES& p) { p.pixel_width = 0; }, -8},
      {"width 65536", 2, [](CODEC_PROPERTIES& p) { p.pixel_width = 65536; }, -8},
      {"height 0", 2, [](CODEC_PROPERTIES& p) { p.pixel_height = 0; }, 0},
      {"height -65535", 2, [](CODEC_PROPERTIES& p) { p.pixel_height = -65535; }, 0},
      {"height 65536", 2, [](CODEC_PROPERTIES& p) { p.pixel_height = 65536; }, -8},
      {"height -65536", 2, [](CODEC_PROPERTIES& p) { p.pixel_height = -65536; }, -8},
      // Thumbnail reads want RGB or BGR pixels, checked before the file name
      {"thumbnail YCbCr, no file", 20,
       [](CODEC_PROPERTIES& p) {
         // Two faults at once: a missing file name alone gives -8 in mode 2, so -27 here shows the
         // colour was looked at first.
         pixels(p, RMX_COLOR_YCBCR, 3);
         p.jpeg_file_name = nullptr;
       },
       -27},
      {"thumbnail RGB", 21, [](CODEC_PROPERTIES& p) { pixels(p, RMX_COLOR_RGB, 3); }, 0},
      {"thumbnail grey", 21, [](CODEC_PROPERTIES& p) { pixels(p, RMX_COLOR_GRAY, 1); }, -27},
      // Row pad and pixel channels
      {"pad -1", 3, [](CODEC_PROPERTIES& p) { p.pixel_row_pad = -1; }, -8},
      {"channels 0", 3, [](CODEC_PROPERTIES& p) { p.pixel_channels = 0; }, -8},
      {"channels 256", 3, [](CODEC_PROPERTIES& p) { p.pixel_channels = 256; }, -8},
      // Pixel subsampling (packed YCbCr only), checked before the file name
      {"pixel subsampling 1, no file", 2,
       [](CODEC_PROPERTIES& p) {
         // BGR pixels with a subsampling code give -3, and the missing file name would give -8, so
         // the result fixes their order.
         p.pixel_subsampling = 1;
         p.jpeg_file_name = nullptr;
       },
       -3},
      {"packed YCbCr read", 3,
       [](CODEC_PROPERTIES& p) {
         pixels(p, RMX_COLOR_YCBCR, 2);
         p.pixel_subsampling = 2;
       },
       0},
      {"packed BGR", 3, [](CODEC_PROPERTIES& p) { p.pixel_subsampling = 2; }, -3},
      // The row step must fit in 32 bits; the rows may span any size
      {"27000 x 27000 B,G,R: past 2^31 bytes", 3,
       [](CODEC_PROPERTIES& p) {
         // A row is 27000 * 3 = 81000 bytes and the whole image 2187000000, above 2147483647. Only
         // the row step has to fit, so this passes.
         p.pixel_width = 27000;
         p.pixel_height = 27000;
       },
       0},
      {"27000 x 27000 B,G,R write", 9,
       [](CODEC_PROPERTIES& p) {
         p.pixel_width = 27000;
         p.pixel_height = -27000;
       },
       0},
      {"largest rows: 65535 x 65535 steps of 2^31 - 1", 3,
       [](CODEC_PROPERTIES& p) {
         p.pixel_width = 65535;
         pixels(p, RMX_COLOR_OTHER, 255);
         jpeg(p, 3, RMX_COLOR_OTHER);
         p.pixel_height = -65535;
         // The row takes 65535 * 255 = 16711425 bytes and the pad 2130772222, which add up to
         // exactly 2147483647, the largest step accepted.
         p.pixel_row_pad = INT32_MAX - 65535 * 255;
       },
       0},
      {"step 2^31", 3,
       [](CODEC_PROPERTIES& p) {
         p.pixel_width = 65535;
         pixels(p, RMX_COLOR_OTHER, 255);
         jpeg(p, 3, RMX_COLOR_OTHER);
         // One byte more pad than in the case before gives 2147483648. The height stays at 10, so
         // the number of rows is not what refuses it.
         p.pixel_row_pad = INT32_MAX - 65535 * 255 + 1;
       },
       -8},
      {"step past 2^31", 3,
       [](CODEC_PROPERTIES& p) {
         // With 30 bytes of pixels the step is 2147483677, which a signed 32-bit sum could not
         // hold. A height of 1 shows that a single row is enough to be refused.
         p.pixel_row_pad = INT32_MAX;
         p.pixel_height = 1;
       },
       -8},
      {"packed write step", 9,
       [](CODEC_PROPERTIES& p) {
         // The channel count of 3 must not enter the step of packed pixels: at 3 bytes per pixel
         // it would be 196605 + 2147352577 = 2147549182 and be refused.
         pixels(p, RMX_COLOR_YCBCR, 3);
         p.pixel_subsampling = 2;
         p.pixel_width = 65535;
         p.pixel_height = 65535;
         p.pixel_row_pad = INT32_MAX - 2 * 65535;  // 2 bytes per pixel: the largest step
       },
       0},
      {"raw planes skip pixels", 2,
       [](CODEC_PROPERTIES& p) {
         // Without raw planes, null pixels give -8 in this mode and a pad of INT32_MAX gives -8 in
         // mode 3. Here both are ignored.
         p.jpeg_properties.raw_planes = kRawPlanes;
         p.pixel_buffer = nullptr;
         p.pixel_row_pad = INT32_MAX;
       },
       0},
      // The JPEG source or target: the file name or the buffer the mode names
      {"no file name", 2, [](CODEC_PROPERTIES& p) { p.jpeg_file_name = nullptr; }, -8},
      {"no buffer", 3, [](CODEC_PROPERTIES& p) { p.jpeg_buffer = nullptr; }, -8},
      {"buffer size 0", 3, [](CODEC_PROPERTIES& p) { p.jpeg_buffer_size = 0; }, -8},
      {"buffer size negative", 3, [](CODEC_PROPERTIES& p) { p.jpeg_buffer_size = -1; }, 0},
      {"file mode ignores buffer", 2, [](CODEC_PROPERTIES& p) { p.jpeg_buffer = nullptr; }, 0},
      // JPEG component count
      {"jpeg channels 0", 3, [](CODEC_PROPERTIES& p) { p.jpeg_channels = 0; }, -8},
      {"jpeg channels 257", 3, [](CODEC_PROPERTIES& p) { jpeg(p, 257, RMX_COLOR_OTHER); }, -8},
      // Pixel writes need a JPEG size and enough pixel channels
      {"write width 0", 9, [](CODEC_PROPERTIES& p) { p.jpeg_width = 0; }, -8},
      {"write height 65536", 8, [](CODEC_PROPERTIES& p) { p.jpeg_height = 65536; }, -8},
      {"tables write needs no size", 11, [](CODEC_PROPERTIES& p) { p.jpeg_width = 0; }, 0},
      {"width before subsampling", 8,
       [](CODEC_PROPERTIES& p) {
         // Code 9 alone gives -3 in this mode, so -8 shows that the JPEG size is checked before
         // the subsampling.
         p.jpeg_subsampling = 9;
         p.jpeg_width = 0;
       },
       -8},
      {"too few pixel channels", 9,
       [](CODEC_PROPERTIES& p) {
         // 256 components are within the limit, but pixel channels stop at 255, so no write can
         // supply enough of them. The read below accepts the same pair.
         jpeg(p, 256, RMX_COLOR_OTHER);
         p.jpeg_subsampling = 0;
         pixels(p, RMX_COLOR_OTHER, 255);
       },
       -8},
      {"256 channels read", 3,
       [](CODEC_PROPERTIES& p) {
         jpeg(p, 256, RMX_COLOR_OTHER);
         pixels(p, RMX_COLOR_OTHER, 255);
       },
       0},
      // The write subsampling codes each component count allows
      {"CMYK 4:2:0+K", 8,
       [](CODEC_PROPERTIES& p) {
         jpeg(p, 4, RMX_COLOR_CMYK);
         pixels(p, RMX_COLOR_CMYK, 4);
         p.jpeg_subsampling = 3;
       },
       0},
      {"CMYK code 1", 8,
       [](CODEC_PROPERTIES& p) {
         jpeg(p, 4, RMX_COLOR_CMYK);
         pixels(p, RMX_COLOR_CMYK, 4);
         // Four components accept code 3 above but not code 1.
         p.jpeg_subsampling = 1;
       },
       -3},
      {"grey code 1", 9,
       [](CODEC_PROPERTIES& p) {
         jpeg(p, 1, RMX_COLOR_GRAY);
         pixels(p, RMX_COLOR_GRAY, 1);
       },
       -3},
      {"subsampling before spare switch", 8,
       [](CODEC_PROPERTIES& p) {
         p.jpeg_subsampling = 9;
         // A spare switch above 1 gives -8 by itself, so -3 shows the subsampling is checked
         // earlier.
         p.jpeg_properties.spare_switch = 5;
       },
       -3},
      // The pixel and JPEG colours a write converts between
      {"write YCbCr from CMYK", 9, [](CODEC_PROPERTIES& p) { pixels(p, RMX_COLOR_CMYK, 4); }, -8},
      {"write YCbCr from 4-byte BGR", 9, [](CODEC_PROPERTIES& p) { pixels(p, RMX_COLOR_BGR, 4); }, -8},
      {"write YCbCr from 4-byte RGB", 9, [](CODEC_PROPERTIES& p) { pixels(p, RMX_COLOR_RGB, 4); }, 0},
      {"write grey from RGB", 9,
       [](CODEC_PROPERTIES& p) {
         jpeg(p, 1, RMX_COLOR_GRAY);
         p.jpeg_subsampling = 0;
         pixels(p, RMX_COLOR_RGB, 3);
       },
       0},
      {"write grey to CMYK pixels", 9,
       [](CODEC_PROPERTIES& p) {
         jpeg(p, 1, RMX_COLOR_GRAY);
         p.jpeg_subsampling = 0;
         // Refused for a write only: a read from grey to CMYK passes further down.
         pixels(p, RMX_COLOR_CMYK, 4);
       },
       -8},
      {"write other, at least as many pixel channels", 9,
       [](CODEC_PROPERTIES& p) {
         jpeg(p, 2, RMX_COLOR_OTHER);
         p.jpeg_subsampling = 0;
         pixels(p, RMX_COLOR_OTHER, 2);
       },
       0},
      // The JPEG and pixel colours a read converts between
      {"read two components", 3, [](CODEC_PROPERTIES& p) { jpeg(p, 2, RMX_COLOR_GRAY); }, -8},
      {"read JPEG colour BGR", 3, [](CODEC_PROPERTIES& p) { jpeg(p, 3, RMX_COLOR_BGR); }, -8},
      {"read grey to CMYK", 3,
       [](CODEC_PROPERTIES& p) {
         jpeg(p, 1, RMX_COLOR_GRAY);
         pixels(p, RMX_COLOR_CMYK, 4);
       },
       0},
      {"read YCCK to CMYK", 3,
       [](CODEC_PROPERTIES& p) {
         jpeg(p, 4, RMX_COLOR_YCCK);
         pixels(p, RMX_COLOR_CMYK, 4);
       },
       0},
      {"read YCCK to BGR", 3, [](CODEC_PROPERTIES& p) { jpeg(p, 4, RMX_COLOR_YCCK); }, -8},
      {"read YCbCr to any YCbCr", 3, [](CODEC_PROPERTIES& p) { pixels(p, RMX_COLOR_YCBCR, 7); }, 0},
      {"read ignores subsampling", 3, [](CODEC_PROPERTIES& p) { p.jpeg_subsampling = 9; }, 0},
      // The spare switch, taken as unsigned
      {"spare switch 0", 3, [](CODEC_PROPERTIES& p) { p.jpeg_properties.spare_switch = 0; }, 0},
      {"spare switch 2", 3, [](CODEC_PROPERTIES& p) { p.jpeg_properties.spare_switch = 2; }, -8},
      {"spare switch -1", 3, [](CODEC_PROPERTIES& p) { p.jpeg_properties.spare_switch = -1; }, -8},
      // Smoothed upsampling has no pixels to work on with raw planes
      {"smoothing with raw planes", 2,
       [](CODEC_PROPERTIES& p) {
         // Raw planes alone pass and so does smoothing alone; only the two together are refused.
         p.jpeg_properties.raw_planes = kRawPlanes;
         p.pixel_buffer = nullptr;
         p.jpeg_properties.smooth_upsampling = 1;
       },
       -8},
      {"smoothing alone", 2, [](CODEC_PROPERTIES& p) { p.jpeg_properties.smooth_upsampling = 1; }, 0},
  };
  for (const CASE& c : cases) {
    // A new request per case keeps one edit from reaching the next.
    auto p = acceptableRequest(c.mode);
    c.edit(*p);
    // Copied after the edit and before the call, so a difference can only come from validation.
    const auto before = std::make_unique<CODEC_PROPERTIES>(*p);
    EXPECT_EQ(validateProperties(p.get()), c.expected) << c.name;
    EXPECT_EQ(std::memcmp(before.get(), p.get(), sizeof(CODEC_PROPERTIES)), 0) << c.name;
  }
}

TEST(ValidateProperties, LineStep) {
  auto p = acceptableRequest(3);
  p->pixel_row_pad = 2;
  // 10 pixels * 3 bytes + 2 bytes of pad = 32.
  EXPECT_EQ(pixelLineStep(p.get(), false), 32);
  p->pixel_height = -10;
  // A negative height turns the sign of the step and leaves its size alone.
  EXPECT_EQ(pixelLineStep(p.get(), false), -32);
  p->pixel_subsampling = 2;
  // Packed pixels take 2 bytes each although pixel_channels is still 3: 10 * 2 + 2 = 22, negative
  // because the height is still -10.
  EXPECT_EQ(pixelLineStep(p.get(), true), -22);
}

}  // namespace
