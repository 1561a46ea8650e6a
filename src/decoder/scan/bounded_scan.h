// Work bounded by the data a stream holds and by the caller's buffer.
//
// A frame header may declare up to 65535 x 65535 pixels while the stream holds a
// few hundred bytes and the caller's buffer a single row. Two facts keep such a
// read as short as what it can show:
//  - an MCU lying wholly outside the caller's buffer has no pixel to show, so it
//    needs neither the inverse transform nor the output routine (while data
//    lasts its blocks are still entropy-decoded: they move the bit position and
//    the DC predictors);
//  - once the entropy-coded data has ended for good (a marker is pending and an
//    MCU decoded from the bits held consumed none of them), every later block up
//    to the next restart boundary decodes the same way: its first code cannot be
//    completed, so it comes out all zero and leaves the predictors alone. Those
//    MCUs are known without running the decoder for each.
// Statuses and every pixel in the caller's buffer are those of decoding every
// block.
#pragma once

#include <cstdint>

#include "codec/byte_stream.h"
#include "codec/mcu_raster.h"
#include "primitives/huffman_decoder_state.h"

// Whether the output of each MCU is placed by the MCU's position in the whole
// image (no region): then the shortcuts below apply. With smoothing, an MCU's
// output also needs its neighbours: those of the MCUs in the buffer are output
// too (smoothingWindow).
bool outputBoundedByBuffer(const JPEG_PROPERTIES* properties);

// The MCUs of mcuWidth x mcuHeight pixels that can land in the caller's buffer:
// the MCU at (column, row) only when column < columns and row < rows. The
// buffer's first pixel is the image's (whole-image reads), or the region's
// corner.
struct VISIBLE_MCUS {
  int64_t columns;
  int64_t rows;
};
VISIBLE_MCUS visibleMcus(const JPEG_PROPERTIES* properties, int32_t mcuWidth, int32_t mcuHeight);

// `range` without the MCUs that cannot land in the caller's buffer (visibleMcus).
MCU_RANGE mcusInBuffer(const JPEG_PROPERTIES* properties, const MCU_RANGE& range, int32_t mcuWidth,
                       int32_t mcuHeight);

// Where the entropy decoder stands: enough to tell that an MCU consumed nothing.
struct ENTROPY_POSITION {
  const uint8_t* cursor;
  int32_t bit_count;
  int32_t pending_marker;
};
ENTROPY_POSITION entropyPosition(const BYTE_STREAM* stream, const HUFF_DECODER_STATE* state);

// True when the data has ended for the blocks up to the next restart boundary:
// a marker (with its code) was pending before an MCU and still is after it, and
// the MCU took no bit and no byte.
bool entropyDataEnded(const ENTROPY_POSITION& before, const ENTROPY_POSITION& after);

// The raster index of the last MCU decoded before the next restart boundary
// (restartInterval 0: none), counting from MCU `index`; at most totalMcus - 1.
int64_t lastMcuBeforeRestart(int64_t index, int64_t totalMcus, int32_t restartInterval);
