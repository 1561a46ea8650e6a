// Inverse DCT at four scales.
//
// Row pass: each coefficient row r is multiplied by its factor matrix
// W_s(r)(n, k) with 32-bit sums (pmaddwd), rounded by a per-row bias and shifted.
// Because W(7 - n, k) = (-1)^k W(n, k), one row needs only the even-k sums E_n and
// the odd-k sums O_n for n = 0..3: outputs n and 7 - n are E_n + O_n and E_n - O_n.
// The sums wrap modulo 2^32 exactly as a direct sum over k would.
//
// Column pass: the tangent factorisation runs on all columns at once in
// saturating 16-bit lanes, the rows of the row pass being the vectors:
//
//   X1 X7 -> p1 p7     X3 X5 -> p3 p5     (tan pi/16, tan 3pi/16 rotations)
//   b0 = p3 + p1, b3 = p7 + p5, b1/b2 = cos(pi/4) (g +/- h)
//   X2 X6 -> e2 e6 (tan 2pi/16),  X0 X4 -> e0 e4
//   a0..a3 from e*, output y and 7 - y = a_y +/- b_y
#include "primitives/idct.h"

#include <emmintrin.h>

#include <initializer_list>

#include "primitives/dct_tables.h"
#include "primitives/primitive_status.h"
#include "rmx.h"

namespace {

// pmaddwd operands for one coefficient row: the (x0, x2), (x4, x6), (x1, x3) and
// (x5, x7) pairs against their factors, then the bias added to the even sums.
struct alignas(16) ROW_TABLE {
  int16_t factors[4][8];
  int32_t bias[4];
};

constexpr ROW_TABLE makeFullRowTable(int r) {
  ROW_TABLE t{};
  const auto& w = kDctRowFactors[kDctRowScale[r] - 1];
  for (int n = 0; n < 4; ++n) {
    t.factors[0][2 * n] = w[n][0];
    t.factors[0][2 * n + 1] = w[n][2];
    t.factors[1][2 * n] = w[n][4];
    t.factors[1][2 * n + 1] = w[n][6];
    t.factors[2][2 * n] = w[n][1];
    t.factors[2][2 * n + 1] = w[n][3];
    t.factors[3][2 * n] = w[n][5];
    t.factors[3][2 * n + 1] = w[n][7];
    t.bias[n] = kIdctFullBias[r];
  }
  return t;
}

constexpr ROW_TABLE kFullRowTables[8] = {
    makeFullRowTable(0), makeFullRowTable(1), makeFullRowTable(2), makeFullRowTable(3),
    makeFullRowTable(4), makeFullRowTable(5), makeFullRowTable(6), makeFullRowTable(7)};

inline __m128i load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i loadTable(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }

// Reorders a row to the 32-bit pairs (x0,x2) (x1,x3) (x4,x6) (x5,x7).
inline __m128i pairEvenOdd(__m128i x) {
  x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
  return _mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
}

// One full-size row: eight outputs sat16((sum + bias) >> 11).
inline __m128i fullRow(__m128i x, const ROW_TABLE& t) {
  x = pairEvenOdd(x);
  const __m128i x02 = _mm_shuffle_epi32(x, 0x00);
  const __m128i x13 = _mm_shuffle_epi32(x, 0x55);
  const __m128i x46 = _mm_shuffle_epi32(x, 0xAA);
  const __m128i x57 = _mm_shuffle_epi32(x, 0xFF);
  __m128i even = _mm_add_epi32(_mm_madd_epi16(x02, loadTable(t.factors[0])),
                               _mm_madd_epi16(x46, loadTable(t.factors[1])));
  const __m128i odd = _mm_add_epi32(_mm_madd_epi16(x13, loadTable(t.factors[2])),
                                    _mm_madd_epi16(x57, loadTable(t.factors[3])));
  even = _mm_add_epi32(even, loadTable(t.bias));
  const __m128i low = _mm_srai_epi32(_mm_add_epi32(even, odd), 11);           // n = 0..3
  const __m128i high = _mm_srai_epi32(_mm_shuffle_epi32(_mm_sub_epi32(even, odd), 0x1B), 11);  // n = 4..7
  return _mm_packs_epi32(low, high);
}

// One half-size row: four outputs sat16((sum + bias) >> 12) as 32-bit lanes.
// kLeft: coefficients 4..7 of the row are zero, so their products are left out.
template <bool kLeft = false>
inline __m128i halfRow(__m128i x, const ROW_TABLE& t) {
  x = pairEvenOdd(x);
  const __m128i a = _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 1, 0, 0));  // (x0,x2)(x0,x2)(x1,x3)(x1,x3)
  __m128i sums = _mm_madd_epi16(a, loadTable(t.factors[0]));
  if constexpr (!kLeft) {
    const __m128i b = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 2, 2));  // (x4,x6)(x4,x6)(x5,x7)(x5,x7)
    sums = _mm_add_epi32(sums, _mm_madd_epi16(b, loadTable(t.factors[1])));
  }
  sums = _mm_add_epi32(sums, loadTable(t.bias));                      // E0 E1 O0 O1
  const __m128i swapped = _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2));  // O0 O1 E0 E1
  const __m128i plus = _mm_add_epi32(sums, swapped);                  // m = 0, 1 in lanes 0, 1
  const __m128i minus = _mm_sub_epi32(sums, swapped);                 // m = 3, 2 in lanes 0, 1
  const __m128i out = _mm_unpacklo_epi64(plus, _mm_shuffle_epi32(minus, _MM_SHUFFLE(3, 2, 0, 1)));
  return _mm_srai_epi32(out, 12);
}

