// The aligned heap; in the test build it also keeps the allocation counter the
// tests use.
#include "platform/platform_heap.h"

#include <cstdlib>

#if defined(_WIN32)
#include <malloc.h>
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
