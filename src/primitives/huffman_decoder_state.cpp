// Size queries and lifetime of the Huffman decoder's table and bit state.
#include "primitives/huffman_decoder_state.h"

#include "platform/platform_heap.h"

PRIMITIVE_STATUS getHuffDecodeTableSize(int32_t* out) {
  if (out == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  *out = static_cast<int32_t>(sizeof(HUFF_DECODE_TABLE));
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS getHuffDecoderStateSize(int32_t* out) {
  if (out == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  *out = static_cast<int32_t>(sizeof(HUFF_DECODER_STATE));
  return PRIMITIVE_STATUS_OK;
}

// From the library's aligned heap, like every other block, so the allocation-failure
// tests reach it and the live-block count includes it.
PRIMITIVE_STATUS allocHuffDecoderState(HUFF_DECODER_STATE** out) {
  if (out == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  void* memory = platformAlignedAlloc(sizeof(HUFF_DECODER_STATE), 16);
  if (memory == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  HUFF_DECODER_STATE* state = static_cast<HUFF_DECODER_STATE*>(memory);
  *state = HUFF_DECODER_STATE{};
  *out = state;
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS freeHuffDecoderState(HUFF_DECODER_STATE* state) {
  if (state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  platformAlignedFree(state);
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS resetHuffDecoderState(HUFF_DECODER_STATE* state) {
  if (state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  *state = HUFF_DECODER_STATE{};
  return PRIMITIVE_STATUS_OK;
}
