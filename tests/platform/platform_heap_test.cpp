// The platform's heap (both builds): mappings of their own of any size are
// aligned, writable to their last byte, counted while live, refused by the
// allocation-failure hook, and released.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "platform/platform_heap.h"
#include "platform/platform_hooks.h"

TEST(PlatformHeap, MappedBlocksOfAnySize) {
  const size_t sizes[] = {1, 4096, 100000, kHeapPieceBytes - 16, kHeapPieceBytes + 4095, kHeapPieceBytes + 12345};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    const int64_t live = platformLiveBlockCount();
    auto* block = static_cast<uint8_t*>(platformMappedAlloc(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(platformLiveBlockCount(), live + 1);
    // A byte on every page and the last one, written and read back.
    for (size_t at = 0; at < size; at += 4096) block[at] = static_cast<uint8_t>(at >> 12);
    block[size - 1] = 0xA5;
    for (size_t at = 0; at + 1 < size; at += 4096) ASSERT_EQ(block[at], static_cast<uint8_t>(at >> 12)) << at;
    EXPECT_EQ(block[size - 1], 0xA5);
    platformMappedFree(block, size);
    EXPECT_EQ(platformLiveBlockCount(), live);

    // The failure hook refuses a large block like any other.
    platformFailAllocationAt(1);
    EXPECT_EQ(platformMappedAlloc(size), nullptr);
    platformFailAllocationAt(0);
    EXPECT_EQ(platformLiveBlockCount(), live);
  }
  platformMappedFree(nullptr, kHeapPieceBytes);
  platformMappedFree(nullptr, 16);
}

// Backing the pages of a mapping ahead of its stores (from an unaligned byte to
// an unaligned end, and an empty range) leaves them zero and writable; the
// bytes around them too.
TEST(PlatformHeap, PreparedPagesReadZeroAndTakeStores) {
  constexpr size_t kSize = size_t{1} << 20;
  auto* block = static_cast<uint8_t*>(platformMappedAlloc(kSize));
  ASSERT_NE(block, nullptr);
  platformPrepareWrite(block + 5000, 100000);
  platformPrepareWrite(block + 7, 0);
  platformPrepareWrite(nullptr, 4096);
  for (size_t at = 0; at < kSize; at += 512) ASSERT_EQ(block[at], 0) << at;
  for (size_t at = 0; at < kSize; at += 512) block[at] = static_cast<uint8_t>(at >> 9);
  for (size_t at = 0; at < kSize; at += 512) ASSERT_EQ(block[at], static_cast<uint8_t>(at >> 9)) << at;
  platformMappedFree(block, kSize);
}
