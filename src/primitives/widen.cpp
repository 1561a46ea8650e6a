// Zero extension of bytes to 16-bit values.
#include "primitives/widen.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// A destination row may start at an odd byte (odd steps are legal), so scalar
// stores go through memcpy rather than a possibly misaligned int16_t store.
inline void storeShort(int16_t* destination, uint8_t value) {
  const int16_t wide = value;
  std::memcpy(destination, &wide, sizeof wide);
}

template <bool kStream>
inline void storeAligned(int16_t* destination, __m128i value) {
  if constexpr (kStream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(destination), value);
  } else {
    _mm_store_si128(reinterpret_cast<__m128i*>(destination), value);
  }
}

// Body over a 16-byte-aligned destination: 32 values per step, then one group
// of 16 if at least 16 remain. Returns how many values were done.
template <bool kStream>
ptrdiff_t widenAlignedBody(const uint8_t* source, int16_t* destination, ptrdiff_t count) {
  const __m128i zero = _mm_setzero_si128();
  ptrdiff_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 16));
    storeAligned<kStream>(destination + i, _mm_unpacklo_epi8(a, zero));
    storeAligned<kStream>(destination + i + 8, _mm_unpackhi_epi8(a, zero));
    storeAligned<kStream>(destination + i + 16, _mm_unpacklo_epi8(b, zero));
    storeAligned<kStream>(destination + i + 24, _mm_unpackhi_epi8(b, zero));
  }
  if (i + 16 <= count) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    storeAligned<kStream>(destination + i, _mm_unpacklo_epi8(a, zero));
    storeAligned<kStream>(destination + i + 8, _mm_unpackhi_epi8(a, zero));
    i += 16;
  }
  return i;
}

// Body for a destination at an odd address, which never reaches a 16-byte boundary.
ptrdiff_t widenUnalignedBody(const uint8_t* source, int16_t* destination, ptrdiff_t count) {
  const __m128i zero = _mm_setzero_si128();
  ptrdiff_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_unpacklo_epi8(a, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i + 8), _mm_unpackhi_epi8(a, zero));
  }
  return i;
}

}  // namespace

void widenBytesToShortsRow(const uint8_t* source, int16_t* destination, ptrdiff_t count,
                           int32_t streaming) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(destination);
  ptrdiff_t done = 0;
  if ((address & 1u) != 0) {
    done = widenUnalignedBody(source, destination, count);
  } else {
    // Scalar head up to the first 16-byte boundary, never past count.
    ptrdiff_t head = static_cast<ptrdiff_t>(((16u - (address & 15u)) & 15u) / 2u);
    if (head > count) head = count;
    for (; done < head; ++done) storeShort(destination + done, source[done]);
    if (streaming != 0) {
      done += widenAlignedBody<true>(source + done, destination + done, count - done);
      _mm_sfence();
    } else {
      done += widenAlignedBody<false>(source + done, destination + done, count - done);
    }
  }
  for (; done < count; ++done) storeShort(destination + done, source[done]);
}

PRIMITIVE_STATUS widenBytesToShorts(const uint8_t* source, int32_t sourceStep,
                                    int16_t* destination, int32_t destinationStep,
                                    REGION_SIZE size) {
  if (source == nullptr || destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  const int32_t width = regionWidth(size);
  const int32_t height = regionHeight(size);
  if (width <= 0 || height <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  if (sourceStep <= 0 || destinationStep <= 0) return PRIMITIVE_STATUS_BAD_STEP;

  // Contiguous rows on both sides: one run over the whole region.
  if (sourceStep == width && static_cast<int64_t>(destinationStep) == 2 * int64_t{sourceStep}) {
    widenBytesToShortsRow(source, destination, static_cast<ptrdiff_t>(width) * height, 0);
    return PRIMITIVE_STATUS_OK;
  }
  const uint8_t* sourceRow = source;
  uint8_t* destinationRow = reinterpret_cast<uint8_t*>(destination);
  for (int32_t y = 0; y < height; ++y) {
    widenBytesToShortsRow(sourceRow, reinterpret_cast<int16_t*>(destinationRow), width, 0);
    sourceRow += sourceStep;
    destinationRow += destinationStep;
  }
  return PRIMITIVE_STATUS_OK;
}
