/*
 * Mirrors images of 1-byte and 3-byte pixels by rows, by columns or both, in place or into a
 * second buffer. An entry point checks its arguments, then calls either a row-order routine that
 * moves whole rows unchanged or a mirroring kernel whose flag adds the row flip. Those kernels
 * decide which rows belong together and leave the bytes to row helpers. In-place work pairs rows
 * and pixels from the outside inwards and needs no scratch row; the copying forms read source rows
 * in order and change only the destination row.
 */
#include "primitives/mirror.h"

#include <emmintrin.h>

#include <utility>

#include "primitives/memory_utils.h"

namespace {

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The 16 bytes in reverse order: reverse the dwords, the words in each dword, then
// the bytes in each word.
inline __m128i reverseBytes(__m128i v) {
  // SSE2 has no general byte shuffle, hence the three stages. Bytes 0..15 begin 12 13 14 15 after
  // the first, 14 15 12 13 after the word swaps and 15 14 13 12 after the shifts.
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// The runs must not overlap: each block is loaded from both sides before either is stored, but
// later blocks assume their bytes are still untouched.
void swapRuns(uint8_t* a, uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = load16(a + i);
    const __m128i y = load16(b + i);
    store16(a + i, y);
    store16(b + i, x);
  }
  for (; i < n; ++i) std::swap(a[i], b[i]);
}

// Reverses n bytes in place, 16 from each end at a time.
void reverseRowC1(uint8_t* row, int32_t n) {
  int32_t i = 0;
  int32_t j = n;
  // With 32 bytes or more left, the head and tail blocks cannot overlap. For n = 40 one round
  // leaves bytes 16..23 to the loop below.
  while (j - i >= 32) {
    const __m128i head = load16(row + i);
    const __m128i tail = load16(row + j - 16);
    store16(row + i, reverseBytes(tail));
    store16(row + j - 16, reverseBytes(head));
    i += 16;
    j -= 16;
  }
  // j was one past the end and now becomes the last index. The middle byte of an odd length stays
  // where it is.
  for (--j; i < j; ++i, --j) std::swap(row[i], row[j]);
}

// Reverses the bytes of two different rows of n bytes into each other: a gets b
// reversed and b gets a reversed.
void reverseSwapRowsC1(uint8_t* a, uint8_t* b, int32_t n) {
  // Blocks of 16 from both ends while they do not meet: every load comes before
  // the stores that could overwrite it.
  int32_t i = 0;
  // The condition means that the left block ends no later than the right one starts, i + 16 <= n -
  // 16 - i. For n = 40 the first round uses offsets 0 and 24, and the second is refused.
  for (; 2 * i + 32 <= n; i += 16) {
    const int32_t r = n - 16 - i;
    const __m128i aLeft = load16(a + i);
    const __m128i aRight = load16(a + r);
    const __m128i bLeft = load16(b + i);
    const __m128i bRight = load16(b + r);
    store16(a + i, reverseBytes(bRight));
    store16(a + r, reverseBytes(bLeft));
    store16(b + i, reverseBytes(aRight));
    store16(b + r, reverseBytes(aLeft));
  }
  // The middle bytes i .. n-1-i, pair by pair from both ends.
  for (int32_t k = i, m = n - 1 - i; k <= m; ++k, --m) {
    // The loop includes k == m, because the middle byte of an odd length must still change rows.
    // All four bytes are read first; at k == m both stores into a row write the same value.
    const uint8_t ak = a[k];
    const uint8_t am = a[m];
    const uint8_t bk = b[k];
    const uint8_t bm = b[m];
    a[k] = bm;
    a[m] = bk;
    b[k] = am;
    b[m] = ak;
  }
}

// Blocks are taken from the end of the source and written from the start of the destination. For n
// = 20 the first reads bytes 4..19 into 0..15, then bytes 3..0 go singly into 16..19. The rows
// must not overlap, since output is written before all input is read.
void reverseCopyRowC1(const uint8_t* s, uint8_t* d, int32_t n) {
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) store16(d + k, reverseBytes(load16(s + n - 16 - k)));
  for (; k < n; ++k) d[k] = s[n - 1 - k];
}

inline void swapPixel3(uint8_t* a, uint8_t* b) {
  std::swap(a[0], b[0]);
  std::swap(a[1], b[1]);
  std::swap(a[2], b[2]);
}

inline uint8_t* pixel3(uint8_t* row, int32_t x) { return row + 3 * static_cast<ptrdiff_t>(x); }
inline const uint8_t* pixel3(const uint8_t* row, int32_t x) { return row + 3 * static_cast<ptrdiff_t>(x); }

