// Address space for a test's large caller buffers, taken from the platform's
// virtual memory calls: a page costs memory only once it is written (an
// untouched page reads as zeros), so a test can hand the library a buffer of
// gigabytes and pay only for the rows it fills or the library writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rmxtest {

// Bytes in one page of the platform's virtual memory.
size_t pageSize();

class RESERVED_PAGES {
 public:
  // At least `bytes` readable and writable bytes, rounded up to whole pages;
  // data() is null when the address space cannot be had.
  explicit RESERVED_PAGES(size_t bytes);
  ~RESERVED_PAGES();
  RESERVED_PAGES(const RESERVED_PAGES&) = delete;
  RESERVED_PAGES& operator=(const RESERVED_PAGES&) = delete;

  uint8_t* data() const { return base_; }
  size_t size() const { return size_; }
  // Makes the pages that hold bytes [offset, offset + bytes) inaccessible (both
  // ends rounded out to whole pages).
  void forbid(size_t offset, size_t bytes);

 private:
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
};

}  // namespace rmxtest
