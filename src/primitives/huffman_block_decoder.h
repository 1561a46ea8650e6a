// Huffman decoding of one 8x8 block: a whole block of a sequential scan (T.81
// F.2.2), or coefficient 0 of a block in a progressive DC first or DC refinement
// scan (G.1.2.1).
//
// Input arguments (input, length, position, pending_marker) and the bit state are
// those of the bit reader (huffman_bit_reader.h). The block receives coefficients
// in natural order; the DC predictor belongs to the scan and wraps in 16 bits.
// An input length of 0 is accepted: the last blocks of a scan decode from the
// bits already held once a marker is pending.
#pragma once

#include <cstdint>

#include "primitives/huffman_bit_reader.h"
#include "primitives/huffman_decoder_state.h"

// Sequential block. Argument checks in order: input null -8; length below 0 -5;
// position, block, dc_predictor, pending_marker, dc_table, ac_table, state null
// -8. Then 0, -62 (input ended or a marker stopped it), -63 (no code matched, or
// a marker already pending left too few bits) or -2 (a run reached zig-zag
// position 72 or later). Bits and bytes consumed stay consumed on failure.
PRIMITIVE_STATUS decodeBlockBaseline(const uint8_t* input, int32_t length, int32_t* position,
                                     COEF_BLOCK* block, int16_t* dc_predictor,
                                     int32_t* pending_marker, const HUFF_DECODE_TABLE* dc_table,
                                     const HUFF_DECODE_TABLE* ac_table, HUFF_DECODER_STATE* state);

// A combined AC lookup, made from a decode table once per scan: indexed by the
// next kAcFastBits bits, an entry describes a coefficient whose code (at most 8
// bits) and magnitude bits both lie within them: bits 16..31 the coefficient
// value, bits 6..13 the zig-zag step (zero run + 1), bits 0..5 the bits used
// (code plus magnitude); or an end of block whose code lies within them: value
// 0, step kAcFastEndOfBlockStep and the code's length. 0 when the next symbol
// is neither (ZRL, longer codes). The bits used take the low six bits so that
// a 64-bit shift by the whole entry (which x86 takes modulo 64) consumes them
// without masking first: the mask sits on the kernels' longest dependency chain.
constexpr int32_t kAcFastBits = 10;
constexpr int32_t kAcFastEndOfBlockStep = 128;
struct HUFF_AC_FAST_TABLE {
  int32_t entries[1 << kAcFastBits];
};
constexpr int32_t kFastEntryStepShift = 6;
constexpr int32_t kFastEntryUsedMask = (1 << kFastEntryStepShift) - 1;
static_assert(kAcFastBits <= kFastEntryUsedMask && kAcFastEndOfBlockStep <= 0xFF);
inline constexpr int32_t fastEntry(int32_t value, int32_t step, int32_t used) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | (step << kFastEntryStepShift) | used;
}
inline constexpr int32_t fastEntryUsed(int32_t entry) { return entry & kFastEntryUsedMask; }
inline constexpr int32_t fastEntryStep(int32_t entry) { return (entry >> kFastEntryStepShift) & 0xFF; }
inline constexpr int32_t fastEntryValue(int32_t entry) { return entry >> 16; }
void buildAcFastTable(const HUFF_DECODE_TABLE* ac_table, HUFF_AC_FAST_TABLE* fast);

// The same for DC differences (T.81 F.2.2.1): an entry whose size code (at most
// 8 bits) and magnitude bits lie within the next kAcFastBits bits holds the
// difference in bits 16..31 and the bits used in bits 0..5 (fastEntry with step
// 0); 0 otherwise.
struct HUFF_DC_FAST_TABLE {
  int32_t entries[1 << kAcFastBits];
};
void buildDcFastTable(const HUFF_DECODE_TABLE* dc_table, HUFF_DC_FAST_TABLE* fast);

// One sequential block with the combined AC lookup made from ac_table: the fast
// kernel, and the exact path where it declines. The same results as
// decodeBlockBaseline, without its argument checks.
PRIMITIVE_STATUS decodeBlockBaselineCombined(const uint8_t* input, int32_t length,
                                             int32_t* position, COEF_BLOCK* block,
                                             int16_t* dc_predictor, int32_t* pending_marker,
                                             const HUFF_DECODE_TABLE* dc_table,
                                             const HUFF_DECODE_TABLE* ac_table,
                                             const HUFF_AC_FAST_TABLE* ac_fast,
                                             HUFF_DECODER_STATE* state);

