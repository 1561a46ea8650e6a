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
// lookups made from it, each built at the first scan that reads it and then
// kept for the table definition (as libjpeg-turbo derives its tables), so that
// no later scan or call builds them again. A DC slot holds the DC lookup; an AC
// slot the combined AC lookup of sequential and first-pass progressive scans
// and the refinement lookup of refinement scans. A definition that is one of
// the example tables of T.81 Annex K (K.3), which most encoders write
// unchanged, uses the library's ready-made table and fast lookup instead of
// building its own.
struct HUFF_DC_LOOKUPS {
  HUFF_DC_FAST_TABLE fast;
};
struct HUFF_AC_LOOKUPS {
  HUFF_AC_FAST_TABLE fast;
  HUFF_AC_REFINE_TABLE refine;
};
// A standard table's decode table and fast lookup, made once per process.
struct HUFF_READY_TABLE {
  HUFF_DECODE_TABLE table;
  alignas(16) union {
    HUFF_DC_FAST_TABLE dc;
    HUFF_AC_FAST_TABLE ac;
  } fast;
};
struct HUFF_DECODE_SLOT {
  HUFF_DECODE_TABLE table;  // first: slot->table points at it
  // What the buffer holds, kept in the table's tail padding: a DC or an AC
  // table, whether the table gives its definition back exactly (see
  // buildHuffDecodeTableChecked) and which lookups are built; 0 for a cleared
  // buffer, an encoder's table or a failed build.
  uint32_t built;
  // The ready-made table in use instead of `table` and the fast lookup, or null.
  const HUFF_READY_TABLE* ready;
  // Read only once `built` says they are: a new buffer need not clear them.
  alignas(16) union {
    HUFF_DC_LOOKUPS dc;
    HUFF_AC_LOOKUPS ac;
  } lookups;
};

// Clears a new slot buffer of huffmanSlotBufferSize() bytes (all but the
// lookups, which nothing reads before they are built): it holds no table.
void clearHuffmanSlotBuffer(void* buffer);

// Bytes of each slot's table buffer: the larger of the decoder's HUFF_DECODE_SLOT
// and the encoder's code table.
int32_t huffmanSlotBufferSize();

// Decoder table from BITS and HUFFVAL into slot->table, for a slot of class
// slot->table_class (0: DC, else AC). A slot that already holds the table of
// this very definition keeps it with its lookups: a record reused for image
// after image of one coder meets the same tables in every call, and building
// the lookups costs about as much as decoding a small image's first rows. A
// standard table takes the ready-made one. 0, or -6 ("Bad Huffman table") for
// any failure of the build, a null slot or buffer included.
int32_t buildHuffDecodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot);

// The table and lookups of a slot that holds a decoder table. A lookup not yet
// built for the table is built here, once: a scan asks for the ones it reads
// when it starts (the refinement lookup, which sequential images never read,
// at its first read).
const HUFF_DECODE_TABLE* slotDecodeTable(const HUFFMAN_TABLE_SLOT* slot);
const HUFF_DC_FAST_TABLE* slotDcFast(HUFFMAN_TABLE_SLOT* slot);
const HUFF_AC_FAST_TABLE* slotAcFast(HUFFMAN_TABLE_SLOT* slot);
const HUFF_AC_REFINE_TABLE* slotAcRefine(HUFFMAN_TABLE_SLOT* slot);
// Encoder table from BITS and HUFFVAL into slot->table (a buffer of
// huffmanSlotBufferSize() bytes, as every slot's is). 0, or -6 for any failure,
// a null slot or table buffer included.
int32_t buildHuffEncodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot);
