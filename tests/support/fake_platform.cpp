/*
 * Puts a fault-injecting layer between the library and the operating system's file calls, and
 * gives tests temporary files and a count of live heap blocks. While a FAKE_PLATFORM_FILES object
 * exists, file calls go through wrappers that consult one shared set of switches and counters,
 * then either fail or hand on to the native operation. A test creates the object first and sets
 * its switches through faults() afterwards, because construction clears them.
 */
#include "support/fake_platform.h"

#include <atomic>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "platform/platform_heap.h"

namespace {

FAKE_FILE_FAULTS gFaults;

void* fakeOpen(const char* path, uint32_t access) { return platformNativeFileOps()->open_file(path, access); }

bool fakeRead(void* handle, void* buffer, int32_t count, int32_t* transferred) {
  ++gFaults.read_calls;
  if (gFaults.fail_read) {
    *transferred = 0;
    return false;
  }
  return platformNativeFileOps()->read_file(handle, buffer, count, transferred);
}

bool fakeWrite(void* handle, const void* buffer, int32_t count, int32_t* transferred) {
  // Counted before the check below, so fail_write_from = 3 lets calls 1 and 2 through and fails
  // the third.
  ++gFaults.write_calls;
  if (gFaults.fail_write || (gFaults.fail_write_from > 0 && gFaults.write_calls >= gFaults.fail_write_from)) {
    *transferred = 0;
    return false;
  }
  // A zero-byte write is left alone, so the count never goes negative.
  if (gFaults.short_write && count > 0) count -= 1;
  return platformNativeFileOps()->write_file(handle, buffer, count, transferred);
}

bool fakeSeek(void* handle, int32_t distance, int32_t method) {
  if (gFaults.fail_seek) return false;
  return platformNativeFileOps()->seek_file(handle, distance, method);
}

bool fakeClose(void* handle) {
  ++gFaults.close_calls;
  // The native close runs even when a failure is asked for, so the handle does not leak.
  const bool closed = platformNativeFileOps()->close_file(handle);
  return closed && !gFaults.fail_close;
}

constexpr PLATFORM_FILE_OPS kFakeOps = {fakeOpen, fakeRead, fakeWrite, fakeSeek, fakeClose};

std::atomic<int> gTempCounter{0};

// The tests of one executable may run as separate processes side by side (one per
// test), so a temporary name carries the process as well as a count.
int processId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

}  // namespace

FAKE_PLATFORM_FILES::FAKE_PLATFORM_FILES() {
  gFaults = FAKE_FILE_FAULTS{};
  platformSetFileOps(&kFakeOps);
}

FAKE_PLATFORM_FILES::~FAKE_PLATFORM_FILES() { platformSetFileOps(nullptr); }

FAKE_FILE_FAULTS& FAKE_PLATFORM_FILES::faults() { return gFaults; }


TEMP_FILE::TEMP_FILE(const char* tag) {
  path_ = std::string("rmx_test_") + tag + "_" + std::to_string(processId()) + "_" +
          std::to_string(gTempCounter.fetch_add(1)) + ".tmp";
  // Process numbers get reused, so a file left behind by an earlier run could carry this name.
  std::remove(path_.c_str());
}

TEMP_FILE::~TEMP_FILE() { std::remove(path_.c_str()); }

void TEMP_FILE::write(const uint8_t* bytes, size_t count) const {
  std::FILE* f = std::fopen(path_.c_str(), "wb");
  if (f == nullptr) return;
  if (count > 0) std::fwrite(bytes, 1, count, f);
  std::fclose(f);
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string TEMP_FILE::read() const {
  std::string out;
  std::FILE* f = std::fopen(path_.c_str(), "rb");
  if (f == nullptr) return out;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) out.append(chunk, n);
  std::fclose(f);
  return out;
}

int64_t liveBlocks() { return platformLiveBlockCount(); }