// Column-pass multiplies floor(x * c / 65536). The factors above 32767 are held
// as c - 65536 and the lost x added back; the sum never wraps.
struct COLUMN_CONSTANTS {
  __m128i tan1 = _mm_set1_epi16(13036);
  __m128i tan2 = _mm_set1_epi16(27146);
  __m128i tan3 = _mm_set1_epi16(static_cast<int16_t>(kDctTan3 - 65536));
  __m128i cos4 = _mm_set1_epi16(static_cast<int16_t>(kDctCos4 - 65536));
};
static_assert(kDctTan1 == 13036 && kDctTan2 == 27146);

inline __m128i mulTan3(__m128i x, const COLUMN_CONSTANTS& c) {
  return _mm_add_epi16(_mm_mulhi_epi16(x, c.tan3), x);
}
inline __m128i mulCos4(__m128i x, const COLUMN_CONSTANTS& c) {
  return _mm_add_epi16(_mm_mulhi_epi16(x, c.cos4), x);
}

// The odd part and the 2/6 part of the column pass, shared by the full and the
// half-size transforms.
struct ODD_PART {
  __m128i b0, b1, b2, b3, e2, e6;
};

// kUpperRows: rows 4..7 (x5, x6, x7 here) are zero. Every step that adds a
// zero or a product of one (0 * c / 65536 is 0) is then the identity, even
// saturating, and is left out; subtracting from zero is kept, as it saturates.
template <bool kUpperRows = false>
inline ODD_PART oddPart(__m128i x1, __m128i x2, __m128i x3, __m128i x5, __m128i x6, __m128i x7,
                       const COLUMN_CONSTANTS& c) {
  __m128i p1, p7, p3, p5;
  ODD_PART o;
  if constexpr (kUpperRows) {
    p1 = x1;
    p7 = _mm_mulhi_epi16(x1, c.tan1);
    p3 = x3;
    p5 = _mm_subs_epi16(_mm_setzero_si128(), mulTan3(x3, c));
    o.e2 = x2;
    o.e6 = _mm_mulhi_epi16(x2, c.tan2);
  } else {
    p1 = _mm_adds_epi16(x1, _mm_mulhi_epi16(x7, c.tan1));
    p7 = _mm_subs_epi16(_mm_mulhi_epi16(x1, c.tan1), x7);
    p3 = _mm_adds_epi16(x3, mulTan3(x5, c));
    p5 = _mm_subs_epi16(x5, mulTan3(x3, c));
    o.e2 = _mm_adds_epi16(x2, _mm_mulhi_epi16(x6, c.tan2));
    o.e6 = _mm_subs_epi16(_mm_mulhi_epi16(x2, c.tan2), x6);
  }
  o.b0 = _mm_adds_epi16(p3, p1);
  o.b3 = _mm_adds_epi16(p7, p5);
  const __m128i g = _mm_subs_epi16(p1, p3);
  const __m128i h = _mm_subs_epi16(p7, p5);
  o.b1 = mulCos4(_mm_adds_epi16(g, h), c);
  o.b2 = mulCos4(_mm_subs_epi16(g, h), c);
  return o;
}

// Full column pass and store of the eight output rows; kUpperRows: rows 4..7
// of the row pass are zero and x[4..7] are not read.
template <bool kUpperRows = false>
inline void fullColumns(const __m128i x[8], int16_t* destination) {
  const COLUMN_CONSTANTS c;
  const __m128i zero = _mm_setzero_si128();
  const ODD_PART o = kUpperRows ? oddPart<true>(x[1], x[2], x[3], zero, zero, zero, c)
                               : oddPart(x[1], x[2], x[3], x[5], x[6], x[7], c);
  const __m128i e0 = kUpperRows ? x[0] : _mm_adds_epi16(x[0], x[4]);
  const __m128i e4 = kUpperRows ? x[0] : _mm_subs_epi16(x[0], x[4]);
  const __m128i a0 = _mm_adds_epi16(e0, o.e2);
  const __m128i a3 = _mm_subs_epi16(e0, o.e2);
  const __m128i a1 = _mm_adds_epi16(e4, o.e6);
  const __m128i a2 = _mm_subs_epi16(e4, o.e6);
  store(destination + 0, _mm_srai_epi16(_mm_adds_epi16(a0, o.b0), 6));
  store(destination + 8, _mm_srai_epi16(_mm_adds_epi16(a1, o.b1), 6));
  store(destination + 16, _mm_srai_epi16(_mm_adds_epi16(a2, o.b2), 6));
  store(destination + 24, _mm_srai_epi16(_mm_adds_epi16(a3, o.b3), 6));
  store(destination + 32, _mm_srai_epi16(_mm_subs_epi16(a3, o.b3), 6));
  store(destination + 40, _mm_srai_epi16(_mm_subs_epi16(a2, o.b2), 6));
  store(destination + 48, _mm_srai_epi16(_mm_subs_epi16(a1, o.b1), 6));
  store(destination + 56, _mm_srai_epi16(_mm_subs_epi16(a0, o.b0), 6));
}

