// The MCU walk: one scan, whose header the marker loop has read, over a window
// of its MCU grid.
//
// decodeScan settles, once per call, the scan's plan (scan_plan.h), the window
// (the whole image, or a region with its resume-table positions) and the sink
// (mcu_sink.h), then walks the MCUs in raster order (T.81 A.2) from where the
// scan stands: a block source supplies each MCU's quantised blocks (the
// sequential one from the bit stream, the progressive one from the coefficient
// buffer, its scan decoded as far as the MCUs handed over), the walk takes the restart boundary after
// each MCU (restart_boundary.h) and hands the MCUs of the window to the sink.
// The walk owns what a read in several calls needs: the interrupt stop after
// an MCU is output (with the MCU reported), the resume position, and the
// resume table of region reads. MCUs the read does not show are passed for
// their bits alone, and once the entropy-coded data has ended the MCUs it can
// no longer reach are known to be zero without decoding them.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "rmx.h"

// Runs one scan for the read in progress: 0 scan complete, 1
// (RMX_STATUS_INTERRUPT_SUCCESS) stopped after the MCU reported in the region
// fields, 2 (RMX_STATUS_ROI_SUCCESS) region delivered, or a negative status.
int32_t decodeScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties);

// At the end of a progressive image whose scans never completed it (a truncated
// stream, or a script that leaves coefficients uncoded): outputs every MCU from
// what the coefficient buffer holds. Nothing to do when the image was output
// already; a region read returns 2, like the scan that completes an image.
int32_t outputIncompleteProgressiveImage(JPEG_PROPERTIES* properties, int32_t scale);

// Whether roi_* ask for the whole image at the read's scale: all zero, or a
// region covering the image (regions are in output pixels).
bool readsWholeImage(const JPEG_PROPERTIES* properties);
