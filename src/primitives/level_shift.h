// Level shift between unsigned 8-bit pixels and the signed 16-bit samples the DCT
// works on (T.81 A.3.1): sample = byte - 128 one way, byte = clamp(sample + 128,
// 0, 255) the other.
//
// Each side is a region given by its first element and a row step in bytes (the
// 16-bit side too); the REGION_SIZE counts elements and rows. No alignment is
// required of either side. Checks, first failure returned, nothing written on
// failure: source null (-8), source step <= 0 (-14), destination null (-8),
// destination step <= 0 (-14), width or height <= 0 (-6).
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"

PRIMITIVE_STATUS levelShiftU8ToS16(const uint8_t* source, int32_t source_step, int16_t* destination,
                                   int32_t destination_step, REGION_SIZE size);
PRIMITIVE_STATUS levelShiftS16ToU8(const int16_t* source, int32_t source_step, uint8_t* destination,
                                   int32_t destination_step, REGION_SIZE size);

// Row loops and row kernels without checks (element counts at least 1).
PRIMITIVE_STATUS levelShiftU8ToS16Rows(const uint8_t* source, int32_t source_step, int16_t* destination,
                                       int32_t destination_step, REGION_SIZE size);
PRIMITIVE_STATUS levelShiftS16ToU8Rows(const int16_t* source, int32_t source_step, uint8_t* destination,
                                       int32_t destination_step, REGION_SIZE size);
void levelShiftRowU8ToS16(const uint8_t* source, int16_t* destination, uint32_t count);
void levelShiftRowS16ToU8(const int16_t* source, uint8_t* destination, uint32_t count);
