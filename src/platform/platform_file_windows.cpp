// Windows file calls behind the platform file layer.
#if defined(_WIN32)

#include <windows.h>

#include "platform/platform_file.h"

namespace {

void* nativeOpen(const char* path, uint32_t access) {
  if (path == nullptr) return nullptr;
  // CREATE_ALWAYS empties an existing file, so write access alone decides whether old content
  // survives.
  const DWORD disposition = (access & GENERIC_WRITE) ? CREATE_ALWAYS : OPEN_EXISTING;
  HANDLE file = CreateFileA(path, access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
  // CreateFileA reports failure with INVALID_HANDLE_VALUE, which is not null, so it is translated
  // to the null this layer promises.
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

bool nativeRead(void* handle, void* buffer, int32_t count, int32_t* transferred) {
  DWORD done = 0;
  // The count must not be negative, as the cast would make it a huge length. Without an OVERLAPPED
  // structure the read starts at the current file position and advances it.
  const BOOL ok = ReadFile(static_cast<HANDLE>(handle), buffer, static_cast<DWORD>(count), &done, nullptr);
  *transferred = static_cast<int32_t>(done);
  return ok != 0;
}

bool nativeWrite(void* handle, const void* buffer, int32_t count, int32_t* transferred) {
  DWORD done = 0;
  const BOOL ok = WriteFile(static_cast<HANDLE>(handle), buffer, static_cast<DWORD>(count), &done, nullptr);
  *transferred = static_cast<int32_t>(done);
  return ok != 0;
}

bool nativeSeek(void* handle, int32_t distance, int32_t method) {
  const DWORD origin = method == PLATFORM_SEEK_CURRENT ? FILE_CURRENT : FILE_BEGIN;
  // An unknown method was mapped to FILE_BEGIN above, so it has to be refused before the seek.
  if (method != PLATFORM_SEEK_CURRENT && method != PLATFORM_SEEK_BEGIN) return false;
  // Without a high part the call fails for positions that do not fit in 32 bits.
  return SetFilePointer(static_cast<HANDLE>(handle), distance, nullptr, origin) != INVALID_SET_FILE_POINTER;
}

bool nativeClose(void* handle) { return CloseHandle(static_cast<HANDLE>(handle)) != 0; }

// Entries are matched by position and must follow the field order of PLATFORM_FILE_OPS.
constexpr PLATFORM_FILE_OPS kNativeOps = {nativeOpen, nativeRead, nativeWrite, nativeSeek, nativeClose};

}  // namespace

const PLATFORM_FILE_OPS* platformNativeFileOps() { return &kNativeOps; }

#endif
