// The whole-image coefficient buffer both directions keep on a record: the
// progressive decoder fills it scan by scan (T.81 G.1), the progressive encoder
// fills it once from the pixels and codes every scan from it.
//
// Blocks lie in MCU order: MCU rows top to bottom, MCU columns left to right,
// within an MCU each frame component in frame order with its h x v blocks in
// raster order. Values are quantised coefficients.
//
// One heap block holds the record and its blocks: a large block of the platform
// (platformLargeAlloc), which for a photo of a few megapixels is a mapping of its
// own. Its capacity is recorded, so a later, larger image on the same record gets
// a new block and a smaller one reuses it, whichever direction left it there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/record_blocks.h"
#include "rmx.h"

// Makes `properties->coefficient_buffer` describe the frame: geometry recorded,
// the block storage large enough for it (reused, or freed and replaced). The
// blocks' contents and the decoder's progress fields are left to the caller. 0;
// -5 when the size (computed in 64 bits) passes kMaxCoefficientBufferBytes or
// the heap refuses (the field is null then); -29 for a frame the buffer cannot
// serve (more than 4 components or 10 blocks per MCU); -14 for no components;
// -16 for an empty MCU grid.
int32_t layoutCoefficientBuffer(JPEG_PROPERTIES* properties);

// The bytes of the heap block of a buffer of `blocks` blocks: the record, the
// blocks and their masks.
size_t coefficientBufferBytes(int64_t blocks);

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
