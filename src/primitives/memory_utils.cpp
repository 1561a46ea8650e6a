/*
 * Copies, zeroes and fills linear memory with SSE2. Long runs start with one unaligned 16-byte
 * store, move on to the destination's next 16-byte boundary and continue with aligned blocks of
 * 64; short runs and leftovers use smaller or overlapping pieces. The status-returning functions
 * test the count and then call a kernel, which tests nothing. Streaming is chosen by the caller of
 * the row copy, and the plain byte copy does without it.
 */
#include "primitives/memory_utils.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// Below 64 bytes: 16-byte pieces, then 8, 4, 2 and 1.
inline void copySmall(const uint8_t* s, uint8_t* d, size_t n) {
  // After this loop n is below 16, so each smaller size is needed at most once: 63 bytes go as
  // three 16s, then 8, 4, 2 and 1. A length of 0 touches nothing.
  while (n >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    s += 16;
    d += 16;
    n -= 16;
  }
  if (n >= 8) {
    std::memcpy(d, s, 8);
    s += 8;
    d += 8;
    n -= 8;
  }
  if (n >= 4) {
    std::memcpy(d, s, 4);
    s += 4;
    d += 4;
    n -= 4;
  }
  if (n >= 2) {
    std::memcpy(d, s, 2);
    s += 2;
    d += 2;
    n -= 2;
  }
  if (n != 0) *d = *s;
}

// The result is 1..16 and never 0: an address ending in 5 gives 11, an aligned one gives 16. One
// 16-byte store at p therefore covers all the bytes skipped.
inline size_t toNextBoundary(const void* p) { return 16 - (reinterpret_cast<uintptr_t>(p) & 15u); }

// Needs n >= 16 for the first store; both callers pass at least 64, so n stays at 48 or more after
// the head is taken off and cannot wrap.
void copyLong(const uint8_t* s, uint8_t* d, size_t n, bool streaming) {
  // Align the destination: one unaligned store covers the head, then both pointers
  // move to the destination's next 16-byte boundary (a few bytes are stored twice).
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
  const size_t head = toNextBoundary(d);
  s += head;
  d += head;
  n -= head;
  // Streaming stores fault on an address that is not 16-byte aligned, so they depend on the head
  // step above. Loads stay unaligned because the source may have a different offset.
  if (streaming) {
    for (; n >= 64; n -= 64, s += 64, d += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(d), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 48), e);
    }
    // Non-temporal stores are weakly ordered; the fence puts them ahead of any store that follows.
    _mm_sfence();
  } else {
    for (; n >= 64; n -= 64, s += 64, d += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
      _mm_store_si128(reinterpret_cast<__m128i*>(d), a);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 16), b);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 32), c);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 48), e);
    }
  }
  copySmall(s, d, n);
}

}  // namespace

void copyRowKernel(const uint8_t* source, uint8_t* destination, size_t length, bool streaming) {
  if (length < 64) {
    copySmall(source, destination, length);
  } else {
    copyLong(source, destination, length, streaming);
  }
}

void* copyBytesKernel(const void* source, void* destination, size_t length) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  if (length < 64) {
    copySmall(s, d, length);
  } else {
    copyLong(s, d, length, false);
  }
  return destination;
}

void* zeroBytesKernel(void* destination, size_t length) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  const __m128i zero = _mm_setzero_si128();
  if (length >= 64) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), zero);
    const size_t head = toNextBoundary(d);
    d += head;
    length -= head;
    for (; length >= 64; length -= 64, d += 64) {
      _mm_store_si128(reinterpret_cast<__m128i*>(d), zero);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 16), zero);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 32), zero);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + 48), zero);
    }
  }
  // Serves both the rest of a long run and a run that was below 64 from the start.
  for (; length >= 16; length -= 16, d += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(d), zero);
  if (length >= 8) {
    // Overlapping 8-byte stores finish the last 8..15 bytes.
    std::memset(d, 0, 8);
    // With 11 bytes left, the two stores cover bytes 0..7 and 3..10.
    std::memset(d + length - 8, 0, 8);
  } else {
    std::memset(d, 0, length);
  }
  return destination;
}

int32_t* fillInt32Kernel(int32_t value, int32_t* array, int32_t count) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(array);
  std::memcpy(bytes, &value, 4);
  // The vector path stores 16 bytes at once and so needs four entries; fewer are written one by
  // one. memcpy is used because the array may not be aligned for int32_t.
  if (count < 4) {
    for (int32_t i = 1; i < count; ++i) std::memcpy(bytes + 4 * static_cast<size_t>(i), &value, 4);
    return array;
  }
  const size_t total = 4 * static_cast<size_t>(count);
  const __m128i splat = _mm_set1_epi32(value);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), splat);
  // The aligned body starts at a byte that may fall inside an entry: its vector is
  // the value rotated by that byte phase (little-endian), so every byte lands right.
  const size_t head = toNextBoundary(bytes);
  const uint32_t phase = static_cast<uint32_t>(head & 3u);
  const uint32_t raw = static_cast<uint32_t>(value);
  // With an array address ending in 1, head is 15 and phase 3, so the body starts at the last byte
  // of entry 3. The value 0x44332211 becomes 0x33221144, stored as 44 11 22 33. Phase 0 is kept
  // apart because a shift by 32 is undefined.
  const uint32_t rotated = phase == 0 ? raw : (raw >> (8 * phase)) | (raw << (32 - 8 * phase));
  const __m128i body = _mm_set1_epi32(static_cast<int32_t>(rotated));
  size_t at = head;
  for (; at + 64 <= total; at += 64) {
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes + at), body);
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes + at + 16), body);
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes + at + 32), body);
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes + at + 48), body);
  }
  for (; at + 16 <= total; at += 16) _mm_store_si128(reinterpret_cast<__m128i*>(bytes + at), body);
  // The last four entries, whole.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + total - 16), splat);
  return array;
}

PRIMITIVE_STATUS copyBytes(const void* source, void* destination, int32_t length) {
  if (source == nullptr || destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (length <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  copyBytesKernel(source, destination, static_cast<size_t>(length));
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS zeroBytes(void* destination, int32_t length) {
  if (destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (length <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  zeroBytesKernel(destination, static_cast<size_t>(length));
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS zeroInt16(int16_t* array, int32_t count) {
  if (array == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (count <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  // The count is widened before doubling, so the byte length cannot overflow.
  zeroBytesKernel(array, 2 * static_cast<size_t>(count));
  return PRIMITIVE_STATUS_OK;
}

// Returns OK even when nothing is stored, unlike the zeroing calls, which reject a count of 0 or
// less.
PRIMITIVE_STATUS fillInt32(int32_t value, int32_t* array, int32_t count) {
  // The kernel always stores one entry; a count of 0 or less must store none.
  if (count > 0) fillInt32Kernel(value, array, count);
  return PRIMITIVE_STATUS_OK;
}
