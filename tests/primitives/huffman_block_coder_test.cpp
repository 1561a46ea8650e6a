// The derived-entry block coder against the exact sequential block coder.
#include "primitives/huffman_block_coder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "primitives/huffman_encode.h"
#include "primitives/zigzag_mask.h"

namespace {

// Tables that give every symbol a code: DC categories 0..15 and all 256 AC
// symbols (255 codes of 8 bits and one of 9), so values of every category 1..15
// have a code and only category 16 (-32768) has none.
void buildFullTables(HUFF_ENCODE_TABLE* dc, HUFF_ENCODE_TABLE* ac) {
  uint8_t dcBits[16] = {0, 0, 0, 15, 1};
  uint8_t dcValues[16];
  for (int i = 0; i < 16; ++i) dcValues[i] = static_cast<uint8_t>(i);
  uint8_t acBits[16] = {0, 0, 0, 0, 0, 0, 0, 255, 1};
  uint8_t acValues[256];
  for (int i = 0; i < 256; ++i) acValues[i] = static_cast<uint8_t>((i * 97 + 13) & 0xFF);  // mixed order
  ASSERT_EQ(buildHuffEncodeTable(dcBits, dcValues, dc), PRIMITIVE_STATUS_OK);
  ASSERT_EQ(buildHuffEncodeTable(acBits, acValues, ac), PRIMITIVE_STATUS_OK);
}

// A value of category cat (1..16) and the given sign, at a random point of the
// category's range or at one of its ends.
int16_t valueOfCategory(std::mt19937& rng, int cat, bool negative) {
  if (cat == 16) return INT16_MIN;
  const int32_t low = 1 << (cat - 1), high = (1 << cat) - 1;
  int32_t m = low + static_cast<int32_t>(rng() % static_cast<uint32_t>(high - low + 1));
  if (rng() % 4 == 0) m = rng() % 2 == 0 ? low : high;
  return static_cast<int16_t>(negative ? -m : m);
}

}  // namespace

// Blocks holding values of every category and sign (including -32768, which
// has no code), runs past 16 zeros, and predictors far from coefficient 0: the
// derived-entry coder, its bytes stuffed afterwards, gives the bytes, pending
// bits and predictor of encodeBlockBaseline, and declines exactly the blocks
// that coder refuses.
TEST(HuffmanBlockCoder, UnstuffedCoderMatchesTheExactCoderOverEveryCategory) {
  HUFF_ENCODE_TABLE dc, ac;
  buildFullTables(&dc, &ac);
  HUFF_COEF_CODES codes;
  buildHuffCoefCodes(&dc, &ac, &codes);
  std::mt19937 rng(1234);
  int coded = 0, declined = 0;
  for (int n = 0; n < 20000; ++n) {
    COEF_BLOCK block;
    std::memset(&block, 0, sizeof(block));
    const uint32_t density = 1 + static_cast<uint32_t>(rng() % 24);  // values per 64 positions, about
    const int topCategory = 1 + static_cast<int>(rng() % 16);
    const bool withMinimum = rng() % 8 == 0;
    for (int k = 0; k < 64; ++k) {
      if (k != 0 && rng() % 64 >= density) continue;
      int cat = 1 + static_cast<int>(rng() % static_cast<uint32_t>(topCategory));
      if (cat == 16 && !withMinimum) cat = 15;
      block.v[k] = valueOfCategory(rng, cat, rng() % 2 == 0);
    }
    const int16_t predictor = static_cast<int16_t>(rng() % 2 == 0 ? static_cast<int>(rng() % 4096) - 2048
                                                                   : static_cast<int>(rng() % 65536) - 32768);
    const uint32_t pending = rng() % 8;
    const uint64_t pendingBits = rng() % 3 == 0 ? (uint64_t{1} << pending) - 1 : rng() & ((1u << pending) - 1);

    std::vector<uint8_t> want(2048, 0xEE);
    HUFF_ENCODER_STATE state{};
    state.bit_buffer = pendingBits;
    state.bit_count = static_cast<int32_t>(pending);
    int32_t position = 0;
    int16_t wantPredictor = predictor;
    const PRIMITIVE_STATUS status = encodeBlockBaseline(&block, want.data(), static_cast<int32_t>(want.size()),
                                                        &position, &wantPredictor, &dc, &ac, &state, 0);

    std::vector<uint8_t> got(2048 + 16, 0xEE);
    huffsink::UNSTUFFED_SINK sink{got.data(), pendingBits, pending};
    int16_t gotPredictor = predictor;
    const bool ok = huffsink::codeBlockUnstuffed(sink, block.v, zigzag_mask::nonzeroZigzagMask(block.v),
                                                 &gotPredictor, &codes);
    ASSERT_EQ(ok, status == PRIMITIVE_STATUS_OK) << n;
    if (!ok) {
      EXPECT_EQ(gotPredictor, predictor) << n;
      ++declined;
      continue;
    }
    ++coded;
    if (sink.count > 7) sink.write();
    const uint8_t* end = huffsink::stuffInPlace(got.data(), sink.out);
    ASSERT_EQ(end - got.data(), position) << n;
    ASSERT_EQ(std::memcmp(got.data(), want.data(), static_cast<size_t>(position)), 0) << n;
    ASSERT_EQ(static_cast<int32_t>(sink.count), state.bit_count) << n;
    ASSERT_EQ(sink.acc & ((uint64_t{1} << sink.count) - 1), state.bit_buffer) << n;
    ASSERT_EQ(gotPredictor, wantPredictor) << n;
  }
  // Both outcomes occur: the blocks with -32768 or a DC difference of category
  // 16 are refused, the rest coded.
  EXPECT_GT(coded, 10000);
  EXPECT_GT(declined, 100);
}
