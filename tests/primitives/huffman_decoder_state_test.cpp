/*
 * Checks the size queries, allocation, reset and release of the Huffman decoder state, and the
 * status returned for null pointers. Reset is tried from two sides: on a raw byte block, to see
 * how far its writes reach, and on an allocated state holding leftover values.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "primitives/huffman_decoder_state.h"

TEST(HuffDecoderState, SizeQueriesAndNullPointers) {
  int32_t size = 0;
  EXPECT_EQ(getHuffDecodeTableSize(&size), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(size, 1644);
  // rmxInit sizes the coder state block with the query: a reset state covers
  // exactly the bytes it reports, every one cleared and none past them touched.
  ASSERT_EQ(getHuffDecoderStateSize(&size), PRIMITIVE_STATUS_OK);
  // Aligned to 16 like an allocated state, since the bytes are used through a state pointer.
  alignas(16) uint8_t block[64];
  ASSERT_GT(size, 0);
  // Strictly less, so that at least one guard byte follows the state.
  ASSERT_LT(size, static_cast<int32_t>(sizeof block));
  std::memset(block, 0xA5, sizeof block);
  EXPECT_EQ(resetHuffDecoderState(reinterpret_cast<HUFF_DECODER_STATE*>(block)), PRIMITIVE_STATUS_OK);
  for (int32_t i = 0; i < static_cast<int32_t>(sizeof block); ++i) {
    ASSERT_EQ(block[i], i < size ? 0 : 0xA5) << "byte " << i;
  }
  EXPECT_EQ(getHuffDecodeTableSize(nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(getHuffDecoderStateSize(nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(allocHuffDecoderState(nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(freeHuffDecoderState(nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(resetHuffDecoderState(nullptr), PRIMITIVE_STATUS_NULL_POINTER);
}

TEST(HuffDecoderState, AllocatedStateIsAlignedAndZeroAndResets) {
  HUFF_DECODER_STATE* state = nullptr;
  ASSERT_EQ(allocHuffDecoderState(&state), PRIMITIVE_STATUS_OK);
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(isAligned16(state));
  EXPECT_EQ(state->bit_buffer, 0u);
  EXPECT_EQ(state->bit_count, 0);
  EXPECT_EQ(state->eob_run, 0);
  // Every field is made non-zero first, otherwise a reset that skipped one would go unnoticed.
  state->bit_buffer = ~0ull;
  state->bit_count = 64;
  state->eob_run = 7;
  EXPECT_EQ(resetHuffDecoderState(state), PRIMITIVE_STATUS_OK);
  HUFF_DECODER_STATE zero{};
  EXPECT_EQ(std::memcmp(state, &zero, sizeof zero), 0);
  EXPECT_EQ(freeHuffDecoderState(state), PRIMITIVE_STATUS_OK);
}
