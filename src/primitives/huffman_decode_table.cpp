// The decoder's Huffman lookup table, built as T.81 Annex C (code sizes and codes)
// and F.2.2.3 (MINCODE, MAXCODE, VALPTR) describe, plus an 8-bit lookahead.
#include "primitives/huffman_decode_table.h"

#include <algorithm>
#include <cstring>

PRIMITIVE_STATUS buildHuffDecodeTable(const uint8_t* bits, const uint8_t* huffval,
                                      HUFF_DECODE_TABLE* table) {
  if (bits == nullptr || huffval == nullptr || table == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }

  // Generate_size_table: more than 256 codes cannot be indexed by a symbol byte.
  int32_t total = 0;
  bool usable = true;
  for (int32_t length = 1; length <= 16; ++length) {
    total += bits[length - 1];
    usable = usable && total <= 256;
  }

  // Generate_code_table: consecutive codes per length, doubling between lengths.
  // A code of 2^length or more means the counts over-subscribe the code space.
  // The all-ones code itself is accepted (a complete code).
  uint32_t code = 0;
  for (int32_t length = 1; length <= 16 && usable; ++length) {
    code += bits[length - 1];
    usable = code <= (1u << length);
    code <<= 1;
  }
  if (!usable) {
    std::memset(table, 0, sizeof *table);
    return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
  }

  // Every check passed: every field is written once. The codes of up to 8 bits
  // fill the lookahead from its start, each code's entries in one run (the
  // codes of a length follow those of the length before without a gap); the
  // entries after them begin with a longer code, or none.
  int32_t index = 0;
  int32_t filled = 0;
  code = 0;
  table->mincode[0] = 0;
  table->maxcode[0] = 0;
  table->valptr[0] = 0;
  for (int32_t length = 1; length <= 16; ++length) {
    const int32_t count = bits[length - 1];
    if (count == 0) {
      table->mincode[length] = 0;
      table->maxcode[length] = -1;
      table->valptr[length] = 0;
    } else {
      table->valptr[length] = static_cast<uint16_t>(index);
      table->mincode[length] = static_cast<uint16_t>(code);
      // Stored as 16 bits: the all-ones 16-bit code 0xFFFF reads back as -1,
      // "no code of this length", and so can never be decoded.
      table->maxcode[length] = static_cast<int16_t>(static_cast<uint16_t>(code + static_cast<uint32_t>(count) - 1));
      if (length <= 8) {
        // Every 8-bit window that starts with a code decodes to it.
        const int32_t span = 1 << (8 - length);
        for (int32_t i = 0; i < count; ++i, filled += span) {
          const uint32_t entry = (static_cast<uint32_t>(length) << 16) | huffval[index + i];
          fillEntryRun(table->lookahead + filled, span, entry);
        }
      }
      index += count;
      code += static_cast<uint32_t>(count);
    }
    code <<= 1;
  }
  table->mincode[17] = 0;
  table->maxcode[17] = -1;
  table->valptr[17] = 0;
  fillEntryRun(table->lookahead + filled, 256 - filled, 0u);
  for (int32_t i = 0; i < total; ++i) table->symbols[i] = huffval[i];
  std::fill(table->symbols + total, table->symbols + 256, uint16_t{0});
  return PRIMITIVE_STATUS_OK;
}
