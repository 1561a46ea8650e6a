// Reduced-size reads and smooth chroma upsampling through rmxRead on streams
// built here byte by byte (every block carries only a DC value), so these run on
// every build: clipping to the reduced image, packed Y Cb Y Cr chroma at reduced
// scale, interpolation across MCU edges, the smoothing ring on one record
// across images of different sizes, and the fast 1/8 output against the
// generic stores.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "decoder/ycc_in_place.h"
#include "rmx.h"
#include "support/jpeg_builder.h"
#include "support/reserved_pages.h"
#include "support/rmx_decode.h"
#include "support/rmx_record.h"
#include "support/sizes.h"

namespace {

// DC value of the block at (bx, by) of component c (in that component's block grid).
using DC_OF = std::function<int32_t(int32_t c, int32_t bx, int32_t by)>;

struct BIT_WRITER {
  std::vector<uint8_t> bytes;
  uint32_t accumulator = 0;
  int32_t count = 0;
  void put(uint32_t code, int32_t length) {
    for (int32_t i = length - 1; i >= 0; --i) {
      accumulator = (accumulator << 1) | ((code >> i) & 1u);
      if (++count == 8) {
        bytes.push_back(static_cast<uint8_t>(accumulator));
        if (accumulator == 0xFF) bytes.push_back(0x00);
        accumulator = 0;
        count = 0;
      }
    }
  }
  void finish() {
    while (count != 0) put(1, 1);
  }
  // One block with DC difference `diff` and no AC coefficients, coded with the
  // standard luminance DC table and the end-of-block code of the AC table.
  void dcBlock(int32_t diff) {
    static const uint32_t kCodes[12] = {0x0, 0x2, 0x3, 0x4, 0x5, 0x6, 0xE, 0x1E, 0x3E, 0x7E, 0xFE, 0x1FE};
    static const int32_t kLengths[12] = {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9};
    int32_t magnitude = diff < 0 ? -diff : diff;
    int32_t category = 0;
    while (magnitude >> category) ++category;
    put(kCodes[category], kLengths[category]);
    if (category > 0) {
      const int32_t bits = diff < 0 ? diff + (1 << category) - 1 : diff;
      put(static_cast<uint32_t>(bits), category);
    }
    put(0xA, 4);
  }
};

// A baseline stream whose blocks hold only DC values; the quantiser 8 makes
// every sample of a block equal its DC value. Components 1 and 2 (if any) are
// sampled 1x1, component 0 (and a fourth) h0 x v0. One interleaved scan, or one
// scan per component when every component is 1x1 and `oneScanEach` is set.
std::vector<uint8_t> dcImage(int32_t width, int32_t height, int32_t components, int32_t h0,
                             int32_t v0, const DC_OF& dc, bool oneScanEach = false) {
  jpegbuild::BUILDER b;
  std::vector<jpegbuild::COMPONENT> frame;
  int32_t h[4];
  int32_t v[4];
  for (int32_t c = 0; c < components; ++c) {
    const bool full = c == 0 || c == 3;
    h[c] = full ? h0 : 1;
    v[c] = full ? v0 : 1;
    frame.push_back({static_cast<uint8_t>(c + 1), static_cast<uint8_t>(h[c]), static_cast<uint8_t>(v[c]), 0});
  }
  b.soi().dqt(0, 8).dhtStandard(0).sof(0xC0, 8, static_cast<uint16_t>(height),
                                        static_cast<uint16_t>(width), frame);
  const int32_t mcuW = 8 * (components == 1 ? 1 : h0);
  const int32_t mcuH = 8 * (components == 1 ? 1 : v0);
  const int32_t perRow = (width + mcuW - 1) / mcuW;
  const int32_t rows = (height + mcuH - 1) / mcuH;
  if (oneScanEach) {
    for (int32_t c = 0; c < components; ++c) {
      b.sos({{static_cast<uint8_t>(c + 1), 0, 0}});
      BIT_WRITER w;
      int32_t predictor = 0;
      for (int32_t by = 0; by < (height + 7) / 8; ++by) {
        for (int32_t bx = 0; bx < (width + 7) / 8; ++bx) {
          const int32_t value = dc(c, bx, by);
          w.dcBlock(value - predictor);
          predictor = value;
        }
      }
      w.finish();
      b.bytes(w.bytes);
    }
    b.eoi();
    return b.data();
  }
  std::vector<jpegbuild::JPEG_SCAN_COMPONENT> scan;
  for (int32_t c = 0; c < components; ++c) scan.push_back({static_cast<uint8_t>(c + 1), 0, 0});
  b.sos(scan);
  BIT_WRITER w;
  int32_t predictors[4] = {0, 0, 0, 0};
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t col = 0; col < perRow; ++col) {
      for (int32_t c = 0; c < components; ++c) {
        const int32_t hc = components == 1 ? 1 : h[c];
        const int32_t vc = components == 1 ? 1 : v[c];
        for (int32_t y = 0; y < vc; ++y) {
          for (int32_t x = 0; x < hc; ++x) {
            const int32_t value = dc(c, col * hc + x, row * vc + y);
            w.dcBlock(value - predictors[c]);
            predictors[c] = value;
          }
        }
      }
    }
  }
  w.finish();
  b.bytes(w.bytes);
  b.eoi();
  return b.data();
}

