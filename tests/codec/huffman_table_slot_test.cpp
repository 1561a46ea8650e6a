#include "codec/huffman_table_slot.h"

#include <gtest/gtest.h>

#include <cstring>

#include "primitives/huffman_decode_table.h"
#include "primitives/huffman_encode.h"
#include "support/annex_k_tables.h"

namespace {

TEST(HuffmanTableSlot, DecoderBuildMapsEveryFailureToBadHuffmanTable) {
  HUFF_DECODE_SLOT buffer;
  HUFFMAN_TABLE_SLOT slot{1, 0, &buffer};
  EXPECT_EQ(buildHuffDecodeTableChecked(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval, &slot),
            RMX_STATUS_SUCCESS);
  EXPECT_EQ(buffer.table.lookahead[0xA0], 4u << 16);
  const uint8_t bad[16] = {3};
  EXPECT_EQ(buildHuffDecodeTableChecked(bad, kAnnexKAcLuminance.huffval, &slot),
            RMX_STATUS_BAD_HUFFMAN_TABLE);
  EXPECT_EQ(buildHuffDecodeTableChecked(nullptr, kAnnexKAcLuminance.huffval, &slot),
            RMX_STATUS_BAD_HUFFMAN_TABLE);
  EXPECT_EQ(buildHuffDecodeTableChecked(bad, kAnnexKAcLuminance.huffval, nullptr),
            RMX_STATUS_BAD_HUFFMAN_TABLE);
  slot.table = nullptr;
  EXPECT_EQ(buildHuffDecodeTableChecked(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval, &slot),
            RMX_STATUS_BAD_HUFFMAN_TABLE);
}

// The lookups of the slot's class are built with the table: those a scan would
// otherwise make for itself.
TEST(HuffmanTableSlot, DecoderBuildMakesTheLookupsOfItsClass) {
  HUFF_DECODE_SLOT dcBuffer;
  HUFF_DECODE_SLOT acBuffer;
  HUFFMAN_TABLE_SLOT dc{kTableClassDc, 0, &dcBuffer};
  HUFFMAN_TABLE_SLOT ac{kTableClassAc, 0, &acBuffer};
  ASSERT_EQ(buildHuffDecodeTableChecked(kAnnexKDcLuminance.bits, kAnnexKDcLuminance.huffval, &dc), 0);
  ASSERT_EQ(buildHuffDecodeTableChecked(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval, &ac), 0);
  HUFF_DC_FAST_TABLE dcFast;
  HUFF_AC_FAST_TABLE acFast;
  HUFF_AC_REFINE_TABLE refine;
  buildDcFastTable(&dcBuffer.table, &dcFast);
  buildAcFastTable(&acBuffer.table, &acFast);
  buildAcRefineTable(&acBuffer.table, &refine);
  EXPECT_EQ(std::memcmp(slotDcFast(&dc), &dcFast, sizeof dcFast), 0);
  EXPECT_EQ(std::memcmp(slotAcFast(&ac), &acFast, sizeof acFast), 0);
  EXPECT_EQ(std::memcmp(slotAcRefine(&ac), &refine, sizeof refine), 0);
  EXPECT_EQ(slotDecodeTable(&ac), &acBuffer.table);
}

TEST(HuffmanTableSlot, EncoderBuildIntoASlot) {
  HUFF_ENCODE_TABLE storage;
  HUFFMAN_TABLE_SLOT slot{};
  slot.table_class = 1;
  slot.table_id = 3;
  slot.table = &storage;
  EXPECT_EQ(buildHuffEncodeTableChecked(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval, &slot),
            0);
  EXPECT_EQ(storage.entry[0xF0], (11u << 16) | 0x7F9u);
  EXPECT_EQ(slot.table_class, 1);
  EXPECT_EQ(slot.table_id, 3);
  uint8_t complete[16] = {2};
  EXPECT_EQ(buildHuffEncodeTableChecked(complete, kAnnexKAcLuminance.huffval, &slot),
            RMX_STATUS_BAD_HUFFMAN_TABLE);
  EXPECT_EQ(buildHuffEncodeTableChecked(nullptr, kAnnexKAcLuminance.huffval, &slot),
            RMX_STATUS_BAD_HUFFMAN_TABLE);
  EXPECT_EQ(buildHuffEncodeTableChecked(complete, kAnnexKAcLuminance.huffval, nullptr),
            RMX_STATUS_BAD_HUFFMAN_TABLE);
}

}  // namespace
