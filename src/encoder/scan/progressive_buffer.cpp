#include "encoder/scan/progressive_buffer.h"

#include "primitives/fdct.h"

void openCoefficientSink(const WRITE_PLAN& plan, IMAGE_COEF_BUFFER* buffer, int16_t* dcValues,
                         COEFFICIENT_SINK* sink) {
  sink->buffer = buffer;
  sink->dc_values = dcValues;
  sink->coefficients = givesCoefficients(plan.source);
  sink->blocks_per_mcu = plan.source.blocks_per_mcu;
  for (int32_t b = 0; b < sink->blocks_per_mcu && b < kMaxBlocksPerMcu; ++b) {
    sink->quantisers[b] = plan.components[plan.block_component[b]].quantiser;
  }
}

int32_t putMcus(COEFFICIENT_SINK* sink, COEF_BLOCK* blocks, int32_t count, MCU_POSITION first) {
  // MCUs in raster order lie one after another in the buffer.
  const int64_t at = (static_cast<int64_t>(first.row) * sink->buffer->mcus_per_row + first.column) *
                     sink->blocks_per_mcu;
  COEF_BLOCK* out = sink->buffer->blocks + at;
  int16_t* dc = sink->dc_values + at;
  for (int32_t b = 0, k = 0; b < count; ++b, k = k + 1 == sink->blocks_per_mcu ? 0 : k + 1) {
    if (sink->coefficients) {
      out[b] = blocks[b];
    } else {
      fdctQuantise8x8Kernel(blocks + b, sink->quantisers[k], out + b);
    }
    dc[b] = out[b].v[0];
  }
  return RMX_STATUS_SUCCESS;
}
