// Reading markers and segment lengths (T.81 B.1.1.2 to B.1.1.4): the one unit
// below the marker loop and the scan decoders that finds markers in the byte
// stream, so that restart handling inside a scan and the loop between segments
// read them the same way.
#pragma once

#include <cstdint>

#include "rmx.h"

// Finds the next marker, passing over fill bytes 0xFF, stuffed zeros and any other
// bytes, and stores its code (the byte after 0xFF) in `code`. A marker the entropy
// decoder already met (`pending_marker`) is taken first. 0 or the stream's error.
int32_t readNextMarker(BYTE_STREAM* stream, int32_t* code);

// The entropy decoder stopped at a 0xFF that ended its input: reads the marker's
// code byte (after any fill bytes) into `pending_marker`. Nothing to do for any
// other pending value. 0 or the stream's error.
int32_t completePendingMarker(BYTE_STREAM* stream);

// At a restart boundary (T.81 F.2.2.4, E.2.4): the marker there, the pending one
// if the entropy decoder met it, else the next in the stream. A restart marker
// RSTn is consumed (its number is not checked) and *restarted set; any other
// marker is left pending for the marker loop: the scan's entropy-coded data has
// ended. 0 or the stream's error.
int32_t consumeRestartMarker(BYTE_STREAM* stream, bool* restarted);

// Reads a segment's length field (which counts itself) and stores the payload
// size that follows it, length - 2. A length below 2 is -21 "Data error";
// otherwise 0 or the stream's error.
int32_t readSegmentLength(BYTE_STREAM* stream, int32_t* payload);

// Reads a length and discards the rest of the segment: 0, -21 or the stream's error.
int32_t skipSegment(BYTE_STREAM* stream);
