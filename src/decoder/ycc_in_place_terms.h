// The in-place conversion formula (ycc_in_place.h) for eight pixels in 16-bit
// lanes: what it adds to Y for each channel, from Cb and Cr bytes held as words.
#pragma once

#include <cstdint>

#include <emmintrin.h>

struct YCC_TERMS {
  __m128i r, g, b;
};

// The factors above 32767 are split so every product fits 16-bit lanes:
// 91881 = 65536 + 26345, -46802 = -65536 + 18734, 116130 = 131072 - 14942; the
// multiples of 65536 leave the shift as whole units of Cr and Cb, so the sums
// are exactly those of yccToRgbPixel.
inline YCC_TERMS yccInPlaceTerms(__m128i cb, __m128i cr) {
  const __m128i kR = _mm_set1_epi16(26345);
  const __m128i kB = _mm_set1_epi16(-14942);
  const __m128i kG = _mm_set1_epi32(static_cast<int32_t>((18734u << 16) | static_cast<uint16_t>(-22554)));
  const __m128i cR = _mm_set1_epi32(-11760828);
  const __m128i cG = _mm_set1_epi32(8877496);
  const __m128i cB = _mm_set1_epi32(-14864613);
  YCC_TERMS t;
  __m128i lo = _mm_mullo_epi16(cr, kR);
  __m128i hi = _mm_mulhi_epi16(cr, kR);
  __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), cR), 16);
  __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), cR), 16);
  t.r = _mm_add_epi16(_mm_packs_epi32(a, b), cr);

  a = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), kG), cG), 16);
  b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), kG), cG), 16);
  t.g = _mm_sub_epi16(_mm_packs_epi32(a, b), cr);

  lo = _mm_mullo_epi16(cb, kB);
  hi = _mm_mulhi_epi16(cb, kB);
  a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), cB), 16);
  b = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), cB), 16);
  t.b = _mm_add_epi16(_mm_packs_epi32(a, b), _mm_add_epi16(cb, cb));
  return t;
}
