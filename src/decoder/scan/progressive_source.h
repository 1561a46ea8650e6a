// The block source of progressive images (T.81 G.1.2): DC first and refinement
// scans over MCUs, AC first and refinement scans over one component's blocks,
// each adding its part to the whole-image coefficient buffer, from which the
// scan that completes the image hands every MCU to the read's sink as it goes
// (MCU by MCU in a DC scan, MCU row by MCU row in a one-component scan), the
// same sinks as sequential scans feed.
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

// Decodes one progressive scan into the buffer, from the scan's resume point,
// and in the scan that completes the image hands each MCU of the window (the
// whole image, or `region` in MCUs) to the read's sink, MCU by MCU in a DC scan
// over several components, MCU row by MCU row in a one-component scan. Once the
// buffer holds the complete image (a later read of the same image) nothing is
// decoded: the window is output from the buffer. 0 scan done (a region read: 2
// when the image is complete), 1 interrupted (after one MCU of a DC scan over
// several components, after one MCU row of a one-component scan; with
// smoothing, after the step that wrote an MCU), -25 for a restart marker that
// cannot be read, -8 when no output can serve the read.
int32_t decodeProgressiveScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties, int32_t scale,
                              const MCU_RANGE* region);

// At the end of a progressive image whose scans never completed it (a truncated
// stream, or a script that leaves coefficients uncoded): outputs every MCU from
// what the buffer holds. Nothing to do when the image was output already; a
// region read returns 2, like the scan that completes an image.
int32_t outputIncompleteProgressiveImage(JPEG_PROPERTIES* properties, int32_t scale);
