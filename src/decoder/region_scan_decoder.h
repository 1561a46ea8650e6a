// Reads of a region of interest: only the MCUs that meet the region are
// reconstructed and written; the caller's buffer holds the region alone.
//
// A sequential scan reaches the MCU rows it needs through the resume table: one
// ROI_RESUME_ENTRY per MCU row (at most 8192 rows recorded) with where the row's
// entropy-coded data starts (an offset from the start of the source, never an
// address) and the decoder state there. Rows above the region are decoded once,
// entropy only, and recorded; a later region read of the same scan seeks
// straight to the nearest recorded row. A progressive image is decoded whole into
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
// status (-5 table allocation, -8 an interrupted region read resumed with
// another region, -21 data, -23 file, -25 restart marker).
int32_t decodeScanRegion(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties,
                         int32_t scale);

// Forgets every recorded row: called whenever a new scan record is made, so a
// table never describes another scan, image or source.
void resetRoiResumeTable(JPEG_PROPERTIES* properties);

// Before a whole-image read of a scan that a region read left inside its data:
// back to the scan's first row. 0 when there is nothing to do, else the status
// of the repositioning.
int32_t rewindScanAfterRegionRead(JPEG_PROPERTIES* properties, SCAN_RECORD* scan);

// MCUs entropy-decoded by region reads of the table's scan so far (0 without a
// table): what a later read saves by seeking shows here.
int64_t roiDecodedMcuCount(const JPEG_PROPERTIES* properties);