// Which rows hold a non-zero coefficient: bit 4r + j is set when coefficient
// 2j or 2j + 1 of row r is non-zero. Two saturating packs keep every non-zero
// value non-zero and leave four bytes per row, rows 0..3 then rows 4..7.
inline uint32_t nonZeroPairs(const __m128i x[8]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rows0123 = _mm_packs_epi16(_mm_packs_epi16(x[0], x[1]), _mm_packs_epi16(x[2], x[3]));
  const __m128i rows4567 = _mm_packs_epi16(_mm_packs_epi16(x[4], x[5]), _mm_packs_epi16(x[6], x[7]));
  const uint32_t zeroBytes =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(rows0123, zero))) |
      (static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(rows4567, zero))) << 16);
  return ~zeroBytes;
}

// Row-pass output of an all-zero row r: bias_r >> 11 in every position.
constexpr int16_t zeroRowValue(int r) { return static_cast<int16_t>(kIdctFullBias[r] >> 11); }

inline int16_t sat16(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// fullColumns of a DC-only block: row 0 of the row pass is `row0` in every
// lane, rows 1 and 2 are 1 (their bias >> 11) and rows 3..7 are 0. With those
// constants every multiply of the column pass is exact: p1 = b0 = e2 = 1 and
// the other odd and 2/6 terms are 0, so a0 = row0 + 1, a1 = a2 = row0,
// a3 = row0 - 1, and only three distinct rows come out (the saturating steps
// kept as fullColumns takes them).
inline void dcOnlyColumns(int16_t row0, int16_t* destination) {
  static_assert(zeroRowValue(1) == 1 && zeroRowValue(2) == 1 && zeroRowValue(3) == 0 &&
                zeroRowValue(4) == 0 && zeroRowValue(5) == 0 && zeroRowValue(6) == 0 &&
                zeroRowValue(7) == 0);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i e = _mm_set1_epi16(row0);
  const __m128i a0 = _mm_adds_epi16(e, one);
  const __m128i top = _mm_srai_epi16(_mm_adds_epi16(a0, one), 6);     // a0 + b0
  const __m128i middle = _mm_srai_epi16(e, 6);                         // a1 +- b1, a2 +- b2
  const __m128i centre = _mm_srai_epi16(_mm_subs_epi16(e, one), 6);   // a3 +- b3
  const __m128i bottom = _mm_srai_epi16(_mm_subs_epi16(a0, one), 6);  // a0 - b0
  store(destination + 0, top);
  store(destination + 8, middle);
  store(destination + 16, middle);
  store(destination + 24, centre);
  store(destination + 32, centre);
  store(destination + 40, middle);
  store(destination + 48, middle);
  store(destination + 56, bottom);
}

}  // namespace

namespace {

// The full-size transform of eight coefficient rows already in registers.
[[gnu::always_inline]] inline void idct8x8Rows(__m128i x[8], int16_t* destination) {
  const uint32_t nonZero = nonZeroPairs(x);
  // Coefficients 0 and 1 as the low and high halves of the first 32-bit lane.
  const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(x[0]));
  if (nonZero <= 1u && (first >> 16) == 0) {
    // Only the DC coefficient (or nothing): row 0 is sat16((16384 DC + 65536) >> 11)
    // = 8 DC + 32 everywhere, exact in 32 bits; the other rows are their bias >> 11.
    const int32_t dc = static_cast<int16_t>(static_cast<uint16_t>(first));
    dcOnlyColumns(sat16((16384 * dc + kIdctFullBias[0]) >> 11), destination);
    return;
  }

  // Coefficients gather in the low vertical frequencies. Rows 0..3 always take
  // the row pass (an all-zero row comes out as its bias >> 11, as it should);
  // rows 4..7, whose all-zero output is 0, only when one of them holds a
  // coefficient. Two well-predicted branches cost less than a branch on the
  // last non-zero row or on zero right halves, which photographs make
  // unpredictable.
  static_assert(zeroRowValue(4) == 0 && zeroRowValue(5) == 0 && zeroRowValue(6) == 0 &&
                zeroRowValue(7) == 0);
  for (int r = 0; r < 4; ++r) x[r] = fullRow(x[r], kFullRowTables[r]);
  if ((nonZero >> 16) != 0) {
    for (int r = 4; r < 8; ++r) x[r] = fullRow(x[r], kFullRowTables[r]);
    fullColumns(x, destination);
  } else {
    // Most blocks of a photograph: the column pass without the zero rows.
    fullColumns<true>(x, destination);
  }
}

}  // namespace

