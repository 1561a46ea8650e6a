// The progressive scan encoder: one scan of a progressive image (T.81 G.1.2)
// coded from the whole-image coefficient buffer, and the dry run of the same scan
// that counts the Huffman symbols it will need, so that its tables can be made
// optimal (T.81 K.2) before it is written.
//
// Both passes visit the same blocks in the same order: an interleaved scan every
// block of every MCU (edge blocks included, T.81 A.2.3), a one-component scan
// the component's own blocks inside the image in raster order (A.2.2). The
// bit-level work (symbols, end-of-band runs, correction bits, stuffing, padding)
// is the primitives'; this file chooses blocks, tables and predictors.
//
// Tables: the body builds identifier 0 for component 0 and 1 for every other
// component, whatever selectors the record names, and both passes use those.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "primitives/huffman_statistics.h"
#include "rmx.h"

// The table identifier of frame component `frameIndex` in a progressive write.
inline int32_t progressiveTableId(int32_t frameIndex) { return frameIndex == 0 ? 0 : 1; }

// DC scans read coefficient 0 of every block from `dcValues`, one value per
// block of the coefficient buffer in its order (so a DC scan does not stream the
// whole buffer); AC scans read the buffer.
//
// Adds the scan's symbols to counts[identifier]; writes nothing and uses only
// the stream's coder state (left reset). A DC refinement counts nothing.
// 0, or -24 for a value no symbol can code (or a scan the buffer cannot serve).
int32_t gatherScanStatistics(JPEG_PROPERTIES* properties, const SCAN_RECORD* scan, const int16_t* dcValues,
                             HUFF_SYMBOL_COUNTS counts[2], BYTE_STREAM* stream);

// BITS and HUFFVAL of the optimal table for `counts`: 0, or -24 (then neither is
// written).
int32_t deriveHuffmanTable(const HUFF_SYMBOL_COUNTS* counts, uint8_t bits[16], uint8_t huffval[256]);

// Codes the whole scan, its end included, with the code tables in
// dc/ac_huffman_table_by_id[progressiveTableId]; the scan header is already
// written. 0; -28 a memory target without room (the bytes before stay,
// counted); -23 a file write failed; -24 a block that cannot be coded.
int32_t encodeProgressiveScan(JPEG_PROPERTIES* properties, SCAN_RECORD* scan, const int16_t* dcValues,
                              BYTE_STREAM* stream);
