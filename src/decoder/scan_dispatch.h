// Scan dispatch: runs one scan whose header the marker loop has read.
#pragma once

#include <cstdint>

#include "decoder/decoder_types.h"
#include "rmx.h"

// Stores 0 into *markerCode, chooses the scan decoder for the mode, region and
// scan kind, and returns its status: 0 scan complete, 1 interrupted after one
// MCU, 2 region delivered, or a negative status.
int32_t decodeScan(uint32_t* markerCode, BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties);

// The read scale of a mode: 2, 4 or 8 for the reduced reads, else 1.
int32_t readScale(int32_t mode);
