// The fused transform, quantise and code path of the sequential encoder.
#include "primitives/sequential_block_encode.h"

#include <cstddef>

#include "primitives/fdct.h"
#include "primitives/huffman_bit_sink.h"
#include "primitives/huffman_block_coder.h"
#include "primitives/zigzag_mask.h"

namespace {

// The most bytes the pending bits (at most 64) can take once written, every byte
// a stuffed 0xFF.
constexpr ptrdiff_t kPendingBytesBound = 16;

// The most bytes one block can add through codeBlockUnstuffed once stuffed,
// with the pending bits it starts from (at most 7 + 16) and the 8-byte store
// reaching past the last whole byte: every one of its 64 values (and each ZRL,
// which stands for 16 of them) takes at most kHuffCoefCodeMaxBits bits, the
// end-of-block code 16, and stuffing can double every byte.
constexpr ptrdiff_t kUnstuffedBlockBytesBound = 2 * ((7 + 16 + 64 * kHuffCoefCodeMaxBits + 16 + 7) / 8) + 8;

// The most blocks transformed ahead of their codes: an MCU's.
constexpr int32_t kTransformAhead = 10;

// Transforms and quantises block i unless an earlier pass did; the zig-zag mask of
// its non-zero coefficients.
[[gnu::always_inline]] inline uint64_t quantisedBlock(COEF_BLOCK* blocks, const SEQUENTIAL_BLOCK_CODING* coding, int32_t i,
                        int32_t* quantised) {
  COEF_BLOCK* block = blocks + i;
  if (i < *quantised) return zigzag_mask::nonzeroZigzagMask(block->v);
  *quantised = i + 1;
  const SEQUENTIAL_BLOCK_CODING& c = coding[i];
  const uint64_t nonzero = c.scaled_quantiser != nullptr ? fdctQuantiseScaled8x8Kernel(block, c.scaled_quantiser, block)
                                                         : fdctQuantise8x8Kernel(block, c.quantiser, block);
  return zigzag_mask::naturalToZigzag(nonzero);
}

// The blocks from the first while the room surely holds them, through the derived
// entries: bytes written unstuffed, then stuffed in place. A block is begun only
// while, even were every byte so far doubled by stuffing, more than `keep` bytes
// plus the most it can take would stay free. Leaves at most 7 pending bits and
// returns the number of blocks coded; blocks past it may be quantised.
int32_t codeWithAmpleRoom(COEF_BLOCK* blocks, const SEQUENTIAL_BLOCK_CODING* coding, int32_t count,
                          uint8_t* output, ptrdiff_t room, int32_t keep, ptrdiff_t* position,
                          HUFF_ENCODER_STATE* state, int32_t* quantised) {
  uint8_t* const begin = output + *position;
  // Past this, a block might not fit once stuffed.
  const ptrdiff_t lastStart = room - keep - kUnstuffedBlockBytesBound;
  huffsink::UNSTUFFED_SINK s{begin, state->bit_buffer, static_cast<uint32_t>(state->bit_count)};
  // The blocks' transforms first, then their codes: the transforms overlap one
  // another, and a mispredicted branch in the coder flushes none of them.
  uint64_t masks[kTransformAhead];
  const int32_t ahead = count < kTransformAhead ? count : kTransformAhead;
  for (int32_t i = 0; i < ahead; ++i) masks[i] = quantisedBlock(blocks, coding, i, quantised);
  int32_t coded = 0;
  for (; coded < count; ++coded) {
    const SEQUENTIAL_BLOCK_CODING& c = coding[coded];
    if (c.codes == nullptr || *position + 2 * (s.out - begin) >= lastStart) break;
    const uint64_t nonzero = coded < ahead ? masks[coded] : quantisedBlock(blocks, coding, coded, quantised);
    if (!huffsink::codeBlockUnstuffed(s, blocks[coded].v, nonzero, c.dc_predictor, c.codes)) break;
  }
  if (s.count > 7) s.write();
  *position = huffsink::stuffInPlace(begin, s.out) - output;
  state->bit_buffer = s.acc & huffsink::lowMask(static_cast<int32_t>(s.count));
  state->bit_count = static_cast<int32_t>(s.count);
  return coded;
}

}  // namespace

int32_t encodeSequentialBlocks(COEF_BLOCK* blocks, const SEQUENTIAL_BLOCK_CODING* coding, int32_t count,
                               uint8_t* output, int32_t room, int32_t keep, int32_t* position,
                               HUFF_ENCODER_STATE* state, int32_t* transformed) {
  int32_t coded = 0;
  int32_t quantised = *transformed;
  if (count > 0 && coding[0].codes != nullptr && state->bit_count <= 7) {
    ptrdiff_t at = *position;
    coded = codeWithAmpleRoom(blocks, coding, count, output, room, keep, &at, state, &quantised);
    *position = static_cast<int32_t>(at);
    if (coded == count) {
      *transformed = quantised;
      return coded;
    }
  }

  huffsink::FAST_SINK s;
  s.load(output, room, *position, state);
  // The sink and predictor before the last block coded here, to take that block
  // back should its bytes not leave room for the pending bits.
  huffsink::FAST_SINK beforeLast = s;
  int16_t predictorBeforeLast = 0;
  for (; coded < count; ++coded) {
    if (s.room - s.pos <= keep + kPendingBytesBound) break;
    const SEQUENTIAL_BLOCK_CODING& c = coding[coded];
    const uint64_t nonzero = quantisedBlock(blocks, coding, coded, &quantised);
    const huffsink::FAST_SINK before = s;
    const int16_t predictor = *c.dc_predictor;
    if (!huffsink::codeBlockBaseline(s, blocks[coded].v, nonzero, c.dc_predictor, c.dc_table, c.ac_table)) {
      s = before;
      break;
    }
    beforeLast = before;
    predictorBeforeLast = predictor;
  }
  if (!s.finish()) {
    // Only the last block's bytes can have filled the room: every block began
    // with more than kPendingBytesBound bytes free, enough for the bits before it.
    // The blocks before `first` left at most 7 bits, which finish() writes none of.
    --coded;
    *coding[coded].dc_predictor = predictorBeforeLast;
    s = beforeLast;
    s.finish();
  }
  s.store(position, state);
  *transformed = quantised;
  return coded;
}
