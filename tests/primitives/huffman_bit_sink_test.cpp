// Byte stuffing after the fact.
#include "primitives/huffman_bit_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// Ranges of 0 to 48 bytes (across the 16-byte chunks of the scan) and a few
// long ones at every offset within a chunk, with 0xFF bytes at random places
// (dense, and in long ranges as rare as in coded data, leaving whole chunks
// without one) and in every byte after the range: each 0xFF inside gets its
// 0x00, those after it are not stuffed, and nothing is written past the
// stuffed end.
TEST(HuffmanBitSink, StuffsInPlaceOnlyTheBytesOfTheRange) {
  std::mt19937 rng(5);
  std::vector<int> lengths;
  for (int length = 0; length <= 48; ++length) lengths.push_back(length);
  for (int length : {63, 64, 65, 200, 1000}) lengths.push_back(length);
  for (const int length : lengths) {
    for (int offset = 0; offset < 16; ++offset) {
      for (int trial = 0; trial < 8; ++trial) {
        std::vector<uint8_t> buffer(static_cast<size_t>(offset + 2 * length + 32), 0xFF);
        uint8_t* begin = buffer.data() + offset;
        std::vector<uint8_t> want;
        for (int i = 0; i < length; ++i) {
          const uint32_t odds = length > 48 ? 40u * static_cast<uint32_t>(trial + 1) : static_cast<uint32_t>(trial + 2);
          const uint8_t b = rng() % odds == 0 ? 0xFF : static_cast<uint8_t>(rng() % 255);
          begin[i] = b;
          want.push_back(b);
          if (b == 0xFF) want.push_back(0x00);
        }
        const uint8_t* end = huffsink::stuffInPlace(begin, begin + length);
        ASSERT_EQ(end - begin, static_cast<ptrdiff_t>(want.size())) << length << " " << offset;
        ASSERT_TRUE(std::equal(want.begin(), want.end(), begin)) << length << " " << offset;
        for (const uint8_t* p = end; p < buffer.data() + buffer.size(); ++p) {
          ASSERT_EQ(*p, 0xFF) << length << " " << offset;
        }
      }
    }
  }
}