// What decodeBlocksBaselineFastCombined needs for one block of an MCU: its
// tables and which of the DC predictors it moves. dc_fast, made from dc, may
// be null (the DC code is then read through dc's own lookahead).
struct HUFF_BLOCK_PLAN {
  const HUFF_DECODE_TABLE* dc;
  const HUFF_DECODE_TABLE* ac;
  const HUFF_AC_FAST_TABLE* ac_fast;
  int32_t predictor;
  const HUFF_DC_FAST_TABLE* dc_fast;
};

// The fast kernel of decodeBlockBaselineCombined over consecutive blocks (blocks[i] with
// plans[i]), the bit window kept between them: returns how many blocks were
// decoded, each exactly as one call per block would have, stopping before a
// block when fewer than keep_bytes input bytes remain or at the first block the
// kernel declines (that block's content may have changed, nothing else). The
// position and state stand after the last block decoded; the state may hold more
// bits (up to 64) than a one-block call leaves, the input position being that
// much further on. No argument checks.
int32_t decodeBlocksBaselineFastCombined(const uint8_t* input, int32_t length, int32_t* position,
                                         int32_t keep_bytes, COEF_BLOCK* blocks,
                                         const HUFF_BLOCK_PLAN* plans, int32_t count,
                                         int16_t* dc_predictors, const int32_t* pending_marker,
                                         HUFF_DECODER_STATE* state);

// DC first pass: the predictor moves by the decoded difference (symbol 0 leaves
// it), and coefficient 0 receives it shifted left by Al, truncated to 16 bits.
// Checks: input null -8; length below 0 -6; position, block, dc_predictor,
// pending_marker null -8; Al outside 0..13 -5; dc_table, state null -8.
PRIMITIVE_STATUS decodeBlockDcFirst(const uint8_t* input, int32_t length, int32_t* position,
                                    COEF_BLOCK* block, int16_t* dc_predictor,
                                    int32_t* pending_marker, int32_t al,
                                    const HUFF_DECODE_TABLE* dc_table, HUFF_DECODER_STATE* state);

// decodeBlockDcFirst's work (no argument checks) when the state already holds
// the code, from the 8-bit lookahead, and its magnitude bits: exactly what the
// entry does then, as it reads no byte. False, with nothing changed, when the
// entry must run.
inline bool decodeDcFirstFromHeldBits(COEF_BLOCK* block, int16_t* dc_predictor, int32_t al,
                                      const HUFF_DECODE_TABLE* dc_table, HUFF_DECODER_STATE* state) {
  const int32_t count = state->bit_count;
  if (count < 8) return false;
  const uint32_t entry = dc_table->lookahead[(state->bit_buffer >> (count - 8)) & 0xFFu];
  const int32_t length = static_cast<int32_t>(entry >> 16);
  const int32_t size = static_cast<int32_t>(entry & 15u);
  if (length == 0 || count - length < size) return false;
  state->bit_count = count - length;
  int16_t predictor = *dc_predictor;
  if (size != 0) {
    const int32_t difference = extendMagnitude(takeStateBits(state, size), size);
    predictor = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(predictor) +
                                                           static_cast<uint32_t>(difference)));
  }
  *dc_predictor = predictor;
  // G.1.2.1: the first pass codes the DC value divided by 2^Al.
  block->v[0] = static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(predictor)) << al));
  return true;
}

// DC refinement: one bit, ORed into coefficient 0 at bit Al.
// Checks: input null -8; length below 0 -6; position, block, pending_marker null
// -8; Al outside 0..13 -5; state null -8.
PRIMITIVE_STATUS decodeBlockDcRefine(const uint8_t* input, int32_t length, int32_t* position,
                                     COEF_BLOCK* block, int32_t* pending_marker, int32_t al,
                                     HUFF_DECODER_STATE* state);

// decodeBlockDcRefine's work (no argument checks) when the state holds its bit;
// false, with nothing changed, when the entry must run.
inline bool decodeDcRefineFromHeldBits(COEF_BLOCK* block, int32_t al, HUFF_DECODER_STATE* state) {
  if (state->bit_count < 1) return false;
  if (takeStateBits(state, 1) != 0) {
    block->v[0] = static_cast<int16_t>(block->v[0] | static_cast<int16_t>(1 << al));
  }
  return true;
}
