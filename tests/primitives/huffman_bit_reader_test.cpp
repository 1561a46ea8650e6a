/*
 * Checks how the bit reader loads bytes into a 64-bit buffer and how Huffman symbols are then
 * taken from it. Each call works on the same three pieces of caller-owned state: the input
 * position, the pending marker and the held bits, so successive calls continue where the last one
 * stopped. The tests cover single refills by table, a refill repeated after a marker, and symbol
 * decoding down to exhausted data.
 */
#include <gtest/gtest.h>

#include <vector>

#include "primitives/huffman_bit_reader.h"
#include "primitives/huffman_decode_table.h"
#include "support/annex_k_tables.h"

namespace {

struct REFILL_CASE {
  const char* name;
  std::vector<uint8_t> input;
  int32_t start_bits;       // valid bits already held (all ones)
  int32_t pending_marker;   // at entry
  // Judged after loading, not a limit on it: with 0 needed, a refill still loads bytes while input
  // lasts.
  int32_t bits_needed;
  PRIMITIVE_STATUS status;
  int32_t position;         // bytes consumed
  int32_t bit_count;
  // Right-aligned, with stuffing zeros, fill bytes and markers left out, so it spans bit_count -
  // start_bits bits.
  uint32_t appended;        // the bytes appended below the held bits
  int32_t marker_after;
};

// Loading goes on until at least 25 bits are held: from 0 bits, three bytes give only 24, so a
// fourth makes 32; from 3 bits, three bytes give 27 and the fourth stays unread.
const REFILL_CASE kRefillCases[] = {
    {"plain bytes stop at 25 bits", {0x12, 0x34, 0x56, 0x78, 0x9A}, 0, 0, 0, PRIMITIVE_STATUS_OK, 4, 32, 0x12345678, 0},
    {"top-up from 3 bits", {0x12, 0x34, 0x56, 0x78}, 3, 0, 0, PRIMITIVE_STATUS_OK, 3, 27, 0x123456, 0},
    {"stuffed 0xFF00 is data 0xFF", {0xFF, 0x00, 0x12, 0x34, 0x56}, 0, 0, 0, PRIMITIVE_STATUS_OK, 5, 32, 0xFF123456, 0},
    {"fill bytes then a marker", {0x12, 0xFF, 0xFF, 0xD0, 0x34}, 0, 0, 8, PRIMITIVE_STATUS_OK, 4, 8, 0x12, 0xD0},
    {"marker stops a refill short", {0x12, 0xFF, 0xD0}, 0, 0, 16, PRIMITIVE_STATUS_END_OF_BUFFER, 3, 8, 0x12, 0xD0},
    {"fill bytes then stuffing is data", {0xFF, 0xFF, 0x00, 0x01}, 0, 0, 0, PRIMITIVE_STATUS_OK, 4, 16, 0xFF01, 0},
    {"last byte 0xFF fails whatever the count", {0x12, 0xFF}, 0, 0, 0, PRIMITIVE_STATUS_END_OF_BUFFER, 2, 8, 0x12, 0},
    {"end of data with enough bits", {0x12}, 0, 0, 8, PRIMITIVE_STATUS_OK, 1, 8, 0x12, 0},
    {"end of data short", {0x12}, 0, 0, 9, PRIMITIVE_STATUS_END_OF_BUFFER, 1, 8, 0x12, 0},
    {"end of data with nothing needed", {}, 5, 0, 0, PRIMITIVE_STATUS_OK, 0, 5, 0, 0},
    {"pending marker reads nothing, bits enough", {0x12}, 6, 0xD1, 6, PRIMITIVE_STATUS_OK, 0, 6, 0, 0xD1},
    {"pending marker reads nothing, bits short", {0x12}, 6, 0xD1, 7, PRIMITIVE_STATUS_CODING_ERROR, 0, 6, 0, 0xD1},
};

}  // namespace

