// Reading bits out of entropy-coded scan data (T.81 F.2.2.5) and decoding one
// Huffman symbol (F.2.2.3) on the exact, byte-at-a-time path.
//
// Every bit-reading routine of the decoder takes the same four arguments:
//   input           the next unread byte of the scan data
//   length          bytes available from `input` on
//   position        in and out: offset from `input` of the next byte to read
//   pending_marker  in and out: 0, or the code of a marker met (0xFF followed by
//                   a byte other than 0x00); while set, no further byte is read
// The bit state (HUFF_DECODER_STATE) carries the bits read but not consumed.
#pragma once

#include <cstdint>

#include "primitives/huffman_decoder_state.h"

// Tops the state up to at least 25 valid bits, byte by byte: 0xFF 0x00 yields a
// data byte 0xFF, 0xFF 0xFF is a fill byte, 0xFF and any other byte is a marker,
// stored in *pending_marker with the position past it. Returns 0 when at least
// `bits_needed` bits are valid afterwards, else -62 (data ended, or a marker met
// by this call stopped it) or -63 (a marker was already pending). Input ending
// right after a 0xFF gives -62 whatever the bit count, the 0xFF consumed.
// No argument checks.
PRIMITIVE_STATUS refillBitBuffer(const uint8_t* input, int32_t length, int32_t* position,
                                 int32_t* pending_marker, int32_t bits_needed,
                                 HUFF_DECODER_STATE* state);

// Decodes one symbol: the 8-bit lookahead for short codes, else the code-length
// search from length 9 (from length 1 when fewer than 8 bits can be had). When no
// code of up to 16 bits matches, 17 bits have been consumed and the result is -63
// with symbol 0. Refill failures are returned unchanged. No argument checks.
PRIMITIVE_STATUS decodeHuffSymbol(const uint8_t* input, int32_t length, int32_t* position,
                                  int32_t* pending_marker, int32_t* symbol,
                                  const HUFF_DECODE_TABLE* table, HUFF_DECODER_STATE* state);

// Takes `count` (1..32) valid bits from the state as an unsigned number; the
// caller has made sure they are there.
inline uint32_t takeStateBits(HUFF_DECODER_STATE* state, int32_t count) {
  state->bit_count -= count;
  const uint64_t bits = state->bit_buffer >> state->bit_count;
  return static_cast<uint32_t>(bits & ((uint64_t{1} << count) - 1));
}

// T.81 F.2.2.1 EXTEND: `size` (1..15) magnitude bits `bits` stand for bits when
// their top bit is 1 and for bits - (2^size - 1) when it is 0. Branch-free.
inline int32_t extendMagnitude(uint32_t bits, int32_t size) {
  const uint32_t negative = ((bits >> (size - 1)) & 1u) - 1u;  // all ones when top bit 0
  return static_cast<int32_t>(bits + (negative & (1u - (1u << size))));
}
