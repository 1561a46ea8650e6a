// Forward DCT.
//
// Column pass: all eight columns at once in saturating 16-bit lanes, the rows
// being the vectors, through the tangent factorisation; intermediate values are
// pre-scaled by 8 (16 for the cos(pi/4) rotation) to keep precision. Selected
// outputs get their lowest bit set, a cheap rounding correction for the
// truncating high-half multiplies.
//
// Row pass: each row of column results (vertical frequency r) is folded into
// sums and differences of mirrored positions, then multiplied by the factor
// matrix W_s(r)(n, k) with 32-bit sums (pmaddwd): even k from the sums, odd k from
// the differences. The row factors carry the cos(s pi/16) scale the column
// factorisation leaves on row r.
#include "primitives/fdct.h"

#include <emmintrin.h>

#include "primitives/dct_tables.h"
#include "primitives/primitive_status.h"
#include "primitives/quantise.h"
#include "rmx.h"

namespace {

// pmaddwd factors for one row. The row's sums s and differences d of mirrored
// positions stand as pairs (s0, s1), (d0, d1), (s2, s3), (d2, d3) in `mixed` and
// as (s2, s3), (d2, d3), (s0, s1), (d0, d1) in `swapped`; output k = 4 half + j
// is lane j of mixed * factors[2 half] + swapped * factors[2 half + 1]: even k
// from the sums, odd k from the differences, positions 0, 1 and 2, 3 each from
// whichever of the two holds them in lane j.
struct alignas(16) FDCT_ROW_TABLE {
  int16_t factors[4][8];
};

constexpr FDCT_ROW_TABLE makeRowTable(int r) {
  FDCT_ROW_TABLE t{};
  const auto& w = kDctRowFactors[kDctRowScale[r] - 1];
  for (int half = 0; half < 2; ++half) {
    for (int j = 0; j < 4; ++j) {
      const int k = 4 * half + j;
      const int inMixed = j < 2 ? 0 : 2;  // the first position of mixed's pair in lane j
      const int inSwapped = 2 - inMixed;
      t.factors[2 * half][2 * j] = w[inMixed][k];
      t.factors[2 * half][2 * j + 1] = w[inMixed + 1][k];
      t.factors[2 * half + 1][2 * j] = w[inSwapped][k];
      t.factors[2 * half + 1][2 * j + 1] = w[inSwapped + 1][k];
    }
  }
  return t;
}

constexpr FDCT_ROW_TABLE kRowTables[8] = {makeRowTable(0), makeRowTable(1), makeRowTable(2),
                                        makeRowTable(3), makeRowTable(4), makeRowTable(5),
                                        makeRowTable(6), makeRowTable(7)};

inline __m128i load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i loadTable(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }

inline __m128i rowPass(__m128i a, const FDCT_ROW_TABLE& t, __m128i bias) {
  // Low half: a0..a3; high half reversed into the low half: a7, a6, a5, a4.
  const __m128i mirrored = _mm_unpackhi_epi64(_mm_shufflehi_epi16(a, _MM_SHUFFLE(0, 1, 2, 3)), a);
  const __m128i sums = _mm_adds_epi16(a, mirrored);   // lanes 0..3
  const __m128i diffs = _mm_subs_epi16(a, mirrored);  // lanes 0..3
  const __m128i mixed = _mm_unpacklo_epi32(sums, diffs);
  const __m128i swapped = _mm_shuffle_epi32(mixed, _MM_SHUFFLE(1, 0, 3, 2));
  __m128i low = _mm_add_epi32(_mm_madd_epi16(mixed, loadTable(t.factors[0])),
                              _mm_madd_epi16(swapped, loadTable(t.factors[1])));
  __m128i high = _mm_add_epi32(_mm_madd_epi16(mixed, loadTable(t.factors[2])),
                               _mm_madd_epi16(swapped, loadTable(t.factors[3])));
  low = _mm_srai_epi32(_mm_add_epi32(low, bias), 20);    // k = 0..3
  high = _mm_srai_epi32(_mm_add_epi32(high, bias), 20);  // k = 4..7
  return _mm_packs_epi32(low, high);
}

// The whole transform, row r of the coefficients into out[r].
inline void fdctRows(const int16_t* in, __m128i out[8]) {
  __m128i x[8];
  for (int r = 0; r < 8; ++r) x[r] = load(in + 8 * r);

  const __m128i tan1 = _mm_set1_epi16(static_cast<int16_t>(kDctTan1));
  const __m128i tan2 = _mm_set1_epi16(static_cast<int16_t>(kDctTan2));
  // 43790 is held as 43790 - 65536 with x added back: floor(x * 43790 / 65536).
  const __m128i tan3 = _mm_set1_epi16(static_cast<int16_t>(kDctTan3 - 65536));
  const __m128i cos4 = _mm_set1_epi16(static_cast<int16_t>(kFdctCos4));
  const __m128i one = _mm_set1_epi16(1);

  const __m128i t0 = _mm_adds_epi16(x[0], x[7]);
  const __m128i t7 = _mm_subs_epi16(x[0], x[7]);
  const __m128i t1 = _mm_adds_epi16(x[1], x[6]);
  const __m128i t6 = _mm_subs_epi16(x[1], x[6]);
  const __m128i t2 = _mm_adds_epi16(x[2], x[5]);
  const __m128i t5 = _mm_subs_epi16(x[2], x[5]);
  const __m128i t3 = _mm_adds_epi16(x[3], x[4]);
  const __m128i t4 = _mm_subs_epi16(x[3], x[4]);

  // Even part. The shifts are plain 16-bit shifts that drop the high bits.
  const __m128i q1 = _mm_slli_epi16(t1, 3);
  const __m128i q2 = _mm_slli_epi16(t2, 3);
  const __m128i m12 = _mm_subs_epi16(q1, q2);
  const __m128i p12 = _mm_adds_epi16(q1, q2);
  const __m128i p03 = _mm_slli_epi16(_mm_adds_epi16(t0, t3), 3);
  const __m128i m03 = _mm_slli_epi16(_mm_subs_epi16(t0, t3), 3);
  __m128i c[8];
  c[0] = _mm_adds_epi16(p03, p12);
  c[4] = _mm_subs_epi16(p03, p12);
  c[2] = _mm_or_si128(_mm_adds_epi16(_mm_mulhi_epi16(m12, tan2), m03), one);
  c[6] = _mm_or_si128(_mm_subs_epi16(_mm_mulhi_epi16(m03, tan2), m12), one);

  // Odd part.
  const __m128i q6 = _mm_slli_epi16(t6, 4);
  const __m128i q5 = _mm_slli_epi16(t5, 4);
  const __m128i p65 = _mm_or_si128(_mm_mulhi_epi16(_mm_adds_epi16(q6, q5), cos4), one);
  const __m128i m65 = _mm_mulhi_epi16(_mm_subs_epi16(q6, q5), cos4);
  const __m128i q4 = _mm_slli_epi16(t4, 3);
  const __m128i p465 = _mm_adds_epi16(q4, m65);
  const __m128i m465 = _mm_subs_epi16(q4, m65);
  const __m128i q7 = _mm_slli_epi16(t7, 3);
  const __m128i m765 = _mm_subs_epi16(q7, p65);
  const __m128i p765 = _mm_adds_epi16(q7, p65);
  c[1] = _mm_or_si128(_mm_adds_epi16(_mm_mulhi_epi16(p465, tan1), p765), one);
  c[7] = _mm_subs_epi16(_mm_mulhi_epi16(p765, tan1), p465);
  c[3] = _mm_subs_epi16(m765, _mm_add_epi16(_mm_mulhi_epi16(m465, tan3), m465));
  c[5] = _mm_adds_epi16(_mm_add_epi16(_mm_mulhi_epi16(m765, tan3), m765), m465);

  const __m128i bias = _mm_set1_epi32(kFdctRowBias);
  for (int r = 0; r < 8; ++r) out[r] = rowPass(c[r], kRowTables[r], bias);
}

}  // namespace

