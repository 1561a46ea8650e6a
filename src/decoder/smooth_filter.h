// Smooth (interpolated) chroma upsampling: the filters and what they read.
//
// A chroma sample sampled at half the luma rate lies between two luma samples
// (T.81 A.1.1, centred siting), so each output pixel takes 3/4 of the nearer
// chroma sample and 1/4 of the further one, in each direction that is halved.
// The neighbours of an MCU's edge samples belong to other MCUs: the smoothing
// ring keeps them (its layout below; what fills it and when each MCU is
// written: smooth_upsampling.h), and the routines that write a smoothed MCU
// read them from it through the neighbour slots of its blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/mcu_raster.h"
#include "decoder/smooth_filter_rows.h"
#include "rmx.h"

// The MCUs smoothing keeps around the one it writes, in one of two layouts.
// Rows: four rows of MCU slots in MCU_BUFFER layout (components in order, each
// component's blocks in raster order, 64 samples a block). Slot s of a row
// holds MCU column s - 1; slot 0 and slot mcus_per_row + 1 are the left and
// right margins. Two-way smoothing: row 0 holds the MCU row above the one
// written, row 1 the row written, row 2 the row being received, row 3 the
// bottom margin. Horizontal smoothing uses row 1 only.
// Compact (two-way smoothing written by the fused 3-byte output,
// decoder/smoothed_ycc_output.h): three slots taken in turn, slot s (MCU column
// s - 1 or a margin, as above) in ring_rows[s % 3], and from `carry` on, per MCU
// column, what the MCU below needs of the one above it. Each MCU's rows but its
// last are written one MCU late, its last row one MCU row late.
struct SMOOTH_RING {
  int16_t* ring_rows[4];
  int32_t ring_mcu_row;   // rows: the MCU row ring row 2 is receiving
  int32_t row_blocks;     // rows: blocks per ring row (slots x blocks per slot)
  int16_t* storage;       // the one 32-byte-aligned allocation both layouts are carved from
  // Whether the fused smoothed output applies to the read in progress: 0 not
  // yet known, 1 yes, -1 no. Cleared by every scan decode that smooths, before
  // its first MCU.
  int32_t fused_output;
  int32_t compact;        // 1: the compact layout is in use
  int64_t storage_bytes;  // the allocation's size
  uint8_t* carry;         // compact: the per-column records
  int32_t carry_columns;  // compact: how many
};

// Whether reads of this frame with these options go through the ring: smoothing
// requested and luma twice as wide as chroma somewhere (largest h factor 2).
// Two-way smoothing (largest v factor 2 as well) is only applied at full scale.
enum class SMOOTHING_MODE : int32_t { kNone = 0, kHorizontal = 1, kTwoWay = 2 };
SMOOTHING_MODE smoothingMode(const JPEG_PROPERTIES* properties, int32_t scale);

// The MCUs a read feeds through the ring to write the MCUs of `shown`: the
// ring writes an MCU from its neighbours, so one more MCU on each side and, for
// two-way smoothing, one more row above and below, inside the grid. The ring
// writes no MCU left of (above) the region's first: those fed only as
// neighbours are never written.
MCU_RANGE smoothingWindow(SMOOTHING_MODE mode, const MCU_RANGE& shown, int32_t mcusPerRow,
                          int32_t mcuRows);

// Neighbour slots of MCU column `column` in the ring, `slotSamples` samples per
// slot, pointing at each slot's first block, or `firstSample` samples into it
// (a later component's first block).
inline SMOOTH_NEIGHBOURS ringNeighbours(const SMOOTH_RING* ring, SMOOTHING_MODE mode,
                                        int32_t column, int32_t slotSamples,
                                        int32_t firstSample = 0) {
  SMOOTH_NEIGHBOURS n{};
  if (ring == nullptr || mode == SMOOTHING_MODE::kNone) return n;
  const ptrdiff_t slot = slotSamples;
  const ptrdiff_t at = column * slot + firstSample;
  const int16_t* const* rr = ring->ring_rows;
  n.left = rr[1] + at;
  n.right = rr[1] + at + 2 * slot;
  if (mode == SMOOTHING_MODE::kTwoWay) {
    n.above_left = rr[0] + at;
    n.above = rr[0] + at + slot;
    n.above_right = rr[0] + at + 2 * slot;
    n.below_left = rr[2] + at;
    n.below = rr[2] + at + slot;
    n.below_right = rr[2] + at + 2 * slot;
  }
  return n;
}

// Moves every pointer on by `samples` (to the next component's blocks).
void advanceNeighbours(SMOOTH_NEIGHBOURS* neighbours, int32_t samples);

// One 8x8 chroma block to 16x16 bytes at `out` (row pitch `pitch`): each output
// pixel weighs the nearest sample 9, its horizontal and vertical neighbours 3
// and the diagonal one 1, the neighbours across the block's edges taken from
// the neighbour blocks.
void smoothBlockTwoWay(const int16_t* block, const SMOOTH_NEIGHBOURS& n, uint8_t* out,
                       int32_t pitch);
// The top-left edge x edge samples of a block (row stride 8) to edge rows of
// 2 * edge bytes: 3/4 of the sample and 1/4 of its neighbour on the side of the
// output byte, sample edge - 1 of the left block and 0 of the right block across
// the block's edges.
void smoothBlockHorizontal(const int16_t* block, const int16_t* left, const int16_t* right,
                           int32_t edge, uint8_t* out, int32_t pitch);
