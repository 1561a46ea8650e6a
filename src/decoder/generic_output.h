// Output of decoded samples into the caller's pixels without a colour kernel.
//
// writeMcuGeneric serves 8x8 MCUs of 1x1 components that need neither colour
// conversion nor resampling and have no specialised routine; storeStagedComponent
// puts one component, already brought to the MCU's size as bytes, into its
// channel of the interleaved pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/mcu_buffer.h"
#include "codec/mcu_routine_code.h"

// One component of an MCU as bytes (samples plus 128, clamped), value (x, y) at
// byte 32 * y + x: room for the largest MCU, 32 x 32 pixels (sampling 4x4).
struct alignas(32) COMPONENT_STAGING_PLANE {
  uint8_t v[32 * 32];
};
constexpr int32_t kStagingPitch = 32;

// Sample to byte: the +128 level shift, clamped to 0..255 (never wrapped).
inline uint8_t sampleToByte(int32_t sample) {
  const int32_t v = sample + 128;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// MCU_ROUTINEs (MCU_ROUTINE_DONE, or MCU_ROUTINE_OUTSIDE_REGION when the MCU misses the
// region; callers ignore it).
int32_t writeMcuGeneric(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
// The same for MCUs of edge x edge samples (reduced-size reads: edge 4, 2 or 1),
// sample (x, y) of each block at entry 8y + x.
int32_t writeBlocksGeneric(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow,
                           int32_t edge);

// Writes the staged values over the clip rectangle into the channel whose byte
// in the MCU's top-left pixel lies at `channelOffset` from the corner offset
// (both from placeMcu). `channelIndex` is the component's frame index
// or the number of a trailing channel; indices at or past `pixel_channels`
// write nothing.
void storeStagedComponent(JPEG_PROPERTIES* properties, const MCU_CLIP_RECT& clip,
                          int32_t channelIndex, ptrdiff_t cornerOffset, int32_t channelOffset,
                          const COMPONENT_STAGING_PLANE& plane);