// Pixels change places but keep their inner byte order, so the byte-reversing helpers cannot be
// used here; they would also swap the first and third channel.
void reverseRowC3(uint8_t* row, int32_t width) {
  for (int32_t i = 0, j = width - 1; i < j; ++i, --j) swapPixel3(pixel3(row, i), pixel3(row, j));
}

// Runs over the full width, not half: pixel k of one row trades with pixel width - 1 - k of the
// other, so each step settles a different pair. The rows must be distinct.
void reverseSwapRowsC3(uint8_t* a, uint8_t* b, int32_t width) {
  for (int32_t k = 0; k < width; ++k) swapPixel3(pixel3(a, k), pixel3(b, width - 1 - k));
}

void reverseCopyRowC3(const uint8_t* s, uint8_t* d, int32_t width) {
  for (int32_t k = 0; k < width; ++k) {
    const uint8_t* p = pixel3(s, width - 1 - k);
    uint8_t* q = pixel3(d, k);
    q[0] = p[0];
    q[1] = p[1];
    q[2] = p[2];
  }
}

// The row number is widened before the multiplication, and a negative step moves towards lower
// addresses.
inline uint8_t* rowAt(uint8_t* base, int32_t step, int32_t y) { return base + static_cast<ptrdiff_t>(y) * step; }
inline const uint8_t* rowAt(const uint8_t* base, int32_t step, int32_t y) {
  return base + static_cast<ptrdiff_t>(y) * step;
}

