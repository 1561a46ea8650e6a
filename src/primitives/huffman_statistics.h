// Symbol statistics of progressive scans and optimal Huffman tables (T.81 K.2).
//
// The counters walk each block exactly as the coders of huffman_encode.h and
// huffman_encode_progressive.h do and count the symbols those would code, without
// output; the AC counters keep their end-of-band bookkeeping in the
// HUFF_ENCODER_STATE like the coders. Note the bounds: the AC first-pass counter
// refuses categories above 10 where the coder accepts 11.
#pragma once

#include <cstdint>

#include "primitives/huffman_encoder_state.h"
#include "primitives/primitive_types.h"

// 256 counts indexed by symbol; the counters only add to them.
struct HUFF_SYMBOL_COUNTS {
  int32_t count[256];
};

// DC category of (coefficient 0 >> al) - *dc_predictor, the predictor taking the
// new value first. -8, -5; -63 for a category above 11 (nothing counted).
PRIMITIVE_STATUS gatherDcStatistics(const COEF_BLOCK* block, HUFF_SYMBOL_COUNTS* counts,
                                    int16_t* dc_predictor, int32_t al);

// Counts, state null -8; a non-zero flush counts the pending run and clears the
// state; block null -8; Ss, Se, Al out of range -5. First pass: -63 for a category
// above 10 (the counts made so far stay).
PRIMITIVE_STATUS gatherAcFirstStatistics(const COEF_BLOCK* block, HUFF_SYMBOL_COUNTS* counts,
                                         int32_t ss, int32_t se, int32_t al,
                                         HUFF_ENCODER_STATE* state, int32_t flush);
PRIMITIVE_STATUS gatherAcRefineStatistics(const COEF_BLOCK* block, HUFF_SYMBOL_COUNTS* counts,
                                          int32_t ss, int32_t se, int32_t al,
                                          HUFF_ENCODER_STATE* state, int32_t flush);
void gatherAcRefineStatisticsKernel(const COEF_BLOCK* block, HUFF_SYMBOL_COUNTS* counts,
                                    int32_t ss, int32_t se, int32_t al, HUFF_ENCODER_STATE* state);
// Counts the pending run, if any, and clears the whole state.
PRIMITIVE_STATUS flushAcRefineStatistics(HUFF_SYMBOL_COUNTS* counts, HUFF_ENCODER_STATE* state);

// BITS (16 counts) and HUFFVAL (up to 256 symbols) of an optimal code of at most
// 16 bits for the counts. -8 for a null pointer; -64 when a code would be longer
// than 32 bits before limiting.
PRIMITIVE_STATUS buildOptimalHuffTable(const HUFF_SYMBOL_COUNTS* counts, uint8_t* bits,
                                       uint8_t* huffval);
