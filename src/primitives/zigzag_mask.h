// Masks over a block's 64 coefficients, taken in natural order with SSE2 and
// carried into zig-zag order by table lookups, so the Huffman coders can walk the
// non-zero positions of the zig-zag sequence (T.81 figure A.6) with bit scans
// without first gathering the block into zig-zag order.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

#include "primitives/zigzag.h"

namespace zigzag_mask {

// kByteToZigzag[j][b]: the zig-zag mask of the natural indices 8j..8j+7 set in b.
using BYTE_TABLES = std::array<std::array<uint64_t, 256>, 8>;

constexpr BYTE_TABLES makeByteTables() {
  constexpr uint8_t kInverse[64] = {
      0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
      3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
      10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
      21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};
  BYTE_TABLES t{};
  for (int j = 0; j < 8; ++j) {
    for (int b = 0; b < 256; ++b) {
      uint64_t m = 0;
      for (int i = 0; i < 8; ++i) {
        if (b & (1 << i)) m |= uint64_t{1} << kInverse[8 * j + i];
      }
      t[static_cast<size_t>(j)][static_cast<size_t>(b)] = m;
    }
  }
  return t;
}

inline constexpr BYTE_TABLES kByteToZigzag = makeByteTables();

// Bit i (natural index) to bit Z^-1(i) (zig-zag position).
inline uint64_t naturalToZigzag(uint64_t natural) {
  uint64_t z = 0;
  for (int j = 0; j < 8; ++j) z |= kByteToZigzag[static_cast<size_t>(j)][(natural >> (8 * j)) & 0xFF];
  return z;
}

// One bit per coefficient in natural order from eight 16-bit lane masks (one per row).
inline uint64_t laneMasksToBits(const __m128i* rows) {
  uint64_t r = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i p = _mm_packs_epi16(rows[2 * i], rows[2 * i + 1]);
    r |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(p))) << (16 * i);
  }
  return r;
}

// Zig-zag mask of the non-zero coefficients of a block (any 2-byte alignment).
inline uint64_t nonzeroZigzagMask(const int16_t* block) {
  const __m128i zero = _mm_setzero_si128();
  __m128i isZero[8];
  for (int i = 0; i < 8; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    isZero[i] = _mm_cmpeq_epi16(v, zero);
  }
  return naturalToZigzag(~laneMasksToBits(isZero));
}

}  // namespace zigzag_mask
