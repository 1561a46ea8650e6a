// Conversion of Y, Cb, Cr bytes to R,G,B (or inverted, for YCCK into CMYK
// pixels) where the generic output routines stored them in the caller's pixels.
//
// One integer formula serves all three entries; it is not the arithmetic of the
// per-MCU colour kernels and rounds differently.
#pragma once

#include <cstdint>

#include "codec/mcu_routine_code.h"
#include "codec/scan_record.h"

// Converts the visible part of one full-size MCU (8 * max_h_sampling by
// 8 * max_v_sampling): MCU_ROUTINE_DONE, or MCU_ROUTINE_OUTSIDE_REGION when the MCU misses
// the region.
int32_t convertMcuYccToRgbInPlace(JPEG_PROPERTIES* properties, BYTE_STREAM* stream,
                                  int32_t mcuColumn, int32_t mcuRow);
// The same for one reduced MCU of a 1/2, 1/4 or 1/8 read; `blockEdge` is 4, 2 or 1.
int32_t convertScaledMcuYccToRgbInPlace(JPEG_PROPERTIES* properties, BYTE_STREAM* stream,
                                        int32_t mcuColumn, int32_t mcuRow, int32_t blockEdge);
// Converts the whole output once every component of a multi-scan image has
// arrived: the image (or region) clipped to the caller's buffer. Does nothing
// unless `pixel_color` is 1, 2 or 5 and `color_conversion` is set.
void convertImageYccToRgbInPlace(JPEG_PROPERTIES* properties);

// The same formula over rows of separate Y, Cb and Cr bytes into 3-byte pixels
// (R,G,B, or B,G,R when `bgr`), eight pixels at a time: reads and writes
// exactly `count` bytes of each row and 3 x `count` bytes. What converting the stored
// bytes in place would give, without the pass over the caller's pixels.
void convertYccRowToRgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t count,
                        uint8_t* out, bool bgr);

// One pixel, for tests and the loops above: Y, Cb, Cr bytes to R, G, B.
void yccToRgbPixel(int32_t y, int32_t cb, int32_t cr, uint8_t rgb[3]);
