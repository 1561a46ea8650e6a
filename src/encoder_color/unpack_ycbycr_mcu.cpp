// Packed Y Cb Y Cr to planar 4:2:2: the low byte of each 16-bit lane is luma, the
// high byte alternates Cb and Cr; packing the high bytes and splitting once more
// separates the two chroma planes.
#include "encoder_color/unpack_ycbycr_mcu.h"

#include <emmintrin.h>

#include <cstddef>

namespace {

void unpackRows(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr) {
  const __m128i mask = _mm_set1_epi16(0x00FF);
  const __m128i shift = _mm_set1_epi16(128);
  for (int row = 0; row < 8; ++row, tile += pitch) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tile));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tile + 16));
    const __m128i chroma = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    auto put = [](int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
    put(y + 8 * row, _mm_sub_epi16(_mm_and_si128(a, mask), shift));
    put(y + 64 + 8 * row, _mm_sub_epi16(_mm_and_si128(b, mask), shift));
    put(cb + 8 * row, _mm_sub_epi16(_mm_and_si128(chroma, mask), shift));
    put(cr + 8 * row, _mm_sub_epi16(_mm_srli_epi16(chroma, 8), shift));
  }
}

}  // namespace

void unpackYcbycrToMcu422Simd(const uint8_t* tile, ptrdiff_t pitch, MCU_WRITE_PLANES planes) {
  unpackRows(tile, pitch, planes[0], planes[1], planes[2]);
}

PRIMITIVE_STATUS unpackYcbycrToMcu422(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  if (tile == nullptr || planes == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (pitch <= 0) return PRIMITIVE_STATUS_BAD_STEP;
  if (planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  unpackYcbycrToMcu422Simd(tile, pitch, planes);
  return PRIMITIVE_STATUS_OK;
}
