// Size queries and lifetime of the Huffman decoder's table and bit state.
#include "primitives/huffman_decoder_state.h"

#include <new>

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

// The states are small and allocated once per MCU row of a region read, so the
// C++ aligned heap serves; it gives the 16-byte alignment on every target.
PRIMITIVE_STATUS allocHuffDecoderState(HUFF_DECODER_STATE** out) {
  if (out == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  void* memory = ::operator new(sizeof(HUFF_DECODER_STATE), std::align_val_t{16}, std::nothrow);
  if (memory == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  HUFF_DECODER_STATE* state = static_cast<HUFF_DECODER_STATE*>(memory);
  *state = HUFF_DECODER_STATE{};
  *out = state;
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS freeHuffDecoderState(HUFF_DECODER_STATE* state) {
  if (state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  ::operator delete(state, std::align_val_t{16}, std::nothrow);
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS resetHuffDecoderState(HUFF_DECODER_STATE* state) {
  if (state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  *state = HUFF_DECODER_STATE{};
  return PRIMITIVE_STATUS_OK;
}
