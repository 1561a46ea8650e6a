// Test hooks of the platform layer.
//
// They let the tests make the k-th allocation fail, count the blocks still live,
// and replace the file calls by a fake. They exist only in the test build of the
// platform layer (compiled with RMX_TEST_HOOKS); the shipped library has none of
// them, and its calls go straight to the operating system.
#pragma once

#include <cstdint>

#include "platform/platform_file.h"

// From now on, allocation number k (1 = the next one) fails; 0 switches it off.
void platformFailAllocationAt(int64_t k);
// Blocks obtained from platformAlignedAlloc and not yet released.
int64_t platformLiveBlockCount();
// Blocks the decoder has entropy-decoded one by one since the program started
// (platform_counters.h).
int64_t platformDecodedBlockCount();
// MCUs the decoder has transformed and handed to output since the program
// started (platform_counters.h).
int64_t platformOutputMcuCount();
// Huffman tables whose fast lookups the decoder has built since the program
// started (platform_counters.h).
int64_t platformLookupBuildCount();

// Routes the file calls through `ops`; null restores the operating system's.
void platformSetFileOps(const PLATFORM_FILE_OPS* ops);
