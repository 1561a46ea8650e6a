// Planar 4:2:2 MCU samples (two Y blocks, one Cb, one Cr) to packed Y0 Cb Y1 Cr
// pixel pairs: 8 rows of 32 bytes at destination + r * pitch, each sample plus
// 128 clamped to 0..255, chroma stored once per pixel pair as it is.
//
// The SSE2 kernel runs when the three planes are 16-byte aligned (aligned stores
// when the destination and the pitch are both multiples of 16), the scalar path
// otherwise; both give the same bytes. Entry: -8 for a null planes array,
// destination, Y, Cb or Cr; -14 for pitch <= 0; nothing written on failure.
#pragma once

#include <cstdint>

#include "codec/mcu_buffer.h"
#include "primitives/primitive_types.h"

PRIMITIVE_STATUS packMcu422ToYcbycr(MCU_PLANES planes, uint8_t* destination, int32_t pitch);

void packMcu422ToYcbycrSimd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                            uint8_t* destination, uint32_t pitch);
