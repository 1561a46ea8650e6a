// Specialised per-MCU input routines: one pixel layout and MCU shape each, a
// colour kernel per MCU, its blocks written to the destination each call names.
//
// Every routine finds its MCU with locateMcuInInput (which also moves the pixel
// cursor on). An MCU wholly inside the image goes to its kernel straight from
// the caller's rows, at the caller's signed line step (bottom-up buffers
// included); an MCU at the right or bottom edge is gathered into a 32-byte-
// aligned tile, completed by repeating the last visible column and row, and
// converted from there. Either way the kernel reads exactly the pixel bytes of
// each row.
//
// Packed Y Cb Y Cr rows are completed by whole pixel pairs: luma repeats the last
// luma, chroma the last complete pair's; a row that ends in half a pair (odd
// width) takes that pair's Cr from the pair before it (128, no colour, when the
// image is one pixel wide). No chroma byte ever lands in a luma position.
//
// Each returns the status of its last step: 0, or -8 for no destination or a
// record without visible pixels (nothing written then).
#pragma once

#include <cstdint>

#include "codec/mcu_routine_code.h"
#include "encoder/mcu_input_area.h"
#include "rmx.h"

int32_t readMcuRgbToYcc444(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);   // 1
int32_t readMcuBgrToYcc444(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);   // 2
int32_t readMcuRgbToYcc420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);   // 3
int32_t readMcuBgrToYcc420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);   // 4
int32_t readMcuRgbToYcc422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);   // 5
int32_t readMcuBgrToYcc422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);   // 6
// R,G,B and B,G,R pixels into a grey JPEG: the samples of readMcuColorToGray
// (generic_input.h), which they replace for those pixel colours; no code of their
// own, so the record's routine code stays 0.
int32_t readMcuRgbToGray(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);
int32_t readMcuBgrToGray(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);
int32_t readMcuCmykToYcck444(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu); // 10
int32_t readMcuCmykToYcck420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu); // 11
int32_t readMcuCmykToYcck422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu); // 12
int32_t readMcuFourChannels444(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);  // 14
int32_t readMcuThreeChannels444(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu); // 15
int32_t readMcuThreeChannels420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu); // 16
int32_t readMcuThreeChannels422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu); // 17
int32_t readMcuYcbycr422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);        // 18
int32_t readMcuGray(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow, int16_t* mcu);             // 20

// The specialised input routine of an MCU_ROUTINE_CODE, or null where none is
// built.
MCU_INPUT_ROUTINE fastInputRoutine(MCU_ROUTINE_CODE code);