// A picture with a different DC value in every block.
int32_t varied(int32_t c, int32_t bx, int32_t by) { return ((bx * 37 + by * 23 + c * 51) % 200) - 100; }

int32_t readMode(int32_t scale) {
  switch (scale) {
    case 2:
      return RMX_MODE_READ_HALF_BUFFER;
    case 4:
      return RMX_MODE_READ_QUARTER_BUFFER;
    case 8:
      return RMX_MODE_READ_EIGHTH_BUFFER;
    default:
      return RMX_MODE_READ_IMAGE_BUFFER;
  }
}

// One read on `r` into a fresh buffer of `width` x `height` pixels.
int32_t readInto(rmxtest::RECORD& r, std::vector<uint8_t>& jpeg, std::vector<uint8_t>& pixels,
                 int32_t width, int32_t height, int32_t channels, int32_t color, int32_t scale,
                 int32_t jpegColor = 0) {
  r.source(jpeg);
  if (rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER) != 0) return -1;
  if (jpegColor != 0) r.cp.jpeg_color = jpegColor;
  r.pixels(pixels, width, height, channels, color);
  return rmxRead(&r.cp, readMode(scale));
}

// Fills a stretch of the stack below the caller with `value`, so that bytes a
// later call reads without writing them first hold it.
__attribute__((noinline)) void poisonStack(uint8_t value) {
  volatile uint8_t area[1 << 16];
  for (size_t i = 0; i < sizeof area; ++i) area[i] = value;
}

}  // namespace

// Reduced MCUs narrower than eight pixels (luma sampled 1x2, 1x4 or 3x1, read at
// 1/8 and 1/4) are converted from the staged samples alone: the bytes past
// them were never written. The pixels do not depend on what the stack held
// before the read, and each equals its blocks' samples converted; under
// memcheck (the ctest of this case run under valgrind) no byte read was
// left unwritten.
TEST(ScaledOutput, NarrowReducedMcusConvertOnlyTheSamplesStaged) {
  const int32_t width = 48;
  const int32_t height = 40;
  for (const auto& factors : {std::pair{1, 2}, std::pair{1, 4}, std::pair{3, 1}}) {
    std::vector<uint8_t> jpeg = dcImage(width, height, 3, factors.first, factors.second, varied);
    for (const int32_t scale : {8, 4}) {
      SCOPED_TRACE(testing::Message() << factors.first << "x" << factors.second << " 1/" << scale);
      const int32_t w = width / scale;
      const int32_t h = height / scale;
      std::vector<uint8_t> pixels[2];
      for (int32_t round = 0; round < 2; ++round) {
        rmxtest::RECORD r;
        poisonStack(round == 0 ? 0x00 : 0xFF);
        ASSERT_EQ(readInto(r, jpeg, pixels[round], w, h, 3, RMX_COLOR_BGR, scale), 0);
      }
      EXPECT_TRUE(pixels[0] == pixels[1]);
      // Each block is flat (DC only): a pixel takes its luma block's value and
      // the value of the chroma blocks covering it.
      const int32_t edge = 8 / scale;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const int32_t bx = x / edge;
          const int32_t by = y / edge;
          const int32_t cx = bx / factors.first;
          const int32_t cy = by / factors.second;
          uint8_t rgb[3];
          yccToRgbPixel(varied(0, bx, by) + 128, varied(1, cx, cy) + 128, varied(2, cx, cy) + 128, rgb);
          const uint8_t* px = &pixels[0][rmxtest::sizeProduct(y * w + x, 3)];
          ASSERT_EQ(px[0], rgb[2]) << x << "," << y;
          ASSERT_EQ(px[1], rgb[1]) << x << "," << y;
          ASSERT_EQ(px[2], rgb[0]) << x << "," << y;
        }
      }
    }
  }
}

