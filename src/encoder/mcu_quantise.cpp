/*
 * Turns the blocks of one MCU into quantised coefficients, from the MCU buffer or from raw planes.
 * describeComponentInput must first have succeeded for each component, because quantiseBlock uses
 * the quantiser and plane pointers without checking them. quantiseMcu then runs the input routine
 * if the source is pixels, and walks the blocks in component order.
 */
#include "encoder/mcu_quantise.h"

#include <cstring>

#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"
#include "primitives/fdct.h"

namespace {

constexpr int32_t kLevelShift = 128;
constexpr int32_t kMaxSample = 255;

}  // namespace

BLOCK_SOURCE blockSource(const JPEG_PROPERTIES* p) {
  if (p->raw_planes == nullptr) return BLOCK_SOURCE_PIXELS;
  return p->raw_planes->plane_kind == RMX_PLANE_KIND_COEFFICIENTS ? BLOCK_SOURCE_RAW_COEFFICIENTS
                                                              : BLOCK_SOURCE_RAW_SAMPLES;
}

int32_t describeComponentInput(const JPEG_PROPERTIES* p, int32_t frameIndex, int32_t h, int32_t v,
                               COMPONENT_INPUT* c) {
  const FRAME_COMPONENT& fc = p->frame.components[frameIndex];
  c->blocks_wide = h;
  c->blocks_high = v;
  // The mask keeps the index within 0..3 whatever id the component carries.
  const QUANT_TABLE* quant = p->quant_table_by_id[fc.quant_table_id & 3];
  c->quantiser = quant != nullptr ? reinterpret_cast<const QUANT_RECIP_TABLE*>(quant->values) : nullptr;
  const RAW_PLANES* raw = p->raw_planes;
  c->plane = raw != nullptr && frameIndex < kMaxRawPlanes ? raw->planes[frameIndex] : nullptr;
  // Rows are counted in whole MCUs, not image pixels: 5 MCUs with h = 2 give 80 values per row.
  c->plane_width = static_cast<int64_t>(p->mcus_per_row) * h * 8;
  if (c->quantiser == nullptr) return RMX_STATUS_INTERNAL_ERROR;
  if (raw != nullptr && c->plane == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  return RMX_STATUS_SUCCESS;
}

bool quantiseBlock(const COMPONENT_INPUT& c, BLOCK_SOURCE source, int32_t column, int32_t row, int32_t h,
                   int32_t v, const COEF_BLOCK* samples, COEF_BLOCK* out) {
  if (source != BLOCK_SOURCE_PIXELS) {
    COEF_BLOCK* block = out;
    // For MCU row 1 with blocks_high 2, block v = 1 starts at plane row (1 * 2 + 1) * 8 = 24.
    const int64_t top = (static_cast<int64_t>(row) * c.blocks_high + v) * 8;
    const int64_t left = (static_cast<int64_t>(column) * c.blocks_wide + h) * 8;
    const int16_t* plane = c.plane + top * c.plane_width + left;
    // 16 bytes are the eight 16-bit values of one block row.
    for (int32_t y = 0; y < 8; ++y) std::memcpy(block->v + 8 * y, plane + y * c.plane_width, 16);
    if (source == BLOCK_SOURCE_RAW_COEFFICIENTS) return true;
    int32_t outside = 0;
    for (int32_t k = 0; k < 64; ++k) {
      const int32_t s = block->v[k];
      // Range failures are gathered over the whole block and tested once after the loop.
      outside |= (s < 0) | (s > kMaxSample);
      block->v[k] = static_cast<int16_t>(s - kLevelShift);
    }
    if (outside != 0) return false;
    // From here the raw samples take the same path as pixels, transformed in place in the output
    // block.
    samples = out;
  }
  fdctQuantise8x8Kernel(samples, c.quantiser, out);
  return true;
}

int32_t quantiseMcu(JPEG_PROPERTIES* p, const COMPONENT_INPUT* inputs, int32_t componentCount,
                    BLOCK_SOURCE source, int32_t column, int32_t row, COEF_BLOCK* out) {
  // Must run before the loop, which reads the blocks this call leaves in the MCU buffer.
  if (source == BLOCK_SOURCE_PIXELS) p->stream.workspace->encoder_mcu_routine(p, column, row);
  const COEF_BLOCK* samples = mcuBuffer(p);
  for (int32_t i = 0; i < componentCount; ++i) {
    const COMPONENT_INPUT& c = inputs[i];
    for (int32_t v = 0; v < c.blocks_high; ++v) {
      // samples and out advance together, so inputs must list components in the order the input
      // routine wrote them; for raw planes samples is stepped but not read.
      for (int32_t h = 0; h < c.blocks_wide; ++h, ++samples, ++out) {
        if (!quantiseBlock(c, source, column, row, h, v, samples, out)) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
      }
    }
  }
  return RMX_STATUS_SUCCESS;
}
