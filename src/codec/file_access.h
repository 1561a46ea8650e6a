// The JPEG file calls of the drivers and the byte streams, over the platform layer.
#pragma once

#include <cstdint>

#include "platform/platform_file.h"

// Access masks of openFile: rmxRead opens with FILE_ACCESS_READ (the file must exist),
// rmxWrite with FILE_ACCESS_READ | FILE_ACCESS_WRITE (created or truncated).
constexpr uint32_t FILE_ACCESS_READ = PLATFORM_ACCESS_READ;
constexpr uint32_t FILE_ACCESS_WRITE = PLATFORM_ACCESS_WRITE;
// Origins of seekFile.
constexpr int32_t FILE_SEEK_BEGIN = PLATFORM_SEEK_BEGIN;
constexpr int32_t FILE_SEEK_CURRENT = PLATFORM_SEEK_CURRENT;

// The open file, or null.
inline void* openFile(const char* path, uint32_t access) { return platformOpenFile(path, access); }
// Success flag; the bytes read go to *transferred (fewer than count only at the end).
inline bool readFileChunk(void* handle, uint8_t* buffer, int32_t count, int32_t* transferred) {
  return platformReadFile(handle, buffer, count, transferred);
}
// Success flag; the bytes written go to *transferred.
inline bool writeFileChunk(void* handle, const uint8_t* buffer, int32_t count, int32_t* transferred) {
  return platformWriteFile(handle, buffer, count, transferred);
}
// 1 on success, 0 on failure; positions are 32-bit.
inline int32_t seekFile(void* handle, int32_t distance, int32_t method) {
  return platformSeekFile(handle, distance, method) ? 1 : 0;
}
// Success flag; the handle is gone either way, so the caller drops it.
inline bool closeFile(void* handle) { return platformCloseFile(handle); }

#include "rmx.h"

// Closes the stream's file if one is open and drops the handle whatever the close
// reports, so it is never closed twice: 0, or -9 when the close failed.
inline int32_t closeStreamFile(BYTE_STREAM* stream) {
  if (stream->file_handle == nullptr) return RMX_STATUS_SUCCESS;
  const bool closed = closeFile(stream->file_handle);
  stream->file_handle = nullptr;
  return closed ? RMX_STATUS_SUCCESS : RMX_STATUS_ERROR_CLOSE_FILE;
}
