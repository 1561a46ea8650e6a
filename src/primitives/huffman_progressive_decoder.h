// Huffman decoding of one block of a progressive AC scan: the first pass over a
// spectral band Ss..Se (T.81 G.1.2.2) and its successive-approximation
// refinement (G.1.2.3), with end-of-band runs spanning blocks.
//
// Input arguments and bit state as in huffman_bit_reader.h. These kernels keep
// up to 64 valid bits in the state and read 0xFF followed by anything but 0x00,
// 0xFF included, as a marker (stored in *pending_marker). The state's eob_run
// counts the blocks of the current end-of-band run still to come.
#pragma once

#include <cstdint>

#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_decoder_state.h"

// Both entries check, in order: input null -8; length below 0 -6; position,
// block, pending_marker null -8; Ss outside 1..63, Se outside Ss..63, Al outside
// 0..13 -5; ac_table, state null -8. Then 0, -62 (the input ended or a marker met
// by this call stopped it) or -63 (no code matched within 16 bits, a marker
// already pending left too few bits, or a run that leads out of the block).

// First pass: coefficients are stored shifted left by Al; positions the block's
// codes do not name keep their values.
PRIMITIVE_STATUS decodeBlockAcFirst(const uint8_t* input, int32_t length, int32_t* position,
                                    COEF_BLOCK* block, int32_t* pending_marker, int32_t ss,
                                    int32_t se, int32_t al, const HUFF_DECODE_TABLE* ac_table,
                                    HUFF_DECODER_STATE* state);

// Refinement: new coefficients of +-2^Al and one correction bit per coefficient
// already non-zero.
PRIMITIVE_STATUS decodeBlockAcRefine(const uint8_t* input, int32_t length, int32_t* position,
                                     COEF_BLOCK* block, int32_t* pending_marker, int32_t ss,
                                     int32_t se, int32_t al, const HUFF_DECODE_TABLE* ac_table,
                                     HUFF_DECODER_STATE* state);

// Blocks a run decoder walks: h blocks side by side, then the next group
// `group_step` blocks further (one component's blocks of one block row in a
// buffer of MCUs; h 1 for plain rows). With `masks`, each block has beside it
// the mask of its non-zero coefficients (see decodeBlockAcFirstMasked), laid
// out as the blocks are, which the decoder reads and keeps instead of looking
// at the block.
struct BLOCK_ROW_WALK {
  COEF_BLOCK* group;  // the current group's first block
  int32_t index;      // the current block inside the group, 0..h-1
  int32_t h;
  int64_t group_step;
  uint64_t* masks = nullptr;  // the current group's first mask, or null
};

inline void advanceBlockWalk(BLOCK_ROW_WALK& walk) {
  if (++walk.index == walk.h) {
    walk.index = 0;
    walk.group += walk.group_step;
    if (walk.masks != nullptr) walk.masks += walk.group_step;
  }
}

// The zig-zag positions 1..63 a block mask speaks of.
constexpr uint64_t kAcPositions = ~uint64_t{1};

// A block's mask made from its coefficients: bit k set when zig-zag position k
// (1..63) is non-zero.
uint64_t blockAcMask(const COEF_BLOCK* block);

// decodeBlockAcFirstKernel keeping `*mask`, the block's non-zero zig-zag
// positions 1..63, up to date with what it stores.
PRIMITIVE_STATUS decodeBlockAcFirstMasked(const uint8_t* input, int32_t length, int32_t* position,
                                          COEF_BLOCK* block, uint64_t* mask, int32_t* pending_marker,
                                          int32_t ss, int32_t se, int32_t al,
                                          const HUFF_DECODE_TABLE* ac_table, HUFF_DECODER_STATE* state);

// A combined lookup for refinement symbols (T.81 G.1.2.3), made from an AC
// table once per scan: indexed by the next kAcFastBits bits, an entry describes
// a symbol whose code (at most 8 bits) lies within them, with the sign bit of a
// new coefficient that follows the code: bits 0..3 the bits used, 4..7 the run
// r, bit 8 set for a new coefficient, bit 9 for a positive one, bit 10 for an
// end-of-band symbol (EOBr, its r further bits not included). 0 when the next
// code is longer than 8 bits.
constexpr uint32_t kAcRefineNewCoefficient = 1u << 8;
constexpr uint32_t kAcRefinePositive = 1u << 9;
constexpr uint32_t kAcRefineEndOfBand = 1u << 10;
struct HUFF_AC_REFINE_TABLE {
  uint16_t entries[1 << kAcFastBits];
};
void buildAcRefineTable(const HUFF_DECODE_TABLE* ac_table, HUFF_AC_REFINE_TABLE* fast);

// Refinement of up to `count` blocks along `walk` with the bit window kept
// across them, while at least `reserve` bytes of input are left before each
// block (the caller refills and goes on). Returns the blocks decoded, the walk
// advanced past them; *status is OK, or the status of the block after them,
// which failed as decodeBlockAcRefine would (its bytes consumed, the walk left
// on it). `refine_fast` is made from ac_table, or null: the symbols are then
// decoded from ac_table alone, as a short scan does that would spend more on
// building the lookup than it saves. With the walk's masks, those of the
// blocks decoded are kept up to date. No argument checks.
int32_t decodeBlocksAcRefine(const uint8_t* input, int32_t length, int32_t* position,
                             int32_t reserve, BLOCK_ROW_WALK* walk, int32_t count,
                             int32_t* pending_marker, int32_t ss, int32_t se, int32_t al,
                             const HUFF_DECODE_TABLE* ac_table,
                             const HUFF_AC_REFINE_TABLE* refine_fast, HUFF_DECODER_STATE* state,
                             PRIMITIVE_STATUS* status);

// The first pass over up to `count` blocks along `walk`, as decodeBlocksAcRefine
// does the refinement: each block as decodeBlockAcFirstKernel would decode it
// (with the walk's masks, as decodeBlockAcFirstMasked), blocks inside an
// end-of-band run passed untouched. `ac_fast` is the sequential decoder's
// combined lookup made from ac_table, or null (ac_table alone).
int32_t decodeBlocksAcFirst(const uint8_t* input, int32_t length, int32_t* position, int32_t reserve,
                            BLOCK_ROW_WALK* walk, int32_t count, int32_t* pending_marker, int32_t ss,
                            int32_t se, int32_t al, const HUFF_DECODE_TABLE* ac_table,
                            const HUFF_AC_FAST_TABLE* ac_fast, HUFF_DECODER_STATE* state,
                            PRIMITIVE_STATUS* status);

// The unchecked workers of the two entries.
PRIMITIVE_STATUS decodeBlockAcFirstKernel(const uint8_t* input, int32_t length,
                                          int32_t* position, COEF_BLOCK* block,
                                          int32_t* pending_marker, int32_t ss, int32_t se,
                                          int32_t al, const HUFF_DECODE_TABLE* ac_table,
                                          HUFF_DECODER_STATE* state);
PRIMITIVE_STATUS decodeBlockAcRefineKernel(const uint8_t* input, int32_t length,
                                           int32_t* position, COEF_BLOCK* block,
                                           int32_t* pending_marker, int32_t ss, int32_t se,
                                           int32_t al, const HUFF_DECODE_TABLE* ac_table,
                                           HUFF_DECODER_STATE* state);
