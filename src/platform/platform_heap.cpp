// The aligned heap; in the test build it also keeps the allocation counter the
// tests use.
#include "platform/platform_heap.h"

#include <cstdlib>

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#if defined(RMX_TEST_HOOKS)
#include <atomic>

#include "platform/platform_hooks.h"

namespace {

// The allocation to refuse and the live count. Atomics, since separate records
// may be used on separate threads.
std::atomic<int64_t> gFailCountdown{0};
std::atomic<int64_t> gLiveBlocks{0};

bool allocationRefusedByTest() {
  int64_t countdown = gFailCountdown.load(std::memory_order_relaxed);
  while (countdown > 0) {
    if (gFailCountdown.compare_exchange_weak(countdown, countdown - 1, std::memory_order_relaxed)) {
      return countdown == 1;
    }
  }
  return false;
}

void countBlock(int64_t change) { gLiveBlocks.fetch_add(change, std::memory_order_relaxed); }

}  // namespace

void platformFailAllocationAt(int64_t k) { gFailCountdown.store(k > 0 ? k : 0, std::memory_order_relaxed); }

int64_t platformLiveBlockCount() { return gLiveBlocks.load(std::memory_order_relaxed); }
#else
namespace {
constexpr bool allocationRefusedByTest() { return false; }
void countBlock(int64_t) {}
}  // namespace
#endif

void* platformAlignedAlloc(size_t size, size_t alignment) {
  if (allocationRefusedByTest()) return nullptr;
  if (size == 0) size = 1;
  if (alignment < 16) alignment = 16;
#if defined(_WIN32)
  void* block = _aligned_malloc(size, alignment);
#else
  void* block = nullptr;
  if (posix_memalign(&block, alignment, size) != 0) block = nullptr;
#endif
  if (block != nullptr) countBlock(1);
  return block;
}

void platformAlignedFree(void* block) {
  if (block == nullptr) return;
  countBlock(-1);
#if defined(_WIN32)
  _aligned_free(block);
#else
  std::free(block);
#endif
}

namespace {

#if !defined(_WIN32)
constexpr uintptr_t kPageBytes = 4096;
// The size and alignment of an x86-64 transparent huge page.
constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;

uintptr_t mappedLength(size_t size) { return (uintptr_t{size} + kPageBytes - 1) & ~(kPageBytes - 1); }
#endif

// A mapping of its own for `size` bytes, or null.
void* mapBlock(size_t size) {
#if defined(_WIN32)
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  // A huge page can only back a 2 MiB-aligned stretch of the mapping: map one
  // huge page more than needed and give back the slack before the first boundary
  // and after the block's last page.
  const uintptr_t length = mappedLength(size);
  const uintptr_t span = length + kHugePageBytes - kPageBytes;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t from = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t start = (from + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (start > from) munmap(mapped, start - from);
  if (from + span > start + length) munmap(reinterpret_cast<void*>(start + length), from + span - (start + length));
  void* block = reinterpret_cast<void*>(start);
  // Only advice: a kernel without transparent huge pages refuses it, and the
  // block then takes small pages.
  madvise(block, length, MADV_HUGEPAGE);
  return block;
#endif
}

void unmapBlock(void* block, size_t size) {
#if defined(_WIN32)
  (void)size;
  VirtualFree(block, 0, MEM_RELEASE);
#else
  munmap(block, mappedLength(size));
#endif
}

}  // namespace

void* platformMappedAlloc(size_t size) {
  if (allocationRefusedByTest()) return nullptr;
  if (size == 0) size = 1;
  void* block = mapBlock(size);
  if (block != nullptr) countBlock(1);
  return block;
}

void platformMappedFree(void* block, size_t size) {
  if (block == nullptr) return;
  if (size == 0) size = 1;
  countBlock(-1);
  unmapBlock(block, size);
}

void platformPrepareWrite(void* start, size_t size) {
#if defined(_WIN32) || !defined(__linux__)
  (void)start;
  (void)size;
#else
  // MADV_POPULATE_WRITE, which older headers do not name.
  constexpr int kPopulateWrite = 23;
  if (start == nullptr || size == 0) return;
  const uintptr_t from = reinterpret_cast<uintptr_t>(start) & ~(kPageBytes - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + size + kPageBytes - 1) & ~(kPageBytes - 1);
  // Only advice: an older kernel refuses it.
  madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
#endif
}

void platformAdviseHugePages(void* start, size_t size) {
#if defined(_WIN32) || !defined(__linux__)
  (void)start;
  (void)size;
#else
  const uintptr_t from = (reinterpret_cast<uintptr_t>(start) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + size) & ~(kHugePageBytes - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}
