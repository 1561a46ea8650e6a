// Mirroring of 8-bit images of 1-byte and 3-byte pixels, in place or while copying.
//
// The codec flips rows only (MIRROR_AXIS_FLIP_ROWS), to move an MCU between an
// aligned tile and a bottom-up caller buffer. A 4-byte-pixel region is flipped
// along the rows with the 1-byte form over 4 x width bytes.
//
// Checks, first failure returned, nothing written on failure: a null pointer (-8),
// a width or height <= 0 (-6), an axis other than 0, 1, 2 (-21), fewer than 2 rows
// for axes 0 and 2 or fewer than 2 columns for axes 1 and 2 (-6). Steps are not
// tested. Source and destination of a copy must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/primitive_types.h"

PRIMITIVE_STATUS mirrorInPlaceC1(uint8_t* image, int32_t step, REGION_SIZE size, MIRROR_AXIS axis);
PRIMITIVE_STATUS mirrorInPlaceC3(uint8_t* image, int32_t step, REGION_SIZE size, MIRROR_AXIS axis);
PRIMITIVE_STATUS mirrorCopyC1(const uint8_t* source, int32_t source_step, uint8_t* destination,
                              int32_t destination_step, REGION_SIZE size, MIRROR_AXIS axis);
PRIMITIVE_STATUS mirrorCopyC3(const uint8_t* source, int32_t source_step, uint8_t* destination,
                              int32_t destination_step, REGION_SIZE size, MIRROR_AXIS axis);

// Kernels (rows >= 2 where rows are exchanged, width >= 1).
// Exchanges row i with row rows - 1 - i; an odd middle row stays.
void flipRowsInPlaceKernel(uint8_t* base, int32_t step, size_t row_bytes, int32_t rows);
// both = 0: every row reversed; both = 1: also the row order (a turn by 180 degrees).
void mirrorInPlaceC1Kernel(uint8_t* base, int32_t step, int32_t width, int32_t rows, bool both);
void mirrorInPlaceC3Kernel(uint8_t* base, int32_t step, int32_t width, int32_t rows, bool both);
void mirrorCopyC1Kernel(const uint8_t* source, int32_t source_step, uint8_t* destination, int32_t destination_step,
                        int32_t width, int32_t rows, bool both);
void mirrorCopyC3Kernel(const uint8_t* source, int32_t source_step, uint8_t* destination, int32_t destination_step,
                        int32_t width, int32_t rows, bool both);
