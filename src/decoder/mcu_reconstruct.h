// The step between the scan decoders and pixel output: inverse transform of
// every block of one MCU, then either the caller's raw sample planes or the
// per-MCU output routine.
#pragma once

#include <cstdint>

#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"

// One MCU at (column, row) of a grid of mcusPerRow x mcuRows; a column or row
// at the grid's end marks a flush call, which transforms and copies nothing.
// `scale` is 1, 2, 4 or 8; `oneBlockLarger` reconstructs one-block components
// one size larger (images mixing 1x1 and 2x2 components). Returns the status of
// the routine it ends in (no caller uses it), -8 (RMX_STATUS_INVALID_JPEG_PROPERTIES) when no
// routine can serve.
int32_t reconstructMcu(JPEG_PROPERTIES* properties, SCAN_RECORD* scan, int32_t column, int32_t row,
                       int32_t blockCount, COEF_BLOCK* blocks,
                       int32_t mcusPerRow, int32_t mcuRows, int32_t scale, int32_t oneBlockLarger);

// Copies one 8x8 block into the raw plane of frame component `frameComponent`
// at block (bx, by); the plane holds `planeBlocksPerRow` blocks per row.
void storeRawBlock(JPEG_PROPERTIES* properties, int32_t frameComponent, int32_t bx, int32_t by,
                   int32_t planeBlocksPerRow, const COEF_BLOCK& block);
