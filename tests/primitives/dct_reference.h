// Plain scalar transcriptions of the transforms, one integer step at a time,
// and double-precision DCTs; the yardsticks for the vector kernels.
#pragma once

#include <cmath>
#include <cstdint>

#include "primitives/dct_tables.h"

namespace dct_ref {

// The 64-bit argument lets callers form the full sum first: adds(30000, 10000) passes 40000 and
// gets 32767.
inline int16_t sat16(int64_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
inline int16_t adds(int16_t a, int16_t b) { return sat16(int64_t{a} + b); }
inline int16_t subs(int16_t a, int16_t b) { return sat16(int64_t{a} - b); }
// floor(x * c / 65536), exactly.
inline int16_t mulhi(int16_t x, int32_t c) {
  // Division truncates toward zero, so a negative product with a remainder is lowered by one:
  // mulhi(-1, 13036) first gives 0, then -1. The factor is 32 bits wide because values such as
  // 43790 do not fit int16_t.
  const int64_t p = int64_t{x} * c;
  int64_t q = p / 65536;
  if (p % 65536 != 0 && p < 0) --q;
  return static_cast<int16_t>(q);
}
// 16-bit left shift dropping the bits above bit 15.
inline int16_t shl16(int16_t x, int n) {
  // Wraps where adds and subs saturate: shl16(5000, 3) is 40000, which becomes -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(x) << n));
}
// Arithmetic shift right as floor division.
inline int32_t floorShift(int32_t v, int n) {
  const int64_t d = int64_t{1} << n;
  int64_t q = v / d;
  if (v % d != 0 && v < 0) --q;
  return static_cast<int32_t>(q);
}
// A 32-bit sum that wraps modulo 2^32, then the shift and saturation.
inline int16_t rowResult(uint32_t wrappedSum, int shift) {
  // The total is read as signed only after every term is in, so wraps on the way cancel whenever
  // the final sum fits 32 bits.
  const int32_t asSigned = static_cast<int32_t>(wrappedSum);
  return sat16(floorShift(asSigned, shift));
}
// Widens before multiplying, then keeps the low 32 bits; unsigned terms may wrap when added, where
// signed ones would be undefined.
inline uint32_t term(int32_t factor, int16_t x) {
  return static_cast<uint32_t>(int64_t{factor} * x);
}

// Intermediates of one column: b0 to b3 combine inputs 1, 3, 5 and 7, e2 and e6 combine inputs 2
// and 6. Inputs 0 and 4 are left to the callers, which treat them differently.
struct ODD_PART {
  int16_t p1, p7, p3, p5, b0, b3, g, h, b1, b2, e2, e6;
};
// Steps 1 to 5 of the inverse column pass.
inline ODD_PART inverseColumnSteps(int16_t x1, int16_t x2, int16_t x3, int16_t x5, int16_t x6,
                                  int16_t x7) {
  // Factors are fractions of 65536, so 46341 multiplies by about 0.7071. Sums saturate before they
  // are scaled; scaling first would change results for large input and in the low bits.
  ODD_PART o;
  o.p1 = adds(x1, mulhi(x7, 13036));
  o.p7 = subs(mulhi(x1, 13036), x7);
  o.p3 = adds(x3, mulhi(x5, 43790));
  o.p5 = subs(x5, mulhi(x3, 43790));
  o.b0 = adds(o.p3, o.p1);
  o.b3 = adds(o.p7, o.p5);
  o.g = subs(o.p1, o.p3);
  o.h = subs(o.p7, o.p5);
  o.b1 = mulhi(adds(o.g, o.h), 46341);
  o.b2 = mulhi(subs(o.g, o.h), 46341);
  o.e2 = adds(x2, mulhi(x6, 27146));
  o.e6 = subs(mulhi(x2, 27146), x6);
  return o;
}

// Rows go into X, then columns into out. The input is read completely before the first store, so
// in and out may be the same array.
inline void idctFull(const int16_t* in, int16_t* out) {
  int16_t X[8][8];
  for (int r = 0; r < 8; ++r) {
    // The row's scale picks factor table s - 1, so rows of equal scale share factors, while the
    // bias is looked up per row.
    const int s = kDctRowScale[r];
    for (int n = 0; n < 8; ++n) {
      uint32_t sum = static_cast<uint32_t>(kIdctFullBias[r]);
      for (int k = 0; k < 8; ++k) sum += term(kDctRowFactors[s - 1][n][k], in[8 * r + k]);
      X[r][n] = rowResult(sum, 11);
    }
  }
  for (int n = 0; n < 8; ++n) {
    const ODD_PART o = inverseColumnSteps(X[1][n], X[2][n], X[3][n], X[5][n], X[6][n], X[7][n]);
    const int16_t e0 = adds(X[0][n], X[4][n]);
    const int16_t e4 = subs(X[0][n], X[4][n]);
    const int16_t a0 = adds(e0, o.e2), a3 = subs(e0, o.e2);
    const int16_t a1 = adds(e4, o.e6), a2 = subs(e4, o.e6);
    // Rows y and 7 - y are the sum and difference of one pair, such as a0 + b0 and a0 - b0.
    const int16_t col[8] = {adds(a0, o.b0), adds(a1, o.b1), adds(a2, o.b2), adds(a3, o.b3),
                            subs(a3, o.b3), subs(a2, o.b2), subs(a1, o.b1), subs(a0, o.b0)};
    // No constant is added before this shift, which rounds down; the row bias is the only offset
    // in the whole chain.
    for (int y = 0; y < 8; ++y) out[8 * y + n] = static_cast<int16_t>(floorShift(col[y], 6));
  }
}

inline void idctHalf(const int16_t* in, int16_t* out) {
  int16_t Y[8][4] = {};
  for (int r = 0; r < 8; ++r) {
    // The column pass never reads Y[4], so input entries 32 to 39 have no effect on the 4x4
    // result.
    if (r == 4) continue;
    const int s = kDctRowScale[r];
    for (int m = 0; m < 4; ++m) {
      uint32_t sum = static_cast<uint32_t>(kIdctHalfBias[r]);
      for (int k = 0; k < 8; ++k) sum += term(kIdctHalfFactors[s - 1][m][k], in[8 * r + k]);
      Y[r][m] = rowResult(sum, 12);
    }
  }
  for (int m = 0; m < 4; ++m) {
    const ODD_PART o = inverseColumnSteps(Y[1][m], Y[2][m], Y[3][m], Y[5][m], Y[6][m], Y[7][m]);
    const int16_t z = adds(Y[0][m], Y[0][m]);
    const int16_t t = adds(o.e6, o.e2);
    const int16_t E = adds(o.b1, o.b0);
    const int16_t F = adds(o.b2, o.b3);
    const int16_t G = adds(t, z);
    const int16_t H = subs(z, t);
    const int16_t col[4] = {adds(E, G), adds(F, H), subs(H, F), subs(G, E)};
    for (int y = 0; y < 4; ++y) out[4 * y + m] = static_cast<int16_t>(floorShift(col[y], 6));
  }
}

// Gives 2x2 samples from rows 0, 1, 3, 5 and 7; rows 2, 4 and 6 are ignored.
inline void idctQuarter(const int16_t* in, int16_t* out) {
  int16_t Y[8][2] = {};
  const int rows[5] = {0, 1, 3, 5, 7};
  for (int r : rows) {
    const int s = kDctRowScale[r];
    for (int m = 0; m < 2; ++m) {
      uint32_t sum = static_cast<uint32_t>(kIdctQuarterBias[r]);
      for (int k = 0; k < 8; ++k) sum += term(kIdctQuarterFactors[s - 1][m][k], in[8 * r + k]);
      Y[r][m] = rowResult(sum, 12);
    }
  }
  for (int m = 0; m < 2; ++m) {
    // Zeros for inputs 2 and 6 make e2 and e6 zero, and neither is used below.
    const ODD_PART o = inverseColumnSteps(Y[1][m], 0, Y[3][m], Y[5][m], 0, Y[7][m]);
    const int16_t k1 = mulhi(o.g, 46341);
    // Doubling comes after the floor: g = 5 gives 3, then 6, where one multiplication by twice the
    // factor would give 7.
    const int16_t k2 = adds(k1, k1);
    const int16_t z1 = adds(Y[0][m], Y[0][m]);
    const int16_t z = adds(z1, z1);
    const int16_t q = adds(adds(o.b0, o.b3), k2);
    out[m] = static_cast<int16_t>(floorShift(adds(z, q), 7));
    out[2 + m] = static_cast<int16_t>(floorShift(subs(z, q), 7));
  }
}

inline int16_t idctSingle(int16_t dc) { return static_cast<int16_t>(floorShift(dc, 3)); }

inline void fdct(const int16_t* in, int16_t* out) {
  int16_t C[8][8];
  for (int col = 0; col < 8; ++col) {
    int16_t x[8];
    for (int y = 0; y < 8; ++y) x[y] = in[8 * y + col];
    const int16_t t0 = adds(x[0], x[7]), t7 = subs(x[0], x[7]);
    const int16_t t1 = adds(x[1], x[6]), t6 = subs(x[1], x[6]);
    const int16_t t2 = adds(x[2], x[5]), t5 = subs(x[2], x[5]);
    const int16_t t3 = adds(x[3], x[4]), t4 = subs(x[3], x[4]);
    // These shifts wrap instead of saturating. Samples in -1024..1023 stay clear of that: t6
    // reaches at most 2047, and 2047 * 16 = 32752 still fits.
    const int16_t q1 = shl16(t1, 3), q2 = shl16(t2, 3);
    const int16_t m12 = subs(q1, q2), p12 = adds(q1, q2);
    const int16_t p03 = shl16(adds(t0, t3), 3), m03 = shl16(subs(t0, t3), 3);
    C[0][col] = adds(p03, p12);
    C[4][col] = subs(p03, p12);
    // Forcing the low bit raises even values by one, so even a column of zeros leaves 1 in C[1],
    // C[2] and C[6]. The steps without it must stay without it to match bit for bit.
    C[2][col] = static_cast<int16_t>(adds(mulhi(m12, 27146), m03) | 1);
    C[6][col] = static_cast<int16_t>(subs(mulhi(m03, 27146), m12) | 1);
    const int16_t q6 = shl16(t6, 4), q5 = shl16(t5, 4);
    // 23170 is half of 46341, rounded down, which offsets the shift by 4 where the other terms
    // shift by 3.
    const int16_t p65 = static_cast<int16_t>(mulhi(adds(q6, q5), 23170) | 1);
    const int16_t m65 = mulhi(subs(q6, q5), 23170);
    const int16_t q4 = shl16(t4, 3);
    const int16_t p465 = adds(q4, m65), m465 = subs(q4, m65);
    const int16_t q7 = shl16(t7, 3);
    const int16_t m765 = subs(q7, p65), p765 = adds(q7, p65);
    C[1][col] = static_cast<int16_t>(adds(mulhi(p465, 13036), p765) | 1);
    C[7][col] = subs(mulhi(p765, 13036), p465);
    C[3][col] = subs(m765, mulhi(m465, 43790));
    C[5][col] = adds(mulhi(m765, 43790), m465);
  }
  for (int r = 0; r < 8; ++r) {
    const int s = kDctRowScale[r];
    const int16_t* a = C[r];
    int16_t sum[4], diff[4];
    for (int n = 0; n < 4; ++n) {
      // Even frequencies are symmetric about the middle of the row and odd ones antisymmetric, so
      // four sums or differences replace eight products.
      sum[n] = adds(a[n], a[7 - n]);
      diff[n] = subs(a[n], a[7 - n]);
    }
    for (int k = 0; k < 8; ++k) {
      uint32_t total = static_cast<uint32_t>(kFdctRowBias);
      for (int n = 0; n < 4; ++n) {
        total += term(kDctRowFactors[s - 1][n][k], (k % 2 == 0) ? sum[n] : diff[n]);
      }
      out[8 * r + k] = rowResult(total, 20);
    }
  }
}

// Double-precision DCTs of T.81 A.3.3.
inline constexpr double kPi = 3.14159265358979323846;
struct BASIS_TABLE {
  double value[8][8];
  BASIS_TABLE() {
    for (int k = 0; k < 8; ++k)
      for (int p = 0; p < 8; ++p)
        value[k][p] = (k == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * p + 1) * k * kPi / 16.0);
  }
};
// c(k) cos((2 position + 1) k pi / 16).
inline double basis(int k, int position) {
  // Built on the first call and shared afterwards, so the cosines are computed once.
  static const BASIS_TABLE table;
  return table.value[k][position];
}

// Separable: one-dimensional transforms along rows, then along columns.
inline void idctExact(const int16_t* in, double* out) {
  double rows[64];
  for (int v = 0; v < 8; ++v)
    for (int x = 0; x < 8; ++x) {
      // Each pass halves its sum, a quarter in all: a lone in[0] of 8 becomes about 2.83 after the
      // rows and 1 in every output.
      double s = 0;
      for (int u = 0; u < 8; ++u) s += basis(u, x) * in[8 * v + u];
      rows[8 * v + x] = s / 2;
    }
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      double s = 0;
      for (int v = 0; v < 8; ++v) s += basis(v, y) * rows[8 * v + x];
      out[8 * y + x] = s / 2;
    }
}
inline void fdctExact(const int16_t* in, double* out) {
  double rows[64];
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 8; ++u) {
      // Here the sum runs over positions for a fixed frequency, the reverse of idctExact; a block
      // of ones gives 8 at out[0]. Results are left unrounded.
      double s = 0;
      for (int x = 0; x < 8; ++x) s += basis(u, x) * in[8 * y + x];
      rows[8 * y + u] = s / 2;
    }
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int y = 0; y < 8; ++y) s += basis(v, y) * rows[8 * y + u];
      out[8 * v + u] = s / 2;
    }
}

}  // namespace dct_ref
