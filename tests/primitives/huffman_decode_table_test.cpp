#include <gtest/gtest.h>

#include <cstring>

#include "primitives/huffman_bit_reader.h"
#include "primitives/huffman_decode_table.h"
#include "support/annex_k_tables.h"
#include "support/huffman_test_stream.h"
#include "support/random_cases.h"

namespace {

bool isAllZero(const HUFF_DECODE_TABLE& table) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&table);
  for (size_t i = 0; i < sizeof table; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// The table as T.81 defines it, field by field: C.1 and C.2 give each length's
// first code and count, F.2.2.3 MINCODE, MAXCODE and VALPTR; the lookahead
// entry of each 8-bit window is the code of at most 8 bits that begins it.
HUFF_DECODE_TABLE tableByDefinition(const uint8_t* bits, const uint8_t* huffval) {
  HUFF_DECODE_TABLE table;
  std::memset(&table, 0, sizeof table);
  uint32_t first[17] = {};
  int32_t offset[17] = {};
  uint32_t code = 0;
  int32_t index = 0;
  for (int32_t l = 1; l <= 16; ++l) {
    first[l] = code;
    offset[l] = index;
    const int32_t count = bits[l - 1];
    table.maxcode[l] = -1;
    if (count > 0) {
      table.mincode[l] = static_cast<uint16_t>(code);
      table.maxcode[l] = static_cast<int16_t>(static_cast<uint16_t>(code + static_cast<uint32_t>(count) - 1));
      table.valptr[l] = static_cast<uint16_t>(index);
    }
    code = (code + static_cast<uint32_t>(count)) << 1;
    index += count;
  }
  table.maxcode[17] = -1;
  for (int32_t i = 0; i < index; ++i) table.symbols[i] = huffval[i];
  for (uint32_t window = 0; window < 256; ++window) {
    for (int32_t l = 1; l <= 8; ++l) {
      const uint32_t prefix = window >> (8 - l);
      if (prefix >= first[l] && prefix < first[l] + bits[l - 1]) {
        table.lookahead[window] = static_cast<uint32_t>(l) << 16 | huffval[offset[l] + int32_t(prefix - first[l])];
        break;
      }
    }
  }
  return table;
}

}  // namespace

// Byte for byte the table T.81 defines, over codes of every shape (the
// all-ones code, few codes, every length, random codes).
TEST(HuffDecodeTable, EqualsItsDefinition) {
  for (const teststream::HUFFMAN_DEFINITION& d : teststream::huffmanDefinitions(rmxtest::randomCases(1500, 150))) {
    HUFF_DECODE_TABLE table;
    std::memset(&table, 0x5A, sizeof table);
    ASSERT_EQ(buildHuffDecodeTable(d.bits, d.huffval, &table), PRIMITIVE_STATUS_OK);
    const HUFF_DECODE_TABLE expected = tableByDefinition(d.bits, d.huffval);
    ASSERT_EQ(std::memcmp(&table, &expected, sizeof table), 0);
  }
}

