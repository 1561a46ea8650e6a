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

#include "codec/scan_record.h"
#include "primitives/primitive_types.h"
#include "rmx.h"

// The quantised coefficients of a whole image, COEF_BLOCK entries in MCU order
// (MCU after MCU, each MCU's blocks component after component, each component's
// blocks in raster order), with the record describing them at the front of the
// same heap block (codec/coefficient_buffer.h lays it out for an image).
//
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
  // Decoding: the MCUs [0, written_mcus) hold the image's blocks; every block
  // of a later MCU reads as zero and its memory is not looked at
  // (decoder/scan/progressive_buffer.h).
  int64_t written_mcus;
  COEF_BLOCK* blocks;  // 16-byte aligned, inside the same heap block
  // Decoding: per block of [0, written_mcus), in the blocks' order, the zig-zag
  // positions 1..63 whose coefficient is non-zero, kept by the scans that write
  // the block, so that a refinement knows them without reading the block.
  // After the blocks, in the same heap block.
  uint64_t* ac_masks;
};

// The buffer with its blocks (one large block); null does nothing.
void releaseCoefficientBuffer(IMAGE_COEF_BUFFER* buffer);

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

// The first block of MCU (column, row).
inline COEF_BLOCK* mcuBlocks(const IMAGE_COEF_BUFFER* buffer, int32_t column, int32_t row) {
  return buffer->blocks +
         (static_cast<int64_t>(row) * buffer->mcus_per_row + column) * buffer->blocks_per_mcu;
}
