// Linear memory primitives: copy, zero, fill, and the row copy under every 2-D copy.
//
// Entry points validate and return a PRIMITIVE_STATUS, writing nothing on failure;
// kernels trust their arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/primitive_types.h"

// Regions above this many bytes are copied with non-temporal stores: they would
// only evict the caller's working set from the cache.
constexpr int64_t kStreamingThreshold = 1048576;

// Copies length bytes: -8 for a null pointer, -6 for a length <= 0.
PRIMITIVE_STATUS copyBytes(const void* source, void* destination, int32_t length);
// Zeroes length bytes: -8, -6 as copyBytes.
PRIMITIVE_STATUS zeroBytes(void* destination, int32_t length);
// Zeroes count 16-bit entries: -8, -6 as copyBytes.
PRIMITIVE_STATUS zeroInt16(int16_t* array, int32_t count);
// Stores value into count 32-bit entries; a count of 0 or less writes nothing.
PRIMITIVE_STATUS fillInt32(int32_t value, int32_t* array, int32_t count);

// Kernels. Source and destination of a copy must not overlap.
void* copyBytesKernel(const void* source, void* destination, size_t length);
void* zeroBytesKernel(void* destination, size_t length);
// Writes one entry even for a count of 0, so callers pass at least 1. The array may
// lie at any byte address.
int32_t* fillInt32Kernel(int32_t value, int32_t* array, int32_t count);
// One run of bytes; with `streaming` the 64-byte blocks use non-temporal stores and
// a store fence ends the call.
void copyRowKernel(const uint8_t* source, uint8_t* destination, size_t length, bool streaming);