// Their rows are converted by a routine that reads no sample past a row's
// end: rows of 1 to 8 samples, each ending where an inaccessible page starts,
// give the pixel formula's bytes (reading eight samples whatever the row's
// length faulted here, and read stack bytes never written in a read).
TEST(ScaledOutput, ShortSampleRowsAreReadNoFurtherThanTheirEnd) {
  const size_t page = rmxtest::pageSize();
  rmxtest::RESERVED_PAGES memory(6 * page);
  ASSERT_NE(memory.data(), nullptr);
  for (size_t k = 1; k < 6; k += 2) memory.forbid(k * page, 1);
  for (int32_t n = 1; n <= 8; ++n) {
    uint8_t* rows[3];
    for (size_t k = 0; k < 3; ++k) {
      rows[k] = memory.data() + (2 * k + 1) * page - static_cast<size_t>(n);
      for (int32_t i = 0; i < n; ++i) rows[k][i] = static_cast<uint8_t>(37 * i + 90 * static_cast<int32_t>(k) + 11);
    }
    std::vector<uint8_t> out(rmxtest::sizeProduct(n, 3));
    convertYccRowToRgb(rows[0], rows[1], rows[2], n, out.data(), true);
    for (int32_t i = 0; i < n; ++i) {
      uint8_t rgb[3];
      yccToRgbPixel(rows[0][i], rows[1][i], rows[2][i], rgb);
      const uint8_t* px = &out[rmxtest::sizeProduct(i, 3)];
      EXPECT_TRUE(px[0] == rgb[2] && px[1] == rgb[1] && px[2] == rgb[0]) << n << " samples, pixel " << i;
    }
  }
}

TEST(ScaledOutput, ReducedReadsClipToTheReducedImageInALargerBuffer) {
  struct CASE {
    const char* name;
    std::vector<uint8_t> jpeg;
    int32_t channels;
    int32_t color;
  };
  std::vector<CASE> cases = {
      {"4:2:0 into BGR", dcImage(20, 12, 3, 2, 2, varied), 3, RMX_COLOR_BGR},
      {"grey", dcImage(20, 12, 1, 1, 1, varied), 1, RMX_COLOR_GRAY},
      {"4:4:4 one scan per component into BGR", dcImage(20, 12, 3, 1, 1, varied, true), 3, RMX_COLOR_BGR},
  };
  for (CASE& c : cases) {
    for (int32_t scale : {2, 4, 8}) {
      SCOPED_TRACE(testing::Message() << c.name << " 1/" << scale);
      const int32_t w = (20 + scale - 1) / scale;
      const int32_t h = (12 + scale - 1) / scale;
      // The buffer is wider and taller than the reduced image (and its MCUs).
      rmxtest::RECORD r;
      std::vector<uint8_t> pixels;
      ASSERT_EQ(readInto(r, c.jpeg, pixels, 24, 18, c.channels, c.color, scale), 0);
      for (int32_t y = 0; y < 18; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
          const uint8_t* px = &pixels[rmxtest::sizeProduct(y * 24 + x, c.channels)];
          const bool inside = x < w && y < h;
          for (int32_t k = 0; k < c.channels; ++k) {
            if (!inside) {
              ASSERT_EQ(px[k], 0xEE) << "pixel " << x << "," << y;
            }
          }
        }
      }
      // Inside, the same bytes as a buffer of exactly the reduced size.
      rmxtest::RECORD exact;
      std::vector<uint8_t> exactPixels;
      ASSERT_EQ(readInto(exact, c.jpeg, exactPixels, w, h, c.channels, c.color, scale), 0);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t k = 0; k < w * c.channels; ++k) {
          ASSERT_EQ(pixels[static_cast<size_t>(y * 24 * c.channels + k)],
                    exactPixels[static_cast<size_t>(y * w * c.channels + k)]);
        }
      }
    }
  }
}

TEST(ScaledOutput, PackedYcbycrAtReducedScaleWritesChromaOnlyInsideTheClip) {
  // 4:2:2, 34 pixels wide: 17 at 1/2, so the last pixel pair is cut after its
  // Y Cb pixel. Rows carry two pad bytes that must stay untouched.
  const auto dc = [](int32_t c, int32_t bx, int32_t by) { return c == 0 ? bx * 10 - 20 + by : (c == 1 ? -40 + 30 * bx : 60 - 25 * bx); };
  std::vector<uint8_t> jpeg = dcImage(34, 16, 3, 2, 1, dc);
  rmxtest::RECORD r;
  std::vector<uint8_t> pixels;
  r.source(jpeg);
  r.cp.jpeg_channels = 3;
  r.cp.jpeg_color = RMX_COLOR_YCBCR;
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER), 0);
  r.cp.jpeg_color = RMX_COLOR_YCBCR;
  r.cp.pixel_subsampling = RMX_SUBSAMPLING_422;
  const int32_t pad = 2;
  const int32_t step = 17 * 2 + pad;
  pixels.assign(static_cast<size_t>(step) * 8, 0xEE);
  r.cp.pixel_buffer = pixels.data();
  r.cp.pixel_width = 17;
  r.cp.pixel_height = 8;
  r.cp.pixel_row_pad = pad;
  r.cp.pixel_channels = 2;
  r.cp.pixel_color = RMX_COLOR_YCBCR;
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_HALF_BUFFER), 0);
  for (int32_t y = 0; y < 8; ++y) {
    const uint8_t* row = &pixels[static_cast<size_t>(y) * step];
    for (int32_t x = 0; x < 17; ++x) {
      // Each luma block gives 4 pixels across, each chroma block 8.
      EXPECT_EQ(row[2 * x], dc(0, x / 4, y / 4) + 128) << x << "," << y;
      const int32_t chroma = (x & 1) == 0 ? dc(1, x / 8, y / 4) : dc(2, x / 8, y / 4);
      EXPECT_EQ(row[2 * x + 1], chroma + 128) << x << "," << y;
    }
    EXPECT_EQ(row[34], 0xEE) << "pad of row " << y;
    EXPECT_EQ(row[35], 0xEE) << "pad of row " << y;
  }
}

