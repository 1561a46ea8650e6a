// 3-byte B,G,R and R,G,B pixels to level-shifted Y, Cb, Cr sample blocks, one
// MCU at a time (the JFIF full-range conversion).
//
// Tiles: 8x8 (4:4:4), 16x8 (4:2:2) or 16x16 (4:2:0) pixels, row r at
// tile + r * pitch; exactly the 3 * width bytes of each row are read. Y gets 1, 2
// or 4 blocks in raster order over the MCU, 64 samples apart; Cb and Cr one block
// each, from single pixels, horizontal pairs or 2x2 squares.
//
// SSE2 arithmetic (Q14): Y = (4899 R + 9617 G + 1868 B - 2088960) >> 14, the luma
// rounded half up less 128; chroma from the channel sums over the n covered
// pixels, Cb = (-2764 SR - 5428 SG + 8192 SB + 8192 n) >> (14 + log2 n),
// Cr = (8192 SR - 6860 SG - 1332 SB + 8192 n) >> (14 + log2 n): the box mean
// rounded half up once, -127..128 (pure blue gives Cb +128; nothing is clamped).
//
// Entries: -8 for a null tile or planes array, -14 for pitch <= 0, then -8 for a
// null Y, Cb or Cr (in that order); nothing is written on failure. The 4:2:0
// entries take a scalar path when the Y plane is not 16-byte aligned: Q16
// weights truncated, Y = ((19595 R + 38470 G + 7471 B) >> 16) - 128,
// Cb = (-11059 SR - 21709 SG + 32768 SB) >> 18, Cr = (32768 SR - 27439 SG -
// 5329 SB) >> 18, each equal to the SSE2 value or one less. The 4:4:4 and 4:2:2
// entries always run their kernel, whatever the planes' alignment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/mcu_buffer.h"
#include "primitives/primitive_types.h"

// Q14 weights of pixel bytes 0, 1, 2 for each output component, and the
// rounding constants of the SSE2 kernels.
struct YCC_WEIGHTS {
  int16_t y[3], cb[3], cr[3];
};
constexpr YCC_WEIGHTS RGB_YCC_WEIGHTS = {{4899, 9617, 1868}, {-2764, -5428, 8192},
                                         {8192, -6860, -1332}};
constexpr YCC_WEIGHTS BGR_YCC_WEIGHTS = {{1868, 9617, 4899}, {8192, -5428, -2764},
                                         {-1332, -6860, 8192}};
constexpr int32_t kYccLumaOffset = 2088960;  // 127.5 * 2^14: level shift less a rounding half
constexpr int32_t kYccChromaHalf1 = 8192;    // halves of 2^14, 2^15, 2^16
constexpr int32_t kYccChromaHalf2 = 16384;
constexpr int32_t kYccChromaHalf4 = 32768;

PRIMITIVE_STATUS bgrToYccMcu444(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);
PRIMITIVE_STATUS bgrToYccMcu422(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);
PRIMITIVE_STATUS bgrToYccMcu420(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);
PRIMITIVE_STATUS rgbToYccMcu444(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);
PRIMITIVE_STATUS rgbToYccMcu422(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);
PRIMITIVE_STATUS rgbToYccMcu420(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);

// Unchecked SSE2 kernels, any tile and plane alignment. Rows are `pitch` bytes
// apart; a negative pitch walks up through memory (bottom-up pixel buffers).
void bgrToYccMcu444Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr);
void bgrToYccMcu422Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr);
void bgrToYccMcu420Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr);
void rgbToYccMcu444Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr);
void rgbToYccMcu422Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr);
void rgbToYccMcu420Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr);
