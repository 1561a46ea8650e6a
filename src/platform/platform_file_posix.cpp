// POSIX file calls behind the platform file layer.
#if !defined(_WIN32)

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform_file.h"

namespace {

// A descriptor travels as descriptor + 1, so descriptor 0 is not a null handle.
void* handleFromDescriptor(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1); }
int descriptorFromHandle(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1); }

void* nativeOpen(const char* path, uint32_t access) {
  if (path == nullptr) return nullptr;
  int flags = O_CLOEXEC;
  if (access & PLATFORM_ACCESS_WRITE) {
    flags |= O_CREAT | O_TRUNC | ((access & PLATFORM_ACCESS_READ) ? O_RDWR : O_WRONLY);
  } else {
    flags |= O_RDONLY;
  }
  int fd;
  do {
    fd = open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? nullptr : handleFromDescriptor(fd);
}

// Loops over partial transfers and interrupted calls, so a short count means the
// end of the file (reading) or a device that takes no more (writing).
template <typename Byte, typename Transfer>
static bool transferAll(void* handle, Byte* at, int32_t count, int32_t* transferred, Transfer transfer) {
  const int fd = descriptorFromHandle(handle);
  int32_t done = 0;
  bool ok = true;
  while (done < count) {
    const ssize_t n = transfer(fd, at + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  *transferred = done;
  return ok;
}

bool nativeRead(void* handle, void* buffer, int32_t count, int32_t* transferred) {
  return transferAll(handle, static_cast<uint8_t*>(buffer), count, transferred,
                     [](int fd, uint8_t* at, size_t n) { return read(fd, at, n); });
}

bool nativeWrite(void* handle, const void* buffer, int32_t count, int32_t* transferred) {
  return transferAll(handle, static_cast<const uint8_t*>(buffer), count, transferred,
                     [](int fd, const uint8_t* at, size_t n) { return write(fd, at, n); });
}

// 32-bit positions, as the Windows call without a high part: the target must lie
// in 0..0xFFFFFFFE.
bool nativeSeek(void* handle, int32_t distance, int32_t method) {
  const int fd = descriptorFromHandle(handle);
  int64_t origin = 0;
  if (method == PLATFORM_SEEK_CURRENT) {
    const off_t current = lseek(fd, 0, SEEK_CUR);
    if (current < 0) return false;
    origin = static_cast<int64_t>(current);
  } else if (method != PLATFORM_SEEK_BEGIN) {
    return false;
  }
  const int64_t target = origin + distance;
  if (target < 0 || target > 0xFFFFFFFELL) return false;
  return lseek(fd, static_cast<off_t>(target), SEEK_SET) >= 0;
}

bool nativeClose(void* handle) {
  // POSIX leaves the descriptor closed even when close reports EINTR; never retry.
  return close(descriptorFromHandle(handle)) == 0;
}

constexpr PLATFORM_FILE_OPS kNativeOps = {nativeOpen, nativeRead, nativeWrite, nativeSeek, nativeClose};

}  // namespace

const PLATFORM_FILE_OPS* platformNativeFileOps() { return &kNativeOps; }

#endif
