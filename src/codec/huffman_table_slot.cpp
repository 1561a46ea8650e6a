#include "codec/huffman_table_slot.h"

#include "platform/platform_counters.h"
#include "primitives/huffman_decode_table.h"
#include "primitives/huffman_encode.h"
#include "primitives/primitive_status.h"

int32_t huffmanSlotBufferSize() {
  return static_cast<int32_t>(sizeof(HUFF_DECODE_SLOT) > sizeof(HUFF_ENCODE_TABLE) ? sizeof(HUFF_DECODE_SLOT)
                                                                                    : sizeof(HUFF_ENCODE_TABLE));
}

int32_t buildHuffDecodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot) {
  if (slot == nullptr || slot->table == nullptr) return RMX_STATUS_BAD_HUFFMAN_TABLE;
  auto* buffer = static_cast<HUFF_DECODE_SLOT*>(slot->table);
  const PRIMITIVE_STATUS status = buildHuffDecodeTable(bits, huffval, &buffer->table);
  if (status != PRIMITIVE_STATUS_OK) return publicStatusOf(status, PRIMITIVE_WORK::HUFFMAN_TABLE);
  if (slot->table_class == kTableClassDc) {
    buildDcFastTable(&buffer->table, &buffer->lookups.dc.fast);
  } else {
    buildAcFastTable(&buffer->table, &buffer->lookups.ac.fast);
    buildAcRefineTable(&buffer->table, &buffer->lookups.ac.refine);
  }
  platformCountLookupBuilds(1);
  return RMX_STATUS_SUCCESS;
}

int32_t buildHuffEncodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot) {
  if (slot == nullptr || slot->table == nullptr) return RMX_STATUS_BAD_HUFFMAN_TABLE;
  return publicStatusOf(buildHuffEncodeTable(bits, huffval, static_cast<HUFF_ENCODE_TABLE*>(slot->table)),
                        PRIMITIVE_WORK::HUFFMAN_TABLE);
}
