// 3-byte B,G,R and R,G,B pixels to the level-shifted luma block of a grey JPEG,
// one 8x8 MCU at a time.
//
// Luma has the 8-bit JFIF weights (T.871, 256 = 1.0) of the encoder's generic
// input, Y = (77 R + 150 G + 29 B - 32640) >> 8, the luma rounded half up less
// 128, in -128..127: the same samples, only eight at a time. (The colour kernels
// of a YCbCr JPEG use Q14 weights instead; a grey JPEG keeps the 8-bit ones.)
//
// Tiles: 8x8 pixels, row r at tile + r * pitch; exactly the 24 bytes of each row
// are read. Entries: -8 for a null tile or planes array, -14 for pitch <= 0, -8
// for a null plane 0; nothing is written on failure. Only plane 0 is used. No
// scalar path: the kernels accept any alignment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/mcu_buffer.h"
#include "primitives/primitive_types.h"

PRIMITIVE_STATUS bgrToGrayMcu(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);
PRIMITIVE_STATUS rgbToGrayMcu(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);

// Unchecked SSE2 kernels, any alignment. Rows are `pitch` bytes apart; a
// negative pitch walks up through memory (bottom-up pixel buffers).
void bgrToGrayMcuSimd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y);
void rgbToGrayMcuSimd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y);
