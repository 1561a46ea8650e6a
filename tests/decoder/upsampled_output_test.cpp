// Box upsampling of the generic output path when a component's factors do not
// divide the MCU (T.81 allows, say, vertical factors 3 and 2): every pixel must
// come from the image, none from whatever the staging memory held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/upsampled_output.h"
#include "decoder_test_record.h"
#include "support/fake_platform.h"
#include "support/jpeg_builder.h"
#include "support/rmx_decode.h"

TEST(UpsampledOutput, FactorsThatDoNotDivideTheMcuFillEveryPixel) {
  // Flat images: every pixel of each component has one level, so any sampling
  // gives the pixels of the same image with factors that divide (3x1, 1x1, 1x1,
  // also through this path).
  jpegbuild::FLAT_IMAGE flat;
  flat.width = 45;
  flat.height = 53;
  flat.levels = {40, -30, 25};
  flat.components = {{1, 3, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  const rmxtest::DECODED expected = rmxtest::decode(jpegbuild::flatImage(flat));
  ASSERT_EQ(expected.status, 0);

  const std::vector<std::vector<jpegbuild::COMPONENT>> samplings = {
      {{1, 2, 2, 0}, {2, 1, 3, 0}, {3, 1, 1, 0}},  // vertical 2 and 3 under a maximum of 3
      {{1, 3, 1, 0}, {2, 2, 1, 0}, {3, 1, 1, 0}},  // horizontal 3 and 2
      {{1, 1, 3, 0}, {2, 1, 2, 0}, {3, 1, 1, 0}},
  };
  for (const auto& components : samplings) {
    flat.components = components;
    const std::vector<uint8_t> jpeg = jpegbuild::flatImage(flat);
    for (const bool interrupts : {false, true}) {
      rmxtest::DECODE_OPTIONS options;
      options.interrupt_every_mcu = interrupts;
      const rmxtest::DECODED got = rmxtest::decode(jpeg, options);
      ASSERT_EQ(got.status, 0);
      EXPECT_TRUE(got.pixels == expected.pixels)
          << "Y " << int(components[0].h) << "x" << int(components[0].v) << ", Cb "
          << int(components[1].h) << "x" << int(components[1].v);
    }
  }
}

// The same images into the other layouts the generic path serves (four-byte
// C,M,Y,K pixels converted in place, grey from the luma alone), at the reduced
// sizes, from memory and from a file: each read equals the one of the image
// whose factors divide. A read fuzzer found C,M,Y,K pixels of such an image
// differing between a file and a memory read of the same bytes.
TEST(UpsampledOutput, FactorsThatDoNotDivideTheMcuInEveryLayoutAndSize) {
  jpegbuild::FLAT_IMAGE flat;
  flat.width = 37;
  flat.height = 29;
  flat.levels = {-50, 20, 35};
  flat.components = {{1, 3, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  const std::vector<uint8_t> dividing = jpegbuild::flatImage(flat);
  flat.components = {{1, 2, 2, 0}, {2, 3, 1, 0}, {3, 1, 1, 0}};
  const std::vector<uint8_t> fractional = jpegbuild::flatImage(flat);
  TEMP_FILE file("fractional_sampling");
  file.write(fractional.data(), fractional.size());

  struct LAYOUT {
    int32_t channels;
    int32_t color;
  };
  for (const LAYOUT layout : {LAYOUT{4, RMX_COLOR_CMYK}, LAYOUT{3, RMX_COLOR_RGB}, LAYOUT{1, RMX_COLOR_GRAY}}) {
    for (const int32_t scale : {1, 2, 4, 8}) {
      rmxtest::DECODE_OPTIONS options;
      options.pixel_channels = layout.channels;
      options.pixel_color = layout.color;
      options.scale = scale;
      const rmxtest::DECODED expected = rmxtest::decode(dividing, options);
      ASSERT_EQ(expected.status, 0);
      for (const bool fromFile : {false, true}) {
        options.file = fromFile ? file.path() : "";
        const rmxtest::DECODED got = rmxtest::decode(fractional, options);
        ASSERT_EQ(got.status, 0);
        EXPECT_TRUE(got.pixels == expected.pixels)
            << layout.channels << " channels, 1/" << scale << (fromFile ? ", file" : ", memory");
      }
    }
  }
}

namespace {

// A three-component image whose blocks each hold one DC level (quantiser 1, so
// every sample of block (bx, by) of component c is blockLevel(c, bx, by)), with
// an Adobe segment saying the components are R, G, B (transform 0: each pixel
// channel shows its component's sample unconverted) or Y, Cb, Cr (transform 1).
// Its scans carry the components `scans` lists, each scan one or more of them.
int32_t blockLevel(size_t component, int32_t bx, int32_t by) {
  return (bx * 37 + by * 53 + static_cast<int32_t>(component) * 71) % 201 - 100;
}

std::vector<uint8_t> leveledBlocks(uint16_t width, uint16_t height,
                                   const std::vector<jpegbuild::COMPONENT>& components,
                                   const std::vector<std::vector<size_t>>& scans, uint8_t adobeTransform = 0) {
  int32_t maxH = 1, maxV = 1;
  for (const jpegbuild::COMPONENT& c : components) {
    maxH = std::max<int32_t>(maxH, c.h);
    maxV = std::max<int32_t>(maxV, c.v);
  }
  jpegbuild::BUILDER b;
  b.soi().segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, adobeTransform});
  b.dqt(0).dhtStandard(0).sof(0xC0, 8, height, width, components);
  for (const std::vector<size_t>& members : scans) {
    std::vector<jpegbuild::JPEG_SCAN_COMPONENT> header;
    for (size_t k : members) header.push_back({components[k].id, 0, 0});
    b.sos(header);
    std::vector<int32_t> differences;
    std::vector<int32_t> predictors(components.size(), 0);
    const auto code = [&](size_t k, int32_t bx, int32_t by) {
      differences.push_back(8 * blockLevel(k, bx, by) - predictors[k]);
      predictors[k] = 8 * blockLevel(k, bx, by);
    };
    if (members.size() == 1) {
      // The component's own blocks (T.81 A.1.1, A.2.2), in raster order.
      const size_t k = members[0];
      const int32_t across = ((width * components[k].h + maxH - 1) / maxH + 7) / 8;
      const int32_t down = ((height * components[k].v + maxV - 1) / maxV + 7) / 8;
      for (int32_t by = 0; by < down; ++by) {
        for (int32_t bx = 0; bx < across; ++bx) code(k, bx, by);
      }
    } else {
      // The frame's MCUs, each with every member's h x v blocks (T.81 A.2.3).
      const int32_t perRow = (width + 8 * maxH - 1) / (8 * maxH);
      const int32_t rows = (height + 8 * maxV - 1) / (8 * maxV);
      for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < perRow; ++column) {
          for (size_t k : members) {
            for (int32_t vy = 0; vy < components[k].v; ++vy) {
              for (int32_t hx = 0; hx < components[k].h; ++hx) {
                code(k, column * components[k].h + hx, row * components[k].v + vy);
              }
            }
          }
        }
      }
    }
    b.dcBlocks(differences);
  }
  return b.eoi().data();
}

std::vector<uint8_t> leveledBlocks(uint16_t width, uint16_t height,
                                   const std::vector<jpegbuild::COMPONENT>& components,
                                   bool oneScanPerComponent) {
  std::vector<std::vector<size_t>> scans(oneScanPerComponent ? components.size() : 1);
  for (size_t k = 0; k < components.size(); ++k) scans[oneScanPerComponent ? k : 0].push_back(k);
  return leveledBlocks(width, height, components, scans);
}

}  // namespace

