// End to end through the fast output routines: JPEG fixtures made at test time
// with libjpeg-turbo decode within a small tolerance of tjDecompress2 with fast
// (replicating) upsampling, in every common pixel layout; bottom-up buffers hold
// the top-down rows reversed; buffers smaller than the image receive the crop.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rmx.h"
#include "support/libjpeg_session.h"
#include "support/sizes.h"

namespace {

// A deterministic photo-like picture: smooth colour fields with some texture.
std::vector<uint8_t> makePicture(int w, int h, int channels) {
  std::vector<uint8_t> px(rmxtest::sizeProduct(w, h, channels));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        const double v = 128 + 90 * std::sin(0.07 * x * (c + 1) + 0.05 * y) +
                         30 * std::cos(0.31 * (x + 2 * y) + c) + ((x * 7 + y * 13 + c * 5) % 11) - 5;
        px[rmxtest::sizeProduct(y * w + x, channels) + static_cast<size_t>(c)] =
            static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, v))));
      }
    }
  }
  return px;
}

std::vector<uint8_t> tjEncode(int w, int h, int pixel_format, int subsamp, int quality) {
  const int channels = tjPixelSize[pixel_format];
  const std::vector<uint8_t> px = makePicture(w, h, channels);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(tj, px.data(), w, 0, h, pixel_format, &out, &size, subsamp, quality,
                        TJFLAG_ACCURATEDCT),
            0);
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

// Plain CMYK (Adobe transform 0), all components 1x1, through the libjpeg API.
std::vector<uint8_t> cmykEncode(int w, int h) {
  libjpeg::COMPRESSOR c(w, h, 4, JCS_CMYK);
  jpeg_set_colorspace(&c.cinfo, JCS_CMYK);
  jpeg_set_quality(&c.cinfo, 90, TRUE);
  return c.compress(makePicture(w, h, 4));
}

// The reference decode: tjDecompress2, accurate IDCT, replicated chroma.
std::vector<uint8_t> tjDecode(const std::vector<uint8_t>& jpeg, int pixel_format) {
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, ss = 0, cs = 0;
  tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &ss, &cs);
  std::vector<uint8_t> px(rmxtest::sizeProduct(w, h, tjPixelSize[pixel_format]));
  EXPECT_EQ(tjDecompress2(tj, jpeg.data(), jpeg.size(), px.data(), w, 0, h, pixel_format,
                          TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE),
            0);
  tjDestroy(tj);
  return px;
}

// Packed Y Cb Y Cr from libjpeg-turbo's raw 4:2:2 planes.
std::vector<uint8_t> tjDecodePacked422(const std::vector<uint8_t>& jpeg, int w, int h) {
  tjhandle tj = tjInitDecompress();
  // libjpeg-turbo pads the luma plane to the chroma's resolution (46 for 45).
  const int yw = tjPlaneWidth(0, w, TJSAMP_422), cw = tjPlaneWidth(1, w, TJSAMP_422);
  std::vector<uint8_t> y(rmxtest::sizeProduct(yw, h)), cb(rmxtest::sizeProduct(cw, h)),
      cr(rmxtest::sizeProduct(cw, h));
  unsigned char* planes[3] = {y.data(), cb.data(), cr.data()};
  int strides[3] = {yw, cw, cw};
  EXPECT_EQ(tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), planes, w, strides, h,
                                    TJFLAG_ACCURATEDCT),
            0);
  tjDestroy(tj);
  std::vector<uint8_t> out(rmxtest::sizeProduct(w, h, 2));
  for (int r = 0; r < h; ++r) {
    for (int x = 0; x < w; ++x) {
      const size_t at = rmxtest::sizeProduct(r * w + x, 2);
      out[at] = y[static_cast<size_t>(r * yw + x)];
      out[at + 1] = (x % 2 == 0 ? cb : cr)[static_cast<size_t>(r * cw + x / 2)];
    }
  }
  return out;
}

struct RMX_IMAGE {
  int32_t status = 0;
  int32_t routine_code = -1;  // the specialised routine the read chose
  std::vector<uint8_t> pixels;
};

