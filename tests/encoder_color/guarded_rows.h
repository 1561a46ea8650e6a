// Pixel rows with no readable byte around them: the last row ends right at an
// inaccessible page and the first row starts right after one (the slack in the
// page before it is unreadable to the sanitizer), and under AddressSanitizer the
// gaps between rows are poisoned. A kernel that reads one byte beyond the
// row bytes it may read faults.
//
// Poisoning works on 8-byte granules, so callers that want the gaps checked
// choose a row length and a pitch that are multiples of 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/reserved_pages.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RMX_TEST_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RMX_TEST_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define RMX_TEST_POISON(p, n) ((void)(p), (void)(n))
#define RMX_TEST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace guarded {

using rmxtest::pageSize;

class GUARDED_ROWS {
 public:
  // `rows` rows of `row_bytes` readable bytes, `pitch` bytes apart (pitch >= row_bytes).
  GUARDED_ROWS(int rows, int row_bytes, int pitch) : GUARDED_ROWS(span(rows, row_bytes, pitch)) {
    shape(rows, row_bytes, pitch);
  }
  // Room for any shape of up to `capacity` bytes; call shape() before use.
  explicit GUARDED_ROWS(size_t capacity)
      : data_pages_((capacity + pageSize() - 1) / pageSize() * pageSize()), memory_(data_pages_ + 2 * pageSize()) {
    base_ = memory_.data();
    memory_.forbid(0, pageSize());
    memory_.forbid(pageSize() + data_pages_, pageSize());
  }
  ~GUARDED_ROWS() { RMX_TEST_UNPOISON(base_ + pageSize(), data_pages_); }

  static size_t span(int rows, int row_bytes, int pitch) {
    return static_cast<size_t>(rows - 1) * static_cast<size_t>(pitch) + static_cast<size_t>(row_bytes);
  }

  // Lays out the rows anew, the last one ending at the guard page.
  void shape(int rows, int row_bytes, int pitch) {
    const size_t page = pageSize();
    RMX_TEST_UNPOISON(base_ + page, data_pages_);
    rows_ = rows;
    row_bytes_ = row_bytes;
    pitch_ = pitch;
    first_ = base_ + page + data_pages_ - span(rows, row_bytes, pitch);
    RMX_TEST_POISON(base_ + page, static_cast<size_t>(first_ - (base_ + page)));
    for (int r = 0; r + 1 < rows_; ++r) {
      RMX_TEST_POISON(row(r) + row_bytes_, static_cast<size_t>(pitch_ - row_bytes_));
    }
  }
  GUARDED_ROWS(const GUARDED_ROWS&) = delete;
  GUARDED_ROWS& operator=(const GUARDED_ROWS&) = delete;

  uint8_t* row(int r) { return first_ + static_cast<ptrdiff_t>(r) * pitch_; }
  const uint8_t* first() const { return first_; }
  int pitch() const { return pitch_; }
  int rows() const { return rows_; }
  int rowBytes() const { return row_bytes_; }

  // Copies rows of `row_bytes` bytes from a packed source (row r at source + r * row_bytes).
  void fill(const uint8_t* source) {
    const size_t bytes = static_cast<size_t>(row_bytes_);
    for (int r = 0; r < rows_; ++r) std::memcpy(row(r), source + static_cast<size_t>(r) * bytes, bytes);
  }

 private:
  int rows_ = 0, row_bytes_ = 0, pitch_ = 0;
  size_t data_pages_ = 0;
  rmxtest::RESERVED_PAGES memory_;
  uint8_t* base_ = nullptr;
  uint8_t* first_ = nullptr;
};

}  // namespace guarded
