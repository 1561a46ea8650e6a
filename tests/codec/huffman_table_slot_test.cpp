#include "codec/huffman_table_slot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "primitives/huffman_decode_table.h"
#include "primitives/huffman_encode.h"
#include "platform/platform_hooks.h"
#include "support/annex_k_tables.h"

namespace {

TEST(HuffmanTableSlot, DecoderBuildMapsEveryFailureToBadHuffmanTable) {
  HUFF_DECODE_SLOT buffer{};
  HUFFMAN_TABLE_SLOT slot{1, 0, &buffer};
  EXPECT_EQ(buildHuffDecodeTableChecked(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval, &slot),
            RMX_STATUS_SUCCESS);
  EXPECT_EQ(slotDecodeTable(&slot)->lookahead[0xA0], 4u << 16);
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

// A definition as tables often carry it: the Annex K table with one symbol
// moved, which no ready-made table matches.
ANNEX_K_TABLE reordered(const ANNEX_K_TABLE& table) {
  ANNEX_K_TABLE moved = table;
  std::swap(moved.huffval[table.count - 2], moved.huffval[table.count - 1]);
  return moved;
}

// A slot's table and lookups are those the primitives build from its
// definition, whether they are the ready-made ones of a standard table or
// built for the slot: for both classes, standard and not.
TEST(HuffmanTableSlot, DecoderSlotGivesTheTableAndLookupsOfItsDefinition) {
  for (const ANNEX_K_TABLE& standard :
       {kAnnexKDcLuminance, kAnnexKDcChrominance, kAnnexKAcLuminance, kAnnexKAcChrominance}) {
    const int32_t tableClass = standard.count == 12 ? kTableClassDc : kTableClassAc;
    for (const ANNEX_K_TABLE& definition : {standard, reordered(standard)}) {
      HUFF_DECODE_SLOT buffer{};
      HUFFMAN_TABLE_SLOT slot{tableClass, 0, &buffer};
      ASSERT_EQ(buildHuffDecodeTableChecked(definition.bits, definition.huffval, &slot), 0);
      HUFF_DECODE_TABLE table;
      ASSERT_EQ(buildHuffDecodeTable(definition.bits, definition.huffval, &table), PRIMITIVE_STATUS_OK);
      EXPECT_EQ(std::memcmp(slotDecodeTable(&slot), &table, sizeof table), 0);
      if (tableClass == kTableClassDc) {
        HUFF_DC_FAST_TABLE dcFast;
        buildDcFastTable(&table, &dcFast);
        EXPECT_EQ(std::memcmp(slotDcFast(&slot), &dcFast, sizeof dcFast), 0);
      } else {
        HUFF_AC_FAST_TABLE acFast;
        HUFF_AC_REFINE_TABLE refine;
        buildAcFastTable(&table, &acFast);
        buildAcRefineTable(&table, &refine);
        EXPECT_EQ(std::memcmp(slotAcFast(&slot), &acFast, sizeof acFast), 0);
        EXPECT_EQ(std::memcmp(slotAcRefine(&slot), &refine, sizeof refine), 0);
        // Asked again, in the other order: the same lookups.
        EXPECT_EQ(std::memcmp(slotAcFast(&slot), &acFast, sizeof acFast), 0);
      }
    }
  }
}

// A record read image after image meets the same tables again: a definition
// the slot already holds builds nothing, any other (a count or a symbol
// changed, the other class, an encoder's table in between, a failed build)
// builds its own, and a standard one builds none. Nothing is built until a
// scan asks for the lookup.
TEST(HuffmanTableSlot, DecoderBuildKeepsTheSameDefinitionAndRebuildsAnyOther) {
  const ANNEX_K_TABLE ac = reordered(kAnnexKAcLuminance);
  const ANNEX_K_TABLE& standard = kAnnexKAcLuminance;
  HUFF_DECODE_SLOT buffer{};
  HUFFMAN_TABLE_SLOT slot{kTableClassAc, 0, &buffer};
  HUFF_DECODE_SLOT reference{};
  HUFFMAN_TABLE_SLOT fresh{kTableClassAc, 0, &reference};
  // Lookups built, counted by the platform's counters, once the table is in
  // and the scan asks for its lookup; the slot's table and lookups against a
  // fresh build of the same definition.
  const auto build = [&](const uint8_t* bits, const uint8_t* huffval, int32_t tableClass) {
    slot.table_class = fresh.table_class = tableClass;
    const int64_t before = platformLookupBuildCount();
    EXPECT_EQ(buildHuffDecodeTableChecked(bits, huffval, &slot), 0);
    EXPECT_EQ(platformLookupBuildCount(), before);
    if (tableClass == kTableClassDc) {
      slotDcFast(&slot);
    } else {
      slotAcFast(&slot);
    }
    const int64_t built = platformLookupBuildCount() - before;
    reference = HUFF_DECODE_SLOT{};
    EXPECT_EQ(buildHuffDecodeTableChecked(bits, huffval, &fresh), 0);
    EXPECT_EQ(std::memcmp(slotDecodeTable(&slot), slotDecodeTable(&fresh), sizeof(HUFF_DECODE_TABLE)), 0);
    if (tableClass == kTableClassDc) {
      EXPECT_EQ(std::memcmp(slotDcFast(&slot), slotDcFast(&fresh), sizeof(HUFF_DC_FAST_TABLE)), 0);
    } else {
      EXPECT_EQ(std::memcmp(slotAcFast(&slot), slotAcFast(&fresh), sizeof(HUFF_AC_FAST_TABLE)), 0);
      EXPECT_EQ(std::memcmp(slotAcRefine(&slot), slotAcRefine(&fresh), sizeof(HUFF_AC_REFINE_TABLE)), 0);
    }
    return built;
  };
  EXPECT_EQ(build(ac.bits, ac.huffval, kTableClassAc), 1);
  EXPECT_EQ(build(ac.bits, ac.huffval, kTableClassAc), 0);
  EXPECT_EQ(build(standard.bits, standard.huffval, kTableClassAc), 0);
  EXPECT_EQ(build(ac.bits, ac.huffval, kTableClassAc), 1);
  // The same codes for other symbols, then other code lengths.
  uint8_t huffval[sizeof ac.huffval];
  std::memcpy(huffval, ac.huffval, sizeof huffval);
  std::swap(huffval[40], huffval[41]);
  EXPECT_EQ(build(ac.bits, huffval, kTableClassAc), 1);
  EXPECT_EQ(build(ac.bits, huffval, kTableClassAc), 0);
  uint8_t bits[16];
  std::memcpy(bits, ac.bits, sizeof bits);
  --bits[15];
  EXPECT_EQ(build(bits, ac.huffval, kTableClassAc), 1);
  EXPECT_EQ(build(ac.bits, ac.huffval, kTableClassAc), 1);
  // A code of every length up to 16, two of 16, the last all ones: the table
  // reads that length as empty, so it cannot vouch for its definition.
  uint8_t full[16];
  std::fill(full, full + 15, uint8_t{1});
  full[15] = 2;
  EXPECT_EQ(build(full, ac.huffval, kTableClassAc), 1);
  EXPECT_EQ(build(full, ac.huffval, kTableClassAc), 1);
  // The same definition as a DC table (a DC slot's lookups).
  EXPECT_EQ(build(ac.bits, ac.huffval, kTableClassDc), 1);
  EXPECT_EQ(build(ac.bits, ac.huffval, kTableClassDc), 0);
  EXPECT_EQ(build(ac.bits, ac.huffval, kTableClassAc), 1);
  // An encoder's table over the buffer, then a failed build.
  ASSERT_EQ(buildHuffEncodeTableChecked(ac.bits, ac.huffval, &slot), 0);
  EXPECT_EQ(build(ac.bits, ac.huffval, kTableClassAc), 1);
  const uint8_t bad[16] = {3};
  EXPECT_EQ(buildHuffDecodeTableChecked(bad, ac.huffval, &slot), RMX_STATUS_BAD_HUFFMAN_TABLE);
  EXPECT_EQ(build(ac.bits, ac.huffval, kTableClassAc), 1);
  // A standard table over an encoder's, then over a failed build.
  ASSERT_EQ(buildHuffEncodeTableChecked(ac.bits, ac.huffval, &slot), 0);
  EXPECT_EQ(build(standard.bits, standard.huffval, kTableClassAc), 0);
  EXPECT_EQ(buildHuffDecodeTableChecked(bad, ac.huffval, &slot), RMX_STATUS_BAD_HUFFMAN_TABLE);
  EXPECT_EQ(build(standard.bits, standard.huffval, kTableClassAc), 0);
}

TEST(HuffmanTableSlot, EncoderBuildIntoASlot) {
  // A slot's buffer, as large as the decoder's table needs.
  std::vector<uint8_t> buffer(static_cast<size_t>(huffmanSlotBufferSize()));
  HUFFMAN_TABLE_SLOT slot{};
  slot.table_class = 1;
  slot.table_id = 3;
  slot.table = buffer.data();
  EXPECT_EQ(buildHuffEncodeTableChecked(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval, &slot),
            0);
  HUFF_ENCODE_TABLE storage;
  std::memcpy(&storage, buffer.data(), sizeof storage);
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
