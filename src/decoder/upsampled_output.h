// Generic full-size output that brings every component of the current scan to
// the MCU's size by replicating its samples, channel by channel.
//
// Serves the layouts without a specialised routine, and the scans of a
// multi-scan sequential image, each of which carries only some components and
// writes only their channels.
#pragma once

#include <cstdint>

#include "codec/mcu_routine_code.h"
#include "codec/scan_record.h"

// MCU_ROUTINEs; callers ignore the status (MCU_ROUTINE_OUTSIDE_REGION when the
// MCU misses the region).
int32_t writeMcuUpsampled(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
// The same over every frame component, for MCUs that come whole out of the
// coefficient buffer of a progressive image.
int32_t writeMcuUpsampledFromFrame(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
// writeMcuUpsampled (writeMcuUpsampledFromFrame for a progressive image), then the in-place conversion of the same MCU for R,G,B,
// B,G,R and CMYK-coded pixels.
int32_t writeMcuUpsampledConverted(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
