// YCbCr to 3-byte B,G,R or R,G,B pixels, one MCU at a time.
//
// Each entry converts a whole MCU (4:4:4 8x8, 4:2:2 16x8, 4:2:0 16x16) of inverse
// DCT output into a tile of 3-byte pixels, row y at destination + y * pitch,
// replicating chroma over the pixels it covers (no interpolation). The +128 level
// shift is folded into the conversion.
//
// Two arithmetics, chosen by the alignment of the three planes alone:
//  - all planes 16-byte aligned (always so from the MCU buffer): the SSE2 kernel,
//    nearest-value chroma terms in Q13/Q14 with 16-bit wrapping sums. This is what
//    the decoder delivers.
//  - otherwise: a scalar path with Q16 terms truncated toward minus infinity,
//    which gives each channel equal to the SSE2 one or one lower for in-range
//    samples.
// The destination's alignment and the pitch never affect the path.
//
// Entries: -8 for a null planes array, destination, Y, Cb or Cr (in that order),
// then -14 for pitch <= 0; nothing is written on failure. Exactly 3 * width bytes
// of each row are written.
#pragma once

#include <cstdint>

#include "codec/mcu_buffer.h"
#include "primitives/primitive_types.h"

PRIMITIVE_STATUS yccToBgrMcu444(MCU_PLANES planes, uint8_t* destination, int32_t pitch);
PRIMITIVE_STATUS yccToBgrMcu422(MCU_PLANES planes, uint8_t* destination, int32_t pitch);
PRIMITIVE_STATUS yccToBgrMcu420(MCU_PLANES planes, uint8_t* destination, int32_t pitch);
PRIMITIVE_STATUS yccToRgbMcu444(MCU_PLANES planes, uint8_t* destination, int32_t pitch);
PRIMITIVE_STATUS yccToRgbMcu422(MCU_PLANES planes, uint8_t* destination, int32_t pitch);
PRIMITIVE_STATUS yccToRgbMcu420(MCU_PLANES planes, uint8_t* destination, int32_t pitch);

// Unchecked SSE2 kernels: planes 16-byte aligned, pitch >= 1, destination of any
// alignment.
void yccToBgrMcu444Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch);
void yccToBgrMcu422Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch);
void yccToBgrMcu420Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch);
void yccToRgbMcu444Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch);
void yccToRgbMcu422Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch);
void yccToRgbMcu420Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch);

// Unchecked SSE2 kernels for 4-byte pixels R,G,B,255: the bytes of the
// yccToRgbMcu*Simd kernels, each pixel widened with a fourth byte 255. Planes
// 16-byte aligned, pitch >= 4 x the MCU width, destination of any alignment.
void yccToRgbxMcu444Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                         uint8_t* destination, int32_t pitch);
void yccToRgbxMcu422Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                         uint8_t* destination, int32_t pitch);
void yccToRgbxMcu420Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                         uint8_t* destination, int32_t pitch);