TEST(HuffDecodeTable, AnnexKTablesBuild) {
  const ANNEX_K_TABLE* tables[] = {&kAnnexKDcLuminance, &kAnnexKDcChrominance,
                                 &kAnnexKAcLuminance, &kAnnexKAcChrominance};
  for (const ANNEX_K_TABLE* t : tables) {
    HUFF_DECODE_TABLE table;
    ASSERT_EQ(buildHuffDecodeTable(t->bits, t->huffval, &table), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(table.maxcode[17], -1);
    EXPECT_EQ(table.mincode[0], 0);
    EXPECT_EQ(table.mincode[17], 0);
    for (int i = t->count; i < 256; ++i) EXPECT_EQ(table.symbols[i], 0);
  }
  HUFF_DECODE_TABLE dc;
  ASSERT_EQ(buildHuffDecodeTable(kAnnexKDcLuminance.bits, kAnnexKDcLuminance.huffval, &dc), PRIMITIVE_STATUS_OK);
  // Only 0xFF lacks a lookahead entry: the 9-bit code 111111110 begins with it.
  for (int i = 0; i < 255; ++i) EXPECT_NE(dc.lookahead[i], 0u) << i;
  EXPECT_EQ(dc.lookahead[255], 0u);
  EXPECT_EQ(dc.lookahead[0x00], (2u << 16) | 0);  // 00 -> category 0
  EXPECT_EQ(dc.lookahead[0xFE], (8u << 16) | 10);  // 11111110 -> category 10
  EXPECT_EQ(dc.maxcode[1], -1);
  EXPECT_EQ(dc.mincode[9], 0x1FE);
  EXPECT_EQ(dc.maxcode[9], 0x1FE);
  EXPECT_EQ(dc.valptr[9], 11);

  HUFF_DECODE_TABLE ac;
  ASSERT_EQ(buildHuffDecodeTable(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval, &ac), PRIMITIVE_STATUS_OK);
  for (int i = 0xA0; i <= 0xAF; ++i) EXPECT_EQ(ac.lookahead[i], 4u << 16);  // 1010 = EOB
  // The 16-bit codes: 125 of them from 0xFF82, the last 0xFFFE.
  EXPECT_EQ(ac.mincode[16], 0xFF82);
  EXPECT_EQ(static_cast<uint16_t>(ac.maxcode[16]), 0xFFFE);
  EXPECT_EQ(ac.valptr[16], 162 - 125);
}

TEST(HuffDecodeTable, BuilderEdgeCases) {
  const uint8_t huffval[256] = {7, 9};
  uint8_t bits[16] = {};
  HUFF_DECODE_TABLE table;

  EXPECT_EQ(buildHuffDecodeTable(nullptr, huffval, &table), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(buildHuffDecodeTable(bits, nullptr, &table), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(buildHuffDecodeTable(bits, huffval, nullptr), PRIMITIVE_STATUS_NULL_POINTER);

  // No codes at all: every length empty, no lookahead.
  ASSERT_EQ(buildHuffDecodeTable(bits, huffval, &table), PRIMITIVE_STATUS_OK);
  for (int l = 1; l <= 17; ++l) EXPECT_EQ(table.maxcode[l], -1);
  for (uint32_t entry : table.lookahead) EXPECT_EQ(entry, 0u);

  // Two codes of length 1 form a complete code and are accepted.
  bits[0] = 2;
  ASSERT_EQ(buildHuffDecodeTable(bits, huffval, &table), PRIMITIVE_STATUS_OK);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(table.lookahead[i], (1u << 16) | 7);
  for (int i = 128; i < 256; ++i) EXPECT_EQ(table.lookahead[i], (1u << 16) | 9);

  // Three codes of length 1 over-subscribe the code space; the table is left clear.
  bits[0] = 3;
  std::memset(&table, 0x5A, sizeof table);
  EXPECT_EQ(buildHuffDecodeTable(bits, huffval, &table), PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE);
  EXPECT_TRUE(isAllZero(table));

  // 256 codes are accepted, 257 refused.
  std::memset(bits, 0, sizeof bits);
  bits[7] = 255;
  bits[8] = 1;
  EXPECT_EQ(buildHuffDecodeTable(bits, huffval, &table), PRIMITIVE_STATUS_OK);
  bits[8] = 2;
  std::memset(&table, 0x5A, sizeof table);
  EXPECT_EQ(buildHuffDecodeTable(bits, huffval, &table), PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE);
  EXPECT_TRUE(isAllZero(table));
}

TEST(HuffDecodeTable, AllOnesSixteenBitCodeCannotBeDecoded) {
  // One code of each length 1..15 and two of length 16: a complete code whose
  // last code is 0xFFFF, which reads as "no code of length 16".
  uint8_t bits[16];
  for (int i = 0; i < 15; ++i) bits[i] = 1;
  bits[15] = 2;
  uint8_t huffval[17];
  for (int i = 0; i < 17; ++i) huffval[i] = static_cast<uint8_t>(0x20 + i);
  HUFF_DECODE_TABLE table;
  ASSERT_EQ(buildHuffDecodeTable(bits, huffval, &table), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(table.maxcode[16], -1);

  // So neither 16-bit code decodes: 0xFFFE fails after 17 bits, symbol 0.
  const uint8_t input[] = {0xFF, 0x00, 0xFE, 0x00, 0x00, 0x00};
  HUFF_DECODER_STATE state{};
  int32_t position = 0, marker = 0, symbol = -1;
  EXPECT_EQ(decodeHuffSymbol(input, sizeof input, &position, &marker, &symbol, &table, &state),
            PRIMITIVE_STATUS_CODING_ERROR);
  EXPECT_EQ(symbol, 0);
  EXPECT_EQ(position, 5);            // four data bytes read
  EXPECT_EQ(state.bit_count, 32 - 17);

  // The 15-bit code 111111111111110 still decodes.
  const uint8_t input15[] = {0xFF, 0x00, 0xFC};
  state = HUFF_DECODER_STATE{};
  position = 0;
  ASSERT_EQ(decodeHuffSymbol(input15, sizeof input15, &position, &marker, &symbol, &table, &state), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(symbol, 0x20 + 14);
  EXPECT_EQ(state.bit_count, 1);
}

