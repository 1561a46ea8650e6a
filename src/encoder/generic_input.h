// Encoder input without a colour kernel: the routines that serve the pixel
// layouts the specialised input routines do not, and the arithmetic they share.
//
// readMcuGeneric copies pixel bytes into 8x8 MCUs of 1x1 components;
// readMcuColorToGray turns 3-byte colour pixels into the one component of a
// grey image. Their twins for subsampled frames live in downsampled_input.h.
// Every routine gathers through locateMcuInInput (edge replication, nothing
// read outside the visible image), writes the MCU's level-shifted blocks to the
// destination it is handed, component after component, and returns 0.
#pragma once

#include <cstdint>

#include "rmx.h"

// Full-range YCbCr of JFIF (T.871) in 8-bit fixed point, 256 = 1.0. Luma is
// level-shifted: -32640 is the rounding bias 128 together with -128 x 256, so
// the result lies in -128..127. The chroma weights sum to 0 (grey gives 0);
// chroma lies in -127..128 and is not clamped. Shifts round towards minus
// infinity.
inline int32_t lumaFromRgb(int32_t r, int32_t g, int32_t b) {
  return (77 * r + 150 * g + 29 * b - 32640) >> 8;
}
inline int32_t blueChromaFromRgb(int32_t r, int32_t g, int32_t b) {
  return (128 * b - 43 * r - 85 * g + 128) >> 8;
}
inline int32_t redChromaFromRgb(int32_t r, int32_t g, int32_t b) {
  return (128 * r - 107 * g - 21 * b + 128) >> 8;
}

// Mean of `count` values summing to `sum`, rounded half up.
inline int32_t boxMean(int32_t sum, int32_t count) { return (sum + (count >> 1)) / count; }

// Grey pixels into a YCbCr image: the chroma components read no byte and are 0.
inline bool inputChromaIsNeutral(const JPEG_PROPERTIES* p) {
  return p->pixel_color == RMX_COLOR_GRAY && p->jpeg_color == RMX_COLOR_YCBCR;
}

// The pixel byte component `component` takes: B,G,R pixels into an RGB image
// take the three colour components in reverse order; every other layout (and
// any component past the third) takes byte `component`.
inline int32_t inputByteOfComponent(const JPEG_PROPERTIES* p, int32_t component) {
  const bool reversed = p->pixel_color == RMX_COLOR_BGR && p->jpeg_color == RMX_COLOR_RGB;
  return reversed && component < 3 ? 2 - component : component;
}

// MCU_INPUT_ROUTINEs (properties, MCU column, MCU row, destination) -> 0.
int32_t readMcuGeneric(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);
int32_t readMcuColorToGray(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);