// Every output pixel (X, Y) shows, of a component with factors h x v under the
// largest Hmax x Vmax, the sample (X * h / Hmax, Y * v / Vmax) (T.81 A.1.1), at
// every read size (8 / scale samples a block), whether the components come in
// one scan or one scan each, whole, interrupted after every MCU, as a region,
// from memory or a file. Components read one scan each were placed on a grid of
// 8 * (Hmax / h) pixels rounded down, leaving part of the image unwritten with
// status 0. {3x3, 2x2, 1x1} needs 14 blocks an MCU: only its one-component
// scans can be read.
TEST(UpsampledOutput, EveryPixelShowsTheSampleItFallsOnInEitherScanLayout) {
  struct CASE {
    uint16_t width, height;
    std::vector<jpegbuild::COMPONENT> components;
  };
  const CASE cases[] = {
      {61, 19, {{1, 3, 1, 0}, {2, 2, 1, 0}, {3, 1, 1, 0}}},
      {45, 53, {{1, 2, 2, 0}, {2, 1, 3, 0}, {3, 1, 1, 0}}},
      {70, 66, {{1, 3, 3, 0}, {2, 2, 2, 0}, {3, 1, 1, 0}}},
      {83, 41, {{1, 4, 1, 0}, {2, 3, 2, 0}, {3, 1, 1, 0}}},
  };
  for (const CASE& c : cases) {
    int32_t maxH = 1, maxV = 1;
    for (const jpegbuild::COMPONENT& k : c.components) {
      maxH = std::max<int32_t>(maxH, k.h);
      maxV = std::max<int32_t>(maxV, k.v);
    }
    for (const bool oneScanPerComponent : {true, false}) {
      int32_t blocksPerMcu = 0;
      for (const jpegbuild::COMPONENT& k : c.components) blocksPerMcu += k.h * k.v;
      if (!oneScanPerComponent && blocksPerMcu > 10) continue;
      const std::vector<uint8_t> jpeg = leveledBlocks(c.width, c.height, c.components, oneScanPerComponent);
      TEMP_FILE file("leveled_blocks");
      file.write(jpeg.data(), jpeg.size());
      for (const int32_t scale : {1, 2, 4, 8}) {
        const int32_t edge = 8 / scale;
        const int32_t width = (c.width + scale - 1) / scale;
        const int32_t height = (c.height + scale - 1) / scale;
        // The region: the middle of the image, edges off every block grid.
        const int32_t region[4] = {width / 3 + 1, height / 4 + 1, width - width / 5, height - 1};
        struct READ {
          bool interrupts, fromFile, inRegion;
        };
        for (const READ read : {READ{false, false, false}, READ{true, false, false}, READ{false, true, false},
                                READ{false, false, true}, READ{false, true, true}}) {
          rmxtest::DECODE_OPTIONS options;
          options.pixel_color = RMX_COLOR_RGB;
          options.scale = scale;
          options.interrupt_every_mcu = read.interrupts;
          options.file = read.fromFile ? file.path() : "";
          const int32_t left = read.inRegion ? region[0] : 0;
          const int32_t top = read.inRegion ? region[1] : 0;
          const int32_t right = read.inRegion ? region[2] : width;
          const int32_t bottom = read.inRegion ? region[3] : height;
          if (read.inRegion) std::copy(region, region + 4, options.region);
          const rmxtest::DECODED got = rmxtest::decode(jpeg, options);
          const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                   (oneScanPerComponent ? ", one scan each" : ", interleaved") + ", 1/" +
                                   std::to_string(scale) + (read.interrupts ? ", interrupted" : "") +
                                   (read.fromFile ? ", file" : "") + (read.inRegion ? ", region" : "");
          // A region read of one-scan-per-component images ends with its last scan's 0.
          ASSERT_EQ(got.status, read.inRegion && !oneScanPerComponent ? 2 : 0) << what;
          ASSERT_EQ(got.pixels.size(), static_cast<size_t>(3 * (right - left) * (bottom - top))) << what;
          int32_t wrong = 0;
          for (int32_t y = top; y < bottom; ++y) {
            for (int32_t x = left; x < right; ++x) {
              for (size_t k = 0; k < 3; ++k) {
                const int32_t bx = x * c.components[k].h / maxH / edge;
                const int32_t by = y * c.components[k].v / maxV / edge;
                const uint8_t expected = static_cast<uint8_t>(128 + blockLevel(k, bx, by));
                const size_t at = 3 * static_cast<size_t>((y - top) * (right - left) + (x - left)) + k;
                if (got.pixels[at] != expected && wrong++ < 3) {
                  ADD_FAILURE() << what << ": pixel " << x << "," << y << " channel " << k << " is "
                                << int(got.pixels[at]) << ", not " << int(expected);
                }
              }
            }
          }
          EXPECT_EQ(wrong, 0) << what;
        }
      }
    }
  }
}

