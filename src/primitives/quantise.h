// Quantisation and dequantisation of one 8x8 block (T.81 A.3.4), eight 16-bit
// lanes at a time. Blocks and tables may sit at any even address.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "primitives/primitive_types.h"

// block[i] = the low 16 bits of block[i] * table[i] (a wrapping multiply).
void dequantiseBlockKernel(COEF_BLOCK* block, const DEQUANT_TABLE* table);
// -8 if either pointer is null, else 0.
PRIMITIVE_STATUS dequantiseBlock(COEF_BLOCK* block, const DEQUANT_TABLE* table);

// The step of quantiseBlockKernel on eight coefficients and their eight
// reciprocals, for the kernels that quantise rows while they are in registers.
inline __m128i quantiseEight(__m128i coefficients, __m128i reciprocals) {
  const __m128i v = _mm_slli_epi16(coefficients, 3);
  // r >> 1 is at most 32767, so it is a non-negative signed multiplier.
  const __m128i r = _mm_srli_epi16(reciprocals, 1);
  // |h| <= 16384, so h + 1 cannot wrap.
  const __m128i h = _mm_mulhi_epi16(v, r);
  return _mm_srai_epi16(_mm_add_epi16(h, _mm_set1_epi16(1)), 1);
}

// Reciprocals made ready for quantiseEightScaled: 8 (r >> 1) for each
// reciprocal r of a QUANT_RECIP_TABLE, natural order.
struct QUANT_SCALED_RECIP_TABLE {
  int16_t v[64];
};

// Fills `scaled` from `table`. True when every r >> 1 is below 4096 (every table
// byte from 5 up), so that each scaled entry fits 16 bits; false otherwise, and
// `scaled` is then not to be used.
bool scaleQuantRecipTable(const QUANT_RECIP_TABLE* table, QUANT_SCALED_RECIP_TABLE* scaled);

// quantiseEight for coefficients below 4096 in magnitude (those of level-shifted
// 8-bit samples) with reciprocals from scaleQuantRecipTable: (x * 8) * (r >> 1)
// is then x * (8 (r >> 1)), one multiply for the shift, the halving and the
// multiply, with the same high half.
inline __m128i quantiseEightScaled(__m128i coefficients, __m128i scaled) {
  const __m128i h = _mm_mulhi_epi16(coefficients, scaled);
  return _mm_srai_epi16(_mm_add_epi16(h, _mm_set1_epi16(1)), 1);
}

// For each coefficient x with reciprocal r: v = x * 8 kept to 16 bits,
// h = floor(v * (r >> 1) / 65536), result (h + 1) >> 1. Close to x / q with
// halves rounded upward. Source and destination may be the same block.
void quantiseBlockKernel(const COEF_BLOCK* source, COEF_BLOCK* destination,
                         const QUANT_RECIP_TABLE* table);
// In place. -8 if either pointer is null, else 0.
PRIMITIVE_STATUS quantiseBlock(COEF_BLOCK* block, const QUANT_RECIP_TABLE* table);

// Codec-side forms: RMX_STATUS 0, or -7 ("Bad Quantization table") on failure.
int32_t quantiseBlockChecked(COEF_BLOCK* block, const QUANT_RECIP_TABLE* table);
int32_t dequantiseBlockChecked(COEF_BLOCK* block, const DEQUANT_TABLE* table);
