// The whole-image coefficient buffer of progressive decoding (T.81 G.1): the
// quantised coefficients of every block, filled scan by scan and output once the
// image is complete.
//
// Blocks lie in MCU order: MCU rows top to bottom, MCU columns left to right,
// within an MCU each frame component in frame order with its h x v blocks in
// raster order. Values stay quantised; dequantisation happens at output.
//
// One heap block holds the record and its blocks. Its capacity is recorded, so a
// later, larger image on the same record gets a new block and a smaller one
// reuses it; the part an image uses is zeroed when the image's first
// progressive scan begins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/record_blocks.h"
#include "codec/scan_record.h"
#include "rmx.h"

// Makes `properties->coefficient_buffer` ready for the frame just read: the
// geometry recorded, every coefficient uncoded, every block zero. Reuses the
// buffer when it is large enough, else replaces it. 0, -5 when the size passes
// the cap or the heap refuses, -29 for a frame the buffer cannot serve (more
// than 4 components or 10 blocks per MCU).
int32_t prepareCoefficientBuffer(JPEG_PROPERTIES* properties);

// The block of frame component `component` at (bx, by) of that component's own
// block grid.
inline COEF_BLOCK* componentBlock(const IMAGE_COEF_BUFFER* buffer, int32_t component, int32_t bx,
                                  int32_t by) {
  const int32_t h = buffer->component_h[component];
  const int32_t v = buffer->component_v[component];
  const int64_t mcu = static_cast<int64_t>(by / v) * buffer->mcus_per_row + bx / h;
  return buffer->blocks + mcu * buffer->blocks_per_mcu + buffer->component_offset[component] +
         (by % v) * h + bx % h;
}

// The first block of MCU (column, row).
inline COEF_BLOCK* mcuBlocks(const IMAGE_COEF_BUFFER* buffer, int32_t column, int32_t row) {
  return buffer->blocks +
         (static_cast<int64_t>(row) * buffer->mcus_per_row + column) * buffer->blocks_per_mcu;
}