// Packed Y Cb Y Cr pixels of a 4:2:2 image whose scans carry several
// components each (T.81 allows up to four a scan): Y then Cb and Cr together,
// Y and Cb together then Cr, in either order, give the bytes of one interleaved
// scan of the same blocks, whole, interrupted after every MCU, smoothed, as a
// region and at half size. Such scans were written with their first
// component's first block alone, luma every 8 pixels: half the luma misplaced,
// half the chroma never written, with status 0.
TEST(UpsampledOutput, PackedPixelsFromScansOfSeveralComponentsEqualOneInterleavedScan) {
  const uint16_t width = 45;
  const uint16_t height = 29;
  const std::vector<jpegbuild::COMPONENT> s422 = {{1, 2, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  const std::vector<uint8_t> interleaved = leveledBlocks(width, height, s422, {{0, 1, 2}}, 1);
  const std::vector<std::vector<std::vector<size_t>>> forms = {
      {{0}, {1, 2}}, {{0, 1}, {2}}, {{1, 2}, {0}}, {{2}, {0, 1}}};
  struct READ {
    const char* name;
    bool interrupts;
    int32_t smooth;
    int32_t scale;
    bool inRegion;
  };
  const READ reads[] = {{"whole", false, 0, 1, false},    {"interrupted", true, 0, 1, false},
                        {"smoothed", false, 1, 1, false}, {"region", false, 0, 1, true},
                        {"half size", false, 0, 2, false}};
  for (const auto& form : forms) {
    const std::vector<uint8_t> jpeg = leveledBlocks(width, height, s422, form, 1);
    for (const READ& read : reads) {
      rmxtest::DECODE_OPTIONS options;
      options.pixel_channels = 2;
      options.pixel_color = RMX_COLOR_YCBCR;
      options.interrupt_every_mcu = read.interrupts;
      options.smooth_upsampling = read.smooth;
      options.scale = read.scale;
      if (read.inRegion) {
        const int32_t region[4] = {5, 3, 38, 27};
        std::copy(region, region + 4, options.region);
      }
      const rmxtest::DECODED expected = rmxtest::decode(interleaved, options);
      ASSERT_EQ(expected.status, read.inRegion ? RMX_STATUS_ROI_SUCCESS : 0) << read.name;
      const rmxtest::DECODED got = rmxtest::decode(jpeg, options);
      const std::string what = std::string(read.name) + ", scans of " + std::to_string(form[0].size()) +
                               " then " + std::to_string(form[1].size()) + " components, first " +
                               std::to_string(form[0][0]);
      // A region read of a multi-scan image ends with its last scan's 0.
      ASSERT_EQ(got.status, 0) << what;
      EXPECT_TRUE(got.pixels == expected.pixels) << what;
    }
  }
}

// Chroma scans of a 4:2:2 image into packed Y Cb Y Cr, 15 pixels wide with a
// row pad of 2 bytes: the chroma block of the first 16-pixel MCU column covers
// pixels 0..14, and no byte goes to the missing pixel 15 or the pad, whether Cb
// and Cr come one scan each or together. Luma keeps what the buffer held.
TEST(UpsampledOutput, PackedChromaStaysInsideOddWidths) {
  for (const bool together : {false, true}) {
    TEST_RECORD r;
    r.setFrame(15, 8, {2, 1, 1, 1, 1, 1});
    r->frame.max_h_sampling = 2;
    r->frame.max_v_sampling = 1;
    r->pixel_color = RMX_COLOR_YCBCR;
    r.setPixels(15, 8, 2, 0xAA, 2);
    const auto flatBlock = [&](int32_t b, int16_t sample) {
      for (int16_t& v : r.blocks()[b].v) v = sample;
    };
    if (together) {
      r.scan.scan_component_count = 2;
      r.scanComponents[0] = {1, 1, 1, nullptr, nullptr, nullptr};
      r.scanComponents[1] = {2, 1, 1, nullptr, nullptr, nullptr};
      flatBlock(0, 200);
      flatBlock(1, -200);
      writeComponentToYcbycr(r.get(), 0, 0);
    } else {
      r.scan.scan_component_count = 1;
      for (const int32_t component : {1, 2}) {
        r.scanComponents[0] = {component, 1, 1, nullptr, nullptr, nullptr};
        flatBlock(0, component == 1 ? 200 : -200);
        writeComponentToYcbycr(r.get(), 0, 0);
      }
    }
    for (int32_t y = 0; y < 8; ++y) {
      const uint8_t* line = &r.pixels[static_cast<size_t>(y) * 32];
      for (int32_t x = 0; x < 15; ++x) {
        EXPECT_EQ(line[2 * x], 0xAA) << together;                   // luma not written by chroma scans
        EXPECT_EQ(line[2 * x + 1], (x & 1) ? 0 : 255) << together;  // Cb 200 -> 255, Cr -200 -> 0
      }
      EXPECT_EQ(line[30], 0xAA) << together;  // the row's pad: no Cr byte for the missing pixel 15
      EXPECT_EQ(line[31], 0xAA) << together;
    }
  }
}
