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

#include "decoder/decoder_types.h"

// A progressive frame is output MCU by MCU over all its components, so it must
// fit the MCU buffer and the output routines: at most 4 components and 10 blocks
// per MCU.
constexpr int32_t kMaxProgressiveComponents = 4;

// The buffer never grows past this many bytes of blocks (a 2x2, 1x1, 1x1 image
// of about 350 megapixels); a larger frame is refused with "Memory error".
constexpr int64_t kMaxCoefficientBufferBytes = int64_t{1} << 30;

// Successive-approximation state of one coefficient (T.81 G.1.1.1.2): the Al
// down to which its bits are known, or kCoefficientUncoded before its first scan.
constexpr int8_t kCoefficientUncoded = -1;

struct IMAGE_COEF_BUFFER {
  int64_t capacity_blocks;  // blocks the allocation holds
  int64_t image_blocks;     // blocks of the image being decoded
  // Per frame component: the first block of the component inside an MCU and its
  // blocks across and down in one MCU.
  int32_t component_offset[kMaxProgressiveComponents];
  int32_t component_h[kMaxProgressiveComponents];
  int32_t component_v[kMaxProgressiveComponents];
  // The component's own block grid: blocks inside the image (T.81 A.2.2).
  int32_t component_blocks_across[kMaxProgressiveComponents];
  int32_t component_blocks_down[kMaxProgressiveComponents];
  int32_t blocks_per_mcu;
  int32_t mcus_per_row;
  int32_t mcu_rows;
  int32_t component_count;
  // Per component and zig-zag position: the Al its bits are known down to.
  int8_t coefficient_bits[kMaxProgressiveComponents][64];
  // Set once the image has been output from the buffer.
  int32_t output_done;
  // Set once the scan that completes the image has been decoded whole.
  int32_t image_decoded;
  COEF_BLOCK* blocks;  // 16-byte aligned, inside the same heap block
};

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
