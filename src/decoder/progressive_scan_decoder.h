// Progressive scan decoding (T.81 G.1.2): DC first and refinement scans over
// MCUs, AC first and refinement scans over one component's blocks, each adding
// its part to the whole-image coefficient buffer. The scan that completes the
// image outputs every MCU from the buffer as it goes (MCU by MCU in a DC scan,
// MCU row by MCU row in a one-component scan) through the same per-MCU output
// as sequential images.
#pragma once

#include <cstdint>

#include "codec/mcu_raster.h"
#include "codec/scan_record.h"
#include "rmx.h"

// At a progressive scan header, before the scan runs: the first progressive scan
// of an image makes the coefficient buffer ready; every scan is checked against
// what earlier scans coded (T.81 G.1.1.1: DC scans code coefficient 0 only, an
// AC scan one component's band Ss..Se, a refinement exactly one bit below the
// bits already known, every bit of a coefficient at most once) and the
// completion counters are set to the number of distinct components whose DC,
// and whose every AC coefficient, is known to bit 0. 0, -21 for a scan that
// breaks those rules (so a stream can hold no more scans than a complete script
// needs), or the buffer's status.
int32_t beginProgressiveScan(JPEG_PROPERTIES* properties, SCAN_RECORD* scan);

// Decodes one progressive scan into the buffer, from the scan's resume point.
// 0 scan done, 1 interrupted (after one MCU of a DC scan over several
// components, after one MCU row of a one-component scan), -25 for a restart
// marker that cannot be read, -8 when no output can serve the read.
int32_t decodeScanProgressive(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties,
                              int32_t scale);

// decodeScanProgressive for a region read: the scan is decoded whole and only
// the MCUs of `range` are output. Once the buffer holds the complete image (a
// later region read of the same image) nothing is decoded: the range is output
// from the buffer. 2 when the image is complete, 0 when a later scan must
// complete it, 1 interrupted, -25.
int32_t decodeScanProgressiveRegion(BYTE_STREAM* stream, SCAN_RECORD* scan,
                                    JPEG_PROPERTIES* properties, int32_t scale,
                                    const MCU_RANGE& range);

// At the end of a progressive image whose scans never completed it (a truncated
// stream, or a script that leaves coefficients uncoded): outputs every MCU from
// what the buffer holds. Nothing to do when the image was output already; a
// region read returns 2, like the scan that completes an image.
int32_t outputIncompleteProgressiveImage(JPEG_PROPERTIES* properties, int32_t scale);
