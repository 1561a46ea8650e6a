// 2-D copies of 8-bit images between an MCU tile and a caller's buffer: plain copies
// of 1-, 3- and 4-byte pixels, 3-byte pixels spread into 4-byte ones, byte planes
// interleaved into pixels, and one channel of 4-byte pixels set to a constant.
//
// Each pointer is followed by its row step in bytes (signed, not tested: the codec
// always passes a positive one); the REGION_SIZE counts pixels and rows. Entry points
// test pointers (-8), then the size (-6), and write nothing on failure.
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"

PRIMITIVE_STATUS copyImageC1(const uint8_t* source, int32_t source_step, uint8_t* destination,
                             int32_t destination_step, REGION_SIZE size);
PRIMITIVE_STATUS copyImageC3(const uint8_t* source, int32_t source_step, uint8_t* destination,
                             int32_t destination_step, REGION_SIZE size);
PRIMITIVE_STATUS copyImageC4(const uint8_t* source, int32_t source_step, uint8_t* destination,
                             int32_t destination_step, REGION_SIZE size);
// Bytes 0..2 of each 4-byte destination pixel take the source pixel; byte 3 is kept.
PRIMITIVE_STATUS copyImageC3ToC4(const uint8_t* source, int32_t source_step, uint8_t* destination,
                                 int32_t destination_step, REGION_SIZE size);
// Pixel x of row y = (plane 0, plane 1, plane 2 at (x, y)); the planes share the step.
// Null planes array, destination, then each plane: -8.
PRIMITIVE_STATUS interleavePlanes3(BYTE_PLANES planes, int32_t source_step, uint8_t* destination,
                                   int32_t destination_step, REGION_SIZE size);
PRIMITIVE_STATUS interleavePlanes4(BYTE_PLANES planes, int32_t source_step, uint8_t* destination,
                                   int32_t destination_step, REGION_SIZE size);
// The low byte of value into bytes 0, 4, 8, ... 4 x (width - 1) of every row; the
// caller points destination at the channel's byte of the first pixel.
PRIMITIVE_STATUS setChannelC4(int32_t value, uint8_t* destination, int32_t step, REGION_SIZE size);

// Row loops of the interleavers; with `streaming`, non-temporal stores and a fence.
void interleavePlanes3Kernel(BYTE_PLANES planes, int32_t source_step, uint8_t* destination,
                             int32_t destination_step, int32_t width, int32_t height, bool streaming);
void interleavePlanes4Kernel(BYTE_PLANES planes, int32_t source_step, uint8_t* destination,
                             int32_t destination_step, int32_t width, int32_t height, bool streaming);
