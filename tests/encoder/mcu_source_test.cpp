// The MCU source on both builds: raw sample planes give the blocks the same
// samples give as pixels, so a write codes both to the same bytes: a run at a
// time, stopped after every MCU, with restart intervals, into a buffer too small
// for the image; and progressive.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/noise_bytes.h"
#include "support/rmx_encode.h"
#include "support/sizes.h"

namespace {

using rmxtest::WRITE_REQUEST;
using rmxtest::WRITE_RESULT;

// Layouts whose input routine only takes each byte less 128 (every component
// 1x1, no conversion), and the planes that hold the same samples: the pixel
// image completed to whole MCUs by repeating its last column and row.
struct LAYOUT {
  const char* name;
  int32_t color;
  int32_t channels;
};

struct PLANE_SET {
  std::vector<std::vector<int16_t>> storage;
  RAW_PLANES raw{};
};

void planesOf(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t channels, PLANE_SET* out) {
  const int32_t planeWidth = (width + 7) / 8 * 8;
  const int32_t planeHeight = (height + 7) / 8 * 8;
  out->storage.assign(static_cast<size_t>(channels), std::vector<int16_t>(rmxtest::sizeProduct(planeWidth, planeHeight)));
  out->raw = RAW_PLANES{};
  out->raw.plane_kind = RMX_PLANE_KIND_SAMPLES;
  for (int32_t c = 0; c < channels; ++c) {
    std::vector<int16_t>& plane = out->storage[static_cast<size_t>(c)];
    for (int32_t y = 0; y < planeHeight; ++y) {
      for (int32_t x = 0; x < planeWidth; ++x) {
        const int32_t at = (std::min(y, height - 1) * width + std::min(x, width - 1)) * channels + c;
        plane[rmxtest::sizeProduct(y, planeWidth) + static_cast<size_t>(x)] = pixels[static_cast<size_t>(at)];
      }
    }
    out->raw.planes[c] = plane.data();
  }
}

TEST(McuSource, RawSamplesCodeAsThePixelsTheyEqual) {
  const LAYOUT layouts[] = {
      {"grey", RMX_COLOR_GRAY, 1},
      {"three channels", RMX_COLOR_YCBCR, 3},
      {"four channels", RMX_COLOR_CMYK, 4},
  };
  constexpr int32_t kWidth = 59, kHeight = 21;  // partial MCUs at the right and bottom
  for (const LAYOUT& l : layouts) {
    WRITE_REQUEST pixels;
    pixels.pixel_width = kWidth;
    pixels.pixel_height = kHeight;
    pixels.pixel_color = l.color;
    pixels.pixel_channels = l.channels;
    pixels.jpeg_color = l.color;
    pixels.jpeg_channels = l.channels;
    pixels.quality = 95;
    pixels.pixels = rmxtest::noiseBytes(rmxtest::sizeProduct(kWidth * kHeight, l.channels), 5);
    PLANE_SET planes;
    planesOf(pixels.pixels, kWidth, kHeight, l.channels, &planes);
    WRITE_REQUEST raw = pixels;
    raw.pixels.clear();
    raw.raw_planes = &planes.raw;
    struct RUN_VARIANT {
      const char* name;
      int32_t restart_interval;
      bool interrupt_every_mcu;
      bool short_buffer;
      int32_t progressive_scan_count;
    };
    const RUN_VARIANT variants[] = {
        {"runs", 0, false, false, 0},
        {"runs and restarts", 3, false, false, 0},
        {"stopped after every MCU", 3, true, false, 0},
        {"a buffer too small", 0, false, true, 0},
        {"progressive", 0, false, false, 1},
    };
    for (const RUN_VARIANT& v : variants) {
      SCOPED_TRACE(testing::Message() << l.name << ", " << v.name);
      for (WRITE_REQUEST* r : {&pixels, &raw}) {
        r->restart_interval = v.restart_interval;
        r->interrupt_every_mcu = v.interrupt_every_mcu;
        r->progressive_scan_count = v.progressive_scan_count;
        r->buffer_size = 0;
      }
      const WRITE_RESULT fromPixels = rmxtest::writeJpeg(pixels);
      ASSERT_EQ(fromPixels.status, 0);
      if (v.short_buffer) {
        pixels.buffer_size = raw.buffer_size = fromPixels.reported_size / 2;
      }
      const WRITE_RESULT expected = v.short_buffer ? rmxtest::writeJpeg(pixels) : fromPixels;
      const WRITE_RESULT fromPlanes = rmxtest::writeJpeg(raw);
      EXPECT_EQ(fromPlanes.status, expected.status);
      EXPECT_EQ(fromPlanes.reported_size, expected.reported_size);
      EXPECT_EQ(fromPlanes.jpeg, expected.jpeg);
    }
  }
}

}  // namespace
