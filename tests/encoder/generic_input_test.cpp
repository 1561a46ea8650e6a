/*
 * Checks the routines that gather one MCU of samples from a caller's pixel image against a slow
 * reference written out per sample. Each test describes a write in an INPUT_TEST_RECORD first,
 * then gives it pixels, then calls a routine, which fills the record's MCU blocks and moves its
 * pixel cursor on. The main sweep crosses layouts, image sizes and row orders and compares whole
 * MCUs with referenceMcu, which reads the same pixels through IMAGE. The other tests pin
 * hand-computed samples, the luma at extreme colours, and addressing more than 2 GiB into an
 * image.
 */
#include "encoder/generic_input.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "encoder/downsampled_input.h"
#include "encoder/mcu_input_area.h"
#include "encoder/specialised_input.h"
#include "encoder_color/guarded_rows.h"
#include "input_test_record.h"
#include "support/sizes.h"

namespace {

constexpr int32_t RGB = RMX_COLOR_RGB, BGR = RMX_COLOR_BGR, YCC = RMX_COLOR_YCBCR,
                  GRAY = RMX_COLOR_GRAY, CMYK = RMX_COLOR_CMYK, OTHER = RMX_COLOR_OTHER;

// The conversions written out in floating point: T.871's full-range weights
// rounded to 1/256, floors of exact quotients, means rounded half up.
int32_t floorDiv256(int32_t value) { return static_cast<int32_t>(std::floor(value / 256.0)); }
// The weights add up to 256, so a grey pixel keeps its value: 77 gives 77 - 128 = -51. The 128
// inside the quotient rounds to nearest. Pure red gives 77 * 255 + 128 = 19763, floor 77, again
// -51.
int32_t refLuma(int32_t r, int32_t g, int32_t b) {
  return floorDiv256(77 * r + 150 * g + 29 * b + 128) - 128;
}
// The weights add up to zero, so greys give 0. Nothing is clamped: pure blue gives 32768 / 256 =
// 128, one above the signed 8-bit range, and the routines must leave the same 128.
int32_t refCb(int32_t r, int32_t g, int32_t b) { return floorDiv256(128 * b - 43 * r - 85 * g + 128); }
// The floor matters for negative sums: pure blue gives -5227 / 256, about -20.4, which must become
// -21, where C++ integer division would give -20.
int32_t refCr(int32_t r, int32_t g, int32_t b) { return floorDiv256(128 * r - 107 * g - 21 * b + 128); }
// A sum of 3 over 2 pixels is 1.5 and becomes 2; a sum of 10 over 4 is 2.5 and becomes 3.
int32_t refMean(int32_t sum, int32_t n) { return static_cast<int32_t>(std::floor(sum / double(n) + 0.5)); }

// kGrayKernel: the kernel routines that replace readMcuColorToGray for R,G,B and
// B,G,R pixels (specialised_input.h), held to the same samples.
enum class KIND { kGeneric, kResampled, kFourByte, kColorToGray, kGrayKernel };

// One way of reading pixels: pixelColor and channels describe the caller's image, jpegColor and
// components the frame, and code is the sampling handed to describeWrite. The kind picks both the
// routine under test and the formula in referenceMcu, so the two must be changed together.
struct LAYOUT {
  const char* name;
  KIND kind;
  int32_t pixelColor;
  int32_t channels;
  int32_t jpegColor;
  int32_t components;
  int32_t code;
};

// The switch has no default, so a compiler can warn when a new KIND is left out; the null return
// is reached only by a value outside the enum.
MCU_INPUT_ROUTINE routineOf(const LAYOUT& l) {
  switch (l.kind) {
    case KIND::kGeneric: return readMcuGeneric;
    case KIND::kResampled: return readMcuGenericResampled;
    case KIND::kFourByte: return readMcuFourByteToYcc;
    case KIND::kColorToGray: return readMcuColorToGray;
    case KIND::kGrayKernel: return l.pixelColor == BGR ? readMcuBgrToGray : readMcuRgbToGray;
  }
  return nullptr;
}

// The image as the reference sees it: top-down, and a pixel outside the
// visible w x h image is the one at (min(x, w - 1), min(y, h - 1)).
struct IMAGE {
  std::vector<uint8_t> bytes;
  int32_t width;
  int32_t channels;
  int32_t visibleWidth;
  int32_t visibleHeight;
  // The clamp uses the visible size but the index uses the full stored width, so extra columns are
  // stepped over and never returned. Coordinates must not be negative, as only the upper side is
  // clamped.
  int32_t at(int32_t x, int32_t y, int32_t channel) const {
    x = std::min(x, visibleWidth - 1);
    y = std::min(y, visibleHeight - 1);
    return bytes[rmxtest::sizeProduct(y * width + x, channels) + static_cast<size_t>(channel)];
  }
};

// The samples MCU (column, row) must leave, component after component.
std::vector<int16_t> referenceMcu(const LAYOUT& l, const JPEG_PROPERTIES& p, const IMAGE& image,
                                  int32_t column, int32_t row) {
  // An MCU covers 8 * maxH by 8 * maxV pixels; with maxH 2, column 3 starts at pixel 48.
  const int32_t maxH = p.frame.max_h_sampling;
  const int32_t maxV = p.frame.max_v_sampling;
  const int32_t x0 = column * 8 * maxH;
  const int32_t y0 = row * 8 * maxV;
  // Pixels that are not R,G,B are taken as inks, and 255 minus the byte gives the colour. B,G,R is
  // exempt for the grey kinds, where the bytes are swapped instead. The generic kinds copy bytes
  // and ignore this flag.
  const bool complement = l.kind == KIND::kFourByte ? l.pixelColor != RGB
                                                    : l.pixelColor != RGB && l.pixelColor != BGR;
  std::vector<int16_t> out;
  for (int32_t c = 0; c < l.components; ++c) {
    const int32_t hc = p.frame.components[c].h_sampling;
    const int32_t vc = p.frame.components[c].v_sampling;
    // How many pixels across and down one sample averages: in 4:2:0 that is 1 for luma and 2 for
    // chroma. The division is exact only while each factor divides the maximum.
    const int32_t h = maxH / hc;
    const int32_t v = maxV / vc;
    // Samples are appended in the order of the MCU buffer: block rows, blocks within a row, then
    // 64 samples row by row. The caller compares the vector with the buffer directly, so this
    // nesting must not change.
    for (int32_t i = 0; i < vc; ++i) {
      for (int32_t j = 0; j < hc; ++j) {
        for (int32_t r = 0; r < 8; ++r) {
          for (int32_t k = 0; k < 8; ++k) {
            // Block j starts 8 * h pixels further on and sample k another h * k. With h 2, sample
            // 3 of block 0 averages the pixels at x0 + 6 and x0 + 7.
            const int32_t bx = x0 + 8 * h * j + h * k;
            const int32_t by = y0 + 8 * v * i + v * r;
            int32_t sums[4] = {0, 0, 0, 0};
            for (int32_t dy = 0; dy < v; ++dy) {
              for (int32_t dx = 0; dx < h; ++dx) {
                // sums has four entries, so a fifth channel is left out; no layout has more than
                // four components, so none needs it.
                for (int32_t b = 0; b < std::min(l.channels, 4); ++b) {
                  sums[b] += image.at(bx + dx, by + dy, b);
                }
              }
            }
            int32_t value = 0;
            if (l.kind == KIND::kGeneric || l.kind == KIND::kResampled) {
              // Component c is byte c of the pixel, except that B,G,R into RGB reads backwards:
              // component 0, red, is byte 2.
              int32_t byte = c;
              if (l.pixelColor == BGR && l.jpegColor == RGB) byte = 2 - c;
              // Grey pixels have no byte for chroma. Its sum would stay 0 and come out as -128, so
              // the neutral 0 has to be given outright.
              const bool neutral = l.pixelColor == GRAY && l.jpegColor == YCC && c > 0;
              value = neutral ? 0 : refMean(sums[byte], h * v) - 128;
            } else if (l.kind == KIND::kColorToGray || l.kind == KIND::kGrayKernel) {
              // A lone component has the largest sampling factors itself, so each sum covers one
              // pixel and needs no mean.
              int32_t rgb[3] = {sums[0], sums[1], sums[2]};
              if (l.pixelColor == BGR) std::swap(rgb[0], rgb[2]);
              if (complement) for (int32_t& x : rgb) x = 255 - x;
              value = refLuma(rgb[0], rgb[1], rgb[2]);
            } else if (c == 0) {
              int32_t rgb[3] = {sums[0], sums[1], sums[2]};
              if (complement) for (int32_t& x : rgb) x = 255 - x;
              value = refLuma(rgb[0], rgb[1], rgb[2]);
            } else {
              // The mean is rounded before the complement, and the order shows: ink bytes 1 and 2
              // average to 2 and give 253, while complementing first would average 254 and 253 to
              // 254.
              int32_t m[3];
              for (int32_t b = 0; b < 3; ++b) {
                m[b] = refMean(sums[b], h * v);
                if (complement) m[b] = 255 - m[b];
              }
              value = c == 1 ? refCb(m[0], m[1], m[2]) : refCr(m[0], m[1], m[2]);
            }
            out.push_back(static_cast<int16_t>(value));
          }
        }
      }
    }
  }
  return out;
}

// Rows with code 0 use kGeneric and rows with another code kResampled where the components are
// copied. Rows with more channels than components check that the spare bytes are skipped while the
// step to the next pixel still counts them.
const LAYOUT kLayouts[] = {
    {"R,G,B into grey", KIND::kColorToGray, RGB, 3, GRAY, 1, 0},
    {"B,G,R into grey", KIND::kColorToGray, BGR, 3, GRAY, 1, 0},
    {"C,M,Y into grey (unvalidated)", KIND::kColorToGray, CMYK, 3, GRAY, 1, 0},
    {"R,G,B into grey by its kernel", KIND::kGrayKernel, RGB, 3, GRAY, 1, 0},
    {"B,G,R into grey by its kernel", KIND::kGrayKernel, BGR, 3, GRAY, 1, 0},
    {"R,G,B,x into YCbCr 444", KIND::kFourByte, RGB, 4, YCC, 3, 0},
    {"R,G,B,x into YCbCr 420", KIND::kFourByte, RGB, 4, YCC, 3, 1},
    {"R,G,B,x into YCbCr 422", KIND::kFourByte, RGB, 4, YCC, 3, 2},
    {"C,M,Y,K into YCbCr 444 (unvalidated)", KIND::kFourByte, CMYK, 4, YCC, 3, 0},
    {"B,G,R into RGB 444", KIND::kGeneric, BGR, 3, RGB, 3, 0},
    {"B,G,R into RGB 420", KIND::kResampled, BGR, 3, RGB, 3, 1},
    {"B,G,R into RGB 422", KIND::kResampled, BGR, 3, RGB, 3, 2},
    {"grey into YCbCr 444", KIND::kGeneric, GRAY, 1, YCC, 3, 0},
    {"grey into YCbCr 420", KIND::kResampled, GRAY, 1, YCC, 3, 1},
    {"grey into YCbCr 422", KIND::kResampled, GRAY, 1, YCC, 3, 2},
    {"grey into grey", KIND::kGeneric, GRAY, 1, GRAY, 1, 0},
    {"R,G,B into RGB 444", KIND::kGeneric, RGB, 3, RGB, 3, 0},
    {"CMYK into CMYK 444", KIND::kGeneric, CMYK, 4, CMYK, 4, 0},
    {"CMYK into CMYK 4204", KIND::kResampled, CMYK, 4, CMYK, 4, 3},
    {"CMYK into CMYK 4224", KIND::kResampled, CMYK, 4, CMYK, 4, 4},
    {"other 4 into 3, 444", KIND::kGeneric, OTHER, 4, OTHER, 3, 0},
    {"other 4 into 3, 420", KIND::kResampled, OTHER, 4, OTHER, 3, 1},
    {"other 5 into 4, 444", KIND::kGeneric, OTHER, 5, OTHER, 4, 0},
    {"other 5 into 4, 4224", KIND::kResampled, OTHER, 5, OTHER, 4, 4},
    {"other 2 into 2", KIND::kGeneric, OTHER, 2, OTHER, 2, 0},
    {"other 3 into 1", KIND::kGeneric, OTHER, 3, OTHER, 1, 0},
};

// Image sizes 1..33 each way; the pixel image is the JPEG size, or larger by
// `extra` columns and rows that the write must never read, or smaller (a
// negative `extra`): then only the pixels that exist are read, replicated.
struct IMAGE_SIZE {
  int32_t width;
  int32_t height;
  int32_t extra;
};

// Gives 66 sizes, a square and a w by 34 - w image for each w, so widths and heights fall on both
// sides of the 8, 16 and 32 pixel boundaries.
std::vector<IMAGE_SIZE> sizes() {
  std::vector<IMAGE_SIZE> out;
  for (int32_t w = 1; w <= 33; ++w) {
    out.push_back({w, w, 0});
    // Width 5 gets an image of 8x32 for a 5x29 JPEG; width 3 gets 1x29 for 3x31. The smaller
    // images never become empty: 3 is the least width that shrinks, and the last, 31, has height
    // 3, which leaves one row. Width 10 meets both conditions and grows.
    out.push_back({w, 34 - w, w % 5 == 0 ? 3 : (w % 7 == 3 ? -2 : 0)});
  }
  return out;
}

TEST(GenericInput, EveryMcuMatchesTheReferenceGather) {
  std::mt19937 random(11);
  for (const LAYOUT& l : kLayouts) {
    SCOPED_TRACE(l.name);
    for (const IMAGE_SIZE& s : sizes()) {
      for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " extra " << s.extra
                                        << (bottomUp ? " bottom-up" : " top-down"));
        INPUT_TEST_RECORD r;
        r.describeWrite(l.pixelColor, l.channels, l.jpegColor, l.components, l.code, s.width,
                        s.height);
        const int32_t pixelHeight = s.height + s.extra;
        // The visible size is the smaller of the JPEG and the pixel image, so this one reference
        // covers cropping as well as replication.
        IMAGE image{{}, s.width + s.extra, l.channels, std::min(s.width, s.width + s.extra),
                    std::min(s.height, pixelHeight)};
        image.bytes.resize(rmxtest::sizeProduct(image.width, pixelHeight, l.channels));
        for (uint8_t& b : image.bytes) b = static_cast<uint8_t>(random());
        // Row padding varies with the size: w by 34 - w images get 2, and squares get 0 or 2 as w
        // is even or odd.
        const int32_t pad = (s.width + s.height) % 4;
        r.storePixels(image.bytes, image.width, pixelHeight, l.channels, pad, bottomUp,
                      random);
        const MCU_INPUT_ROUTINE routine = routineOf(l);

        const int32_t mcuW = 8 * r->frame.max_h_sampling;
        const int32_t mcuH = 8 * r->frame.max_v_sampling;
        for (int32_t row = 0; row < r->mcu_rows; ++row) {
          for (int32_t column = 0; column < r->mcus_per_row; ++column) {
            SCOPED_TRACE(testing::Message() << "MCU " << column << "," << row);
            int16_t* blocks = r->mcu_blocks;
            // 0x5A5A is far outside what 8-bit pixels can give, so a sample that was never written
            // fails the comparison, and one written past the MCU's blocks fails the loop after it.
            for (int32_t i = 0; i < kMcuBufferBlocks * 64; ++i) blocks[i] = 0x5A5A;
            EXPECT_EQ(routine(r.get(), column, row, blocks), 0);
            const std::vector<int16_t> expected = referenceMcu(l, *r.get(), image, column, row);
            ASSERT_EQ(std::vector<int16_t>(blocks, blocks + expected.size()), expected);
            for (size_t i = expected.size(); i < kMcuBufferBlocks * 64; ++i) {
              ASSERT_EQ(blocks[i], 0x5A5A) << "sample " << i << " past the MCU's blocks";
            }
            // The cursor names the next MCU's top-left pixel, null past the image.
            const bool last = column == r->mcus_per_row - 1;
            // After the last column the cursor goes to the left edge of the next MCU row. The test
            // for null uses the visible size, so it can come early: a 17x17 JPEG over a 15x15
            // image with 8-pixel MCUs gives null after column 1, although column 2 follows.
            const int32_t nx = last ? 0 : (column + 1) * mcuW;
            const int32_t ny = last ? (row + 1) * mcuH : row * mcuH;
            const bool inside = nx < image.visibleWidth && ny < image.visibleHeight;
            // The line step is signed and the product is taken in ptrdiff_t, so the same sum
            // serves rows that run backwards in memory.
            const ptrdiff_t offset = static_cast<ptrdiff_t>(ny) * r->pixel_line_step +
                                     static_cast<ptrdiff_t>(nx) * l.channels;
            const uint8_t* next = inside ? r->pixel_buffer + offset : nullptr;
            ASSERT_EQ(r->stream.pixel_cursor, next);
          }
        }
      }
    }
  }
}

