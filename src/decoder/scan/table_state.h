// Which quantisation and Huffman tables hold a usable table.
//
// A scan may only decode with a table that was actually built into its slot (by
// a DHT or DQT segment or from the caller's tables). The table counts of the
// record say how many tables were read, not which, so each table identifier and
// slot keeps its own mark in `defined_tables`: bits 0..3 quantisation tables
// 0..3, bits 4..7 DC slots 0..3, bits 8..11 AC slots 0..3. A mark is set only by
// a successful build and cleared when the slot's content stops being a decoder
// table (a failed build, or a write that reused the buffers).
#pragma once

#include <cstdint>

#include "codec/huffman_table_slot.h"
#include "rmx.h"

constexpr uint16_t kDefinedQuantMask = 0x000F;
constexpr uint16_t kDefinedHuffmanMask = 0x0FF0;

inline uint16_t quantTableBit(int32_t id) { return static_cast<uint16_t>(1u << (id & 3)); }
// Class 0 is DC; any other class is AC.
inline uint16_t huffmanTableBit(int32_t tableClass, int32_t id) {
  return static_cast<uint16_t>(1u << ((tableClass == kTableClassDc ? 4 : 8) + (id & 3)));
}

inline bool isQuantTableDefined(const JPEG_PROPERTIES* p, int32_t id) {
  return id >= 0 && id <= 3 && (p->defined_tables & quantTableBit(id)) != 0;
}
inline bool isHuffmanTableDefined(const JPEG_PROPERTIES* p, int32_t tableClass, int32_t id) {
  return id >= 0 && id <= 3 && (p->defined_tables & huffmanTableBit(tableClass, id)) != 0;
}
inline void setQuantTableDefined(JPEG_PROPERTIES* p, int32_t id, bool defined) {
  p->defined_tables = static_cast<uint16_t>(defined ? (p->defined_tables | quantTableBit(id))
                                                    : (p->defined_tables & ~quantTableBit(id)));
}
inline void setHuffmanTableDefined(JPEG_PROPERTIES* p, int32_t tableClass, int32_t id, bool defined) {
  const uint16_t bit = huffmanTableBit(tableClass, id);
  p->defined_tables = static_cast<uint16_t>(defined ? (p->defined_tables | bit)
                                                    : (p->defined_tables & ~bit));
}
