// Planar MCU samples to interleaved 3-byte pixels without colour conversion.
//
// Each output byte is its component's sample plus 128, clamped to 0..255 (the
// level shift the inverse DCT leaves undone). Component 0 has 1, 2 or 4 blocks in
// raster order over the MCU; components 1 and 2 one block each, replicated over
// the 2 (4:2:2) or 2x2 (4:2:0) pixels they cover. Pixel x of row r is bytes 3x,
// 3x + 1, 3x + 2 of destination + r * pitch = components 0, 1, 2.
//
// The SSE2 kernel runs when all three planes are 16-byte aligned, the scalar path
// otherwise; both give the same bytes. Entries: -8 for a null planes array or
// destination, then for a null plane 0, 1, 2; -14 for pitch <= 0; nothing is
// written on failure. Exactly 3 * width bytes of each row are written.
#pragma once

#include <cstdint>

#include "codec/mcu_buffer.h"
#include "primitives/primitive_types.h"

PRIMITIVE_STATUS interleaveMcu444(MCU_PLANES planes, uint8_t* destination, int32_t pitch);  // 8x8
PRIMITIVE_STATUS interleaveMcu422(MCU_PLANES planes, uint8_t* destination, int32_t pitch);  // 16x8
PRIMITIVE_STATUS interleaveMcu420(MCU_PLANES planes, uint8_t* destination, int32_t pitch);  // 16x16

// Unchecked SSE2 kernels: planes 16-byte aligned, any destination alignment.
void interleaveMcu444Simd(const int16_t* c0, const int16_t* c1, const int16_t* c2,
                          uint8_t* destination, uint32_t pitch);
void interleaveMcu422Simd(const int16_t* c0, const int16_t* c1, const int16_t* c2,
                          uint8_t* destination, uint32_t pitch);
void interleaveMcu420Simd(const int16_t* c0, const int16_t* c1, const int16_t* c2,
                          uint8_t* destination, uint32_t pitch);

// One 8x8 block into 3-byte pixels whose three bytes are all the sample plus
// 128, clamped: the interleave of the block with itself, in fewer steps. Block
// 16-byte aligned; any destination alignment; any pitch, negative included.
void repeatMcu444Simd(const int16_t* c0, uint8_t* destination, int32_t pitch);
