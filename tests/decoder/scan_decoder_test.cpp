// The sequential scan decoder Huffman-decodes runs of MCUs in one go with the
// bit window kept between them, then transforms and outputs each. A read that
// stops after every MCU decodes them one by one: both must give the same
// statuses and pixels on every layout, across restart boundaries, stuffed bytes,
// data that ends inside a run and reads from a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/rmx_decode.h"
#include "support/rmx_encode.h"

namespace {

// Noise over gradients at quality 97: long blocks with many 0xFF bytes to stuff.
std::vector<uint8_t> noisyPixels(int32_t width, int32_t height, int32_t channels) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
  uint32_t state = 12345;
  for (size_t i = 0; i < pixels.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const size_t x = (i / channels) % width;
    pixels[i] = static_cast<uint8_t>((x * 3 + (state >> 27)) + ((state >> 20) & 1 ? 60 : 0));
  }
  return pixels;
}

struct Layout {
  const char* name;
  int32_t channels;
  int32_t color;
  int32_t subsampling;
};

}  // namespace

TEST(ScanDecoder, RunsOfMcusDecodeAsOneByOne) {
  const Layout layouts[] = {
      {"grey", 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE},
      {"4:2:0", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420},
      {"4:4:4", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_NONE},
      {"4:2:2", 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_422},
  };
  for (const Layout& layout : layouts) {
    // Restart intervals shorter and longer than a run, one not dividing the MCU count.
    for (const int32_t interval : {0, 1, 5, 37}) {
      rmxtest::WriteRequest request;
      request.pixel_width = 203;
      request.pixel_height = 77;
      request.pixel_channels = layout.channels;
      request.pixel_color = layout.channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_RGB;
      request.pixels = noisyPixels(request.pixel_width, request.pixel_height, layout.channels);
      request.jpeg_channels = layout.channels;
      request.jpeg_color = layout.color;
      request.jpeg_subsampling = layout.subsampling;
      request.quality = 97;
      request.restart_interval = interval;
      const rmxtest::WriteResult written = rmxtest::writeJpeg(request);
      ASSERT_EQ(written.status, 0) << layout.name;
      ASSERT_GT(written.jpeg.size(), 8000u) << layout.name;

      // Whole, and cut inside the data at a few places (the read fails with the
      // pixels decoded so far).
      const size_t whole = written.jpeg.size();
      for (const size_t size : {whole, whole / 2, whole / 2 + 1, whole - 700}) {
        const std::string what = std::string(layout.name) + ", restart " +
                                 std::to_string(interval) + ", " + std::to_string(size) + " bytes";
        std::vector<uint8_t> jpeg(written.jpeg.begin(), written.jpeg.begin() + size);
        rmxtest::DecodeOptions options;  // grey into grey, colour into BGR
        const rmxtest::Decoded runs = rmxtest::decode(jpeg, options);
        if (size == whole) {
          ASSERT_EQ(runs.status, 0) << what;
        }
        options.interrupt_every_mcu = true;
        const rmxtest::Decoded oneByOne = rmxtest::decode(jpeg, options);
        EXPECT_EQ(runs.status, oneByOne.status) << what;
        EXPECT_TRUE(runs.pixels == oneByOne.pixels) << what;

        TempFile file("scan_runs");
        file.write(jpeg.data(), jpeg.size());
        options.interrupt_every_mcu = false;
        options.file = file.path();
        const rmxtest::Decoded fromFile = rmxtest::decode(jpeg, options);
        if (size == whole) {
          EXPECT_EQ(fromFile.status, 0) << what;
          EXPECT_TRUE(fromFile.pixels == runs.pixels) << what;
        }
      }
    }
  }
}
