// Building the Huffman tables into the record's table slots: the codec's form of
// the primitives' table builders, with the public status the readers and the
// writers report.
#pragma once

#include <cstdint>

#include "rmx.h"

// Decoder table from BITS and HUFFVAL into slot->table. 0, or -6 ("Bad Huffman
// table") for any failure of the build, a null slot included.
int32_t buildHuffDecodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot);
// Encoder table from BITS and HUFFVAL into slot->table. 0, or -6 for any failure,
// a null slot or table buffer included.
int32_t buildHuffEncodeTableChecked(const uint8_t* bits, const uint8_t* huffval,
                                    HUFFMAN_TABLE_SLOT* slot);