void idct8x8Kernel(const COEF_BLOCK* source, int16_t* destination) {
  __m128i x[8];
  for (int r = 0; r < 8; ++r) x[r] = load(source->v + 8 * r);
  idct8x8Rows(x, destination);
}

void idct8x8DequantKernel(const COEF_BLOCK* source, const DEQUANT_TABLE* table,
                          int16_t* destination) {
  // The multiply is the wrapping one of dequantiseBlockKernel, done in registers
  // so the block makes one trip through memory instead of two.
  __m128i x[8];
  for (int r = 0; r < 8; ++r) {
    x[r] = _mm_mullo_epi16(load(source->v + 8 * r), load(table->v + 8 * r));
  }
  idct8x8Rows(x, destination);
}

namespace {

// As at full size, all-zero coefficient rows give bias >> 12 in the half-size
// row pass: 1 for rows 1 and 2, 0 for rows 3, 5, 6 and 7. Row 4 has no weight
// in the half-size output and is never read. Only the DC coefficient: row 0 is
// sat16((16384 DC + bias) >> 12) in every column, exact in 32 bits.
static_assert((kIdctHalfBias[1] >> 12) == 1 && (kIdctHalfBias[2] >> 12) == 1 &&
              (kIdctHalfBias[3] >> 12) == 0 && (kIdctHalfBias[5] >> 12) == 0 &&
              (kIdctHalfBias[6] >> 12) == 0 && (kIdctHalfBias[7] >> 12) == 0);
static_assert(kIdctHalfFactors[kDctRowScale[0] - 1][0][0] == 16384 &&
              kIdctHalfFactors[kDctRowScale[0] - 1][1][0] == 16384 &&
              kIdctHalfFactors[kDctRowScale[0] - 1][2][0] == 16384 &&
              kIdctHalfFactors[kDctRowScale[0] - 1][3][0] == 16384);

inline __m128i halfDcRow(int32_t dc) {
  return _mm_set1_epi16(sat16((16384 * dc + kIdctHalfBias[0]) >> 12));
}

// The half-size column pass over row-pass results y[0..3], y[5..7] (lanes are
// columns, any number of them): output rows 0..3.
inline void halfColumns(const __m128i y[8], __m128i out[4]) {
  const COLUMN_CONSTANTS c;
  const ODD_PART o = oddPart(y[1], y[2], y[3], y[5], y[6], y[7], c);
  // Each output is the sum of two neighbouring full-size column outputs with row 4 zero.
  const __m128i z = _mm_adds_epi16(y[0], y[0]);
  const __m128i t = _mm_adds_epi16(o.e6, o.e2);
  const __m128i e = _mm_adds_epi16(o.b1, o.b0);
  const __m128i f = _mm_adds_epi16(o.b2, o.b3);
  const __m128i g = _mm_adds_epi16(t, z);
  const __m128i h = _mm_subs_epi16(z, t);
  out[0] = _mm_srai_epi16(_mm_adds_epi16(e, g), 6);
  out[1] = _mm_srai_epi16(_mm_adds_epi16(f, h), 6);
  out[2] = _mm_srai_epi16(_mm_subs_epi16(h, f), 6);
  out[3] = _mm_srai_epi16(_mm_subs_epi16(g, e), 6);
}

// halfColumns for a block with only a DC coefficient: row-pass results y0 in
// row 0, 1 in rows 1 and 2, 0 below; the constant rows folded (t, b0 and e are
// 1; p7, p3, p5, b3, b1, b2 and f are 0).
inline void halfDcColumns(__m128i y0, __m128i out[4]) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i z = _mm_adds_epi16(y0, y0);
  const __m128i g = _mm_adds_epi16(one, z);
  const __m128i h = _mm_subs_epi16(z, one);
  out[0] = _mm_srai_epi16(_mm_adds_epi16(one, g), 6);
  out[1] = out[2] = _mm_srai_epi16(h, 6);
  out[3] = _mm_srai_epi16(_mm_subs_epi16(g, one), 6);
}

// Lanes a0 b0 a1 b1 a3 b3 a2 b2 to a0 a1 a2 a3 b0 b1 b2 b3.
inline __m128i halfOutputOrder(__m128i v) {
  v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(1, 3, 0, 2));
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
}

// Pair tables of the half-size row pass for two blocks at once: the (x0,x2)
// (x1,x3) pairs of both blocks against output m's factors, then the (x4,x6)
// (x5,x7) pairs; lanes of the products are E_m(a), E_m(b), O_m(a), O_m(b).
struct alignas(16) PAIR_ROW_TABLE {
  int16_t low[2][8];
  int16_t high[2][8];
  int32_t bias[4];  // E_0(a), E_0(b), E_1(a), E_1(b)
};

