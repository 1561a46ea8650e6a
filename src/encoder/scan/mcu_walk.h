// The MCU walk of a write: the MCUs of a write plan (scan_plan.h) in raster
// order (T.81 A.2) from where the scan stands, each taken from the MCU source
// (the input routine or the raw planes, mcu_source.h) into the MCU buffer and
// handed to a block sink: the sequential scan's coder, which codes it into the
// stream (sequential_sink.h), or the coefficient buffer of a progressive write,
// which keeps it quantised for the scans (progressive_buffer.h).
//
// The walk owns what a write in several calls needs: the restart marker after
// every interval but the last, the stop after an MCU at the caller's request
// (with the MCU reported in roi_right and roi_bottom as its column and row), and
// the position where the next call goes on. Where no stop is asked for, MCUs of
// few blocks (grey, 4:4:4, 4:2:2) are taken several at a time and handed over as
// one run, so that the coder's set-up is shared and their transforms overlap; a
// run never crosses a restart boundary. Either way the bytes are the same.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "encoder/mcu_input_area.h"
#include "rmx.h"

// The sequential scan whose header is written, with the plan kept with it
// (planSequentialScan): 0 scan complete with its last byte written; 1 stopped
// after an MCU at the caller's request (position and predictors kept in `scan`,
// pending bits in the coder state; also after the last MCU: the next call only
// ends the scan); else the first failure: -28, -23, -24, -8 (raw samples
// outside 0..255, or a scan without its plan).
int32_t encodeSequentialScan(JPEG_PROPERTIES* properties, SCAN_RECORD* scan, BYTE_STREAM* stream);

// Fills the coefficient buffer (laid out for the frame) with the quantised
// blocks of every MCU, from the pixels through `routine` or from raw planes, and
// `dcValues` (one per block of the buffer) with their coefficient 0. 0, or -8
// (no routine for pixel input; a raw sample outside 0..255; a component without
// its plane); -24 a component without quantiser.
int32_t computeAllCoefficients(JPEG_PROPERTIES* properties, MCU_INPUT_ROUTINE routine, int16_t* dcValues);
