// Building the Huffman tables into the record's table slots: the codec's form of
// the primitives' table builders, with the public status the readers and the
// writers report.
#pragma once

#include <cstdint>

#include "rmx.h"

// Huffman table classes, the Tc of DHT (T.81 B.2.4.2).
constexpr int32_t kTableClassDc = 0;
constexpr int32_t kTableClassAc = 1;

// The record's slot of table class `tableClass` (DC; any other class is AC) and
// identifier `id` (0..3).
inline HUFFMAN_TABLE_SLOT* huffmanTableSlot(JPEG_PROPERTIES* properties, int32_t tableClass, int32_t id) {
  return tableClass == kTableClassDc ? &properties->dc_huffman_tables[id] : &properties->ac_huffman_tables[id];
}

// Decoder table from BITS and HUFFVAL into slot->table. 0, or -6 ("Bad Huffman
// table") for any failure of the build, a null slot included.
int32_t buildHuffDecodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot);
// Encoder table from BITS and HUFFVAL into slot->table. 0, or -6 for any failure,
// a null slot or table buffer included.
int32_t buildHuffEncodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot);
