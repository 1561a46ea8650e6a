// Caller planes of samples (0..255) for raw-plane writes: one plane per
// component, each an image of whole MCUs as the encoder reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "rmx.h"

namespace rmxtest {

struct SAMPLE_PLANES {
  std::vector<std::vector<int16_t>> storage;
  RAW_PLANES raw{};
};

// Sampling factors of component i under a JPEG subsampling code.
inline int32_t codeH(int32_t code, int32_t i) { return (code != 0 && (i == 0 || i == 3)) ? 2 : 1; }
inline int32_t codeV(int32_t code, int32_t i) {
  return ((code == RMX_SUBSAMPLING_420 || code == RMX_SUBSAMPLING_4204) && (i == 0 || i == 3)) ? 2 : 1;
}

// Smooth gradients with some texture, or (noise) random samples of 0 and 255,
// whose blocks code to the longest runs of large coefficients.
inline void makeSamplePlanes(SAMPLE_PLANES* out, int32_t channels, int32_t code, int32_t width, int32_t height,
                             uint32_t seed, bool noise = false) {
  const int32_t maxH = codeH(code, 0);
  const int32_t maxV = codeV(code, 0);
  const int32_t mcusPerRow = (width + 8 * maxH - 1) / (8 * maxH);
  const int32_t mcuRows = (height + 8 * maxV - 1) / (8 * maxV);
  out->storage.assign(static_cast<size_t>(channels), {});
  out->raw = RAW_PLANES{};
  out->raw.plane_kind = RMX_PLANE_KIND_SAMPLES;
  uint32_t state = seed * 2654435761u + 1;
  for (int32_t i = 0; i < channels; ++i) {
    const int64_t w = static_cast<int64_t>(mcusPerRow) * codeH(code, i) * 8;
    const int64_t h = static_cast<int64_t>(mcuRows) * codeV(code, i) * 8;
    std::vector<int16_t>& plane = out->storage[static_cast<size_t>(i)];
    plane.resize(static_cast<size_t>(w * h));
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        state = state * 1664525u + 1013904223u;
        const int32_t value = noise ? static_cast<int32_t>(state >> 31) * 255
                                    : static_cast<int32_t>((x * 3 + y * 2 + i * 40 + (state >> 29)) & 0xFF);
        plane[static_cast<size_t>(y * w + x)] = static_cast<int16_t>(value);
      }
    }
    out->raw.planes[i] = plane.data();
  }
}

}  // namespace rmxtest
