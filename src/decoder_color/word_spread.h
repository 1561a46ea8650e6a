// SSE2 word patterns shared by the kernels that write 3-byte pixels.
#pragma once

#include <emmintrin.h>

// Eight words w0..w7, each repeated three times in order: the 24 words of eight
// 3-byte pixels whose bytes all come from one value.
struct WORD_TRIPLE {
  __m128i v0, v1, v2;
};

inline WORD_TRIPLE spreadToThreeBytes(__m128i w) {
  // v0 = w0 w0 w0 w1 w1 w1 w2 w2
  const __m128i a = _mm_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 0, 0));
  const __m128i v0 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, _MM_SHUFFLE(1, 0, 0, 0)),
                                         _MM_SHUFFLE(2, 2, 1, 1));
  // v1 = w2 w3 w3 w3 w4 w4 w4 w5
  const __m128i b = _mm_shuffle_epi32(w, _MM_SHUFFLE(2, 2, 1, 1));
  const __m128i v1 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(b, _MM_SHUFFLE(1, 1, 1, 0)),
                                         _MM_SHUFFLE(1, 0, 0, 0));
  // v2 = w5 w5 w6 w6 w6 w7 w7 w7
  const __m128i c = _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 3, 3, 2));
  const __m128i v2 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(2, 2, 1, 1)),
                                         _MM_SHUFFLE(1, 1, 1, 0));
  return {v0, v1, v2};
}
