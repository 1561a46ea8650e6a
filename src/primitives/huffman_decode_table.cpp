// The decoder's Huffman lookup table, built as T.81 Annex C (code sizes and codes)
// and F.2.2.3 (MINCODE, MAXCODE, VALPTR) describe, plus an 8-bit lookahead.
#include "primitives/huffman_decode_table.h"

#include <cstring>

namespace {

// Fills the `span` lookahead entries of one code, span a power of two (the
// entries of a code of `length` bits are 2^(8 - length)): two vectors at a
// time from 8 entries on, so the 256 entries of a table take 64 stores and
// little else.
inline void fillCodeEntries(uint32_t* out, int32_t span, uint32_t entry) {
  if (span >= 8) {
    const __m128i vector = _mm_set1_epi32(static_cast<int32_t>(entry));
    for (int32_t i = 0; i < span; i += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), vector);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), vector);
    }
  } else if (span == 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi32(static_cast<int32_t>(entry)));
  } else {
    out[0] = entry;
    if (span == 2) out[1] = entry;
  }
}

}  // namespace

PRIMITIVE_STATUS buildHuffDecodeTable(const uint8_t* bits, const uint8_t* huffval,
                                      HUFF_DECODE_TABLE* table) {
  if (bits == nullptr || huffval == nullptr || table == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }

  // Generate_size_table and Generate_code_table in one pass: consecutive codes
  // per length, doubling between lengths. More than 256 codes cannot be indexed
  // by a symbol byte; a code of 2^length or more means the counts
  // over-subscribe the code space (the all-ones code itself is accepted: a
  // complete code). The fields are written as the pass goes and cleared again
  // when the lists turn out unusable.
  int32_t total = 0;
  uint32_t code = 0;
  uint32_t unusable = 0;
  table->mincode[0] = 0;
  table->maxcode[0] = 0;
  table->valptr[0] = 0;
  for (int32_t length = 1; length <= 16; ++length) {
    const int32_t count = bits[length - 1];
    // With no code of this length: mincode 0, maxcode -1 ("none"), valptr 0.
    // Stored as 16 bits: the all-ones 16-bit code 0xFFFF reads back as -1,
    // "no code of this length", and so can never be decoded.
    const bool some = count != 0;
    table->valptr[length] = static_cast<uint16_t>(some ? total : 0);
    table->mincode[length] = static_cast<uint16_t>(some ? code : 0);
    table->maxcode[length] =
        static_cast<int16_t>(some ? static_cast<uint16_t>(code + static_cast<uint32_t>(count) - 1) : 0xFFFFu);
    total += count;
    code += static_cast<uint32_t>(count);
    unusable |= static_cast<uint32_t>(total > 256) | static_cast<uint32_t>(code > (1u << length));
    code <<= 1;
  }
  if (unusable != 0) {
    std::memset(table, 0, sizeof *table);
    return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
  }
  table->mincode[17] = 0;
  table->maxcode[17] = -1;
  table->valptr[17] = 0;

  // The codes of up to 8 bits fill the lookahead from its start, each code's
  // entries in one run (the codes of a length follow those of the length
  // before without a gap); the entries after them begin with a longer code, or
  // none.
  uint32_t* out = table->lookahead;
  int32_t index = 0;
  for (int32_t length = 1; length <= 8; ++length) {
    const int32_t count = bits[length - 1];
    const int32_t span = 1 << (8 - length);
    for (int32_t i = 0; i < count; ++i, out += span) {
      fillCodeEntries(out, span, (static_cast<uint32_t>(length) << 16) | huffval[index + i]);
    }
    index += count;
  }
  std::memset(out, 0, static_cast<size_t>(table->lookahead + 256 - out) * sizeof *out);

  // HUFFVAL widened, 16 symbols at a time while 16 remain, over zeros from
  // the last whole group of 8 on.
  const __m128i zero = _mm_setzero_si128();
  for (int32_t j = total & ~7; j < 256; j += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(table->symbols + j), zero);
  }
  int32_t i = 0;
  for (; i + 16 <= total; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(huffval + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(table->symbols + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(table->symbols + i + 8),
                     _mm_unpackhi_epi8(bytes, zero));
  }
  for (; i < total; ++i) table->symbols[i] = huffval[i];
  return PRIMITIVE_STATUS_OK;
}