constexpr PAIR_ROW_TABLE makeHalfPairRowTable(int rowA, int rowB) {
  PAIR_ROW_TABLE t{};
  for (int m = 0; m < 2; ++m) {
    for (int block = 0; block < 2; ++block) {
      const auto& v = kIdctHalfFactors[kDctRowScale[block == 0 ? rowA : rowB] - 1];
      t.low[m][2 * block] = v[m][0];
      t.low[m][2 * block + 1] = v[m][2];
      t.low[m][4 + 2 * block] = v[m][1];
      t.low[m][4 + 2 * block + 1] = v[m][3];
      t.high[m][2 * block] = v[m][4];
      t.high[m][2 * block + 1] = v[m][6];
      t.high[m][4 + 2 * block] = v[m][5];
      t.high[m][4 + 2 * block + 1] = v[m][7];
    }
  }
  t.bias[0] = t.bias[2] = kIdctHalfBias[rowA];
  t.bias[1] = t.bias[3] = kIdctHalfBias[rowB];
  return t;
}

// The same row of two blocks (lanes a, b).
constexpr PAIR_ROW_TABLE kHalfPairRowTables[8] = {
    makeHalfPairRowTable(0, 0), makeHalfPairRowTable(1, 1), makeHalfPairRowTable(2, 2),
    makeHalfPairRowTable(3, 3), makeHalfPairRowTable(4, 4), makeHalfPairRowTable(5, 5),
    makeHalfPairRowTable(6, 6), makeHalfPairRowTable(7, 7)};

// Two rows of one block (lanes a, b): rows 0 and 1, 2 and 3, 5 and 6, 7 (and an
// all-zero row, whose lanes are not used).
constexpr PAIR_ROW_TABLE kHalfRowOfPairTables[4] = {
    makeHalfPairRowTable(0, 1), makeHalfPairRowTable(2, 3), makeHalfPairRowTable(5, 6),
    makeHalfPairRowTable(7, 4)};

// Rows a and b (of one block or of two) with the table for the pair: 16-bit
// lanes m0(a) m0(b) m1(a) m1(b) m3(a) m3(b) m2(a) m2(b).
template <bool kLeft>
inline __m128i halfRowPair(__m128i a, __m128i b, const PAIR_ROW_TABLE& t) {
  a = pairEvenOdd(a);
  b = pairEvenOdd(b);
  const __m128i low = _mm_unpacklo_epi32(a, b);
  __m128i s0 = _mm_madd_epi16(low, loadTable(t.low[0]));
  __m128i s1 = _mm_madd_epi16(low, loadTable(t.low[1]));
  if constexpr (!kLeft) {
    const __m128i high = _mm_unpackhi_epi32(a, b);
    s0 = _mm_add_epi32(s0, _mm_madd_epi16(high, loadTable(t.high[0])));
    s1 = _mm_add_epi32(s1, _mm_madd_epi16(high, loadTable(t.high[1])));
  }
  const __m128i even = _mm_add_epi32(_mm_unpacklo_epi64(s0, s1), loadTable(t.bias));
  const __m128i odd = _mm_unpackhi_epi64(s0, s1);
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(even, odd), 12),
                         _mm_srai_epi32(_mm_sub_epi32(even, odd), 12));
}

// The half-size transform of coefficient rows already in registers (row 4 is
// never read). The row pass takes two rows at a time (0 and 1, 2 and 3, 5 and 6,
// 7), leaving each row's outputs m0 m1 m3 m2 in the even lanes of its vector; the
// column pass runs on those lanes. Rows 5..7 are mostly zero in photographs,
// and blocks with only a DC coefficient need no row pass; the other short cuts
// would cost more in mispredicted branches than they save.
inline void idct8x8To4x4Rows(const __m128i y[8], int16_t* destination) {
  const uint32_t nonZero = nonZeroPairs(y);
  const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(y[0]));
  __m128i out[4];
  if (nonZero <= 1u && (first >> 16) == 0) {
    halfDcColumns(halfDcRow(static_cast<int16_t>(static_cast<uint16_t>(first))), out);
    store(destination, _mm_unpacklo_epi64(out[0], out[1]));
    store(destination + 8, _mm_unpacklo_epi64(out[2], out[3]));
    return;
  }
  const bool left = (nonZero & 0xCCCCCCCCu) == 0;
  auto pair = [left](__m128i a, __m128i b, int table) {
    return left ? halfRowPair<true>(a, b, kHalfRowOfPairTables[table])
                : halfRowPair<false>(a, b, kHalfRowOfPairTables[table]);
  };
  __m128i x[8];
  x[0] = pair(y[0], y[1], 0);
  x[1] = _mm_srli_si128(x[0], 2);
  x[2] = pair(y[2], y[3], 1);
  x[3] = _mm_srli_si128(x[2], 2);
  if ((nonZero >> 20) == 0) {
    // Rows 5..7 all zero: 0 each.
    x[5] = x[6] = x[7] = _mm_setzero_si128();
  } else {
    x[5] = pair(y[5], y[6], 2);
    x[6] = _mm_srli_si128(x[5], 2);
    x[7] = pair(y[7], _mm_setzero_si128(), 3);
  }
  x[4] = _mm_setzero_si128();
  halfColumns(x, out);
  // Two output rows per vector: row k in the even lanes, row k + 1 moved into the odd.
  const __m128i even = _mm_set1_epi32(0xFFFF);
  for (int k = 0; k < 4; k += 2) {
    const __m128i rows = _mm_or_si128(_mm_and_si128(out[k], even), _mm_slli_epi32(out[k + 1], 16));
    store(destination + 4 * k, halfOutputOrder(rows));
  }
}

