// Scan dispatch: runs one scan whose header the marker loop has read.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "rmx.h"

// Stores 0 into *markerCode, chooses the scan decoder for the mode, region and
// scan kind, and returns its status: 0 scan complete, 1 interrupted after one
// MCU, 2 region delivered, or a negative status.
int32_t decodeScan(uint32_t* markerCode, BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties);
