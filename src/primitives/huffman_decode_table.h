// Building the decoder's Huffman lookup table from a DHT table's BITS and HUFFVAL.
#pragma once

#include <cstdint>

#include "primitives/huffman_decoder_state.h"

// Builds `table` from BITS (16 counts, codes of length 1..16) and HUFFVAL (the
// symbols in code order). 0; -8 when a pointer is null; -64 when the lists do not
// form a usable code (more than 256 codes, or a code that does not fit in its
// length). A complete code, whose last code of a length is all ones, is accepted.
// On -64 the table is left all zero.
PRIMITIVE_STATUS buildHuffDecodeTable(const uint8_t* bits, const uint8_t* huffval,
                                      HUFF_DECODE_TABLE* table);