// Two blocks' rows to the half-size samples of each, the column pass running
// on both at once (eight lanes).
inline void idct8x8To4x4PairRows(const __m128i a[8], const __m128i b[8], int16_t* destinationA,
                                 int16_t* destinationB) {
  __m128i both[8];
  for (int r = 0; r < 8; ++r) both[r] = _mm_or_si128(a[r], b[r]);
  const uint32_t nonZero = nonZeroPairs(both);
  __m128i y[8];
  const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(both[0]));
  if (nonZero <= 1u && (first >> 16) == 0) {
    // Two DC-only blocks: lanes of block a and b alternate in pairs as below.
    const __m128i ya = halfDcRow(static_cast<int16_t>(_mm_cvtsi128_si32(a[0])));
    const __m128i yb = halfDcRow(static_cast<int16_t>(_mm_cvtsi128_si32(b[0])));
    __m128i out[4];
    halfDcColumns(_mm_unpacklo_epi16(ya, yb), out);
    for (__m128i& v : out) v = halfOutputOrder(v);
    store(destinationA, _mm_unpacklo_epi64(out[0], out[1]));
    store(destinationA + 8, _mm_unpacklo_epi64(out[2], out[3]));
    store(destinationB, _mm_unpackhi_epi64(out[0], out[1]));
    store(destinationB + 8, _mm_unpackhi_epi64(out[2], out[3]));
    return;
  } else {
    const bool left = (nonZero & 0xCCCCCCCCu) == 0;
    const int rows = (nonZero >> 20) == 0 ? 4 : 8;
    for (int r = 0; r < 8; ++r) {
      if (r == 4) continue;
      if (r >= rows) {
        y[r] = _mm_setzero_si128();
        continue;
      }
      y[r] = left ? halfRowPair<true>(a[r], b[r], kHalfPairRowTables[r])
                  : halfRowPair<false>(a[r], b[r], kHalfPairRowTables[r]);
    }
  }
  __m128i out[4];
  halfColumns(y, out);
  for (__m128i& v : out) v = halfOutputOrder(v);
  store(destinationA, _mm_unpacklo_epi64(out[0], out[1]));
  store(destinationA + 8, _mm_unpacklo_epi64(out[2], out[3]));
  store(destinationB, _mm_unpackhi_epi64(out[0], out[1]));
  store(destinationB + 8, _mm_unpackhi_epi64(out[2], out[3]));
}

// The quarter-size row pass over rows 0, 1, 3, 5, 7 of one block (rows 2, 4 and
// 6 are never read), as 32-bit lanes: row0 = m0 m1 m0 m1, rows13 = row 1's m0 m1,
// row 3's m0 m1, rows57 likewise. One pmaddwd per output position gives four
// partial sums, which a transposing add reduces to one sum per lane.
struct QUARTER_ROWS {
  __m128i row0, rows13, rows57;
};

inline QUARTER_ROWS quarterRowPass(const __m128i x[8]) {
  auto partial = [&](int r, int m) {
    return _mm_madd_epi16(x[r], loadTable(kIdctQuarterFactors[kDctRowScale[r] - 1][m]));
  };
  // [sum a, sum b, sum c, sum d] of four vectors of four 32-bit lanes.
  auto sum4 = [](__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
  };
  auto isZero = [](__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
  };
  // All-zero rows give bias >> 12: 1 for row 1, 0 for rows 3, 5 and 7.
  static_assert((kIdctQuarterBias[1] >> 12) == 1 && (kIdctQuarterBias[3] >> 12) == 0 &&
                (kIdctQuarterBias[5] >> 12) == 0 && (kIdctQuarterBias[7] >> 12) == 0);
  static_assert(kIdctQuarterFactors[kDctRowScale[0] - 1][0][0] == 16384 &&
                kIdctQuarterFactors[kDctRowScale[0] - 1][1][0] == 16384);
  const __m128i rows57Coefficients = _mm_or_si128(x[5], x[7]);
  const __m128i oddCoefficients = _mm_or_si128(_mm_or_si128(x[1], x[3]), rows57Coefficients);
  QUARTER_ROWS out;
  if (isZero(_mm_or_si128(oddCoefficients, _mm_srli_si128(x[0], 2)))) {
    // Only the DC coefficient: row 0 is sat16((16384 DC + bias) >> 12), exact in
    // 32 bits; the odd rows are their bias >> 12.
    const int32_t dc = static_cast<int16_t>(_mm_cvtsi128_si32(x[0]));
    out.row0 = _mm_set1_epi32(sat16((16384 * dc + kIdctQuarterBias[0]) >> 12));
    out.rows13 = _mm_setr_epi32(1, 1, 0, 0);
    out.rows57 = _mm_setzero_si128();
    return out;
  }
  const __m128i s0 = partial(0, 0), d0 = partial(0, 1);
  __m128i row0 = _mm_add_epi32(_mm_unpacklo_epi32(s0, d0), _mm_unpackhi_epi32(s0, d0));
  row0 = _mm_add_epi32(row0, _mm_shuffle_epi32(row0, _MM_SHUFFLE(1, 0, 3, 2)));
  out.row0 = _mm_srai_epi32(_mm_add_epi32(row0, _mm_set1_epi32(kIdctQuarterBias[0])), 12);
  out.rows13 = _mm_srai_epi32(
      _mm_add_epi32(sum4(partial(1, 0), partial(1, 1), partial(3, 0), partial(3, 1)),
                    _mm_setr_epi32(kIdctQuarterBias[1], kIdctQuarterBias[1], kIdctQuarterBias[3],
                                   kIdctQuarterBias[3])), 12);
  out.rows57 = _mm_setzero_si128();
  if (!isZero(rows57Coefficients)) {
    out.rows57 = _mm_srai_epi32(
        _mm_add_epi32(sum4(partial(5, 0), partial(5, 1), partial(7, 0), partial(7, 1)),
                      _mm_setr_epi32(kIdctQuarterBias[5], kIdctQuarterBias[5], kIdctQuarterBias[7],
                                     kIdctQuarterBias[7])), 12);
  }
  return out;
}

