// Building and scaling quantisation tables.
#include "primitives/quant_tables.h"

#include <cstring>

#include "primitives/divide.h"
#include "primitives/primitive_status.h"
#include "primitives/widen.h"
#include "primitives/zigzag.h"
#include "rmx.h"

namespace {

// Widens the 64 zig-zag bytes as one 8x8 region (a single run) and reorders them
// into natural order.
void widenToNatural(const uint8_t* bytes, int16_t* natural) {
  alignas(16) int16_t zigzag[64];
  widenBytesToShorts(bytes, 8, zigzag, 16, makeRegionSize(8, 8));
  zigzagToNaturalKernel(zigzag, natural);
}

}  // namespace

PRIMITIVE_STATUS buildDequantTable(const uint8_t* bytes, DEQUANT_TABLE* table) {
  if (table == nullptr || bytes == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  widenToNatural(bytes, table->v);
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS buildQuantRecipTable(const uint8_t* bytes, QUANT_RECIP_TABLE* table) {
  if (bytes == nullptr || table == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  alignas(16) int16_t natural[64];
  widenToNatural(bytes, natural);
  std::memcpy(table->v, natural, sizeof natural);
  return divideConstantByArrayInPlace(32768, table->v, 64);
}

PRIMITIVE_STATUS scaleQuantTableInPlace(uint8_t* bytes, int32_t quality) {
  if (bytes == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (quality <= 0) return PRIMITIVE_STATUS_BAD_ARGUMENT;
  // Any quality of 100 or more means "every entry 1"; capping first also keeps
  // 200 - 2 * quality from overflowing for huge qualities.
  if (quality > 100) quality = 100;
  const int32_t scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  for (int i = 0; i < 64; ++i) {
    // At most 255 * 5000 + 50: no overflow.
    int32_t value = (bytes[i] * scale + 50) / 100;
    if (value > 255) value = 255;
    if (value <= 0) value = 1;
    bytes[i] = static_cast<uint8_t>(value);
  }
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS scaleQuantTable(const uint8_t* source, int32_t quality, uint8_t* destination) {
  if (source == nullptr || destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  uint8_t scratch[64];
  std::memcpy(scratch, source, sizeof scratch);
  // A quality <= 0 is refused by the scaler, which leaves the copy as it was.
  scaleQuantTableInPlace(scratch, quality);
  std::memcpy(destination, scratch, sizeof scratch);
  return PRIMITIVE_STATUS_OK;
}

int32_t buildDequantTableChecked(const uint8_t* bytes, DEQUANT_TABLE* table) {
  return publicStatusOf(buildDequantTable(bytes, table), PRIMITIVE_WORK::QUANTISATION);
}

int32_t buildQuantRecipTableChecked(const uint8_t* bytes, QUANT_RECIP_TABLE* table) {
  return publicStatusOf(buildQuantRecipTable(bytes, table), PRIMITIVE_WORK::QUANTISATION);
}