// rmxRead from memory into a buffer of buffer_w x buffer_h pixels (negative
// height: bottom-up), row pad bytes after each row. As a caller would, a
// parameters read comes first, so the image read knows the JPEG colour (an
// Adobe CMYK file says so only in its APP14 segment).
RMX_IMAGE rmxDecode(const std::vector<uint8_t>& jpeg, int buffer_w, int buffer_h, int channels,
                   int color, int pad = 0) {
  auto props = std::make_unique<CODEC_PROPERTIES>();
  std::memset(props.get(), 0, sizeof(CODEC_PROPERTIES));
  EXPECT_EQ(rmxInit(props.get()), 0);
  RMX_IMAGE out;
  const size_t stride = rmxtest::sizeProduct(buffer_w, channels) + static_cast<size_t>(pad);
  out.pixels.assign(stride * static_cast<size_t>(std::abs(buffer_h)), 0x77);
  props->jpeg_buffer = const_cast<uint8_t*>(jpeg.data());
  props->jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  EXPECT_EQ(rmxRead(props.get(), RMX_MODE_READ_PARAMS_BUFFER), 0);
  props->pixel_buffer = out.pixels.data();
  props->pixel_width = buffer_w;
  props->pixel_height = buffer_h;
  props->pixel_row_pad = pad;
  props->pixel_channels = channels;
  props->pixel_color = color;
  out.status = rmxRead(props.get(), RMX_MODE_READ_IMAGE_BUFFER);
  out.routine_code = props->jpeg_properties.mcu_routine_code;
  rmxFree(props.get());
  return out;
}

// Largest byte difference, comparing `channels` of each `unit`-byte pixel.
int maxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t unit_a, size_t unit_b,
            size_t channels, size_t pixels) {
  int worst = 0;
  for (size_t i = 0; i < pixels; ++i) {
    for (size_t c = 0; c < channels; ++c) {
      worst = std::max(worst, std::abs(int(a[i * unit_a + c]) - int(b[i * unit_b + c])));
    }
  }
  return worst;
}

constexpr int kW = 45, kH = 37;  // odd: partial MCUs at the right and bottom

}  // namespace

// Colour images into B,G,R, R,G,B and R,G,B,255 pixels at 4:2:0, 4:2:2, 4:4:4.
TEST(FastOutputOracle, YccImagesMatchLibjpegTurbo) {
  struct FIXTURE {
    const char* name;
    std::vector<uint8_t> jpeg;
    int32_t bgr_code, rgb_code, rgba_code;
  };
  const FIXTURE fixtures[] = {
      {"420", tjEncode(kW, kH, TJPF_RGB, TJSAMP_420, 85), 4, 3, 8},
      {"422", tjEncode(kW, kH, TJPF_RGB, TJSAMP_422, 85), 6, 5, 9},
      {"444", tjEncode(kW, kH, TJPF_RGB, TJSAMP_444, 85), 2, 1, 7},
  };
  const size_t n = static_cast<size_t>(kW) * kH;
  for (const FIXTURE& f : fixtures) {
    const std::vector<uint8_t> bgr = tjDecode(f.jpeg, TJPF_BGR);
    const std::vector<uint8_t> rgb = tjDecode(f.jpeg, TJPF_RGB);
    const RMX_IMAGE b = rmxDecode(f.jpeg, kW, kH, 3, RMX_COLOR_BGR);
    ASSERT_EQ(b.status, 0) << f.name;
    EXPECT_EQ(b.routine_code, f.bgr_code) << f.name;
    EXPECT_LE(maxDiff(b.pixels, bgr, 3, 3, 3, n), 2) << f.name << " BGR";
    const RMX_IMAGE r = rmxDecode(f.jpeg, kW, kH, 3, RMX_COLOR_RGB);
    ASSERT_EQ(r.status, 0) << f.name;
    EXPECT_EQ(r.routine_code, f.rgb_code) << f.name;
    EXPECT_LE(maxDiff(r.pixels, rgb, 3, 3, 3, n), 2) << f.name << " RGB";
    // Four-byte pixels of a three-component image: R, G, B and 255.
    const RMX_IMAGE a = rmxDecode(f.jpeg, kW, kH, 4, RMX_COLOR_CMYK);
    ASSERT_EQ(a.status, 0) << f.name;
    EXPECT_EQ(a.routine_code, f.rgba_code) << f.name;
    EXPECT_LE(maxDiff(a.pixels, rgb, 4, 3, 3, n), 2) << f.name << " RGBA";
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(a.pixels[4 * i + 3], 255) << f.name;
  }
}

