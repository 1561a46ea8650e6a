// Size queries and clearing of the Huffman encoder's table and bit state.
#include "primitives/huffman_encoder_state.h"

#include <cstring>

PRIMITIVE_STATUS getHuffEncodeTableSize(int32_t* out) {
  if (out == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  *out = static_cast<int32_t>(sizeof(HUFF_ENCODE_TABLE));
  return PRIMITIVE_STATUS_OK;
}

// The 8-byte bit buffer, four 4-byte fields and 1024 correction bytes add up to 1048, a multiple
// of 8, so no tail padding is needed.
PRIMITIVE_STATUS getHuffEncoderStateSize(int32_t* out) {
  if (out == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  *out = static_cast<int32_t>(sizeof(HUFF_ENCODER_STATE));
  return PRIMITIVE_STATUS_OK;
}

void clearHuffEncoderState(HUFF_ENCODER_STATE* state) {
  // All fields are plain integers, so zero bytes mean no pending bits, no end-of-band run and no
  // buffered corrections.
  std::memset(state, 0, sizeof(*state));
}

PRIMITIVE_STATUS resetHuffEncoderState(HUFF_ENCODER_STATE* state) {
  if (state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  clearHuffEncoderState(state);
  return PRIMITIVE_STATUS_OK;
}
