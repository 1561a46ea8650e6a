// The block sink of the progressive body's first pass: the blocks of the MCUs
// the walk hands over, transformed and quantised into their place in the
// whole-image coefficient buffer (codec/coefficient_buffer.h), from which every
// scan of the script is then coded, and their coefficient 0 beside them in the
// compact DC values the DC scans read.
#pragma once

#include <cstdint>

#include "codec/coefficient_buffer.h"
#include "codec/mcu_raster.h"
#include "encoder/scan/scan_plan.h"
#include "primitives/fdct.h"
#include "rmx.h"

struct COEFFICIENT_SINK {
  IMAGE_COEF_BUFFER* buffer;
  int16_t* dc_values;  // one per block of the buffer, in its order
  bool coefficients;   // raw coefficients: stored as they are
  int32_t blocks_per_mcu;
  const QUANT_RECIP_TABLE* quantisers[kMaxBlocksPerMcu];  // each block of the MCU
};

// The sink of `plan`'s MCUs into `buffer` (laid out for them) and `dcValues`.
void openCoefficientSink(const WRITE_PLAN& plan, IMAGE_COEF_BUFFER* buffer, int16_t* dcValues,
                         COEFFICIENT_SINK* sink);

// Blocks[0 .. count) of the MCUs from `first` on, in raster order, into the
// buffer; a row's first MCU has its row backed first (prepareCoefficientRow).
// Always 0. Inline, as the walk's run loop takes it.
inline int32_t putMcus(COEFFICIENT_SINK* sink, COEF_BLOCK* blocks, int32_t count, MCU_POSITION first) {
  const IMAGE_COEF_BUFFER* buffer = sink->buffer;
  const int32_t perMcu = sink->blocks_per_mcu;
  // The DC values lie in raster order; the blocks are contiguous along an MCU
  // row, and a run may go on into the next row.
  int16_t* dc = sink->dc_values + (static_cast<int64_t>(first.row) * buffer->mcus_per_row + first.column) * perMcu;
  MCU_POSITION at = first;
  for (int32_t b = 0, k = 0; b < count; at = {0, at.row + 1}) {
    if (at.column == 0) prepareCoefficientRow(buffer, at.row, false);
    COEF_BLOCK* out = mcuBlocks(buffer, at.column, at.row);
    const int32_t inRow = (buffer->mcus_per_row - at.column) * perMcu;
    for (int32_t i = 0; i < inRow && b < count; ++i, ++b, k = k + 1 == perMcu ? 0 : k + 1) {
      if (sink->coefficients) {
        out[i] = blocks[b];
      } else {
        fdctQuantise8x8Kernel(blocks + b, sink->quantisers[k], out + i);
      }
      dc[b] = out[i].v[0];
    }
  }
  return RMX_STATUS_SUCCESS;
}
// The pass walks a grid without restart intervals, and its end writes nothing.
inline int32_t restartAfter(COEFFICIENT_SINK*, int64_t) { return RMX_STATUS_SUCCESS; }
inline int32_t endScan(COEFFICIENT_SINK*) { return RMX_STATUS_SUCCESS; }
