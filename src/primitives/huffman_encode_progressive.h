// Progressive AC Huffman encoding (T.81 G.1.2.2 first pass, G.1.2.3 refinement)
// with end-of-band runs that span blocks and correction bits buffered until the
// run that owns them is coded.
//
// Output arguments and state as for the sequential coders (huffman_encode.h);
// between blocks the state may hold up to 64 pending bits. On every return the
// kernels store the position and state as far as they got. A failure in the middle
// of a block (-62, -63, -64) leaves a scan that cannot be completed: the caller
// must treat it as a failure of the scan. No 0xFF byte is ever written without its
// stuffed 0x00; when the room ends first, the 0xFF stays pending.
#pragma once

#include <cstdint>

#include "primitives/huffman_encoder_state.h"
#include "primitives/primitive_types.h"

// Entry points: output null -8; room <= 0 -6; position, table, state null -8;
// flush ends the scan (flushAcScan); block null -8; Ss outside 1..63, Se outside
// Ss..63, Al outside 0..13 -5.
PRIMITIVE_STATUS encodeBlockAcFirst(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                    int32_t* position, int32_t ss, int32_t se, int32_t al,
                                    const HUFF_ENCODE_TABLE* ac_table, HUFF_ENCODER_STATE* state,
                                    int32_t flush);
PRIMITIVE_STATUS encodeBlockAcRefine(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                     int32_t* position, int32_t ss, int32_t se, int32_t al,
                                     const HUFF_ENCODE_TABLE* ac_table, HUFF_ENCODER_STATE* state,
                                     int32_t flush);

// Unchecked workers. First pass: 0, -62, -63 (a category above 11), -64.
// Refinement: 0, -62, -64.
PRIMITIVE_STATUS encodeBlockAcFirstKernel(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                          int32_t* position, int32_t ss, int32_t se, int32_t al,
                                          const HUFF_ENCODE_TABLE* ac_table,
                                          HUFF_ENCODER_STATE* state);
PRIMITIVE_STATUS encodeBlockAcRefineKernel(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                           int32_t* position, int32_t ss, int32_t se, int32_t al,
                                           const HUFF_ENCODE_TABLE* ac_table,
                                           HUFF_ENCODER_STATE* state);

// Ends a scan or restart interval: codes the pending end-of-band run with its
// correction bits, completes the last byte with 1-bits, writes every pending byte
// and clears the whole state (also after a failure). 0, -62 or -64.
PRIMITIVE_STATUS flushAcScan(uint8_t* output, int32_t room, int32_t* position,
                             const HUFF_ENCODE_TABLE* ac_table, HUFF_ENCODER_STATE* state);