TEST(ScaledOutput, SmoothingInterpolatesChromaAcrossMcuEdges) {
  // Three components of no named colour model: the stored chroma bytes are the
  // upsampled samples themselves. Chroma -50 / 50 in alternating MCUs.
  const auto checker = [](int32_t c, int32_t bx, int32_t by) {
    if (c == 0) return 0;
    const int32_t s = ((bx + by) & 1) == 0 ? -50 : 50;
    return c == 1 ? s : 0;
  };
  struct PROBE {
    int32_t x, y;
    uint8_t smooth, box;
  };
  struct CASE {
    const char* name;
    int32_t v0;
    std::vector<PROBE> probes;
  };
  const CASE cases[] = {
      // Horizontal: 3/4 of the sample and 1/4 of its neighbour across the edge.
      {"2x1", 1, {{0, 0, 78, 78}, {15, 3, 103, 78}, {16, 3, 153, 178}, {31, 7, 178, 178}}},
      // Two-way: 9, 3, 3, 1 of the sample, its horizontal, vertical and
      // diagonal neighbours; the image's edges repeat their own samples.
      {"2x2", 2, {{0, 0, 78, 78}, {15, 0, 103, 78}, {15, 15, 115, 78}, {16, 16, 116, 78}, {16, 15, 141, 178}}},
  };
  for (const CASE& c : cases) {
    std::vector<uint8_t> jpeg = dcImage(32, 8 * c.v0 * 2, 3, 2, c.v0, checker);
    for (int32_t smooth : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.name << " smoothing " << smooth);
      rmxtest::RECORD r;
      r.jp().smooth_upsampling = smooth;
      std::vector<uint8_t> pixels;
      ASSERT_EQ(readInto(r, jpeg, pixels, 32, 8 * c.v0 * 2, 3, RMX_COLOR_OTHER, 1, RMX_COLOR_OTHER), 0);
      for (const PROBE& p : c.probes) {
        EXPECT_EQ(pixels[static_cast<size_t>((p.y * 32 + p.x) * 3 + 1)], smooth ? p.smooth : p.box)
            << p.x << "," << p.y;
      }
    }
  }
}

TEST(ScaledOutput, SmoothingRingGrowsForALaterLargerImageOnTheSameRecord) {
  // One record reads a small image, then larger ones with more MCUs per row and
  // more blocks per MCU; each must equal a read on a fresh record.
  std::vector<std::vector<uint8_t>> images = {
      dcImage(16, 16, 3, 2, 2, varied),
      dcImage(160, 24, 3, 2, 2, varied),
      dcImage(200, 8, 3, 2, 1, varied),
      dcImage(250, 40, 3, 2, 2, varied),
  };
  rmxtest::RECORD shared;
  shared.jp().smooth_upsampling = 1;
  for (std::vector<uint8_t>& jpeg : images) {
    rmxtest::DECODED expected;
    {
      rmxtest::DECODE_OPTIONS o;
      o.smooth_upsampling = 1;
      o.pixel_channels = 3;
      o.pixel_color = RMX_COLOR_BGR;
      expected = rmxtest::decode(jpeg, o);
      ASSERT_EQ(expected.status, 0);
    }
    for (int32_t scale : {1, 2}) {
      std::vector<uint8_t> pixels;
      const int32_t w = (expected.width + scale - 1) / scale;
      const int32_t h = (expected.height + scale - 1) / scale;
      ASSERT_EQ(readInto(shared, jpeg, pixels, w, h, 3, RMX_COLOR_BGR, scale, RMX_COLOR_YCBCR), 0);
      if (scale == 1) {
        EXPECT_EQ(pixels, expected.pixels) << expected.width << "x" << expected.height;
      }
    }
  }
}
