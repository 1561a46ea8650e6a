// Writers of the markers and segments that carry coding data (T.81 B.2 to B.3):
// SOI, EOI, RSTm, DRI, DQT, DHT, SOF0, SOF2 and SOS.
//
// Every byte goes out through streamPutByte / streamPutWord; a writer lays its
// fields out and keeps no state. Each returns 0, the first stream failure (-28 a
// full memory target, -23 a file write) or its own check's status; nothing written
// before a failure is taken back, and every such byte stays counted.
#pragma once

#include <cstdint>

#include "rmx.h"

int32_t writeSoi(BYTE_STREAM* stream);
int32_t writeEoi(BYTE_STREAM* stream);
// RST0..RST7; m above 7 (negative values too) gives -25 with nothing written.
int32_t writeRst(uint32_t m, BYTE_STREAM* stream);
int32_t writeDri(int32_t restart_interval, BYTE_STREAM* stream);
// One 8-bit table of 64 bytes in zig-zag order; a precision other than 0 gives -7
// with nothing written.
int32_t writeDqt(int32_t precision, int32_t table_id, const uint8_t* table_bytes, BYTE_STREAM* stream);
// One segment with the 2 x huffman_table_pairs caller tables in their order. The length
// goes out first; a table of more than 307 values then gives -6 after the tables
// before it.
int32_t writeDhtAllTables(const JPEG_PROPERTIES* properties, BYTE_STREAM* stream);
// One table in its own segment; more than 305 values give -6 after the marker.
int32_t writeDhtOneTable(int32_t table_class, int32_t table_id, const uint8_t* bits,
                         const uint8_t* values, BYTE_STREAM* stream);
// Frame headers (baseline, progressive). More than 4 components: -29, nothing
// written; a precision other than 8: -29 after marker and length; one component
// not sampled 1x1: -3 after its identifier.
int32_t writeSof0(const FRAME_HEADER* frame, BYTE_STREAM* stream);
int32_t writeSof2(const FRAME_HEADER* frame, BYTE_STREAM* stream);
// Scan header; the selectors are indexed by frame component index. More than 4
// scan components: -8 with nothing written.
int32_t writeSos(const int32_t dc_selectors[4], const int32_t ac_selectors[4], const SCAN_RECORD* scan,
                 BYTE_STREAM* stream);
