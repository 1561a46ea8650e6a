// Box upsampling of the generic output path when a component's factors do not
// divide the MCU (T.81 allows, say, vertical factors 3 and 2): every pixel must
// come from the image, none from whatever the staging memory held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/jpeg_builder.h"
#include "support/rmx_decode.h"

TEST(UpsampledOutput, FactorsThatDoNotDivideTheMcuFillEveryPixel) {
  // Flat images: every pixel of each component has one level, so any sampling
  // gives the pixels of the same image with factors that divide (3x1, 1x1, 1x1,
  // also through this path).
  jpegbuild::FlatImage flat;
  flat.width = 45;
  flat.height = 53;
  flat.levels = {40, -30, 25};
  flat.components = {{1, 3, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  const rmxtest::Decoded expected = rmxtest::decode(jpegbuild::flatImage(flat));
  ASSERT_EQ(expected.status, 0);

  const std::vector<std::vector<jpegbuild::Component>> samplings = {
      {{1, 2, 2, 0}, {2, 1, 3, 0}, {3, 1, 1, 0}},  // vertical 2 and 3 under a maximum of 3
      {{1, 3, 1, 0}, {2, 2, 1, 0}, {3, 1, 1, 0}},  // horizontal 3 and 2
      {{1, 1, 3, 0}, {2, 1, 2, 0}, {3, 1, 1, 0}},
  };
  for (const auto& components : samplings) {
    flat.components = components;
    const std::vector<uint8_t> jpeg = jpegbuild::flatImage(flat);
    for (const bool interrupts : {false, true}) {
      rmxtest::DecodeOptions options;
      options.interrupt_every_mcu = interrupts;
      const rmxtest::Decoded got = rmxtest::decode(jpeg, options);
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
  jpegbuild::FlatImage flat;
  flat.width = 37;
  flat.height = 29;
  flat.levels = {-50, 20, 35};
  flat.components = {{1, 3, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  const std::vector<uint8_t> dividing = jpegbuild::flatImage(flat);
  flat.components = {{1, 2, 2, 0}, {2, 3, 1, 0}, {3, 1, 1, 0}};
  const std::vector<uint8_t> fractional = jpegbuild::flatImage(flat);
  TempFile file("fractional_sampling");
  file.write(fractional.data(), fractional.size());

  struct Layout {
    int32_t channels;
    int32_t color;
  };
  for (const Layout layout : {Layout{4, RMX_COLOR_CMYK}, Layout{3, RMX_COLOR_RGB}, Layout{1, RMX_COLOR_GRAY}}) {
    for (const int32_t scale : {1, 2, 4, 8}) {
      rmxtest::DecodeOptions options;
      options.pixel_channels = layout.channels;
      options.pixel_color = layout.color;
      options.scale = scale;
      const rmxtest::Decoded expected = rmxtest::decode(dividing, options);
      ASSERT_EQ(expected.status, 0);
      for (const bool fromFile : {false, true}) {
        options.file = fromFile ? file.path() : "";
        const rmxtest::Decoded got = rmxtest::decode(fractional, options);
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
// an Adobe segment saying the components are R, G, B: each pixel channel shows
// its component's sample unconverted. Read in one interleaved scan or in one
// scan per component.
int32_t blockLevel(size_t component, int32_t bx, int32_t by) {
  return (bx * 37 + by * 53 + static_cast<int32_t>(component) * 71) % 201 - 100;
}

std::vector<uint8_t> leveledBlocks(uint16_t width, uint16_t height,
                                   const std::vector<jpegbuild::Component>& components,
                                   bool oneScanPerComponent) {
  int32_t maxH = 1, maxV = 1;
  for (const jpegbuild::Component& c : components) {
    maxH = std::max<int32_t>(maxH, c.h);
    maxV = std::max<int32_t>(maxV, c.v);
  }
  jpegbuild::Builder b;
  b.soi().segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0});
  b.dqt(0).dhtStandard(0).sof(0xC0, 8, height, width, components);
  if (oneScanPerComponent) {
    for (size_t k = 0; k < components.size(); ++k) {
      // The component's own blocks (T.81 A.1.1, A.2.2), in raster order.
      const int32_t across = ((width * components[k].h + maxH - 1) / maxH + 7) / 8;
      const int32_t down = ((height * components[k].v + maxV - 1) / maxV + 7) / 8;
      std::vector<int32_t> differences;
      int32_t predictor = 0;
      for (int32_t by = 0; by < down; ++by) {
        for (int32_t bx = 0; bx < across; ++bx) {
          differences.push_back(8 * blockLevel(k, bx, by) - predictor);
          predictor = 8 * blockLevel(k, bx, by);
        }
      }
      b.sos({{components[k].id, 0, 0}}).dcBlocks(differences);
    }
    return b.eoi().data();
  }
  std::vector<jpegbuild::ScanComponent> header;
  for (const jpegbuild::Component& c : components) header.push_back({c.id, 0, 0});
  b.sos(header);
  const int32_t perRow = (width + 8 * maxH - 1) / (8 * maxH);
  const int32_t rows = (height + 8 * maxV - 1) / (8 * maxV);
  std::vector<int32_t> differences;
  std::vector<int32_t> predictors(components.size(), 0);
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = 0; column < perRow; ++column) {
      for (size_t k = 0; k < components.size(); ++k) {
        for (int32_t vy = 0; vy < components[k].v; ++vy) {
          for (int32_t hx = 0; hx < components[k].h; ++hx) {
            const int32_t dc = 8 * blockLevel(k, column * components[k].h + hx, row * components[k].v + vy);
            differences.push_back(dc - predictors[k]);
            predictors[k] = dc;
          }
        }
      }
    }
  }
  return b.dcBlocks(differences).eoi().data();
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
  struct Case {
    uint16_t width, height;
    std::vector<jpegbuild::Component> components;
  };
  const Case cases[] = {
      {61, 19, {{1, 3, 1, 0}, {2, 2, 1, 0}, {3, 1, 1, 0}}},
      {45, 53, {{1, 2, 2, 0}, {2, 1, 3, 0}, {3, 1, 1, 0}}},
      {70, 66, {{1, 3, 3, 0}, {2, 2, 2, 0}, {3, 1, 1, 0}}},
      {83, 41, {{1, 4, 1, 0}, {2, 3, 2, 0}, {3, 1, 1, 0}}},
  };
  for (const Case& c : cases) {
    int32_t maxH = 1, maxV = 1;
    for (const jpegbuild::Component& k : c.components) {
      maxH = std::max<int32_t>(maxH, k.h);
      maxV = std::max<int32_t>(maxV, k.v);
    }
    for (const bool oneScanPerComponent : {true, false}) {
      int32_t blocksPerMcu = 0;
      for (const jpegbuild::Component& k : c.components) blocksPerMcu += k.h * k.v;
      if (!oneScanPerComponent && blocksPerMcu > 10) continue;
      const std::vector<uint8_t> jpeg = leveledBlocks(c.width, c.height, c.components, oneScanPerComponent);
      TempFile file("leveled_blocks");
      file.write(jpeg.data(), jpeg.size());
      for (const int32_t scale : {1, 2, 4, 8}) {
        const int32_t edge = 8 / scale;
        const int32_t width = (c.width + scale - 1) / scale;
        const int32_t height = (c.height + scale - 1) / scale;
        // The region: the middle of the image, edges off every block grid.
        const int32_t region[4] = {width / 3 + 1, height / 4 + 1, width - width / 5, height - 1};
        struct Read {
          bool interrupts, fromFile, inRegion;
        };
        for (const Read read : {Read{false, false, false}, Read{true, false, false}, Read{false, true, false},
                                Read{false, false, true}, Read{false, true, true}}) {
          rmxtest::DecodeOptions options;
          options.pixel_color = RMX_COLOR_RGB;
          options.scale = scale;
          options.interrupt_every_mcu = read.interrupts;
          options.file = read.fromFile ? file.path() : "";
          const int32_t left = read.inRegion ? region[0] : 0;
          const int32_t top = read.inRegion ? region[1] : 0;
          const int32_t right = read.inRegion ? region[2] : width;
          const int32_t bottom = read.inRegion ? region[3] : height;
          if (read.inRegion) std::copy(region, region + 4, options.region);
          const rmxtest::Decoded got = rmxtest::decode(jpeg, options);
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
