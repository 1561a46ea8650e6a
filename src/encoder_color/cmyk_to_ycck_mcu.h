// 4-byte C,M,Y,K pixels to level-shifted Y, Cb, Cr, K sample blocks (YCCK, as
// Adobe CMYK JPEGs store it), one MCU at a time.
//
// R = 255 - byte 0, G = 255 - byte 1, B = 255 - byte 2 are converted with the
// JFIF weights; K = byte 3 - 128, neither converted nor complemented, sampled
// like Y. Tiles: 8x8, 16x8 or 16x16 pixels, row r at tile + r * pitch; exactly
// the 4 * width bytes of each row are read. Planes Y, Cb, Cr, K: Y and K with 1,
// 2 or 4 blocks in raster order, Cb and Cr one block each.
//
// SSE2 (Q14, the R,G,B weights of the B,G,R / R,G,B kernels):
// Y = (4899 R + 9617 G + 1868 B - 2088960) >> 14; chroma from the sums over the
// n pixels of a box, (w . S + A) >> (14 + log2 n) with A = 8133 at 4:4:4 (an
// exact half rounds down; -128..127) and 16384, 32768 at 4:2:2, 4:2:0 (the mean
// rounded half up; -127..128).
// Scalar (Q16, truncated): Y = floor((19595 R + 38470 G + 7471 B) / 65536) - 128,
// Cb = floor((-11059 SR - 21709 SG + 32768 SB) / (65536 n)),
// Cr = floor((32768 SR - 27439 SG - 5329 SB) / (65536 n)); K as on the SSE2 path.
// Each SSE2 Y, Cb, Cr equals the scalar one or exceeds it by one.
//
// Paths: 4:4:4 runs the kernel when Y, Cb, Cr and K are all 16-byte aligned,
// 4:2:2 and 4:2:0 when Y and K are; otherwise the scalar path. Entries: -8 for a
// null tile or planes array, -14 for pitch <= 0, then -8 for a null Y, Cb, Cr
// or K; nothing is written on failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/mcu_buffer.h"
#include "primitives/primitive_types.h"

constexpr int32_t kYcckChromaAddend444 = 8133;

PRIMITIVE_STATUS cmykToYcckMcu444(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);
PRIMITIVE_STATUS cmykToYcckMcu422(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);
PRIMITIVE_STATUS cmykToYcckMcu420(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);

// Unchecked SSE2 kernels, any alignment. Rows are `pitch` bytes apart; a
// negative pitch walks up through memory (bottom-up pixel buffers).
void cmykToYcckMcu444Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb,
                          int16_t* cr, int16_t* k);
void cmykToYcckMcu422Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb,
                          int16_t* cr, int16_t* k);
void cmykToYcckMcu420Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb,
                          int16_t* cr, int16_t* k);
