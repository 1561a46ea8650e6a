// The aligned heap every library block comes from.
//
// Blocks are released with the release call of the allocation call that made
// them, never free / delete: on Windows the small ones come from _aligned_malloc,
// which has its own release call, and the large ones are mappings of their own.
#pragma once

#include <cstddef>
#include <cstdint>

// A block of `size` bytes aligned to `alignment` (a power of two, at least 16),
// or null when the heap refuses. A size of 0 is served as 1 byte.
void* platformAlignedAlloc(size_t size, size_t alignment);
// Releases a block from platformAlignedAlloc; null does nothing.
void platformAlignedFree(void* block);

// Blocks of whole-image buffers: `size` bytes, 16-byte aligned, contents
// undefined, or null when the system refuses. They run to hundreds of megabytes,
// are made anew for many images (one record per image), and are written front to
// back once per image, so what costs is the first store to each page.
//
// From kLargeBlockMapBytes on a block is a mapping of its own, released to the
// system at platformLargeFree (no memory is kept between blocks). On Linux the
// mapping starts on a 2 MiB boundary and asks for transparent huge pages
// (MADV_HUGEPAGE, honoured when the system's setting is "always" or "madvise"):
// one fault per 2 MiB instead of one per 4 KiB page, which on a virtual machine
// costs tens of microseconds each. Where the system gives no huge pages the pages
// fault one by one as before; only the pages written are ever resident. On Windows
// it is a VirtualAlloc region (large pages would need a privilege processes do
// not have). Smaller blocks come from platformAlignedAlloc: the C library's heap
// keeps freed memory for the next block of such a size, which no fresh mapping
// can beat.
constexpr size_t kLargeBlockMapBytes = size_t{32} << 20;
void* platformLargeAlloc(size_t size);
// Releases a block from platformLargeAlloc made with the same `size`; null does
// nothing.
void platformLargeFree(void* block, size_t size);
