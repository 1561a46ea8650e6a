// Block quantisation through reciprocals and dequantisation by multiplication.
#include "primitives/quantise.h"

#include <emmintrin.h>

#include "rmx.h"
#include "primitives/primitive_status.h"

namespace {

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

}  // namespace

void dequantiseBlockKernel(COEF_BLOCK* block, const DEQUANT_TABLE* table) {
  // Unaligned accesses cost nothing extra on aligned data and keep one path.
  for (int i = 0; i < 64; i += 8) {
    // The low 16 bits of a product do not depend on sign: a factor of 40000, held as -25536, times
    // 2 gives 14464 either way.
    store(block->v + i, _mm_mullo_epi16(load(block->v + i), load(table->v + i)));
  }
}

PRIMITIVE_STATUS dequantiseBlock(COEF_BLOCK* block, const DEQUANT_TABLE* table) {
  if (block == nullptr || table == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  dequantiseBlockKernel(block, table);
  return PRIMITIVE_STATUS_OK;
}

void quantiseBlockKernel(const COEF_BLOCK* source, COEF_BLOCK* destination,
                         const QUANT_RECIP_TABLE* table) {
  for (int i = 0; i < 64; i += 8) {
    // With reciprocal 2048 (table byte 16), x = 24 gives h = 3 and result 2, x = -24 gives h = -3
    // and result -1.
    store(destination->v + i, quantiseEight(load(source->v + i), load(table->v + i)));
  }
}

bool scaleQuantRecipTable(const QUANT_RECIP_TABLE* table, QUANT_SCALED_RECIP_TABLE* scaled) {
  constexpr int32_t kLargestHalf = 4095;  // 8 * 4095 is the largest multiple of 8 in 16 bits
  bool fits = true;
  for (int32_t i = 0; i < 64; ++i) {
    const int32_t half = table->v[i] >> 1;
    // A table byte of 5 has reciprocal 6554, half 3277 and scaled entry 26216; a byte of 4 has
    // half 4096, and 32768 does not fit.
    fits = fits && half <= kLargestHalf;
    scaled->v[i] = static_cast<int16_t>(8 * half);
  }
  return fits;
}

PRIMITIVE_STATUS quantiseBlock(COEF_BLOCK* block, const QUANT_RECIP_TABLE* table) {
  if (block == nullptr || table == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  // Source and destination can coincide because each group of eight is loaded before its result is
  // stored.
  quantiseBlockKernel(block, block, table);
  return PRIMITIVE_STATUS_OK;
}

// A null pointer is the only failure that can reach the mapping.
int32_t quantiseBlockChecked(COEF_BLOCK* block, const QUANT_RECIP_TABLE* table) {
  return publicStatusOf(quantiseBlock(block, table), PRIMITIVE_WORK::QUANTISATION);
}

int32_t dequantiseBlockChecked(COEF_BLOCK* block, const DEQUANT_TABLE* table) {
  return publicStatusOf(dequantiseBlock(block, table), PRIMITIVE_WORK::QUANTISATION);
}
