// The in-place conversion formula (ycc_in_place.h) for eight pixels in 16-bit
// lanes: what it adds to Y for each channel, from Cb and Cr bytes held as words.
#pragma once

#include <cstdint>

#include <emmintrin.h>

struct YCC_TERMS {
  __m128i r, g, b;
};

// Each term is floor((w Cb + w' Cr + c) / 65536) plus whole multiples of Cb
// and Cr: the factors above 32767 are split, 91881 = 65536 + 26345,
// -46802 = -65536 + 18734, 116130 = 65536 + 50594 (an unsigned factor), and
// the constants moved into offsets of the inputs and whole units after the
// shift, chosen so every sum is exactly that of yccToRgbPixel (for Cr,
// 26345 x -4444 = c - 1607 x 65536). Red and blue take one high-half multiply
// of eight lanes; green the 32-bit multiply-add of its two products. Blue's
// constant -14864613 becomes -14864614: 116130 Cb - 14864613 is odd, so it
// never sits on a multiple of 65536 and the one less floors alike. The whole
// units are added as the offset inputs plus a constant (Cr + 1607 as
// (Cr - 4444) + 6051, Cb - 12873 as (Cb + 16381) - 29254), so that no input
// has to be kept beside its offset form. Each term has a function of its own
// for kernels that take the channels one at a time.
// The offset inputs the terms start from.
inline __m128i yccCrOffset(__m128i cr) { return _mm_add_epi16(cr, _mm_set1_epi16(-4444)); }
inline __m128i yccCbBlue(__m128i cb) { return _mm_add_epi16(cb, _mm_set1_epi16(16381)); }

inline __m128i yccRedTerm(__m128i crOffset) {
  return _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epi16(crOffset, _mm_set1_epi16(26345)), crOffset),
                       _mm_set1_epi16(6051));
}
inline __m128i yccBlueTerm(__m128i cbBlue) {
  return _mm_add_epi16(
      _mm_add_epi16(_mm_mulhi_epu16(cbBlue, _mm_set1_epi16(static_cast<int16_t>(50594))), cbBlue),
      _mm_set1_epi16(-29254));
}
// Green's whole unit -Cr is -(Cr - 4444) - 4444, with its 4170.
inline __m128i yccGreenTerm(__m128i cbBlue, __m128i crOffset) {
  const __m128i kG = _mm_set1_epi32(static_cast<int32_t>((18734u << 16) | static_cast<uint16_t>(-22554)));
  const __m128i cbGreen = _mm_add_epi16(cbBlue, _mm_set1_epi16(8032 - 16381));
  const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cbGreen, crOffset), kG), 16);
  const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cbGreen, crOffset), kG), 16);
  return _mm_sub_epi16(_mm_packs_epi32(lo, hi), _mm_add_epi16(crOffset, _mm_set1_epi16(4444 - 4170)));
}

inline YCC_TERMS yccInPlaceTerms(__m128i cb, __m128i cr) {
  const __m128i crOffset = yccCrOffset(cr);
  const __m128i cbBlue = yccCbBlue(cb);
  return {yccRedTerm(crOffset), yccGreenTerm(cbBlue, crOffset), yccBlueTerm(cbBlue)};
}
