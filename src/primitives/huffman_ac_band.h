// One block's spectral band as the progressive AC coders and counters see it.
//
// SSE2 takes the point transform a = |coefficient| >> Al (T.81 G.1.2.2) of all 64
// coefficients in natural order; masks of the positions that matter are carried
// into zig-zag order, and the coders walk them with bit scans instead of testing
// each position. Only the visited positions are transformed again, in scalar code.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "primitives/primitive_types.h"
#include "primitives/zigzag.h"
#include "primitives/zigzag_mask.h"

namespace huffband {

struct AC_BAND {
  uint64_t nonzero;  // zig-zag positions Ss..Se with a != 0
  uint64_t ones;     // zig-zag positions Ss..Se with a == 1
};

// A refinement scan also needs each coefficient's correction bit (the low bit
// of a, T.81 G.1.2.3), so it never reloads a coefficient already significant.
struct AC_REFINE_BAND {
  uint64_t nonzero;  // zig-zag positions Ss..Se with a != 0
  uint64_t ones;     // zig-zag positions Ss..Se with a == 1
  uint64_t odd;      // zig-zag positions Ss..Se with a odd
};

// Bits ss..se set.
inline uint64_t bandMask(int32_t ss, int32_t se) {
  const uint64_t upTo = se >= 63 ? ~uint64_t{0} : (uint64_t{1} << (se + 1)) - 1;
  return upTo & ~((uint64_t{1} << ss) - 1);
}

// The masks of a block's band; `ones` and `odd` only when asked for (a first
// pass needs neither, a refinement both).
template <bool kOnes, bool kOdd>
inline void loadBandMasks(const COEF_BLOCK* block, int32_t ss, int32_t se, int32_t al, uint64_t* nonzero,
                          uint64_t* ones, uint64_t* odd) {
  const __m128i shift = _mm_cvtsi32_si128(al);
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  __m128i isZero[8], isOne[8], isOdd[8];
  for (int i = 0; i < 8; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block->v + 8 * i));
    const __m128i s = _mm_srai_epi16(v, 15);
    // |v| as unsigned 16 bits (-32768 gives 0x8000), then a logical shift.
    const __m128i a = _mm_srl_epi16(_mm_sub_epi16(_mm_xor_si128(v, s), s), shift);
    isZero[i] = _mm_cmpeq_epi16(a, zero);
    if (kOnes) isOne[i] = _mm_cmpeq_epi16(a, one);
    if (kOdd) isOdd[i] = _mm_cmpeq_epi16(_mm_and_si128(a, one), one);
  }
  const uint64_t range = bandMask(ss, se);
  *nonzero = zigzag_mask::naturalToZigzag(~zigzag_mask::laneMasksToBits(isZero)) & range;
  if (kOnes) *ones = zigzag_mask::naturalToZigzag(zigzag_mask::laneMasksToBits(isOne)) & range;
  if (kOdd) *odd = zigzag_mask::naturalToZigzag(zigzag_mask::laneMasksToBits(isOdd)) & range;
}

// The zig-zag positions of the band with a != 0: all a first pass looks at.
inline uint64_t loadAcFirstBand(const COEF_BLOCK* block, int32_t ss, int32_t se, int32_t al) {
  uint64_t nonzero = 0;
  loadBandMasks<false, false>(block, ss, se, al, &nonzero, nullptr, nullptr);
  return nonzero;
}

inline void loadAcBand(const COEF_BLOCK* block, int32_t ss, int32_t se, int32_t al, AC_BAND* band) {
  loadBandMasks<true, false>(block, ss, se, al, &band->nonzero, &band->ones, nullptr);
}

inline void loadAcRefineBand(const COEF_BLOCK* block, int32_t ss, int32_t se, int32_t al, AC_REFINE_BAND* band) {
  loadBandMasks<true, true>(block, ss, se, al, &band->nonzero, &band->ones, &band->odd);
}

// Set bits of a mask, in plain arithmetic (no population-count instruction
// is assumed).
inline int32_t countBits(uint64_t m) {
  m = m - ((m >> 1) & 0x5555555555555555ull);
  m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
  m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int32_t>((m * 0x0101010101010101ull) >> 56);
}

// a for a coefficient, computed in 32 bits.
inline uint32_t pointTransform(int32_t v, int32_t al) {
  return (v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v)) >> al;
}

}  // namespace huffband
