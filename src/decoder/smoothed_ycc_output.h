// Smooth chroma upsampling fused with the conversion to 3-byte pixels, for the
// common case: three YCbCr components sampled 2x2, 1x1, 1x1 (two-way smoothing)
// or 2x1, 1x1, 1x1 (horizontal smoothing), one interleaved scan or a
// progressive image, read into R,G,B or B,G,R pixels.
//
// Each routine writes one MCU from its ring slot as writeMcuUpsampledConverted
// does, byte for byte (the smoothing filters, the bytes' clamp, the in-place
// conversion formula), but row by row in registers: the interpolated chroma
// never goes through a staging plane and each row goes straight into the
// caller's pixels. An MCU the fused path does not describe (another scan
// layout, the ring missing) goes to writeMcuUpsampledConverted.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"

int32_t writeMcuSmoothedYccToRgb420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuSmoothedYccToBgr420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuSmoothedYccToRgb422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuSmoothedYccToBgr422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
