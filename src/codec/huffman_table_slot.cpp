#include "codec/huffman_table_slot.h"

#include "primitives/huffman_decode_table.h"
#include "primitives/huffman_encode.h"

int32_t buildHuffDecodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot) {
  if (slot == nullptr) return RMX_STATUS_BAD_HUFFMAN_TABLE;
  const PRIMITIVE_STATUS status =
      buildHuffDecodeTable(bits, huffval, static_cast<HUFF_DECODE_TABLE*>(slot->table));
  return status == PRIMITIVE_STATUS_OK ? RMX_STATUS_SUCCESS : RMX_STATUS_BAD_HUFFMAN_TABLE;
}

int32_t buildHuffEncodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot) {
  if (slot == nullptr || slot->table == nullptr) return RMX_STATUS_BAD_HUFFMAN_TABLE;
  const PRIMITIVE_STATUS status =
      buildHuffEncodeTable(bits, huffval, static_cast<HUFF_ENCODE_TABLE*>(slot->table));
  return status == PRIMITIVE_STATUS_OK ? RMX_STATUS_SUCCESS : RMX_STATUS_BAD_HUFFMAN_TABLE;
}
