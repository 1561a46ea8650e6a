#include "support/reserved_pages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace rmxtest {

size_t pageSize() {
#ifdef _WIN32
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

RESERVED_PAGES::RESERVED_PAGES(size_t bytes) {
  const size_t page = pageSize();
  const size_t size = (bytes + page - 1) / page * page;
#ifdef _WIN32
  // Committed pages get their memory on first touch; the commit only counts them.
  void* base = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (base == nullptr) return;
#else
  // MAP_NORESERVE: no swap is set aside, so the mapping may exceed what the
  // machine could back if every page were written.
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return;
#endif
  base_ = static_cast<uint8_t*>(base);
  size_ = size;
}

RESERVED_PAGES::~RESERVED_PAGES() {
  if (base_ == nullptr) return;
#ifdef _WIN32
  VirtualFree(base_, 0, MEM_RELEASE);
#else
  munmap(base_, size_);
#endif
}

void RESERVED_PAGES::forbid(size_t offset, size_t bytes) {
  const size_t page = pageSize();
  const size_t first = offset / page * page;
  const size_t end = (offset + bytes + page - 1) / page * page;
#ifdef _WIN32
  DWORD old;
  VirtualProtect(base_ + first, end - first, PAGE_NOACCESS, &old);
#else
  mprotect(base_ + first, end - first, PROT_NONE);
#endif
}

}  // namespace rmxtest
