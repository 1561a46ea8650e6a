/*
 * Records where an MCU's blocks come from and copies them out of raw planes. selectMcuSource
 * clears the record, so it runs before addSourceComponent, which appends one component and adds to
 * the block total. takeRawMcu then turns an MCU position into plane offsets from that stored
 * geometry.
 */
#include "encoder/mcu_source.h"

#include <cstring>

namespace {

constexpr int32_t kLevelShift = 128;
constexpr int32_t kMaxSample = 255;

BLOCK_SOURCE blockSource(const JPEG_PROPERTIES* p) {
  if (p->raw_planes == nullptr) return BLOCK_SOURCE_PIXELS;
  return p->raw_planes->plane_kind == RMX_PLANE_KIND_COEFFICIENTS ? BLOCK_SOURCE_RAW_COEFFICIENTS
                                                              : BLOCK_SOURCE_RAW_SAMPLES;
}

}  // namespace

int32_t selectMcuSource(const JPEG_PROPERTIES* p, MCU_INPUT_ROUTINE routine, MCU_SOURCE* source) {
  *source = MCU_SOURCE{};
  source->kind = blockSource(p);
  source->routine = routine;
  if (source->kind == BLOCK_SOURCE_PIXELS && routine == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  return RMX_STATUS_SUCCESS;
}

int32_t addSourceComponent(const JPEG_PROPERTIES* p, int32_t frameIndex, int32_t h, int32_t v, MCU_SOURCE* source) {
  SOURCE_COMPONENT& c = source->components[source->component_count++];
  c.blocks_wide = h;
  c.blocks_high = v;
  const RAW_PLANES* raw = p->raw_planes;
  c.plane = raw != nullptr && frameIndex < kMaxRawPlanes ? raw->planes[frameIndex] : nullptr;
  // Rows span whole MCUs: 10 MCUs with h = 2 give 160 values. The cast widens the product before
  // it can overflow 32 bits.
  c.plane_width = static_cast<int64_t>(p->mcus_per_row) * h * 8;
  source->blocks_per_mcu += h * v;
  if (raw != nullptr && c.plane == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  return RMX_STATUS_SUCCESS;
}

int32_t takeRawMcu(const MCU_SOURCE& source, int32_t column, int32_t row, COEF_BLOCK* blocks) {
  COEF_BLOCK* block = blocks;
  for (int32_t i = 0; i < source.component_count; ++i) {
    const SOURCE_COMPONENT& c = source.components[i];
    for (int32_t v = 0; v < c.blocks_high; ++v) {
      for (int32_t h = 0; h < c.blocks_wide; ++h, ++block) {
        const int64_t top = (static_cast<int64_t>(row) * c.blocks_high + v) * 8;
        // With blocks_wide = 2, column 3 and h = 1 the block starts at value (3 * 2 + 1) * 8 = 56.
        const int64_t left = (static_cast<int64_t>(column) * c.blocks_wide + h) * 8;
        const int16_t* plane = c.plane + top * c.plane_width + left;
        // 16 bytes are one block row of eight int16_t values.
        for (int32_t y = 0; y < 8; ++y) std::memcpy(block->v + 8 * y, plane + y * c.plane_width, 16);
        if (source.kind == BLOCK_SOURCE_RAW_COEFFICIENTS) continue;
        int32_t outside = 0;
        for (int32_t k = 0; k < 64; ++k) {
          const int32_t s = block->v[k];
          outside |= (s < 0) | (s > kMaxSample);
          block->v[k] = static_cast<int16_t>(s - kLevelShift);
        }
        // `block` has not advanced yet, so the count leaves out the block holding the bad sample,
        // although its values are already shifted.
        if (outside != 0) return static_cast<int32_t>(block - blocks);
      }
    }
  }
  return static_cast<int32_t>(block - blocks);
}
