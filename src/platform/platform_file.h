// File access of the byte streams: open, read, write, seek with 32-bit positions,
// close. Handles are opaque; null is never a valid handle.
#pragma once

#include <cstdint>

// Access bits, the same numbers as the Windows GENERIC_READ and GENERIC_WRITE.
constexpr uint32_t PLATFORM_ACCESS_READ = 0x80000000u;
constexpr uint32_t PLATFORM_ACCESS_WRITE = 0x40000000u;
// Seek origins, the same numbers as FILE_BEGIN and FILE_CURRENT.
constexpr int32_t PLATFORM_SEEK_BEGIN = 0;
constexpr int32_t PLATFORM_SEEK_CURRENT = 1;

// Opens `path` with the access bits: with PLATFORM_ACCESS_WRITE the file is created
// or truncated, otherwise it must exist. Null on failure. On Windows the file is
// opened with read sharing only, so other processes may read it meanwhile but not
// write it; POSIX has no such share mode: the file is opened with open(2) and no
// lock, and other processes may read and write it while it is open.
void* platformOpenFile(const char* path, uint32_t access);
// Reads up to `count` bytes; fewer only at the end of the file. The number read goes
// to `transferred`. False on failure.
bool platformReadFile(void* handle, void* buffer, int32_t count, int32_t* transferred);
// Writes `count` bytes; the number written goes to `transferred`. False on failure.
bool platformWriteFile(void* handle, const void* buffer, int32_t count, int32_t* transferred);
// Moves the file position by a signed 32-bit distance from the origin. Positions are
// 32-bit: a target below 0 or above 0xFFFFFFFE fails and leaves the position as it was.
bool platformSeekFile(void* handle, int32_t distance, int32_t method);
// Closes the handle; the handle is gone whatever the result.
bool platformCloseFile(void* handle);

// The file calls as a table: the operating system's own (platformNativeFileOps),
// or a test's fake wrapping them.
struct PLATFORM_FILE_OPS {
  void* (*open_file)(const char* path, uint32_t access);
  bool (*read_file)(void* handle, void* buffer, int32_t count, int32_t* transferred);
  bool (*write_file)(void* handle, const void* buffer, int32_t count, int32_t* transferred);
  bool (*seek_file)(void* handle, int32_t distance, int32_t method);
  bool (*close_file)(void* handle);
};

const PLATFORM_FILE_OPS* platformNativeFileOps();
