// The sequential encoder's fused block path: each block of a run is transformed
// (T.81 A.3.3), quantised (A.3.4) and Huffman-coded (F.1.2) in one pass while it
// is in L1, the pending bits kept in a register from block to block and written
// eight bytes at a time. The coefficients and bytes are those of fdct8x8Kernel,
// quantiseBlockKernel and encodeBlockBaseline applied one block at a time.
#pragma once

#include <cstdint>

#include "primitives/huffman_encoder_state.h"
#include "primitives/primitive_types.h"
#include "primitives/quantise.h"

// What one block of the run is coded with.
struct SEQUENTIAL_BLOCK_CODING {
  const QUANT_RECIP_TABLE* quantiser;
  const HUFF_ENCODE_TABLE* dc_table;
  const HUFF_ENCODE_TABLE* ac_table;
  int16_t* dc_predictor;
  // dc_table and ac_table as buildHuffCoefCodes derives them, or null. With
  // them, blocks that surely fit the room are coded through the derived entries.
  const HUFF_COEF_CODES* codes;
  // quantiser as scaleQuantRecipTable makes it, or null. Blocks of level-shifted
  // 8-bit samples (the only kind with it) are then quantised through it.
  const QUANT_SCALED_RECIP_TABLE* scaled_quantiser;
};

// Codes blocks[0 .. count) (level-shifted samples) in order, block i with
// coding[i], into output[*position .. room), moving *position past the bytes
// written and leaving at most 7 pending bits in `state`. A block is begun only
// while more than `keep` bytes would stay free with the pending bits written,
// so a caller's room rule before every block holds.
//
// Returns the number of blocks coded. It stops early before a block it cannot
// code exactly (a symbol without a code, the room ending, the `keep` rule); that
// block and those after it are the caller's, to code one at a time with
// encodeBlockBaseline, which also reports why a block cannot be coded.
// *transformed counts the blocks, from the first, that hold quantised
// coefficients rather than samples: on entry those the caller already quantised
// (0 for a run of samples), on return those that hold them now (at least the
// coded ones; blocks after those may have been quantised ahead). No argument checks.
int32_t encodeSequentialBlocks(COEF_BLOCK* blocks, const SEQUENTIAL_BLOCK_CODING* coding, int32_t count,
                               uint8_t* output, int32_t room, int32_t keep, int32_t* position,
                               HUFF_ENCODER_STATE* state, int32_t* transformed);
