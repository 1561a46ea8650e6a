#include <gtest/gtest.h>

#include <cstring>

#include "primitives/huffman_encoder_state.h"

TEST(HuffEncoderState, SizesAndReset) {
  int32_t size = 0;
  EXPECT_EQ(getHuffEncodeTableSize(&size), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(size, 1024);
  EXPECT_EQ(getHuffEncoderStateSize(&size), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(size, static_cast<int32_t>(sizeof(HUFF_ENCODER_STATE)));
  EXPECT_EQ(getHuffEncodeTableSize(nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(getHuffEncoderStateSize(nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(resetHuffEncoderState(nullptr), PRIMITIVE_STATUS_NULL_POINTER);

  HUFF_ENCODER_STATE state;
  std::memset(&state, 0xA5, sizeof(state));
  EXPECT_EQ(resetHuffEncoderState(&state), PRIMITIVE_STATUS_OK);
  static const HUFF_ENCODER_STATE kZero{};
  EXPECT_EQ(std::memcmp(&state, &kZero, sizeof(state)), 0);
}
