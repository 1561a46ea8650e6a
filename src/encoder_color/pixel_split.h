// Byte shuffles that split interleaved 3- and 4-byte pixels into channels with
// SSE2 alone (no byte-shuffle instruction below SSSE3).
//
// Interleaving the first half of a run of n bytes with its second half (the
// "perfect shuffle") moves byte i to 2i mod (n - 1). For 16 pixels of 3 bytes
// (n = 48) channel c of pixel p sits at i = 3p + c, and 16 * 3 = 48 = 1 mod 47,
// so four shuffles (2^4 = 16) take it to 16c + p: planar order. Three shuffles
// stop at 8i mod 47, which puts the even pixels' channels in the first half and
// the odd pixels' in the second:
//   [c0 even | c1 even] [c2 even | c0 odd] [c1 odd | c2 odd]   (8 bytes each)
// For 16 pixels of 4 bytes (n = 64, 16 * 4 = 1 mod 63) the same three shuffles
// give [c0 even | c1 even] [c2 even | c3 even] [c0 odd | c1 odd] [c2 odd | c3 odd].
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace pixel_split {

// One perfect shuffle of 48 bytes held in a, b, c (in memory order).
inline void shuffle48(__m128i& a, __m128i& b, __m128i& c) {
  const __m128i o0 = _mm_unpacklo_epi8(a, _mm_srli_si128(b, 8));
  const __m128i o1 = _mm_unpackhi_epi8(a, _mm_slli_si128(c, 8));
  const __m128i o2 = _mm_unpackhi_epi8(_mm_slli_si128(b, 8), c);
  a = o0;
  b = o1;
  c = o2;
}

// 16 pixels of 3 bytes into even / odd channel halves (see above).
inline void evenOdd48(__m128i& a, __m128i& b, __m128i& c) {
  shuffle48(a, b, c);
  shuffle48(a, b, c);
  shuffle48(a, b, c);
}

// 16 pixels of 3 bytes into three planes of 16 bytes.
inline void planar48(__m128i& a, __m128i& b, __m128i& c) {
  evenOdd48(a, b, c);
  shuffle48(a, b, c);
}

// One perfect shuffle of 64 bytes held in a, b, c, d.
inline void shuffle64(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i o0 = _mm_unpacklo_epi8(a, c);
  const __m128i o1 = _mm_unpackhi_epi8(a, c);
  const __m128i o2 = _mm_unpacklo_epi8(b, d);
  const __m128i o3 = _mm_unpackhi_epi8(b, d);
  a = o0;
  b = o1;
  c = o2;
  d = o3;
}

// 16 pixels of 4 bytes into even / odd channel halves.
inline void evenOdd64(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  shuffle64(a, b, c, d);
  shuffle64(a, b, c, d);
  shuffle64(a, b, c, d);
}

// Two rows of 8 pixels of 3 bytes as 48 contiguous bytes, reading exactly the
// 24 bytes of each row.
inline void loadTwoRows24(const uint8_t* first, const uint8_t* second, __m128i& a, __m128i& b,
                          __m128i& c) {
  a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
  b = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + 16)),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second)));
  c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + 8));
}

// One row of 16 pixels of 3 bytes (48 bytes).
inline void loadRow48(const uint8_t* row, __m128i& a, __m128i& b, __m128i& c) {
  a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
  b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16));
  c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 32));
}

inline __m128i low16(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }
inline __m128i high16(__m128i bytes) { return _mm_unpackhi_epi8(bytes, _mm_setzero_si128()); }

inline void store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace pixel_split
