// The decoder's Huffman lookup table, built as T.81 Annex C (code sizes and codes)
// and F.2.2.3 (MINCODE, MAXCODE, VALPTR) describe, plus an 8-bit lookahead.
#include "primitives/huffman_decode_table.h"

#include <cstring>

PRIMITIVE_STATUS buildHuffDecodeTable(const uint8_t* bits, const uint8_t* huffval,
                                      HUFF_DECODE_TABLE* table) {
  if (bits == nullptr || huffval == nullptr || table == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  std::memset(table, 0, sizeof *table);

  // Generate_size_table: more than 256 codes cannot be indexed by a symbol byte.
  int32_t total = 0;
  for (int32_t length = 1; length <= 16; ++length) {
    if (total + bits[length - 1] > 256) return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
    total += bits[length - 1];
  }

  // Generate_code_table: consecutive codes per length, doubling between lengths.
  // A code of 2^length or more means the counts over-subscribe the code space.
  // The all-ones code itself is accepted (a complete code).
  uint32_t code = 0;
  for (int32_t length = 1; length <= 16; ++length) {
    code += bits[length - 1];
    if (code > (1u << length)) return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
    code <<= 1;
  }

  // Every check passed: fill the table.
  int32_t index = 0;
  code = 0;
  for (int32_t length = 1; length <= 16; ++length) {
    const int32_t count = bits[length - 1];
    if (count == 0) {
      table->maxcode[length] = -1;
    } else {
      table->valptr[length] = static_cast<uint16_t>(index);
      table->mincode[length] = static_cast<uint16_t>(code);
      // Stored as 16 bits: the all-ones 16-bit code 0xFFFF reads back as -1,
      // "no code of this length", and so can never be decoded.
      table->maxcode[length] = static_cast<int16_t>(static_cast<uint16_t>(code + static_cast<uint32_t>(count) - 1));
      for (int32_t i = 0; i < count; ++i, ++index, ++code) {
        const uint16_t symbol = huffval[index];
        table->symbols[index] = symbol;
        if (length <= 8) {
          // Every 8-bit window that starts with this code decodes to it.
          const uint32_t entry = (static_cast<uint32_t>(length) << 16) | symbol;
          const uint32_t first = code << (8 - length);
          const uint32_t span = 1u << (8 - length);
          for (uint32_t j = 0; j < span; ++j) table->lookahead[first + j] = entry;
        }
      }
    }
    code <<= 1;
  }
  table->maxcode[17] = -1;
  return PRIMITIVE_STATUS_OK;
}

