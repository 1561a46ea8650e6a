// Building the decoder's Huffman lookup table from a DHT table's BITS and HUFFVAL.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "primitives/huffman_decoder_state.h"

// Builds `table` from BITS (16 counts, codes of length 1..16) and HUFFVAL (the
// symbols in code order). 0; -8 when a pointer is null; -64 when the lists do not
// form a usable code (more than 256 codes, or a code that does not fit in its
// length). A complete code, whose last code of a length is all ones, is accepted.
// On -64 the table is left all zero.
PRIMITIVE_STATUS buildHuffDecodeTable(const uint8_t* bits, const uint8_t* huffval,
                                      HUFF_DECODE_TABLE* table);

// Stores `value` into out[0..count): 16 bytes at a time, then one by one. The
// lookups are filled in runs of equal entries, mostly short (a run per code or
// per magnitude), which a plain loop stores one entry at a time.
template <typename ENTRY>
inline void fillEntryRun(ENTRY* out, int32_t count, ENTRY value) {
  static_assert(sizeof(ENTRY) == 2 || sizeof(ENTRY) == 4);
  constexpr int32_t kPerVector = 16 / static_cast<int32_t>(sizeof(ENTRY));
  const __m128i vector = sizeof(ENTRY) == 4 ? _mm_set1_epi32(static_cast<int32_t>(value))
                                            : _mm_set1_epi16(static_cast<int16_t>(value));
  int32_t i = 0;
  for (; i + kPerVector <= count; i += kPerVector) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), vector);
  for (; i < count; ++i) out[i] = value;
}

// Fills a lookup indexed by the next kBits bits (8..16) code by code from the
// 8-bit lookahead as buildHuffDecodeTable lays it out (the entries of each code
// in one aligned run): for each code of at most 8 bits, in code order,
// fillCode(entries, length, symbol) fills the 2^(kBits - length) entries whose
// index starts with that code (`entries` points at the first); entries whose
// first 8 bits start with no such code (longer codes, or none) become `none`.
// Each entry is written once, and a code's entries are filled as the runs of
// equal entries they are, rather than worked out one index at a time.
template <int32_t kBits, typename ENTRY, typename FillCode>
inline void fillLookupByCode(const HUFF_DECODE_TABLE* table, ENTRY* entries, ENTRY none, FillCode fillCode) {
  static_assert(kBits >= 8 && kBits <= 16);
  constexpr int32_t kSpare = kBits - 8;
  for (int32_t p = 0; p < 256;) {
    const uint32_t code = table->lookahead[p];
    if (code == 0) {
      fillEntryRun(entries + (p << kSpare), 1 << kSpare, none);
      ++p;
      continue;
    }
    const int32_t length = static_cast<int32_t>(code >> 16);
    fillCode(entries + (p << kSpare), length, static_cast<int32_t>(code & 0xFFFFu));
    p += 1 << (8 - length);
  }
}
