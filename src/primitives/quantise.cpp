// Block quantisation through reciprocals and dequantisation by multiplication.
#include "primitives/quantise.h"

#include <emmintrin.h>

#include "rmx.h"

namespace {

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

}  // namespace

void dequantiseBlockKernel(COEF_BLOCK* block, const DEQUANT_TABLE* table) {
  // Unaligned accesses cost nothing extra on aligned data and keep one path.
  for (int i = 0; i < 64; i += 8) {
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
  const __m128i one = _mm_set1_epi16(1);
  for (int i = 0; i < 64; i += 8) {
    const __m128i v = _mm_slli_epi16(load(source->v + i), 3);
    // r >> 1 is at most 32767, so it is a non-negative signed multiplier.
    const __m128i r = _mm_srli_epi16(load(table->v + i), 1);
    // |h| <= 16384, so h + 1 cannot wrap.
    const __m128i h = _mm_mulhi_epi16(v, r);
    store(destination->v + i, _mm_srai_epi16(_mm_add_epi16(h, one), 1));
  }
}

PRIMITIVE_STATUS quantiseBlock(COEF_BLOCK* block, const QUANT_RECIP_TABLE* table) {
  if (block == nullptr || table == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  quantiseBlockKernel(block, block, table);
  return PRIMITIVE_STATUS_OK;
}

int32_t quantiseBlockChecked(COEF_BLOCK* block, const QUANT_RECIP_TABLE* table) {
  return quantiseBlock(block, table) == PRIMITIVE_STATUS_OK ? RMX_STATUS_SUCCESS
                                                            : RMX_STATUS_BAD_QUANTIZATION_TABLE;
}

int32_t dequantiseBlockChecked(COEF_BLOCK* block, const DEQUANT_TABLE* table) {
  return dequantiseBlock(block, table) == PRIMITIVE_STATUS_OK ? RMX_STATUS_SUCCESS
                                                              : RMX_STATUS_BAD_QUANTIZATION_TABLE;
}
