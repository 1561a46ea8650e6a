// Dispatch of the file calls: straight to the operating system, or in the test
// build through whatever table a test has installed.
#include "platform/platform_file.h"

#if defined(RMX_TEST_HOOKS)
#include <atomic>

#include "platform/platform_hooks.h"

namespace {
// Null stands for the operating system's table, so nothing has to be installed before the first
// file call.
std::atomic<const PLATFORM_FILE_OPS*> gFileOps{nullptr};

// The acquire load pairs with the release store in platformSetFileOps: a thread that sees a new
// table also sees its entries filled in.
const PLATFORM_FILE_OPS* fileOps() {
  const PLATFORM_FILE_OPS* ops = gFileOps.load(std::memory_order_acquire);
  return ops != nullptr ? ops : platformNativeFileOps();
}
}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its use. Null brings the native calls
// back.
void platformSetFileOps(const PLATFORM_FILE_OPS* ops) { gFileOps.store(ops, std::memory_order_release); }
#else
namespace {
const PLATFORM_FILE_OPS* fileOps() { return platformNativeFileOps(); }
}  // namespace
#endif

// The table is fetched anew on each call, so a handle goes to whichever table is installed then.
void* platformOpenFile(const char* path, uint32_t access) { return fileOps()->open_file(path, access); }

bool platformReadFile(void* handle, void* buffer, int32_t count, int32_t* transferred) {
  return fileOps()->read_file(handle, buffer, count, transferred);
}

bool platformWriteFile(void* handle, const void* buffer, int32_t count, int32_t* transferred) {
  return fileOps()->write_file(handle, buffer, count, transferred);
}

bool platformSeekFile(void* handle, int32_t distance, int32_t method) {
  return fileOps()->seek_file(handle, distance, method);
}

bool platformCloseFile(void* handle) { return fileOps()->close_file(handle); }
