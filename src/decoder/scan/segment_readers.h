// Readers of the segments that carry coding data (T.81 B.2.2 to B.2.4): DQT,
// DHT, SOF0..SOF2 and SOS. Each starts at the segment's length field, right
// after the marker, and reads it with readSegmentLength (a length below 2 is -21).
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "rmx.h"

// Quantisation tables into quant_tables by identifier: 0, -21, -7 or a stream error.
int32_t parseDqt(BYTE_STREAM* stream, JPEG_PROPERTIES* properties);
// Huffman tables built into their slots: 0, -21, -6 or a stream error. A
// segment of length 2 defines nothing.
int32_t parseDht(BYTE_STREAM* stream, JPEG_PROPERTIES* properties);
// Frame header into properties->frame: 0, -21, -29, -16, -15, -14, -7, -5 or a stream error.
int32_t parseSof(BYTE_STREAM* stream, JPEG_PROPERTIES* properties);
// Scan header into `scan` (whose component array it allocates), then the check
// that every table the scan will use has been built: 0, -19, -17, -18, -15 or an
// error of parseSosHeader.
int32_t beginDecodeScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties);
// The scan header itself: 0, -21, -15, -5 or a stream error.
int32_t parseSosHeader(BYTE_STREAM* stream, FRAME_HEADER* frame, SCAN_RECORD* scan,
                       JPEG_PROPERTIES* properties);
