// YCbCr plus K (YCCK, as Adobe CMYK JPEGs store it) to 4-byte C,M,Y,K pixels,
// one MCU at a time.
//
// Cyan, magenta and yellow are 255 minus the red, green and blue of the YCbCr
// conversion; the fourth byte is K plus 128, not complemented. K is sampled like
// Y. Layouts: all four 1x1 (8x8), 2x1,1x1,1x1,2x1 (16x8), 2x2,1x1,1x1,2x2 (16x16).
//
// Paths, chosen by the alignment of the four planes alone:
//  - all 16-byte aligned: SSE2 kernel, nearest-value Q13/Q14 terms; 4:4:4
//    saturates each term to 16 bits, 4:2:2 and 4:2:0 keep its low 16 bits; sums
//    and the complement wrap modulo 2^16 before the final clamp; K + 128 likewise.
//  - otherwise: scalar Q16 terms truncated toward minus infinity (32-bit wrap),
//    and the K byte is the low 8 bits of K + 128 (no clamp).
//
// Entries: -8 for a null planes array, destination, Y, Cb, Cr or K (in that
// order), then -14 for pitch <= 0; nothing is written on failure. Exactly
// 4 * width bytes of each row are written.
#pragma once

#include <cstdint>

#include "codec/mcu_buffer.h"
#include "primitives/primitive_types.h"

PRIMITIVE_STATUS ycckToCmykMcu444(MCU_PLANES planes, uint8_t* destination, int32_t pitch);
PRIMITIVE_STATUS ycckToCmykMcu422(MCU_PLANES planes, uint8_t* destination, int32_t pitch);
PRIMITIVE_STATUS ycckToCmykMcu420(MCU_PLANES planes, uint8_t* destination, int32_t pitch);

// Unchecked SSE2 kernels: planes 16-byte aligned, pitch >= 1. They use aligned
// stores only when the destination and the pitch are both multiples of 16.
void ycckToCmykMcu444Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                          const int16_t* k, uint8_t* destination, uint32_t pitch);
void ycckToCmykMcu422Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                          const int16_t* k, uint8_t* destination, uint32_t pitch);
void ycckToCmykMcu420Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                          const int16_t* k, uint8_t* destination, uint32_t pitch);
