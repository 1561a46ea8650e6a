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
// reuses it. Every block an image uses reads as zero until a scan codes it, but
// the blocks are not cleared in one pass when the image's first progressive
// scan begins: the interleaved DC first scan, which writes every block of its
// components anyway, clears them as it goes with streaming stores (a separate
// pass would move the whole buffer through memory once more); a component
// first met by any other scan is cleared at that scan's header, and one never
// met before output is cleared then.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/record_blocks.h"
#include "codec/scan_record.h"
#include "rmx.h"

// Makes `properties->coefficient_buffer` ready for the frame just read: the
// geometry recorded, every coefficient uncoded, every component's blocks to be
// cleared. Reuses the
// buffer when it is large enough, else replaces it. 0, -5 when the size passes
// the cap or the heap refuses, -29 for a frame the buffer cannot serve (more
// than 4 components or 10 blocks per MCU).
int32_t prepareCoefficientBuffer(JPEG_PROPERTIES* properties);

// How far a component's blocks are cleared for the current image.
constexpr int8_t kBlocksStale = 0;     // hold whatever an earlier image left
constexpr int8_t kBlocksClearing = 1;  // cleared by the running DC first scan, MCUs [0, cleared_mcus)
constexpr int8_t kBlocksClear = 2;     // cleared, or coded by the image's scans

// At a progressive scan header, once the scan is accepted: a clearing that an
// earlier scan left unfinished is completed; each of the scan's components not
// cleared yet is left to this scan when `clears_as_it_goes` (an interleaved DC
// first scan), else cleared now.
void claimScanComponents(IMAGE_COEF_BUFFER* buffer, const SCAN_RECORD* scan, bool clears_as_it_goes);

// Before blocks are output: every component's blocks cleared (those of a DC
// first scan still running, from the MCU it has reached, only when
// `including_clearing`).
void clearStaleBlocks(IMAGE_COEF_BUFFER* buffer, bool including_clearing);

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
