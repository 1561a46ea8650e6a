// Box upsampling of the generic output path when a component's factors do not
// divide the MCU (T.81 allows, say, vertical factors 3 and 2): every pixel must
// come from the image, none from whatever the staging memory held before.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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
