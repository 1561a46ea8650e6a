// Smooth chroma upsampling across MCU boundaries: the ring protocol.
//
// The smoothing filters (smooth_filter.h) read the neighbours of an MCU's edge
// samples, which belong to other MCUs: the ring keeps the decoded MCUs of the
// rows around the one being written, and reconstruction writes each MCU one
// call late (one MCU row and one MCU late for two-way smoothing; the compact
// ring writes all but the last row one MCU late) so that its right and lower
// neighbours exist when it is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/frame_grid.h"
#include "codec/mcu_buffer.h"
#include "codec/mcu_raster.h"
#include "codec/scan_record.h"
#include "decoder/smooth_filter.h"

// The ring with its row storage.
void releaseSmoothRing(SMOOTH_RING* ring);

// Makes sure the ring holds (slotsPerRow) slots of `blocksPerSlot` blocks per row,
// compact when the fused output writes the read's two-way smoothing: allocates
// it on first need and reallocates it when a later image needs more (its
// contents are not kept then; a continued read finds the layout it left), and
// forgets whether the fused smoothed output applies (the read's settings may
// differ from the last one's). 0, or -5 ("Memory error") when it cannot.
int32_t ensureSmoothRing(JPEG_PROPERTIES* properties, int32_t slotsPerRow, int32_t blocksPerSlot);

// Where smoothRingStep keeps MCU (column, row) of the grid: the ring slot it
// copies that MCU's blocks into (two-way smoothing moves the ring to the row
// first, as the step would). An MCU transformed straight into the slot is not
// copied again. `blocks` when the MCU is not kept (no smoothing, no ring of this
// grid's size, a flush position).
COEF_BLOCK* smoothRingSlot(JPEG_PROPERTIES* properties, SMOOTHING_MODE mode, int32_t column, int32_t row,
                           int32_t blockCount, int32_t mcusPerRow, int32_t mcuRows, COEF_BLOCK* blocks);

// The ring protocol for one reconstruction call at (column, row) of a grid of
// mcusPerRow x mcuRows (column == mcusPerRow or row == mcuRows is a flush call):
// stores the MCU just transformed, with the image-edge replication and the
// margins, and writes the MCU that is now complete: through the decoder's
// routine at full scale, writeScaledMcu at reduced scales. `blocks` is the MCU
// buffer, `blockCount` its blocks.
int32_t smoothRingStep(JPEG_PROPERTIES* properties, BYTE_STREAM* stream, SCAN_RECORD* scan,
                       SMOOTHING_MODE mode, int32_t column, int32_t row, int32_t blockCount,
                       COEF_BLOCK* blocks, int32_t mcusPerRow, int32_t mcuRows, int32_t scale,
                       int32_t oneBlockLarger);

// Whether the ring step for (column, row) (of a grid of mcuRows rows; row ==
// mcuRows is a flush row) writes an MCU, and which: the one a column (and for
// two-way smoothing a row) before it, unless that lies left of (above) the
// first MCU a region shows.
bool smoothRingWrites(const JPEG_PROPERTIES* properties, SMOOTHING_MODE mode, int32_t column, int32_t row,
                      int32_t mcuRows, int32_t scale, int32_t* writtenColumn, int32_t* writtenRow);

// After MCU (column, row) of `window` went through the ring step: at the
// window's last column the flush call that writes the row's last MCU, when the
// window reaches the grid's right edge; after the window's last MCU, for two-way
// smoothing reaching the grid's bottom, the flush row. True when these wrote
// an MCU, the last of them in *written.
bool flushSmoothedMcus(JPEG_PROPERTIES* properties, SCAN_RECORD* scan, SMOOTHING_MODE mode,
                       const MCU_RANGE& window, int32_t column, int32_t row, int32_t blockCount,
                       COEF_BLOCK* blocks, int32_t mcusPerRow, int32_t mcuRows, int32_t scale,
                       int32_t oneBlockLarger, MCU_POSITION* written);
