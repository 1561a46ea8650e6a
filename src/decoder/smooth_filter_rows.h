// The two smoothing filters one output row at a time, in 16-bit lanes: the
// even and odd output columns of a row as two vectors of eight unclamped
// values, from a block and the neighbour blocks across its edges. The staging
// stores (smooth_filter.cpp) pack them into bytes; the fused smoothed output
// (smoothed_ycc_output.cpp) converts them to pixels without storing them.
#pragma once

#include <cstdint>

#include <emmintrin.h>

// The neighbours of one component's blocks while an MCU is written: the slots
// of the blocks above-left, above, above-right, left, right, below-left, below
// and below-right, each pointing at the same component's first block there.
struct SMOOTH_NEIGHBOURS {
  const int16_t* above_left;
  const int16_t* above;
  const int16_t* above_right;
  const int16_t* left;
  const int16_t* right;
  const int16_t* below_left;
  const int16_t* below;
  const int16_t* below_right;
};

// One chroma block with the rows around it for the two-way filter: the row above
// the block, its eight rows, the row below, each as eight samples with the
// sample left and right of them from the neighbour blocks.
struct TWO_WAY_ROWS {
  __m128i mid[10];
  int16_t left[10];
  int16_t right[10];
};

inline void loadTwoWayRows(const int16_t* s, const SMOOTH_NEIGHBOURS& n, TWO_WAY_ROWS* rows) {
  rows->mid[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n.above + 56));
  rows->left[0] = n.above_left[63];
  rows->right[0] = n.above_right[56];
  for (int32_t y = 0; y < 8; ++y) {
    rows->mid[y + 1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * y));
    rows->left[y + 1] = n.left[8 * y + 7];
    rows->right[y + 1] = n.right[8 * y];
  }
  rows->mid[9] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n.below));
  rows->left[9] = n.below_left[7];
  rows->right[9] = n.below_right[0];
}

inline __m128i timesThree(__m128i v) { return _mm_add_epi16(_mm_add_epi16(v, v), v); }

// Output row 2y + dy (dy 0: the row above weighs 1, dy 1: the row below):
// (9 A + 3 H + 3 V + D + 2048 + b) >> 4, b 8 for even and 7 for odd columns.
// Every sum stays below 16 x 512 + 2056, inside 16-bit lanes.
inline void twoWayRow(const TWO_WAY_ROWS& rows, int32_t y, int32_t dy, __m128i* even,
                      __m128i* odd) {
  // Vertical 3:1 sums first; the horizontal 3:1 of those gives 9, 3, 3, 1.
  const int32_t far = dy == 0 ? y : y + 2;
  const __m128i sum = _mm_add_epi16(timesThree(rows.mid[y + 1]), rows.mid[far]);
  const int32_t sumLeft = 3 * rows.left[y + 1] + rows.left[far];
  const int32_t sumRight = 3 * rows.right[y + 1] + rows.right[far];
  const __m128i before = _mm_insert_epi16(_mm_slli_si128(sum, 2), sumLeft, 0);
  const __m128i after = _mm_insert_epi16(_mm_srli_si128(sum, 2), sumRight, 7);
  const __m128i sum3 = timesThree(sum);
  *even = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(sum3, before), _mm_set1_epi16(2048 + 8)), 4);
  *odd = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(sum3, after), _mm_set1_epi16(2048 + 7)), 4);
}

// The fused smoothed output takes the filters' results clamped to bytes but
// kept as words: the even and odd columns through the unsigned pack the
// staging stores clamp them with, and back.
inline void clampToByteWords(__m128i* even, __m128i* odd) {
  const __m128i bytes = _mm_packus_epi16(*even, *odd);
  *even = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
  *odd = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
}

// The same two-way filter taken horizontally first, for writing whole blocks:
// each chroma row's 3:1 sums toward the left (even columns) and toward the
// right (odd columns) once, E = 3 A + H, kept as it is and as 3 E with the
// rounding of the whole filter folded in (2048 + 8 for even columns,
// 2048 + 7 for odd ones), so that each output row is one sum of the two per
// half. The sums are the vertical-first form's (twoWayRow) term for term in
// the same 16-bit lanes, so they wrap alike for samples far outside the byte
// range (crafted coefficients) and the results are the same to the bit.
struct TWO_WAY_COLUMN_SUMS {
  __m128i even, even3;  // 3 A + H (left neighbour); 3 (3 A + H) + 2056
  __m128i odd, odd3;    // 3 A + H (right neighbour); 3 (3 A + H) + 2055
};

// The sums of the eight samples at `row` with the sample before them at
// `left` and the one after them at `right`.
inline TWO_WAY_COLUMN_SUMS twoWayColumnSums(const int16_t* row, const int16_t* left,
                                            const int16_t* right) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
  const __m128i a3 = timesThree(a);
  // The neighbours' samples go into the shifted row straight from memory.
  const __m128i even = _mm_add_epi16(
      a3, _mm_insert_epi16(_mm_slli_si128(a, 2), *reinterpret_cast<const uint16_t*>(left), 0));
  const __m128i odd = _mm_add_epi16(
      a3, _mm_insert_epi16(_mm_srli_si128(a, 2), *reinterpret_cast<const uint16_t*>(right), 7));
  return {even, _mm_add_epi16(timesThree(even), _mm_set1_epi16(2048 + 8)), odd,
          _mm_add_epi16(timesThree(odd), _mm_set1_epi16(2048 + 7))};
}

// One chroma row's sums of both chroma components.
struct TWO_WAY_CHROMA_SUMS {
  TWO_WAY_COLUMN_SUMS cb, cr;
};

// The output row of chroma row `middle` toward chroma row `far` (the row above
// or below), clamped to bytes: what twoWayRow and the byte clamp give.
inline void twoWayColumnsRow(const TWO_WAY_COLUMN_SUMS& middle, const TWO_WAY_COLUMN_SUMS& far,
                             __m128i* even, __m128i* odd) {
  *even = _mm_srai_epi16(_mm_add_epi16(middle.even3, far.even), 4);
  *odd = _mm_srai_epi16(_mm_add_epi16(middle.odd3, far.odd), 4);
  clampToByteWords(even, odd);
}

// Row y of a block for the horizontal filter: (3 A + N + 512 + b) >> 2, b 1 for
// even and 2 for odd columns; sample 7 of the left block's row and sample 0 of
// the right block's stand for the samples across the edges.
inline void horizontalRow(const int16_t* s, const int16_t* left, const int16_t* right, int32_t y,
                          __m128i* even, __m128i* odd) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * y));
  const __m128i before = _mm_insert_epi16(_mm_slli_si128(a, 2), left[8 * y + 7], 0);
  const __m128i after = _mm_insert_epi16(_mm_srli_si128(a, 2), right[8 * y], 7);
  const __m128i a3 = timesThree(a);
  *even = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(a3, before), _mm_set1_epi16(512 + 1)), 2);
  *odd = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(a3, after), _mm_set1_epi16(512 + 2)), 2);
}

// Even and odd columns, clamped to bytes, interleaved into the row's 16 bytes.
inline __m128i interleaveColumns(__m128i even, __m128i odd) {
  return _mm_unpacklo_epi8(_mm_packus_epi16(even, even), _mm_packus_epi16(odd, odd));
}