// Samples worked out by hand from the weights.
TEST(GenericInput, KnownColoursAndMeans) {
  struct CASE {
    const char* name;
    MCU_INPUT_ROUTINE routine;
    int32_t pixelColor, channels, jpegColor, components, code;
    std::vector<uint8_t> pixel;  // every pixel of the 8x8 image, or a 2x2 / 2x1 tile repeated
    int32_t tileWidth, tileHeight;
    std::vector<int16_t> expected;  // first sample of each component
  };
  // The 2x2 box shows the byte order: red comes from the third byte, 9 - 128 = -119, while the
  // first bytes 1, 2, 3, 4 average to 3 and give blue, the last component, as -125.
  const CASE cases[] = {
      {"red", readMcuFourByteToYcc, RGB, 4, YCC, 3, 0, {255, 0, 0, 9}, 1, 1, {-51, -43, 128}},
      {"blue", readMcuFourByteToYcc, RGB, 4, YCC, 3, 0, {0, 0, 255, 9}, 1, 1, {-99, 128, -21}},
      {"white", readMcuFourByteToYcc, RGB, 4, YCC, 3, 0, {255, 255, 255, 0}, 1, 1, {127, 0, 0}},
      {"black", readMcuFourByteToYcc, RGB, 4, YCC, 3, 0, {0, 0, 0, 255}, 1, 1, {-128, 0, 0}},
      {"grey 77", readMcuFourByteToYcc, RGB, 4, YCC, 3, 0, {77, 77, 77, 1}, 1, 1, {-51, 0, 0}},
      {"red to grey", readMcuColorToGray, RGB, 3, GRAY, 1, 0, {255, 0, 0}, 1, 1, {-51}},
      {"blue B,G,R to grey", readMcuColorToGray, BGR, 3, GRAY, 1, 0, {255, 0, 0}, 1, 1, {-99}},
      {"B,G,R into RGB", readMcuGeneric, BGR, 3, RGB, 3, 0, {10, 20, 30}, 1, 1, {-98, -108, -118}},
      {"2x2 box rounds half up", readMcuGenericResampled, BGR, 3, RGB, 3, 1,
       {1, 9, 9, 2, 9, 9, 3, 9, 9, 4, 9, 9}, 2, 2, {-119, -119, -125}},
      {"pair rounds half up", readMcuGenericResampled, GRAY, 1, GRAY, 1, 0, {1, 2}, 2, 1, {-126}},
      {"pair chroma of 2x1", readMcuGenericResampled, BGR, 3, RGB, 3, 2,
       {1, 5, 0, 2, 5, 0}, 2, 1, {-128, -123, -126}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    INPUT_TEST_RECORD r;
    // The first MCU lies wholly inside 16x16 pixels even with 2x2 sampling, so no replicated edge
    // enters the expected samples.
    r.describeWrite(c.pixelColor, c.channels, c.jpegColor, c.components, c.code, 16, 16);
    if (c.routine == readMcuGenericResampled && c.components == 1) {
      // A 2x1 grey frame is not a write's; it checks the pair mean alone.
      r.components[0].h_sampling = 1;
      // A maximum of 2 over a component factor of 1 makes each sample the mean of two neighbours.
      r->frame.max_h_sampling = 2;
    }
    std::vector<uint8_t> image(rmxtest::sizeProduct(16 * 16, c.channels));
    for (int32_t y = 0; y < 16; ++y) {
      for (int32_t x = 0; x < 16; ++x) {
        // Repeats the tile in both directions: with a 2x2 tile, pixel (3, 1) takes entry 1 * 2 + 1
        // = 3.
        const int32_t t = (y % c.tileHeight) * c.tileWidth + x % c.tileWidth;
        for (int32_t b = 0; b < c.channels; ++b) {
          image[static_cast<size_t>((16 * y + x) * c.channels + b)] =
              c.pixel[static_cast<size_t>(t * c.channels + b)];
        }
      }
    }
    std::mt19937 random(1);
    r.storePixels(image, 16, 16, c.channels, 0, false, random);
    c.routine(r.get(), 0, 0, r->mcu_blocks);
    // First sample of each component, components following their blocks.
    int32_t at = 0;
    for (int32_t k = 0; k < c.components; ++k) {
      EXPECT_EQ(r->mcu_blocks[at], c.expected[static_cast<size_t>(k)]) << "component " << k;
      // A component takes 64 samples for each of its blocks; in 4:2:0 the first has four, so the
      // second starts at 256 and the third at 320.
      at += 64 * r.components[k].h_sampling * r.components[k].v_sampling;
    }
  }
}

// The vector luma equals the scalar formula at the corners of the colour cube
// and at the values where its 16-bit sums come nearest to overflowing.
TEST(GenericInput, VectorLumaIsExact) {
  const uint8_t values[] = {0, 1, 127, 128, 129, 254, 255};
  INPUT_TEST_RECORD r;
  r.describeWrite(RGB, 4, YCC, 3, 0, 8, 8);
  std::vector<uint8_t> image(8 * 8 * 4);
  std::mt19937 random(3);
  size_t slot = 0;
  std::vector<std::array<uint8_t, 3>> colours;
  for (uint8_t red : values)
    for (uint8_t green : values)
      for (uint8_t blue : values) colours.push_back({red, green, blue});
  // Seven values per channel make 343 colours, tried 64 to an image. The sixth image holds the
  // last 23 and wraps round to fill its other 41 pixels.
  while (slot < colours.size()) {
    for (size_t i = 0; i < 64; ++i) {
      const auto& c = colours[(slot + i) % colours.size()];
      image[4 * i] = c[0];
      image[4 * i + 1] = c[1];
      image[4 * i + 2] = c[2];
    }
    r.storePixels(image, 8, 8, 4, 0, false, random);
    readMcuFourByteToYcc(r.get(), 0, 0, r->mcu_blocks);
    for (size_t i = 0; i < 64; ++i) {
      const auto& c = colours[(slot + i) % colours.size()];
      // In 4:4:4 the first block is luma and sample i belongs to pixel i. The two checks tie the
      // routine to the library's scalar formula and to the independent reference, so a shared
      // mistake in the first two still shows.
      ASSERT_EQ(r->mcu_blocks[i], lumaFromRgb(c[0], c[1], c[2]));
      ASSERT_EQ(r->mcu_blocks[i], refLuma(c[0], c[1], c[2]));
    }
    slot += 64;
  }
}

// A caller image of more than 2 GiB: the last MCUs lie more than 2^31 bytes
// from the first image row, above it in memory for a top-down buffer and below
// it for a bottom-up one. The rows end at an inaccessible page.
TEST(GenericInput, PixelOffsetsBeyondTwoGigabytes) {
  // The largest size a JPEG's 16-bit fields can hold, so 12000 rows suffice: the last MCU row
  // starts 11992 * 196605 = 2357687160 bytes from the first. The width is also 7 more than a
  // multiple of 8, which leaves a partial last MCU.
  constexpr int32_t kWidth = 65535;
  constexpr int32_t kRows = 12000;
  constexpr int32_t kStep = 3 * kWidth;
  static_assert(static_cast<int64_t>(kRows - 8) * kStep > INT32_MAX, "past 32-bit offsets");
  guarded::GUARDED_ROWS memory(kRows, kStep, kStep);
  const auto value = [](int32_t x, int32_t y, int32_t b) {
    return static_cast<uint8_t>(x * 31 + y * 7 + b * 50);
  };
  for (bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    // Maps an image row to its place in memory; bottom-up, image row 0 is the last row held.
    const auto imageRow = [&](int32_t y) { return memory.row(bottomUp ? kRows - 1 - y : y); };
    // Only the last 8 rows and 15 columns are filled, the partial MCU of 7 columns and the whole
    // one before it, since no other pixels are compared.
    for (int32_t y = kRows - 8; y < kRows; ++y) {
      for (int32_t x = kWidth - 15; x < kWidth; ++x) {
        for (int32_t b = 0; b < 3; ++b) imageRow(y)[3 * x + b] = value(x, y, b);
      }
    }
    INPUT_TEST_RECORD r;
    r.describeWrite(BGR, 3, RGB, 3, 0, kWidth, kRows);
    // The pixel fields are set by hand so that the routine reads these rows in place. Bottom-up
    // takes a negative height and a negative step, with the buffer still naming image row 0.
    r->pixel_width = kWidth;
    r->pixel_height = bottomUp ? -kRows : kRows;
    r->pixel_line_step = bottomUp ? -kStep : kStep;
    r->pixel_buffer = imageRow(0);
    // The last MCU of the second-last row moves the cursor to the last MCU row.
    readMcuGeneric(r.get(), r->mcus_per_row - 1, r->mcu_rows - 2, r->mcu_blocks);
    EXPECT_EQ(r->stream.pixel_cursor, imageRow(kRows - 8));
    readMcuGeneric(r.get(), r->mcus_per_row - 1, r->mcu_rows - 1, r->mcu_blocks);
    EXPECT_EQ(r->stream.pixel_cursor, nullptr);
    // Seven visible columns; the eighth repeats the seventh.
    for (int32_t c = 0; c < 3; ++c) {
      for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
          // The visible part starts at column kWidth - 7 and x stops at 6, which repeats the last
          // pixel. 2 - c turns B,G,R bytes into R, G, B components.
          const int32_t expected = value(kWidth - 7 + std::min(x, 6), kRows - 8 + y, 2 - c) - 128;
          ASSERT_EQ(r->mcu_blocks[64 * c + 8 * y + x], expected) << c << " " << x << "," << y;
        }
      }
    }
    // A specialised routine reads the whole MCU before it straight from the
    // caller's rows: the same blocks as the same pixels in a buffer of their own.
    INPUT_TEST_RECORD alone;
    alone.describeWrite(BGR, 3, YCC, 3, 0, 8, 8);
    std::vector<uint8_t> pixels(8 * 24);
    for (int32_t y = 0; y < 8; ++y) std::copy_n(imageRow(kRows - 8 + y) + 3 * (kWidth - 15), 24, pixels.data() + 24 * y);
    alone->pixel_width = 8;
    alone->pixel_height = 8;
    alone->pixel_line_step = 24;
    alone->pixel_buffer = pixels.data();
    ASSERT_EQ(readMcuBgrToYcc444(alone.get(), 0, 0, alone->mcu_blocks), 0);
    // The record is described afresh for a YCbCr frame, and the pixel fields are set again after
    // that.
    r.describeWrite(BGR, 3, YCC, 3, 0, kWidth, kRows);
    r->pixel_width = kWidth;
    r->pixel_height = bottomUp ? -kRows : kRows;
    r->pixel_line_step = bottomUp ? -kStep : kStep;
    r->pixel_buffer = imageRow(0);
    // Column mcus_per_row - 2 starts at pixel kWidth - 15, and all its 8 columns exist, so nothing
    // is replicated. The cursor must then stand 8 pixels on, at the partial last MCU.
    ASSERT_EQ(readMcuBgrToYcc444(r.get(), r->mcus_per_row - 2, r->mcu_rows - 1, r->mcu_blocks), 0);
    EXPECT_EQ(r->stream.pixel_cursor, imageRow(kRows - 8) + 3 * (kWidth - 7));
    // 192 samples are the three 8x8 blocks of a 4:4:4 MCU.
    EXPECT_TRUE(std::equal(alone->mcu_blocks, alone->mcu_blocks + 192, r->mcu_blocks));
  }
}

}  // namespace
