// The aligned heap every library block comes from.
//
// Blocks are released with platformAlignedFree only (never free / delete): on
// Windows they come from _aligned_malloc, which has its own release call.
#pragma once

#include <cstddef>
#include <cstdint>

// A block of `size` bytes aligned to `alignment` (a power of two, at least 16),
// or null when the heap refuses. A size of 0 is served as 1 byte.
void* platformAlignedAlloc(size_t size, size_t alignment);
// Releases a block from platformAlignedAlloc; null does nothing.
void platformAlignedFree(void* block);
