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

// Whole-image buffers (hundreds of megabytes, written front to back once per
// image, made anew for many images when each image has a record of its own) cost
// mostly the first store to each page: a page fault, which on a virtual machine
// takes tens of microseconds. Two ways keep that cost off most calls.
//
// The C library's heap. A block below kHeapPieceBytes comes from memory the heap
// keeps: the C library maps a block of its own only above a threshold that rises
// to the size of every mapped block it gives back (up to 32 MiB with glibc), and
// keeps freed memory at the top of its heap until it passes twice that
// threshold. So a buffer made of one heap block below kHeapPieceBytes and a
// second one at most kHeapPieceBytes - kHeapPieceSlackBytes (less than the
// first by the slack) faults its pages in the first two calls of a process and
// then reuses them, as long as the two stay below twice the first. (On Windows
// the heap maps such blocks on their own: no reuse, as with a mapping.)
constexpr size_t kHeapPieceBytes = size_t{30} << 20;
constexpr size_t kHeapPieceSlackBytes = size_t{2} << 20;

// A mapping of its own, for what a buffer holds past its heap blocks: `size`
// bytes, 16-byte aligned, contents undefined, or null when the system refuses,
// released to the system at platformMappedFree. On Linux the mapping starts on a
// 2 MiB boundary and asks for transparent huge pages (MADV_HUGEPAGE, honoured
// when the system's setting is "always" or "madvise" and the process has not
// turned them off): one fault per 2 MiB instead of one per 4 KiB page. Where
// the system gives no huge pages the pages fault one by one; only the pages
// written are ever resident. On Windows it is a VirtualAlloc region (large pages
// would need a privilege processes do not have).
void* platformMappedAlloc(size_t size);
// Releases a block from platformMappedAlloc made with the same `size`; null
// does nothing.
void platformMappedFree(void* block, size_t size);
// Asks the system to back the pages of [start, start + size), inside a block
// from platformMappedAlloc, before they are written: one request for them all
// costs less than a fault per page (Linux 5.14 on, MADV_POPULATE_WRITE; the
// pages holding the first and last byte are included whole). Elsewhere, or when
// the system refuses, nothing happens and the pages fault as they are written.
void platformPrepareWrite(void* start, size_t size);
// Asks for transparent huge pages for the whole 2 MiB stretches inside
// [start, start + size) of a heap block, as mappings from platformMappedAlloc
// have: a whole-image buffer walked scan after scan then needs one translation
// per 2 MiB rather than per 4 KiB page. Only advice, honoured as for mappings
// (Linux; nothing elsewhere); memory the heap hands out again keeps whatever
// pages back it.
void platformAdviseHugePages(void* start, size_t size);
