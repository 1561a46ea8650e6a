// Multiply-add helpers shared by the encoder's colour kernels (and the 8-bit
// luma of the grey kernels and the generic four-byte input).
//
// A component of eight pixels (or chroma boxes) is two 32-bit halves of
//   w0 c0 + w1 c1 + w2 c2 + wb * -128
// computed as two 16-bit multiply-adds: (c0, c1) against (w0, w1), and (c2, -128)
// against (w2, wb). The constant lane carries the component's offset, so no
// separate 32-bit addition is needed: wb = 16320 gives -2088960 (the luma's level
// shift less a rounding half), wb = -64 n gives +8192 n (the rounding half of a
// chroma mean over n pixels).
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace ycc_math {

inline __m128i pairs(int16_t a, int16_t b) {
  return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(a) |
                                             (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16)));
}

constexpr int16_t kOffsetLane = -128;
constexpr int16_t kLumaOffsetWeight = 16320;  // -128 * 16320 = -2088960
constexpr int16_t chromaHalfWeight(int box) { return static_cast<int16_t>(-64 * box); }

// Interleaved operands of eight values per channel (16-bit lanes).
struct OPERANDS {
  __m128i c01lo, c01hi, c2lo, c2hi;
};

inline OPERANDS operands(__m128i c0, __m128i c1, __m128i c2) {
  const __m128i offset = _mm_set1_epi16(kOffsetLane);
  return {_mm_unpacklo_epi16(c0, c1), _mm_unpackhi_epi16(c0, c1), _mm_unpacklo_epi16(c2, offset),
          _mm_unpackhi_epi16(c2, offset)};
}

struct COMPONENT_WEIGHTS {
  __m128i w01, w2;
};

inline COMPONENT_WEIGHTS componentWeights(const int16_t (&w)[3], int16_t offset_weight) {
  return {pairs(w[0], w[1]), pairs(w[2], offset_weight)};
}

// The two 32-bit halves before the shift.
inline void weighedSums(const OPERANDS& o, const COMPONENT_WEIGHTS& w, __m128i& lo, __m128i& hi) {
  lo = _mm_add_epi32(_mm_madd_epi16(o.c01lo, w.w01), _mm_madd_epi16(o.c2lo, w.w2));
  hi = _mm_add_epi32(_mm_madd_epi16(o.c01hi, w.w01), _mm_madd_epi16(o.c2hi, w.w2));
}

// Eight samples: arithmetic shift, signed saturating narrow.
template <int kShift>
inline __m128i weigh(const OPERANDS& o, const COMPONENT_WEIGHTS& w) {
  __m128i lo, hi;
  weighedSums(o, w, lo, hi);
  return _mm_packs_epi32(_mm_srai_epi32(lo, kShift), _mm_srai_epi32(hi, kShift));
}

// A vector constant the compiler must take as it is: kept in a register, it is
// not folded into the instructions that use it. A 16-bit multiply by a known
// splat is otherwise turned into shifts and additions, two to four times the
// instructions of the one multiply.
inline __m128i opaque(__m128i v) {
#if defined(__GNUC__)
  __asm__("" : "+x"(v));
#endif
  return v;
}

// The 8-bit JFIF luma weights (256 = 1.0) and level shift as 16-bit lanes.
struct LUMA8_WEIGHTS {
  __m128i r, g, b, offset;
};
inline LUMA8_WEIGHTS luma8Weights() {
  return {opaque(_mm_set1_epi16(77)), opaque(_mm_set1_epi16(150)), opaque(_mm_set1_epi16(29)),
          _mm_set1_epi16(32640)};
}

// Eight level-shifted luma samples from eight values of each colour, in 16-bit
// lanes: (77 R + 150 G + 29 B - 32640) >> 8. The true sum lies in
// -32640..32640, so the lanes' wrapping products and sums leave exactly it in
// every lane, and the arithmetic shift rounds towards minus infinity as the
// scalar formula does.
inline __m128i luma8(__m128i r, __m128i g, __m128i b, const LUMA8_WEIGHTS& w) {
  __m128i sum = _mm_mullo_epi16(r, w.r);
  sum = _mm_add_epi16(sum, _mm_mullo_epi16(g, w.g));
  sum = _mm_add_epi16(sum, _mm_sub_epi16(_mm_mullo_epi16(b, w.b), w.offset));
  return _mm_srai_epi16(sum, 8);
}

// Even-pixel and odd-pixel samples back into pixel order: samples 0..7 to `first`,
// 8..15 to `second`.
inline void storeEvenOdd(int16_t* first, int16_t* second, __m128i even, __m128i odd) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm_unpacklo_epi16(even, odd));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm_unpackhi_epi16(even, odd));
}

}  // namespace ycc_math
