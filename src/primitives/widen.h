// Widening of 8-bit values to 16-bit values (zero extension).
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/primitive_types.h"

// Kernel: destination[i] = source[i] for i < count (count >= 1). With streaming
// set, the aligned vector stores bypass the cache and a store fence closes the run.
// The destination may have any address; vector stores are used from its first
// 16-byte boundary on (for an odd address, unaligned stores without streaming).
void widenBytesToShortsRow(const uint8_t* source, int16_t* destination, ptrdiff_t count,
                           int32_t streaming);

// Widens a width x height region, rows advancing by their own byte steps.
// -8 (source or destination null), -6 (width or height <= 0), -14 (a step <= 0).
PRIMITIVE_STATUS widenBytesToShorts(const uint8_t* source, int32_t sourceStep,
                                    int16_t* destination, int32_t destinationStep,
                                    REGION_SIZE size);
