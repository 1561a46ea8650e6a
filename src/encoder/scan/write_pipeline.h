// The encoder's entry points for rmxWrite: the header (everything before the
// frame, by write mode) and the sequential body (frame, restart interval, the one
// interleaved scan, EOI). A body stopped after an MCU keeps its scan record in
// current_scan and goes on at the next call.
//
// Segments by mode: 8, 9: SOI, APP0 or APP14, COM, DQT per table, DHT, SOF0,
// [DRI], SOS, scan data, EOI. 10, 11: the same up to DHT, then EOI. 12, 13: SOI,
// SOF0, [DRI], SOS, scan data, EOI.
#pragma once

#include <cstdint>

#include "encoder/mcu_input_area.h"
#include "rmx.h"

// The default comment, which names the library's version, and its size with
// the zero byte.
extern const char kIdentificationText[];
extern const int32_t kIdentificationTextSize;

// 0, -5 (the bit state could not be reset, nothing written), or the first
// failure of a segment writer, a table builder or the stream.
int32_t writeJpegHeader(JPEG_PROPERTIES* properties);

// 0 (EOI written), 1 (stopped after one MCU, resumable), or a negative status
// after which the scan is released and the write cannot be resumed. A new scan
// takes its blocks from the pixels through `input` (null for raw planes) and
// keeps that in its plan; a stopped one goes on with its plan.
int32_t writeSequentialBody(JPEG_PROPERTIES* properties, MCU_INPUT_ROUTINE input);
