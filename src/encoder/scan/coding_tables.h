// The encoder's tables: the choice between the caller's table descriptions and the example
// tables of T.81 Annex K, the quality-scaled quantisers with their DQT segments,
// the DHT segment and the Huffman code tables the scan encoder uses.
//
// A component finds its quantiser as quant_table_by_id[its quant_table_id], its
// code tables as dc_huffman_table_by_id[dc_table_selectors[index]] and
// ac_huffman_table_by_id[ac_table_selectors[index]]. Pair k of the Huffman table descriptions
// (description 2k DC, description 2k + 1 AC) is built into DC slot 2k and AC slot 2k.
#pragma once

#include <cstdint>

#include "rmx.h"

// Points the table descriptions at the standard tables unless the caller supplies its own (a
// caller flag together with at least one description that has table bytes, or BITS and
// HUFFVAL). Runs on every write call, resumed ones included. Always 0.
int32_t installDefaultTables(JPEG_PROPERTIES* properties);

// Checks, before any byte is written, that the tables of this write can be built
// and that everything the frame names exists: 1..4 quantisation table descriptions with bytes
// and identifier = position, no entry that stays 0 after scaling (-7); 1..2
// Huffman pairs with BITS and HUFFVAL, class 0 then 1, identifier = pair number,
// codes that can be built (-6); in the image modes every component's
// quantisation identifier and table selectors naming a table of this write, or
// for modes 12 and 13 a quantiser an earlier header built on the record (-8).
int32_t checkWriteTables(const JPEG_PROPERTIES* properties);

// DQT per quantisation table description (scaled by jpeg_quality) with its quantiser built;
// then, for a sequential write, one DHT with every Huffman table and their code
// tables. 0, a segment writer's failure, or -6.
int32_t emitCodingTables(JPEG_PROPERTIES* properties);

// Modes 12 and 13: the same tables without any segment. A quantiser built by an
// earlier header on the record is kept (with that header's quality). 0 or -6.
int32_t prepareAbbreviatedTables(JPEG_PROPERTIES* properties);

// Forgets every table built for writing (a read reuses their storage).
void forgetWriteTables(JPEG_PROPERTIES* properties);
