// One block's spectral band as the progressive AC coders and counters see it.
//
// The block is gathered into zig-zag order once; SSE2 then takes the point
// transform a(k) = |coefficient| >> Al (T.81 G.1.2.2) of all 64 positions and
// masks of the positions that matter, which the coders walk with bit scans
// instead of testing each position.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "primitives/primitive_types.h"
#include "primitives/zigzag.h"

namespace huffband {

struct AcBand {
  alignas(16) uint16_t a[64];     // |coefficient| >> Al, computed in 16-bit unsigned
  alignas(16) uint16_t bits[64];  // a, or NOT a for a negative coefficient
  uint64_t nonzero;               // positions Ss..Se with a != 0
  uint64_t ones;                  // positions Ss..Se with a == 1
  uint64_t negative;              // positions with a negative coefficient
};

// Bits ss..se set.
inline uint64_t bandMask(int32_t ss, int32_t se) {
  const uint64_t upTo = se >= 63 ? ~uint64_t{0} : (uint64_t{1} << (se + 1)) - 1;
  return upTo & ~((uint64_t{1} << ss) - 1);
}

inline uint64_t movemask64(const __m128i* m) {
  uint64_t r = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i p = _mm_packs_epi16(m[2 * i], m[2 * i + 1]);
    r |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(p))) << (16 * i);
  }
  return r;
}

inline void loadAcBand(const COEF_BLOCK* block, int32_t ss, int32_t se, int32_t al, AcBand* band) {
  alignas(16) int16_t zz[64];
  for (int k = 0; k < 64; ++k) zz[k] = block->v[kZigzagBytes[k]];
  const __m128i shift = _mm_cvtsi32_si128(al);
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  __m128i isZero[8], isOne[8], isNeg[8];
  for (int i = 0; i < 8; ++i) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(zz + 8 * i));
    const __m128i s = _mm_srai_epi16(v, 15);
    // |v| as unsigned 16 bits (-32768 gives 0x8000), then a logical shift.
    const __m128i a = _mm_srl_epi16(_mm_sub_epi16(_mm_xor_si128(v, s), s), shift);
    _mm_store_si128(reinterpret_cast<__m128i*>(band->a + 8 * i), a);
    _mm_store_si128(reinterpret_cast<__m128i*>(band->bits + 8 * i), _mm_xor_si128(a, s));
    isZero[i] = _mm_cmpeq_epi16(a, zero);
    isOne[i] = _mm_cmpeq_epi16(a, one);
    isNeg[i] = s;
  }
  const uint64_t range = bandMask(ss, se);
  band->nonzero = ~movemask64(isZero) & range;
  band->ones = movemask64(isOne) & range;
  band->negative = movemask64(isNeg);
}

}  // namespace huffband
