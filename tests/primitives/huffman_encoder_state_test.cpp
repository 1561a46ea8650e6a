#include <gtest/gtest.h>

#include <cstring>

#include "primitives/huffman_encoder_state.h"

TEST(HuffEncoderState, SizesAndReset) {
  int32_t size = 0;
  EXPECT_EQ(getHuffEncodeTableSize(&size), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(size, 1024);
  EXPECT_EQ(getHuffEncodeTableSize(nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(getHuffEncoderStateSize(nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(resetHuffEncoderState(nullptr), PRIMITIVE_STATUS_NULL_POINTER);

  // rmxInit sizes the coder state block with the query: a reset state covers
  // exactly the bytes it reports, every one cleared (the correction bits too)
  // and none past them touched.
  ASSERT_EQ(getHuffEncoderStateSize(&size), PRIMITIVE_STATUS_OK);
  alignas(16) static uint8_t block[2048];
  ASSERT_GT(size, kHuffCorrectionBitCapacity);
  ASSERT_LT(size, static_cast<int32_t>(sizeof block));
  std::memset(block, 0xA5, sizeof block);
  EXPECT_EQ(resetHuffEncoderState(reinterpret_cast<HUFF_ENCODER_STATE*>(block)), PRIMITIVE_STATUS_OK);
  for (int32_t i = 0; i < static_cast<int32_t>(sizeof block); ++i) {
    ASSERT_EQ(block[i], i < size ? 0 : 0xA5) << "byte " << i;
  }
}
