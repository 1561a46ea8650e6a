// The MCU walk: one scan, whose header the marker loop has read, over a window
// of its MCU grid.
//
// decodeScan settles, once per call, the window (the whole image, or the MCUs
// holding a region), the sink (mcu_sink.h) and the block source, then walks the
// MCUs in raster order (T.81 A.2) from where the scan stands. The walk is one
// template over the source (block_source.h): the sequential one decodes each
// MCU from the bit stream with the restart boundary after it, reaching a
// region's MCUs through the resume table and knowing the MCUs past the end of
// the data to be zero; the progressive one decodes its scan into the
// coefficient buffer as far as the MCUs handed over. The walk hands the MCUs of
// the window to the sink, one at a time or in runs, and owns what a read in
// several calls needs: the interrupt stop after an MCU is output (with the MCU
// reported) and the resume position. MCUs the read does not show are passed
// with nothing output.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "decoder/scan/read_plan.h"
#include "rmx.h"

// Runs one scan for the read in progress as `plan` says (read_plan.h: the
// read's plan for the scan the record kept, kAfresh for a scan whose header this
// call read): 0 scan complete, 1 (RMX_STATUS_INTERRUPT_SUCCESS) stopped after
// the MCU reported in the region fields, 2 (RMX_STATUS_ROI_SUCCESS) region
// delivered, or a negative status.
int32_t decodeScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties, const READ_PLAN& plan);

// At the end of a progressive image whose scans never completed it (a truncated
// stream, or a script that leaves coefficients uncoded): outputs every MCU from
// what the coefficient buffer holds. Nothing to do when the image was output
// already; a region read returns 2, like the scan that completes an image.
int32_t outputIncompleteProgressiveImage(JPEG_PROPERTIES* properties, int32_t scale);

// Whether roi_* ask for the whole image at the read's scale: all zero, or a
// region covering the image (regions are in output pixels).
bool readsWholeImage(const JPEG_PROPERTIES* properties);
