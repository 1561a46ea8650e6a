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

}  // namespace

int32_t encodeSequentialBlocks(COEF_BLOCK* blocks, const SEQUENTIAL_BLOCK_CODING* coding, int32_t count,
                               uint8_t* output, int32_t room, int32_t keep, int32_t* position,
                               HUFF_ENCODER_STATE* state, int32_t* transformed) {
  huffsink::FastSink s;
  s.load(output, room, *position, state);
  // The sink and predictor before the last block coded, to take that block back
  // should its bytes not leave room for the pending bits.
  huffsink::FastSink beforeLast = s;
  int16_t predictorBeforeLast = 0;
  int32_t coded = 0;
  int32_t quantised = 0;
  for (; coded < count; ++coded) {
    if (s.room - s.pos <= keep + kPendingBytesBound) break;
    COEF_BLOCK* block = blocks + coded;
    const SEQUENTIAL_BLOCK_CODING& c = coding[coded];
    const uint64_t nonzero = zigzag_mask::naturalToZigzag(fdctQuantise8x8Kernel(block, c.quantiser, block));
    quantised = coded + 1;
    const huffsink::FastSink before = s;
    const int16_t predictor = *c.dc_predictor;
    if (!huffsink::codeBlockBaseline(s, block->v, nonzero, c.dc_predictor, c.dc_table, c.ac_table)) {
      s = before;
      break;
    }
    beforeLast = before;
    predictorBeforeLast = predictor;
  }
  if (!s.finish()) {
    // Only the last block's bytes can have filled the room: every block began
    // with more than kPendingBytesBound bytes free, enough for the bits before it.
    --coded;
    *coding[coded].dc_predictor = predictorBeforeLast;
    s = beforeLast;
    s.finish();
  }
  s.store(position, state);
  *transformed = quantised;
  return coded;
}
