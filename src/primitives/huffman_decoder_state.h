// The Huffman decoder's lookup table and its bit state.
//
// HUFF_DECODE_TABLE is what a DHT table (T.81 B.2.4.2) becomes on the decoding
// side: the generated code tables of T.81 Annex C and F.2.2.3 (MINCODE, MAXCODE,
// VALPTR, HUFFVAL) plus an 8-bit lookahead that decodes every code of up to 8 bits
// with one read. It lives in the 1644-byte table buffer of a Huffman table slot.
//
// HUFF_DECODER_STATE is the bit reader's state, carried from block to block and
// from call to call; it is reset at the start of every decode, scan and restart
// interval. A reset state is all zero.
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"

struct HUFF_DECODE_TABLE {
  // HUFFVAL in code order, widened to 16 bits; entries past the last code are 0.
  uint16_t symbols[256];
  // Indexed by the next 8 input bits: (length << 16) | symbol for a code of at
  // most 8 bits beginning with them, 0 when the next code is longer than 8 bits.
  uint32_t lookahead[256];
  // Indexed by code length 0..17: the first code of that length (0 when none).
  uint16_t mincode[18];
  // The last code of that length, -1 when the length has no code; entry 17 is
  // always -1. Any other stored value is read as an unsigned 16-bit number, so
  // the all-ones 16-bit code 0xFFFF reads as "no code" (see huffMaxcodeLimit).
  int16_t maxcode[18];
  // Index in `symbols` of the first code of that length (0 when none).
  uint16_t valptr[18];
};
static_assert(sizeof(HUFF_DECODE_TABLE) == 1644, "the table buffer layout is fixed");

// Upper limit (inclusive) of codes of length `length`, or -1 when the length has
// none: the one reading rule of `maxcode`.
inline int32_t huffMaxcodeLimit(const HUFF_DECODE_TABLE* table, int32_t length) {
  const int16_t stored = table->maxcode[length];
  return stored == -1 ? -1 : static_cast<int32_t>(static_cast<uint16_t>(stored));
}

struct HUFF_DECODER_STATE {
  // Pending input bits, right-aligned: the low `bit_count` bits are the next bits
  // of the scan, most significant first. Bits above them carry no meaning.
  uint64_t bit_buffer;
  // Valid bits in bit_buffer, 0..64.
  int32_t bit_count;
  // Progressive AC scans: blocks of the current end-of-band run still to come.
  int32_t eob_run;
};

// Stores sizeof(HUFF_DECODE_TABLE), 1644; -8 when out is null.
PRIMITIVE_STATUS getHuffDecodeTableSize(int32_t* out);
// Stores sizeof(HUFF_DECODER_STATE); -8 when out is null.
PRIMITIVE_STATUS getHuffDecoderStateSize(int32_t* out);
// Allocates one zeroed state, 16-byte aligned; -8 when out is null or the
// allocation fails (then *out is left untouched).
PRIMITIVE_STATUS allocHuffDecoderState(HUFF_DECODER_STATE** out);
// Releases a state from allocHuffDecoderState; -8 when state is null.
PRIMITIVE_STATUS freeHuffDecoderState(HUFF_DECODER_STATE* state);
// Sets every field to 0; -8 when state is null.
PRIMITIVE_STATUS resetHuffDecoderState(HUFF_DECODER_STATE* state);
