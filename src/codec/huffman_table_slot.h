// Building the Huffman tables into the record's table slots: the codec's form of
// the primitives' table builders, with the public status the readers and the
// writers report.
#pragma once

#include <cstdint>

#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_progressive_decoder.h"
#include "rmx.h"

// Huffman table classes, the Tc of DHT (T.81 B.2.4.2).
constexpr int32_t kTableClassDc = 0;
constexpr int32_t kTableClassAc = 1;

// The record's slot of table class `tableClass` (DC; any other class is AC) and
// identifier `id` (0..3).
inline HUFFMAN_TABLE_SLOT* huffmanTableSlot(JPEG_PROPERTIES* properties, int32_t tableClass, int32_t id) {
  return tableClass == kTableClassDc ? &properties->dc_huffman_tables[id] : &properties->ac_huffman_tables[id];
}

// What a slot's buffer holds for reading: the decode table, then the fast
// lookups made from it, once per table definition (as libjpeg-turbo derives its
// tables), so that no scan or call builds them again. A DC slot holds the DC
// lookup; an AC slot the combined AC lookup of sequential and first-pass
// progressive scans and, from the first refinement scan that reads it on, the
// refinement lookup.
struct HUFF_DC_LOOKUPS {
  HUFF_DC_FAST_TABLE fast;
};
struct HUFF_AC_LOOKUPS {
  HUFF_AC_FAST_TABLE fast;
  HUFF_AC_REFINE_TABLE refine;
};
struct HUFF_DECODE_SLOT {
  HUFF_DECODE_TABLE table;  // first: slot->table points at it
  // What the buffer holds, kept in the table's tail padding: a DC or an AC
  // table with its lookups, whether the table gives its definition back exactly
  // (see buildHuffDecodeTableChecked) and whether the refinement lookup is
  // built; 0 for a cleared buffer, an encoder's table or a failed build.
  uint32_t built;
  alignas(16) union {
    HUFF_DC_LOOKUPS dc;
    HUFF_AC_LOOKUPS ac;
  } lookups;
};

// Bytes of each slot's table buffer: the larger of the decoder's HUFF_DECODE_SLOT
// and the encoder's code table.
int32_t huffmanSlotBufferSize();

// Decoder table from BITS and HUFFVAL into slot->table, with the lookups of the
// slot's class (table_class 0: DC, else AC). A slot that already holds the
// table and lookups of this very definition keeps them: a record reused for
// image after image of one coder meets the same tables in every call, and
// building them costs about as much as decoding a small image's first rows.
// 0, or -6 ("Bad Huffman table") for any failure of the build, a null slot or
// buffer included.
int32_t buildHuffDecodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot);

// The table and lookups of a slot that holds a decoder table.
inline const HUFF_DECODE_TABLE* slotDecodeTable(const HUFFMAN_TABLE_SLOT* slot) {
  return &static_cast<const HUFF_DECODE_SLOT*>(slot->table)->table;
}
inline const HUFF_DC_FAST_TABLE* slotDcFast(const HUFFMAN_TABLE_SLOT* slot) {
  return &static_cast<const HUFF_DECODE_SLOT*>(slot->table)->lookups.dc.fast;
}
inline const HUFF_AC_FAST_TABLE* slotAcFast(const HUFFMAN_TABLE_SLOT* slot) {
  return &static_cast<const HUFF_DECODE_SLOT*>(slot->table)->lookups.ac.fast;
}
// The refinement lookup of a slot holding an AC table, built at its first read
// (sequential images never read it).
const HUFF_AC_REFINE_TABLE* slotAcRefine(HUFFMAN_TABLE_SLOT* slot);
// Encoder table from BITS and HUFFVAL into slot->table (a buffer of
// huffmanSlotBufferSize() bytes, as every slot's is). 0, or -6 for any failure,
// a null slot or table buffer included.
int32_t buildHuffEncodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot);
