// 3-byte pixels whose bytes already are the three JPEG components, split into
// level-shifted sample blocks without colour conversion, one MCU at a time.
//
// Tiles: 8x8 (4:4:4), 16x8 (4:2:2) or 16x16 (4:2:0) pixels, row r at
// tile + r * pitch; exactly the 3 * width bytes of each row are read. Byte 0 of
// every pixel becomes component 0 (1, 2 or 4 blocks in raster order, 64 samples
// apart); bytes 1 and 2 become components 1 and 2, one block each: the byte
// itself (4:4:4), the mean of a horizontal pair (4:2:2) or of a 2x2 square
// (4:2:0) rounded down. Every sample is the value less 128, in -128..127.
//
// Entries: -8 for a null tile or planes array, -14 for pitch <= 0, then -8 for a
// null plane 0, 1, 2; nothing is written on failure. No scalar path: the kernels
// accept any alignment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/mcu_buffer.h"
#include "primitives/primitive_types.h"

PRIMITIVE_STATUS deinterleaveMcu444(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);
PRIMITIVE_STATUS deinterleaveMcu422(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);
PRIMITIVE_STATUS deinterleaveMcu420(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);

// Unchecked SSE2 kernels, any alignment. Rows are `pitch` bytes apart; a
// negative pitch walks up through memory (bottom-up pixel buffers).
void deinterleaveMcu444Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* p0, int16_t* p1,
                            int16_t* p2);
void deinterleaveMcu422Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* p0, int16_t* p1,
                            int16_t* p2);
void deinterleaveMcu420Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* p0, int16_t* p1,
                            int16_t* p2);
