// Packed Y0 Cb Y1 Cr output of a 16x8 MCU sampled 2x1, 1x1, 1x1.
#include "decoder_color/pack_ycbycr_mcu.h"

#include <emmintrin.h>

#include <cstddef>

namespace {

// Writes a 16x8 MCU as rows of eight 4-byte groups, each holding two luma samples and the chroma
// pair they share. The checked entry tests pointers and pitch, then chooses SSE2 or scalar by
// plane alignment; the SSE2 wrapper in turn chooses the store type. Samples are shifted by 128
// with saturation here, then clamped when packed to bytes.
inline __m128i loadShifted(const int16_t* p) {
  return _mm_adds_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi16(128));
}

// kAligned selects the store instruction at compile time; the loads need 16-byte-aligned planes in
// both forms.
template <bool kAligned>
void packSimd(const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* dst,
              ptrdiff_t pitch) {
  for (int row = 0; row < 8; ++row, dst += pitch) {
    const __m128i u = loadShifted(cb + 8 * row), v = loadShifted(cr + 8 * row);
    const __m128i y_left = loadShifted(y + 8 * row), y_right = loadShifted(y + 64 + 8 * row);
    const __m128i uv_lo = _mm_unpacklo_epi16(u, v);  // Cb0 Cr0 .. Cb3 Cr3
    const __m128i uv_hi = _mm_unpackhi_epi16(u, v);  // Cb4 Cr4 .. Cb7 Cr7
    // Y0 Cb0 Y1 Cr0 Y2 Cb1 Y3 Cr1 | Y4 Cb2 Y5 Cr2 Y6 Cb3 Y7 Cr3, then the right block.
    const __m128i first = _mm_packus_epi16(_mm_unpacklo_epi16(y_left, uv_lo),
                                           _mm_unpackhi_epi16(y_left, uv_lo));
    const __m128i second = _mm_packus_epi16(_mm_unpacklo_epi16(y_right, uv_hi),
                                            _mm_unpackhi_epi16(y_right, uv_hi));
    if constexpr (kAligned) {
      _mm_store_si128(reinterpret_cast<__m128i*>(dst), first);
      _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16), second);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), first);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), second);
    }
  }
}

inline uint8_t clampShifted(int16_t s) {
  const int32_t v = static_cast<int32_t>(s) + 128;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void packScalar(const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* dst,
                ptrdiff_t pitch) {
  for (int row = 0; row < 8; ++row, dst += pitch) {
    for (int k = 0; k < 8; ++k) {
      // k counts pixel pairs, four to a block. Pair 5 is pixels 10 and 11: block 1, column 2,
      // written to bytes 20 to 23 with chroma sample 5.
      const int16_t* luma = y + 64 * (k / 4) + 8 * row + 2 * (k % 4);
      dst[4 * k] = clampShifted(luma[0]);
      dst[4 * k + 1] = clampShifted(cb[8 * row + k]);
      dst[4 * k + 2] = clampShifted(luma[1]);
      dst[4 * k + 3] = clampShifted(cr[8 * row + k]);
    }
  }
}

}  // namespace

void packMcu422ToYcbycrSimd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                            uint8_t* destination, uint32_t pitch) {
  // Both tests are needed: an aligned first row stays aligned after each step only if the pitch is
  // a multiple of 16, and an aligned store faults otherwise.
  if (isAligned16(destination) && (pitch & 15u) == 0) {
    packSimd<true>(y, cb, cr, destination, pitch);
  } else {
    packSimd<false>(y, cb, cr, destination, pitch);
  }
}

PRIMITIVE_STATUS packMcu422ToYcbycr(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  if (planes == nullptr || destination == nullptr || planes[0] == nullptr ||
      planes[1] == nullptr || planes[2] == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  // Rejecting zero and negative values also keeps the later cast to unsigned from changing the
  // pitch.
  if (pitch <= 0) return PRIMITIVE_STATUS_BAD_STEP;
  if (isAligned16(planes[0]) && isAligned16(planes[1]) && isAligned16(planes[2])) {
    packMcu422ToYcbycrSimd(planes[0], planes[1], planes[2], destination,
                           static_cast<uint32_t>(pitch));
  } else {
    packScalar(planes[0], planes[1], planes[2], destination, pitch);
  }
  return PRIMITIVE_STATUS_OK;
}
