// An initialised CODEC_PROPERTIES that frees itself, with shortcuts for the
// usual read set-ups (JPEG bytes in memory, a pixel buffer of a given layout).
#pragma once

#include <cstdint>
#include <vector>

#include "rmx.h"

namespace rmxtest {

struct RECORD {
  CODEC_PROPERTIES cp{};
  int32_t init_status;

  RECORD() { init_status = rmxInit(&cp); }
  ~RECORD() { rmxFree(&cp); }
  RECORD(const RECORD&) = delete;
  RECORD& operator=(const RECORD&) = delete;

  JPEG_PROPERTIES& jp() { return cp.jpeg_properties; }

  void source(std::vector<uint8_t>& jpeg) {
    cp.jpeg_buffer = jpeg.data();
    cp.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  }
  // Pixels of width x |height| with `channels` bytes each, rows packed (no pad),
  // filled with `fill` so untouched bytes show.
  void pixels(std::vector<uint8_t>& buffer, int32_t width, int32_t height, int32_t channels,
              int32_t color, uint8_t fill = 0xEE) {
    buffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height < 0 ? -height : height) *
                      static_cast<size_t>(channels),
                  fill);
    cp.pixel_buffer = buffer.data();
    cp.pixel_width = width;
    cp.pixel_height = height;
    cp.pixel_channels = channels;
    cp.pixel_color = color;
  }
};

}  // namespace rmxtest
