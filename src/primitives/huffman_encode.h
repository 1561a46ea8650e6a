// Huffman encoding: code tables (T.81 Annex C), the exact bit writer with byte
// stuffing, sequential block coding (T.81 F.1.2) with a fast kernel over an exact
// fallback, and progressive DC first and refinement coding (T.81 G.1.2.1).
//
// Every coder writes into output[*position .. room) and advances *position past the
// bytes it wrote; pending bits stay in the HUFF_ENCODER_STATE. A non-zero flush
// ends the scan or restart interval instead of coding a block: the pending bits are
// completed with 1-bits and written, and the state is cleared.
#pragma once

#include <cstdint>

#include "primitives/huffman_encoder_state.h"
#include "primitives/primitive_types.h"

// Builds the code table of BITS (16 counts of codes of length 1..16) and HUFFVAL.
// -8 for a null pointer; -64 for more than 256 codes or a code that does not fit
// its length, the all-ones code included (so complete codes are refused); the
// table is left cleared then.
PRIMITIVE_STATUS buildHuffEncodeTable(const uint8_t* bits, const uint8_t* huffval,
                                      HUFF_ENCODE_TABLE* table);

// Derives the sequential block coder's entries (HUFF_COEF_CODES) from a DC and
// an AC code table. No argument checks.
void buildHuffCoefCodes(const HUFF_ENCODE_TABLE* dc_table, const HUFF_ENCODE_TABLE* ac_table,
                        HUFF_COEF_CODES* codes);

// Appends the low n (1..16) bits of value and writes every whole byte. -64 for
// n = 0 (a symbol without a code); -62 when the room ends (the bytes written stay,
// the state is not updated).
PRIMITIVE_STATUS writeBits(int32_t value, int32_t n, uint8_t* output, int32_t room,
                           int32_t* position, HUFF_ENCODER_STATE* state);

// One block of a sequential scan: DC difference to *dc_predictor (which becomes
// coefficient 0), then the AC coefficients as run/size symbols with ZRL and EOB.
// 0, -62 (room ended), -63 (an AC coefficient of -32768: category 16 has no
// run/size symbol), -64 (a symbol without a code); -8, -6 for bad arguments.
PRIMITIVE_STATUS encodeBlockBaseline(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                     int32_t* position, int16_t* dc_predictor,
                                     const HUFF_ENCODE_TABLE* dc_table,
                                     const HUFF_ENCODE_TABLE* ac_table,
                                     HUFF_ENCODER_STATE* state, int32_t flush);

// The fast kernel behind encodeBlockBaseline: 0 with the block coded exactly as the
// exact path would, or PRIMITIVE_STATUS_RETRY_SLOW_PATH having committed nothing
// (predictor, position and state untouched; bytes at and past *position may have
// been overwritten). No argument checks.
PRIMITIVE_STATUS encodeBlockBaselineFast(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                         int32_t* position, int16_t* dc_predictor,
                                         const HUFF_ENCODE_TABLE* dc_table,
                                         const HUFF_ENCODE_TABLE* ac_table,
                                         HUFF_ENCODER_STATE* state);

// The exact path behind encodeBlockBaseline, one writeBits per code and per
// magnitude; no argument checks.
PRIMITIVE_STATUS encodeBlockBaselineExact(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                          int32_t* position, int16_t* dc_predictor,
                                          const HUFF_ENCODE_TABLE* dc_table,
                                          const HUFF_ENCODE_TABLE* ac_table,
                                          HUFF_ENCODER_STATE* state);

// Progressive DC first pass: codes (coefficient 0 >> al) - *dc_predictor. The
// predictor takes the new value first; a category above 11 gives -63.
PRIMITIVE_STATUS encodeBlockDcFirst(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                    int32_t* position, int16_t* dc_predictor, int32_t al,
                                    const HUFF_ENCODE_TABLE* dc_table,
                                    HUFF_ENCODER_STATE* state, int32_t flush);

// Progressive DC refinement: one bit, bit al of coefficient 0.
PRIMITIVE_STATUS encodeBlockDcRefine(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                     int32_t* position, int32_t al, HUFF_ENCODER_STATE* state,
                                     int32_t flush);
