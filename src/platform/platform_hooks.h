// Test hooks of the platform layer.
//
// They let the tests make the k-th allocation fail, count the blocks still live,
// and replace the file calls by a fake. Nothing in the library sets them; with no
// hook installed every call goes straight to the operating system.
#pragma once

#include <cstdint>

// From now on, allocation number k (1 = the next one) fails; 0 switches it off.
void platformFailAllocationAt(int64_t k);
// Blocks obtained from platformAlignedAlloc and not yet released.
int64_t platformLiveBlockCount();
// Blocks the decoder has entropy-decoded one by one since the program started
// (platform_counters.h).
int64_t platformDecodedBlockCount();

// The file calls the library makes; see platform_file.h for their contracts.
struct PLATFORM_FILE_OPS {
  void* (*open_file)(const char* path, uint32_t access);
  bool (*read_file)(void* handle, void* buffer, int32_t count, int32_t* transferred);
  bool (*write_file)(void* handle, const void* buffer, int32_t count, int32_t* transferred);
  bool (*seek_file)(void* handle, int32_t distance, int32_t method);
  bool (*close_file)(void* handle);
};

// Routes the file calls through `ops`; null restores the operating system's.
void platformSetFileOps(const PLATFORM_FILE_OPS* ops);
// The operating system's own file calls, for a fake that wraps them.
const PLATFORM_FILE_OPS* platformNativeFileOps();
