#include "platform/platform_counters.h"

#include <atomic>

#include "platform/platform_hooks.h"

namespace {

// Test state only; an atomic, since separate records may be used on separate threads.
std::atomic<int64_t> gDecodedBlocks{0};

}  // namespace

void platformCountDecodedBlocks(int64_t blocks) {
  gDecodedBlocks.fetch_add(blocks, std::memory_order_relaxed);
}

int64_t platformDecodedBlockCount() { return gDecodedBlocks.load(std::memory_order_relaxed); }
