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
// buffer. Always 0.
int32_t putMcus(COEFFICIENT_SINK* sink, COEF_BLOCK* blocks, int32_t count, MCU_POSITION first);
// The pass walks a grid without restart intervals, and its end writes nothing.
inline int32_t restartAfter(COEFFICIENT_SINK*, int64_t) { return RMX_STATUS_SUCCESS; }
inline int32_t endScan(COEFFICIENT_SINK*) { return RMX_STATUS_SUCCESS; }