// The quarter-size column pass over row-pass results of rows 0, 1, 3, 5, 7 (lanes
// are columns, any number of them): output rows 0 and 1.
inline void quarterColumns(__m128i y0, __m128i y1, __m128i y3, __m128i y5, __m128i y7,
                           __m128i* top, __m128i* bottom) {
  const COLUMN_CONSTANTS c;
  const __m128i p1 = _mm_adds_epi16(y1, _mm_mulhi_epi16(y7, c.tan1));
  const __m128i p7 = _mm_subs_epi16(_mm_mulhi_epi16(y1, c.tan1), y7);
  const __m128i p3 = _mm_adds_epi16(y3, mulTan3(y5, c));
  const __m128i p5 = _mm_subs_epi16(y5, mulTan3(y3, c));
  const __m128i b0 = _mm_adds_epi16(p3, p1);
  const __m128i b3 = _mm_adds_epi16(p7, p5);
  const __m128i g = _mm_subs_epi16(p1, p3);
  const __m128i k1 = mulCos4(g, c);
  const __m128i k2 = _mm_adds_epi16(k1, k1);
  const __m128i z1 = _mm_adds_epi16(y0, y0);
  const __m128i z = _mm_adds_epi16(z1, z1);
  const __m128i q = _mm_adds_epi16(_mm_adds_epi16(b0, b3), k2);
  *top = _mm_srai_epi16(_mm_adds_epi16(z, q), 7);
  *bottom = _mm_srai_epi16(_mm_subs_epi16(z, q), 7);
}

// The quarter-size transform of coefficient rows already in registers.
inline void idct8x8To2x2Rows(const __m128i x[8], int16_t* destination) {
  const QUARTER_ROWS r = quarterRowPass(x);
  // 16-bit lanes 0 and 1 of each vector hold the row's outputs m = 0, 1.
  const __m128i odd = _mm_packs_epi32(r.rows13, r.rows57);  // Y1 Y1 Y3 Y3 Y5 Y5 Y7 Y7
  __m128i top, bottom;
  quarterColumns(_mm_packs_epi32(r.row0, r.row0), odd, _mm_shuffle_epi32(odd, 1),
                 _mm_shuffle_epi32(odd, 2), _mm_shuffle_epi32(odd, 3), &top, &bottom);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), _mm_unpacklo_epi32(top, bottom));
}

// Four blocks at once: each block's row pass, then one column pass over eight
// lanes (two columns of each block).
inline void idct8x8To2x2QuadRows(const __m128i (*x)[8], int16_t* destination) {
  QUARTER_ROWS r[4];
  for (int b = 0; b < 4; ++b) r[b] = quarterRowPass(x[b]);
  // Lanes of each row: block 0's m0 m1, block 1's, block 2's, block 3's.
  auto gather = [&](__m128i QUARTER_ROWS::*field, bool high) {
    const __m128i ab = high ? _mm_unpackhi_epi64(r[0].*field, r[1].*field)
                            : _mm_unpacklo_epi64(r[0].*field, r[1].*field);
    const __m128i cd = high ? _mm_unpackhi_epi64(r[2].*field, r[3].*field)
                            : _mm_unpacklo_epi64(r[2].*field, r[3].*field);
    return _mm_packs_epi32(ab, cd);
  };
  __m128i top, bottom;
  quarterColumns(gather(&QUARTER_ROWS::row0, false), gather(&QUARTER_ROWS::rows13, false),
                 gather(&QUARTER_ROWS::rows13, true), gather(&QUARTER_ROWS::rows57, false),
                 gather(&QUARTER_ROWS::rows57, true), &top, &bottom);
  // Each block's samples in raster order: its two top, then its two bottom.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_unpacklo_epi32(top, bottom));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 8), _mm_unpackhi_epi32(top, bottom));
}

}  // namespace