TEST(BitReader, RefillByteCases) {
  for (const REFILL_CASE& c : kRefillCases) {
    SCOPED_TRACE(c.name);
    HUFF_DECODER_STATE state{};
    state.bit_count = c.start_bits;
    // Held bits are all ones so that a refill that shifts them wrongly or overwrites them shows up
    // in the comparison below.
    state.bit_buffer = (uint64_t{1} << c.start_bits) - 1;
    int32_t position = 0, marker = c.pending_marker;
    const uint8_t dummy = 0;
    // data() of an empty vector may be null; the dummy keeps the pointer valid while the length
    // passed stays 0.
    const uint8_t* input = c.input.empty() ? &dummy : c.input.data();
    EXPECT_EQ(refillBitBuffer(input, static_cast<int32_t>(c.input.size()), &position, &marker,
                              c.bits_needed, &state),
              c.status);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(state.bit_count, c.bit_count);
    EXPECT_EQ(marker, c.marker_after);
    const int32_t appended_bits = c.bit_count - c.start_bits;
    // Only the low bit_count bits are compared, as nothing is required of those above. For the
    // top-up from 3 bits, 24 bits are appended and the expected value is 7 << 24 | 0x123456 =
    // 0x7123456.
    const uint64_t mask = (uint64_t{1} << c.bit_count) - 1;
    const uint64_t expected =
        (((uint64_t{1} << c.start_bits) - 1) << appended_bits) | c.appended;
    EXPECT_EQ(state.bit_buffer & mask, expected & mask);
  }
}

TEST(BitReader, MarkerMetThenNextRefillReportsPendingMarker) {
  const uint8_t input[] = {0x12, 0xFF, 0xD3, 0x55};
  HUFF_DECODER_STATE state{};
  int32_t position = 0, marker = 0;
  EXPECT_EQ(refillBitBuffer(input, 4, &position, &marker, 12, &state), PRIMITIVE_STATUS_END_OF_BUFFER);
  EXPECT_EQ(marker, 0xD3);
  EXPECT_EQ(position, 3);
  // With 0xD3 still pending the same call changes status and leaves 0x55 unread.
  EXPECT_EQ(refillBitBuffer(input, 4, &position, &marker, 12, &state), PRIMITIVE_STATUS_CODING_ERROR);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(state.bit_count, 8);
}

TEST(BitReader, DecodeSymbolShortLongAndFailing) {
  HUFF_DECODE_TABLE dc;
  ASSERT_EQ(buildHuffDecodeTable(kAnnexKDcLuminance.bits, kAnnexKDcLuminance.huffval, &dc), PRIMITIVE_STATUS_OK);
  // 010 (category 1), 111111110 (category 11, a 9-bit code), then 1111:
  // 0101 1111 1110 1111 = 0x5F 0xEF.
  const uint8_t input[] = {0x5F, 0xEF};
  HUFF_DECODER_STATE state{};
  int32_t position = 0, marker = 0, symbol = -1;
  ASSERT_EQ(decodeHuffSymbol(input, 2, &position, &marker, &symbol, &dc, &state), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(symbol, 1);
  // Both bytes were loaded at once: 16 bits less the 3-bit code.
  EXPECT_EQ(state.bit_count, 13);
  ASSERT_EQ(decodeHuffSymbol(input, 2, &position, &marker, &symbol, &dc, &state), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(symbol, 11);
  EXPECT_EQ(state.bit_count, 4);
  // Four ones left: fewer than 8 bits, the search starts at length 1 and runs out.
  EXPECT_EQ(decodeHuffSymbol(input, 2, &position, &marker, &symbol, &dc, &state), PRIMITIVE_STATUS_END_OF_BUFFER);
  EXPECT_EQ(position, 2);

  // A table without codes consumes 17 bits and returns -63 with symbol 0.
  const uint8_t noBits[16] = {};
  HUFF_DECODE_TABLE empty;
  ASSERT_EQ(buildHuffDecodeTable(noBits, kAnnexKDcLuminance.huffval, &empty), PRIMITIVE_STATUS_OK);
  const uint8_t zeros[8] = {};
  // Drops the four ones still held, which would otherwise precede the zeros.
  state = HUFF_DECODER_STATE{};
  position = 0;
  // A value other than 0 proves that the failing call itself stores the 0.
  symbol = -1;
  EXPECT_EQ(decodeHuffSymbol(zeros, 8, &position, &marker, &symbol, &empty, &state), PRIMITIVE_STATUS_CODING_ERROR);
  EXPECT_EQ(symbol, 0);
  // Bits loaded less bits held gives bits consumed, however far the refills read ahead: 4 bytes
  // loaded with 15 bits held would be 32 - 15 = 17.
  EXPECT_EQ(position * 8 - state.bit_count, 17);
}
