// Work counters; only the test build of the platform layer keeps them.
#include "platform/platform_counters.h"

#if defined(RMX_TEST_HOOKS)
#include <atomic>

#include "platform/platform_hooks.h"

namespace {

// An atomic, since separate records may be used on separate threads.
std::atomic<int64_t> gDecodedBlocks{0};
std::atomic<int64_t> gOutputMcus{0};
std::atomic<int64_t> gLookupBuilds{0};

}  // namespace

void platformCountDecodedBlocks(int64_t blocks) {
  gDecodedBlocks.fetch_add(blocks, std::memory_order_relaxed);
}

int64_t platformDecodedBlockCount() { return gDecodedBlocks.load(std::memory_order_relaxed); }

void platformCountOutputMcus(int64_t mcus) { gOutputMcus.fetch_add(mcus, std::memory_order_relaxed); }

int64_t platformOutputMcuCount() { return gOutputMcus.load(std::memory_order_relaxed); }

void platformCountLookupBuilds(int64_t tables) { gLookupBuilds.fetch_add(tables, std::memory_order_relaxed); }

int64_t platformLookupBuildCount() { return gLookupBuilds.load(std::memory_order_relaxed); }
#else
void platformCountDecodedBlocks(int64_t) {}
void platformCountOutputMcus(int64_t) {}
void platformCountLookupBuilds(int64_t) {}
#endif
