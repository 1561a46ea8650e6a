// Division of one constant by every entry of an array of 16-bit divisors, the
// step that turns quantisation table bytes into encoder reciprocals.
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"

// Kernel: destination[i] = the nearest integer to n / source[i] (count >= 1),
// computed as one single-precision division rounded to nearest, ties to even,
// stored as its low 16 bits; a divisor of 0 gives 65535. Returns non-zero when a
// divisor was 0. Source and destination may be the same array.
int32_t divideConstantByArrayKernel(const uint16_t* source, uint16_t n, uint16_t* destination,
                                    int32_t count);

// -8 (source or destination null), -6 (count <= 0), 6 (a divisor was 0; every
// other entry is complete), else 0. With n = 0 the destination is zero-filled.
PRIMITIVE_STATUS divideConstantByArray(const uint16_t* source, uint16_t n, uint16_t* destination,
                                       int32_t count);

// The same over one array: -8 (array null), -6 (count <= 0), 6, else 0.
PRIMITIVE_STATUS divideConstantByArrayInPlace(uint16_t n, uint16_t* array, int32_t count);
