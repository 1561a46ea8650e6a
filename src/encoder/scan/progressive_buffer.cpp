/*
 * Fills a sink from a write plan so that putMcus can find each block's quantiser by its position
 * in the MCU, without visiting components.
 */
#include "encoder/scan/progressive_buffer.h"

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
