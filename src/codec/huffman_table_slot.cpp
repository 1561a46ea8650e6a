#include "codec/huffman_table_slot.h"

#include <cstddef>

#include "platform/platform_counters.h"
#include "primitives/huffman_decode_table.h"
#include "primitives/huffman_encode.h"
#include "primitives/primitive_status.h"

namespace {

// HUFF_DECODE_SLOT::built: a mark and what the buffer holds.
constexpr uint32_t kBuiltMark = 0x4C4B0000u;
constexpr uint32_t kBuiltDc = kBuiltMark | 1u;  // a DC table and its lookup
constexpr uint32_t kBuiltAc = kBuiltMark | 2u;  // an AC table and its combined lookup
constexpr uint32_t kDefines = 4u;               // the table gives its definition back
constexpr uint32_t kRefineBuilt = 8u;           // an AC table's refinement lookup too

// The stamp lies where no encoder table reaches, so writing one cannot leave it set.
static_assert(offsetof(HUFF_DECODE_SLOT, built) >= sizeof(HUFF_ENCODE_TABLE));

// Whether `table` was built from exactly `bits` and `huffval`: the count of
// codes of each length (T.81 C.2: MINCODE to MAXCODE) and HUFFVAL in code order.
bool tableIsDefinedBy(const HUFF_DECODE_TABLE& table, const uint8_t* bits, const uint8_t* huffval) {
  int32_t symbols = 0;
  for (int32_t length = 1; length <= 16; ++length) {
    const int32_t last = huffMaxcodeLimit(&table, length);
    const int32_t count = last < 0 ? 0 : last - table.mincode[length] + 1;
    if (count != bits[length - 1]) return false;
    symbols += count;
  }
  for (int32_t i = 0; i < symbols; ++i) {
    if (table.symbols[i] != huffval[i]) return false;
  }
  return true;
}

}  // namespace

int32_t huffmanSlotBufferSize() {
  return static_cast<int32_t>(sizeof(HUFF_DECODE_SLOT) > sizeof(HUFF_ENCODE_TABLE) ? sizeof(HUFF_DECODE_SLOT)
                                                                                    : sizeof(HUFF_ENCODE_TABLE));
}

int32_t buildHuffDecodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot) {
  if (slot == nullptr || slot->table == nullptr) return RMX_STATUS_BAD_HUFFMAN_TABLE;
  auto* buffer = static_cast<HUFF_DECODE_SLOT*>(slot->table);
  const uint32_t kind = slot->table_class == kTableClassDc ? kBuiltDc : kBuiltAc;
  if (bits != nullptr && huffval != nullptr && (buffer->built & ~kRefineBuilt) == (kind | kDefines) &&
      tableIsDefinedBy(buffer->table, bits, huffval)) {
    return RMX_STATUS_SUCCESS;
  }
  buffer->built = 0;
  const PRIMITIVE_STATUS status = buildHuffDecodeTable(bits, huffval, &buffer->table);
  if (status != PRIMITIVE_STATUS_OK) return publicStatusOf(status, PRIMITIVE_WORK::HUFFMAN_TABLE);
  if (kind == kBuiltDc) {
    buildDcFastTable(&buffer->table, &buffer->lookups.dc.fast);
  } else {
    buildAcFastTable(&buffer->table, &buffer->lookups.ac.fast);
  }
  platformCountLookupBuilds(1);
  // Kept for a later definition only where the table gives its own back (a
  // table with the all-ones code does not: its last length reads as empty).
  buffer->built = kind | (tableIsDefinedBy(buffer->table, bits, huffval) ? kDefines : 0u);
  return RMX_STATUS_SUCCESS;
}

const HUFF_AC_REFINE_TABLE* slotAcRefine(HUFFMAN_TABLE_SLOT* slot) {
  auto* buffer = static_cast<HUFF_DECODE_SLOT*>(slot->table);
  if ((buffer->built & kRefineBuilt) == 0) {
    buildAcRefineTable(&buffer->table, &buffer->lookups.ac.refine);
    buffer->built |= kRefineBuilt;
  }
  return &buffer->lookups.ac.refine;
}

int32_t buildHuffEncodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot) {
  if (slot == nullptr || slot->table == nullptr) return RMX_STATUS_BAD_HUFFMAN_TABLE;
  // The buffer no longer holds a decoder's table.
  static_cast<HUFF_DECODE_SLOT*>(slot->table)->built = 0;
  return publicStatusOf(buildHuffEncodeTable(bits, huffval, static_cast<HUFF_ENCODE_TABLE*>(slot->table)),
                        PRIMITIVE_WORK::HUFFMAN_TABLE);
}
