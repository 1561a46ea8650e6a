// Reads of a region of interest: only the MCUs that meet the region are
// reconstructed and written; the caller's buffer holds the region alone.
//
// A sequential scan reaches the MCUs it needs through the resume table: 8192
// ROI_RESUME_ENTRY records of where an MCU's entropy-coded data starts (an
// offset from the start of the source, never an address) and the decoder state
// there, spread over the scan: the start of every MCU row, and as many evenly
// spaced MCUs along each row as the entries allow (every MCU of an image of at
// most 8192 MCUs; every 6th of a 12-megapixel 4:2:0 photo). MCUs are decoded
// once, entropy only, and recorded as they are passed; a later region read of
// the same scan restores, in each of its rows, the entry nearest left of the
// region. A progressive image is decoded whole into
// the coefficient buffer and the region is output from it.
//
// Regions are in output pixels; the MCU size is divided by the read scale, so
// reduced reads use the same machinery.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "rmx.h"

// Clamps the region to the image and runs the region decoder of the scan's
// kind: 2 region delivered (also at once for an empty region), 0 a scan of a
// multi-scan image that does not complete it, 1 interrupted, or a negative
// status (-5 table allocation, -21 data, -23 file, -25 restart marker).
int32_t decodeScanRegion(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties,
                         int32_t scale);

// Forgets every recorded row: whenever a new scan record is made, and whenever a
// read does not continue region reads of the same image, so a table never
// describes another scan, image or source.
void resetRoiResumeTable(JPEG_PROPERTIES* properties);

// MCUs entropy-decoded by region reads of the table's scan so far (0 without a
// table): what a later read saves by seeking shows here.
int64_t roiDecodedMcuCount(const JPEG_PROPERTIES* properties);