void fdct8x8Kernel(const COEF_BLOCK* source, int16_t* destination) {
  __m128i rows[8];
  fdctRows(source->v, rows);
  for (int r = 0; r < 8; ++r) store(destination + 8 * r, rows[r]);
}

namespace {

// The transform, then each row quantised by kQuantise against its eight table
// entries while in registers; the mask of the coefficients that are not zero.
template <__m128i (*kQuantise)(__m128i, __m128i), typename Table>
inline uint64_t fdctQuantise(const COEF_BLOCK* source, const Table* table, COEF_BLOCK* destination) {
  __m128i rows[8];
  fdctRows(source->v, rows);
  const __m128i zero = _mm_setzero_si128();
  uint64_t nonzero = 0;
  for (int r = 0; r < 8; r += 2) {
    const __m128i a = kQuantise(rows[r], _mm_loadu_si128(reinterpret_cast<const __m128i*>(table->v + 8 * r)));
    const __m128i b =
        kQuantise(rows[r + 1], _mm_loadu_si128(reinterpret_cast<const __m128i*>(table->v + 8 * r + 8)));
    store(destination->v + 8 * r, a);
    store(destination->v + 8 * r + 8, b);
    // Saturation keeps every coefficient that is not zero a byte that is not zero.
    const __m128i zeros = _mm_cmpeq_epi8(_mm_packs_epi16(a, b), zero);
    nonzero |= static_cast<uint64_t>(static_cast<uint16_t>(~_mm_movemask_epi8(zeros))) << (8 * r);
  }
  return nonzero;
}

}  // namespace

uint64_t fdctQuantise8x8Kernel(const COEF_BLOCK* source, const QUANT_RECIP_TABLE* table,
                               COEF_BLOCK* destination) {
  return fdctQuantise<quantiseEight>(source, table, destination);
}

uint64_t fdctQuantiseScaled8x8Kernel(const COEF_BLOCK* source, const QUANT_SCALED_RECIP_TABLE* table,
                                     COEF_BLOCK* destination) {
  return fdctQuantise<quantiseEightScaled>(source, table, destination);
}

PRIMITIVE_STATUS fdct8x8(COEF_BLOCK* block) {
  if (block == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  fdct8x8Kernel(block, block->v);
  return PRIMITIVE_STATUS_OK;
}

int32_t fdct8x8Checked(COEF_BLOCK* block) {
  return publicStatusOf(fdct8x8(block), PRIMITIVE_WORK::TRANSFORM);
}
