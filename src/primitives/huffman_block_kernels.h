// The kernels behind the sequential block decoders of huffman_block_decoder.h,
// for the block decoders themselves and their tests: the fast kernels that
// decline what they cannot decode exactly, and the exact path. None checks its
// arguments.
#pragma once

#include <cstdint>

#include "primitives/huffman_block_decoder.h"

// The fast kernel of decodeBlockBaseline: decodes the whole block exactly as the
// exact path would, to the same point of the bit stream, or returns 1
// (PRIMITIVE_STATUS_RETRY_SLOW_PATH) having changed nothing but the block's
// content. No argument checks.
PRIMITIVE_STATUS decodeBlockBaselineFast(const uint8_t* input, int32_t length, int32_t* position,
                                         COEF_BLOCK* block, int16_t* dc_predictor,
                                         int32_t* pending_marker,
                                         const HUFF_DECODE_TABLE* dc_table,
                                         const HUFF_DECODE_TABLE* ac_table,
                                         HUFF_DECODER_STATE* state);

// decodeBlockBaselineFast with the combined AC lookup made from ac_table: the
// same results, fewer steps per coefficient.
PRIMITIVE_STATUS decodeBlockBaselineFastCombined(const uint8_t* input, int32_t length,
                                                 int32_t* position, COEF_BLOCK* block,
                                                 int16_t* dc_predictor, int32_t* pending_marker,
                                                 const HUFF_DECODE_TABLE* dc_table,
                                                 const HUFF_DECODE_TABLE* ac_table,
                                                 const HUFF_AC_FAST_TABLE* ac_fast,
                                                 HUFF_DECODER_STATE* state);

// The exact path of decodeBlockBaseline on its own (clears the block first).
// No argument checks; decodeBlockBaseline runs it when the fast kernel declines.
PRIMITIVE_STATUS decodeBlockBaselineExact(const uint8_t* input, int32_t length,
                                          int32_t* position, COEF_BLOCK* block,
                                          int16_t* dc_predictor, int32_t* pending_marker,
                                          const HUFF_DECODE_TABLE* dc_table,
                                          const HUFF_DECODE_TABLE* ac_table,
                                          HUFF_DECODER_STATE* state);