TEST(FastOutputOracle, GreyCmykYcckAndPackedMatchLibjpegTurbo) {
  const size_t n = static_cast<size_t>(kW) * kH;
  // Grey.
  const std::vector<uint8_t> grey = tjEncode(kW, kH, TJPF_GRAY, TJSAMP_GRAY, 85);
  const RMX_IMAGE g = rmxDecode(grey, kW, kH, 1, RMX_COLOR_GRAY);
  ASSERT_EQ(g.status, 0);
  EXPECT_LE(maxDiff(g.pixels, tjDecode(grey, TJPF_GRAY), 1, 1, 1, n), 1);
  // YCCK at 4:2:0, 4:2:2 and 4:4:4 into C,M,Y,K.
  for (int ss : {TJSAMP_420, TJSAMP_422, TJSAMP_444}) {
    const std::vector<uint8_t> ycck = tjEncode(kW, kH, TJPF_CMYK, ss, 90);
    const RMX_IMAGE c = rmxDecode(ycck, kW, kH, 4, RMX_COLOR_CMYK);
    ASSERT_EQ(c.status, 0) << "YCCK " << ss;
    EXPECT_EQ(c.routine_code, ss == TJSAMP_420 ? 11 : (ss == TJSAMP_422 ? 12 : 10));
    EXPECT_LE(maxDiff(c.pixels, tjDecode(ycck, TJPF_CMYK), 4, 4, 4, n), 2) << "YCCK " << ss;
  }
  // Plain CMYK.
  const std::vector<uint8_t> cmyk = cmykEncode(kW, kH);
  const RMX_IMAGE k = rmxDecode(cmyk, kW, kH, 4, RMX_COLOR_CMYK);
  ASSERT_EQ(k.status, 0);
  EXPECT_EQ(k.routine_code, 14);
  EXPECT_LE(maxDiff(k.pixels, tjDecode(cmyk, TJPF_CMYK), 4, 4, 4, n), 1);
  // Packed Y Cb Y Cr from a 4:2:2 image.
  const std::vector<uint8_t> s422 = tjEncode(kW, kH, TJPF_RGB, TJSAMP_422, 85);
  const RMX_IMAGE p = rmxDecode(s422, kW, kH, 2, RMX_COLOR_YCBCR);
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.routine_code, 19);
  EXPECT_LE(maxDiff(p.pixels, tjDecodePacked422(s422, kW, kH), 2, 2, 2, n), 1);
}

// A bottom-up buffer (padded rows too) holds the top-down rows in reverse order,
// and buffers narrower or shorter than the image receive the top-left crop.
TEST(FastOutputOracle, BottomUpAndCroppedBuffers) {
  struct LAYOUT {
    const char* name;
    int channels, color;
    std::vector<uint8_t> jpeg;
  };
  const LAYOUT layouts[] = {
      {"BGR 420", 3, RMX_COLOR_BGR, tjEncode(kW, kH, TJPF_RGB, TJSAMP_420, 80)},
      {"RGB 422", 3, RMX_COLOR_RGB, tjEncode(kW, kH, TJPF_RGB, TJSAMP_422, 80)},
      {"RGBA 444", 4, RMX_COLOR_CMYK, tjEncode(kW, kH, TJPF_RGB, TJSAMP_444, 80)},
      {"grey", 1, RMX_COLOR_GRAY, tjEncode(kW, kH, TJPF_GRAY, TJSAMP_GRAY, 80)},
      {"YCCK 420", 4, RMX_COLOR_CMYK, tjEncode(kW, kH, TJPF_CMYK, TJSAMP_420, 80)},
      {"packed 422", 2, RMX_COLOR_YCBCR, tjEncode(kW, kH, TJPF_RGB, TJSAMP_422, 80)},
  };
  for (const LAYOUT& l : layouts) {
    const size_t row = rmxtest::sizeProduct(kW, l.channels);
    const RMX_IMAGE down = rmxDecode(l.jpeg, kW, kH, l.channels, l.color);
    ASSERT_EQ(down.status, 0) << l.name;
    const size_t pad = 3;
    const RMX_IMAGE up = rmxDecode(l.jpeg, kW, -kH, l.channels, l.color, static_cast<int>(pad));
    ASSERT_EQ(up.status, 0) << l.name;
    for (size_t y = 0; y < kH; ++y) {
      const uint8_t* want = down.pixels.data() + y * row;
      const uint8_t* got = up.pixels.data() + (kH - 1 - y) * (row + pad);
      ASSERT_EQ(std::memcmp(want, got, row), 0) << l.name << " bottom-up row " << y;
      for (size_t i = 0; i < pad; ++i) ASSERT_EQ(got[row + i], 0x77) << l.name << " pad";
    }
    const int cw = 21, ch = 13;
    const RMX_IMAGE crop = rmxDecode(l.jpeg, cw, ch, l.channels, l.color);
    ASSERT_EQ(crop.status, 0) << l.name;
    const size_t cropRow = rmxtest::sizeProduct(cw, l.channels);
    for (size_t y = 0; y < ch; ++y) {
      ASSERT_EQ(std::memcmp(down.pixels.data() + y * row, crop.pixels.data() + y * cropRow, cropRow),
                0)
          << l.name << " crop row " << y;
    }
  }
}
