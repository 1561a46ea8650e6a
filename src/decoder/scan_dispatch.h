// Scan dispatch: runs one scan whose header the marker loop has read.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "rmx.h"

// Chooses the scan decoder for the mode, region and scan kind, and returns its
// status: 0 scan complete, 1 (RMX_STATUS_INTERRUPT_SUCCESS) interrupted after one
// MCU, 2 (RMX_STATUS_ROI_SUCCESS) region delivered, or a negative status.
int32_t decodeScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties);

// Whether roi_* ask for the whole image at the read's scale: all zero, or a
// region covering the image (regions are in output pixels).
bool readsWholeImage(const JPEG_PROPERTIES* properties);