// In-place callers pass the same pointer twice. The row steps are not tested here.
PRIMITIVE_STATUS checkMirror(const void* a, const void* b, REGION_SIZE size, MIRROR_AXIS axis) {
  if (a == nullptr || b == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  const int32_t width = regionWidth(size);
  const int32_t height = regionHeight(size);
  if (width <= 0 || height <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  if (axis != MIRROR_AXIS_FLIP_ROWS && axis != MIRROR_AXIS_FLIP_COLUMNS && axis != MIRROR_AXIS_FLIP_BOTH) {
    return PRIMITIVE_STATUS_BAD_AXIS;
  }
  // A flip needs at least two rows or columns along its direction. A region 5 wide and 1 high
  // passes for FLIP_COLUMNS but is a bad size for FLIP_ROWS and FLIP_BOTH.
  if (axis != MIRROR_AXIS_FLIP_COLUMNS && height < 2) return PRIMITIVE_STATUS_BAD_SIZE;
  if (axis != MIRROR_AXIS_FLIP_ROWS && width < 2) return PRIMITIVE_STATUS_BAD_SIZE;
  return PRIMITIVE_STATUS_OK;
}

// Source row i to destination row rows - 1 - i.
void copyRowsReversed(const uint8_t* source, int32_t source_step, uint8_t* destination, int32_t destination_step,
                      size_t row_bytes, int32_t rows, bool streaming) {
  // Starts at the last destination row and walks back as the source advances: of three rows, 0
  // goes to 2, 1 to 1 and 2 to 0.
  uint8_t* d = rowAt(destination, destination_step, rows - 1);
  for (int32_t y = 0; y < rows; ++y) {
    copyRowKernel(rowAt(source, source_step, y), d, row_bytes, streaming);
    d -= destination_step;
  }
}

}  // namespace

void flipRowsInPlaceKernel(uint8_t* base, int32_t step, size_t row_bytes, int32_t rows) {
  // The middle row of an odd count already lies in its place, so the loop stops before i meets j.
  for (int32_t i = 0, j = rows - 1; i < j; ++i, --j) swapRuns(rowAt(base, step, i), rowAt(base, step, j), row_bytes);
}

void mirrorInPlaceC1Kernel(uint8_t* base, int32_t step, int32_t width, int32_t rows, bool both) {
  if (!both) {
    for (int32_t y = 0; y < rows; ++y) reverseRowC1(rowAt(base, step, y), width);
    return;
  }
  int32_t i = 0;
  int32_t j = rows - 1;
  // Swapping the outer rows while reversing them does both flips in one pass over the image.
  for (; i < j; ++i, --j) reverseSwapRowsC1(rowAt(base, step, i), rowAt(base, step, j), width);
  // An odd row count leaves one middle row, which has no partner and is only reversed: five rows
  // run as 0 with 4, 1 with 3, then 2 alone. With an even count i has passed j.
  if (i == j) reverseRowC1(rowAt(base, step, i), width);
}

void mirrorInPlaceC3Kernel(uint8_t* base, int32_t step, int32_t width, int32_t rows, bool both) {
  if (!both) {
    for (int32_t y = 0; y < rows; ++y) reverseRowC3(rowAt(base, step, y), width);
    return;
  }
  int32_t i = 0;
  int32_t j = rows - 1;
  for (; i < j; ++i, --j) reverseSwapRowsC3(rowAt(base, step, i), rowAt(base, step, j), width);
  // As for single bytes, the unpaired middle row still needs its pixels reversed.
  if (i == j) reverseRowC3(rowAt(base, step, i), width);
}

void mirrorCopyC1Kernel(const uint8_t* source, int32_t source_step, uint8_t* destination, int32_t destination_step,
                        int32_t width, int32_t rows, bool both) {
  // Every row is reversed in either mode; the flag only selects the destination row. Source and
  // destination must be separate images, since nothing is saved before it is overwritten.
  for (int32_t y = 0; y < rows; ++y) {
    reverseCopyRowC1(rowAt(source, source_step, y), rowAt(destination, destination_step, both ? rows - 1 - y : y),
                     width);
  }
}

void mirrorCopyC3Kernel(const uint8_t* source, int32_t source_step, uint8_t* destination, int32_t destination_step,
                        int32_t width, int32_t rows, bool both) {
  for (int32_t y = 0; y < rows; ++y) {
    reverseCopyRowC3(rowAt(source, source_step, y), rowAt(destination, destination_step, both ? rows - 1 - y : y),
                     width);
  }
}

PRIMITIVE_STATUS mirrorInPlaceC1(uint8_t* image, int32_t step, REGION_SIZE size, MIRROR_AXIS axis) {
  const PRIMITIVE_STATUS status = checkMirror(image, image, size, axis);
  if (status != PRIMITIVE_STATUS_OK) return status;
  const int32_t width = regionWidth(size);
  const int32_t height = regionHeight(size);
  if (axis == MIRROR_AXIS_FLIP_ROWS) {
    flipRowsInPlaceKernel(image, step, static_cast<size_t>(width), height);
  } else {
    mirrorInPlaceC1Kernel(image, step, width, height, axis == MIRROR_AXIS_FLIP_BOTH);
  }
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS mirrorInPlaceC3(uint8_t* image, int32_t step, REGION_SIZE size, MIRROR_AXIS axis) {
  const PRIMITIVE_STATUS status = checkMirror(image, image, size, axis);
  if (status != PRIMITIVE_STATUS_OK) return status;
  const int32_t width = regionWidth(size);
  const int32_t height = regionHeight(size);
  if (axis == MIRROR_AXIS_FLIP_ROWS) {
    // A row flip never looks inside a row, so 3-byte pixels share the byte kernel, with the width
    // given in bytes.
    flipRowsInPlaceKernel(image, step, 3 * static_cast<size_t>(width), height);
  } else {
    mirrorInPlaceC3Kernel(image, step, width, height, axis == MIRROR_AXIS_FLIP_BOTH);
  }
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS mirrorCopyC1(const uint8_t* source, int32_t source_step, uint8_t* destination,
                              int32_t destination_step, REGION_SIZE size, MIRROR_AXIS axis) {
  const PRIMITIVE_STATUS status = checkMirror(source, destination, size, axis);
  if (status != PRIMITIVE_STATUS_OK) return status;
  const int32_t width = regionWidth(size);
  const int32_t height = regionHeight(size);
  if (axis == MIRROR_AXIS_FLIP_ROWS) {
    // The span is the step's magnitude times the height, so row padding counts too. Widening comes
    // before the negation and the product, which therefore cannot overflow. 1024 rows at a step of
    // 1024 equal the threshold and use ordinary stores; one more row streams.
    const int64_t span = (source_step < 0 ? -int64_t{source_step} : int64_t{source_step}) * height;
    copyRowsReversed(source, source_step, destination, destination_step, static_cast<size_t>(width), height,
                     span > kStreamingThreshold);
  } else {
    // Only the row flip can stream; the reversing kernel uses ordinary unaligned stores whatever
    // the size.
    mirrorCopyC1Kernel(source, source_step, destination, destination_step, width, height,
                       axis == MIRROR_AXIS_FLIP_BOTH);
  }
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS mirrorCopyC3(const uint8_t* source, int32_t source_step, uint8_t* destination,
                              int32_t destination_step, REGION_SIZE size, MIRROR_AXIS axis) {
  const PRIMITIVE_STATUS status = checkMirror(source, destination, size, axis);
  if (status != PRIMITIVE_STATUS_OK) return status;
  const int32_t width = regionWidth(size);
  const int32_t height = regionHeight(size);
  if (axis == MIRROR_AXIS_FLIP_ROWS) {
    // Never streaming: the codec copies one MCU at a time this way.
    copyRowsReversed(source, source_step, destination, destination_step, 3 * static_cast<size_t>(width), height,
                     false);
  } else {
    mirrorCopyC3Kernel(source, source_step, destination, destination_step, width, height,
                       axis == MIRROR_AXIS_FLIP_BOTH);
  }
  return PRIMITIVE_STATUS_OK;
}
