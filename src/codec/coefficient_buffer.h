// The whole-image coefficient buffer both directions keep on a record: the
// progressive decoder fills it scan by scan (T.81 G.1), the progressive encoder
// fills it once from the pixels and codes every scan from it.
//
// Blocks lie in MCU order: MCU rows top to bottom, MCU columns left to right,
// within an MCU each frame component in frame order with its h x v blocks in
// raster order. Values are quantised coefficients.
//
// The storage is up to three pieces, each a run of whole MCU rows with the
// rows' blocks and then, for decoding, their masks: the first a heap block that also holds the
// record at its front, the second a smaller heap block, the rest a mapping of
// its own (platform/platform_heap.h). The C library keeps the two heap blocks'
// memory for the next buffer of the process, so a program that reads or writes
// many images, each on a record of its own, meets the page faults of up to
// 60 MiB of buffer only in its first calls; the heap pieces ask for huge pages
// as the mapping does. The rows of the mapping are backed as a scan first
// reaches them (prepareCoefficientRow). The blocks of one MCU row are
// contiguous; rows are found through mcuBlocks. The capacity of each piece is
// recorded, so a later image on the same record reuses the pieces when its rows
// fit them and gets new ones otherwise, whichever direction left them there.
#pragma once

#include <climits>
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

// The pieces of the storage: two heap blocks and a mapping.
constexpr int32_t kCoefficientPieces = 3;
// The first row of a piece the image does not use: after every row.
constexpr int32_t kNoCoefficientRow = INT32_MAX;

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
  // The storage: piece i holds the MCU rows [piece_first_row[i],
  // piece_first_row[i + 1]), their blocks (16-byte aligned) and after them, per
  // block in the blocks' order, the zig-zag positions 1..63 whose coefficient
  // is non-zero, which the decoder keeps for the blocks of [0, written_mcus) so
  // that a refinement knows them without reading the block. A buffer laid out
  // for writing has no masks (null): the pieces' bytes are the blocks', and no
  // huge page holds masks nobody writes. A piece the image does not use starts
  // at row kNoCoefficientRow. Reached through mcuBlocks and mcuMasks.
  COEF_BLOCK* piece_blocks[kCoefficientPieces];
  uint64_t* piece_masks[kCoefficientPieces];
  int32_t piece_first_row[kCoefficientPieces];
  // The bytes each piece's allocation holds (0: none), and the heap block or
  // mapping itself; piece 0's is the record's own.
  size_t piece_bytes[kCoefficientPieces];
  void* piece_memory[kCoefficientPieces];
};

// The buffer with its pieces; null does nothing.
void releaseCoefficientBuffer(IMAGE_COEF_BUFFER* buffer);

// Makes `properties->coefficient_buffer` describe the frame: geometry recorded,
// the pieces large enough for it and, with `masks`, for the blocks' masks
// (reused, or freed and replaced). The
// blocks' contents and the decoder's progress fields are left to the caller. 0;
// -5 when the size (computed in 64 bits) passes kMaxCoefficientBufferBytes or
// the heap refuses (the field is null then); -29 for a frame the buffer cannot
// serve (more than 4 components or 10 blocks per MCU); -14 for no components;
// -16 for an empty MCU grid.
int32_t layoutCoefficientBuffer(JPEG_PROPERTIES* properties, bool masks);

// The piece holding MCU row `row`.
inline int32_t coefficientPiece(const IMAGE_COEF_BUFFER* buffer, int32_t row) {
  return static_cast<int32_t>(row >= buffer->piece_first_row[1]) + static_cast<int32_t>(row >= buffer->piece_first_row[2]);
}

// The first block of MCU (column, row); the MCUs of a row follow it.
inline COEF_BLOCK* mcuBlocks(const IMAGE_COEF_BUFFER* buffer, int32_t column, int32_t row) {
  const int32_t i = coefficientPiece(buffer, row);
  return buffer->piece_blocks[i] +
         (static_cast<int64_t>(row - buffer->piece_first_row[i]) * buffer->mcus_per_row + column) *
             buffer->blocks_per_mcu;
}

// The masks of the blocks of MCU (column, row), laid out as the blocks are.
inline uint64_t* mcuMasks(const IMAGE_COEF_BUFFER* buffer, int32_t column, int32_t row) {
  const int32_t i = coefficientPiece(buffer, row);
  return buffer->piece_masks[i] +
         (static_cast<int64_t>(row - buffer->piece_first_row[i]) * buffer->mcus_per_row + column) *
             buffer->blocks_per_mcu;
}

// Before the first stores to MCU row `row` of an image: when the row lies in
// the mapped piece its blocks' pages (and with `masks` its masks' pages) are
// backed in one request rather than a fault per page. The heap pieces are left
// as they are: after a process's first calls their memory is there already.
void prepareCoefficientRow(const IMAGE_COEF_BUFFER* buffer, int32_t row, bool masks);

// The MCU rows each piece holds for a frame of `mcu_rows` rows of `row_blocks`
// blocks, each with its mask when `masks`: as many rows as fit the first heap
// block, then the second, the rest mapped. Also the layout's total bytes.
struct COEF_PIECE_PLAN {
  int32_t rows[kCoefficientPieces];
  size_t bytes[kCoefficientPieces];
};
COEF_PIECE_PLAN planCoefficientPieces(int64_t row_blocks, int32_t mcu_rows, bool masks);
