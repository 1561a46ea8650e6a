// Specialised per-MCU output routines for the common pairs of JPEG layout and
// pixel layout: one colour kernel call per MCU, then the visible rectangle into
// the caller's pixels.
//
// An MCU that is wholly visible in a top-down buffer whose pixels are the tile's
// own unit is converted straight into the caller's rows (the kernels write
// exactly the row bytes); every other MCU (edges, regions, bottom-up buffers,
// 4-byte pixels made from 3-byte tiles) goes through a 32-byte-aligned tile on
// the stack. Rows are addressed from the signed line step, so a bottom-up
// buffer receives the image rows in reverse memory order without a mirror pass.
//
// Each returns MCU_ROUTINE_OUTSIDE_REGION when the MCU misses the region
// (nothing written), else MCU_ROUTINE_DONE, also when nothing of it is visible.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"

int32_t writeMcuYccToRgb444(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYccToBgr444(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYccToRgb420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYccToBgr420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYccToRgb422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYccToBgr422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYccToRgba444(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYccToRgba420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYccToRgba422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYcckToCmyk444(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYcckToCmyk420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYcckToCmyk422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuThreeChannelsAlpha444(JPEG_PROPERTIES* properties, int32_t mcuColumn,
                                      int32_t mcuRow);
int32_t writeMcuFourChannels444(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuThreeChannels444(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuThreeChannels420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuThreeChannels422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuYcbycr422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
// One grey component, 8x8, level-shifted into all three bytes of 3-byte pixels.
int32_t writeMcuGrayToThree(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
// One grey component, 8x8, level-shifted straight into 1-byte pixels.
int32_t writeMcuGray(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