void idct8x8To4x4Kernel(const COEF_BLOCK* source, int16_t* destination) {
  __m128i y[8];
  for (int r = 0; r < 8; ++r) y[r] = r == 4 ? _mm_setzero_si128() : load(source->v + 8 * r);
  idct8x8To4x4Rows(y, destination);
}

void idct8x8To4x4DequantKernel(const COEF_BLOCK* source, const DEQUANT_TABLE* table,
                               int16_t* destination) {
  __m128i y[8];
  for (int r = 0; r < 8; ++r) {
    y[r] = r == 4 ? _mm_setzero_si128()
                  : _mm_mullo_epi16(load(source->v + 8 * r), load(table->v + 8 * r));
  }
  idct8x8To4x4Rows(y, destination);
}

void idct8x8To4x4PairDequantKernel(const COEF_BLOCK* sourceA, const DEQUANT_TABLE* tableA,
                                   const COEF_BLOCK* sourceB, const DEQUANT_TABLE* tableB,
                                   int16_t* destinationA, int16_t* destinationB) {
  __m128i a[8], b[8];
  for (int r = 0; r < 8; ++r) {
    if (r == 4) {
      a[r] = b[r] = _mm_setzero_si128();
      continue;
    }
    a[r] = _mm_mullo_epi16(load(sourceA->v + 8 * r), load(tableA->v + 8 * r));
    b[r] = _mm_mullo_epi16(load(sourceB->v + 8 * r), load(tableB->v + 8 * r));
  }
  idct8x8To4x4PairRows(a, b, destinationA, destinationB);
}

void idct8x8To2x2QuadDequantKernel(const COEF_BLOCK* const sources[4],
                                   const DEQUANT_TABLE* const tables[4], int16_t* destination) {
  __m128i x[4][8];
  for (int b = 0; b < 4; ++b) {
    for (int r : {0, 1, 3, 5, 7}) {
      x[b][r] = _mm_mullo_epi16(load(sources[b]->v + 8 * r), load(tables[b]->v + 8 * r));
    }
  }
  idct8x8To2x2QuadRows(x, destination);
}

void idct8x8To2x2Kernel(const COEF_BLOCK* source, int16_t* destination) {
  __m128i x[8];
  for (int r : {0, 1, 3, 5, 7}) x[r] = load(source->v + 8 * r);
  idct8x8To2x2Rows(x, destination);
}

void idct8x8To2x2DequantKernel(const COEF_BLOCK* source, const DEQUANT_TABLE* table,
                               int16_t* destination) {
  __m128i x[8];
  for (int r : {0, 1, 3, 5, 7}) {
    x[r] = _mm_mullo_epi16(load(source->v + 8 * r), load(table->v + 8 * r));
  }
  idct8x8To2x2Rows(x, destination);
}

PRIMITIVE_STATUS idct8x8(COEF_BLOCK* block) {
  if (block == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  idct8x8Kernel(block, block->v);
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS idct8x8To4x4(const COEF_BLOCK* source, int16_t* destination) {
  if (source == nullptr || destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  idct8x8To4x4Kernel(source, destination);
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS idct8x8To2x2(const COEF_BLOCK* source, int16_t* destination) {
  if (source == nullptr || destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  idct8x8To2x2Kernel(source, destination);
  return PRIMITIVE_STATUS_OK;
}

int32_t idct8x8Checked(COEF_BLOCK* block) {
  return publicStatusOf(idct8x8(block), PRIMITIVE_WORK::TRANSFORM);
}

int32_t idct8x8To4x4Checked(COEF_BLOCK* block) {
  alignas(16) int16_t samples[16];
  const PRIMITIVE_STATUS status = idct8x8To4x4(block, samples);
  if (status != PRIMITIVE_STATUS_OK) return publicStatusOf(status, PRIMITIVE_WORK::TRANSFORM);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) block->v[8 * y + x] = samples[4 * y + x];
  }
  return RMX_STATUS_SUCCESS;
}

int32_t idct8x8To2x2Checked(COEF_BLOCK* block) {
  int16_t samples[4];
  const PRIMITIVE_STATUS status = idct8x8To2x2(block, samples);
  if (status != PRIMITIVE_STATUS_OK) return publicStatusOf(status, PRIMITIVE_WORK::TRANSFORM);
  block->v[0] = samples[0];
  block->v[1] = samples[1];
  block->v[8] = samples[2];
  block->v[9] = samples[3];
  return RMX_STATUS_SUCCESS;
}

int32_t idct8x8To1x1Checked(COEF_BLOCK* block) {
  if (block == nullptr) return publicStatusOf(PRIMITIVE_STATUS_NULL_POINTER, PRIMITIVE_WORK::TRANSFORM);
  block->v[0] = static_cast<int16_t>(block->v[0] >> 3);
  return RMX_STATUS_SUCCESS;
}
