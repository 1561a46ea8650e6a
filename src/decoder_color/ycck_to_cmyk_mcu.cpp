// YCCK to CMYK MCU converters.
//
// SSE2: eight 16-bit lanes per vector. The chroma terms are pairwise
// multiply-adds into 32-bit lanes with the level shift and a rounding half folded
// in: red (Cr, 4096) . (11485, 257) >> 13, blue (Cb, 4096) . (14516, 257) >> 13,
// green ((Cb, Cr) . (5638, 11700) - 127.5 * 2^14) >> 14. Channel bytes come from
// unsigned saturating packs and are woven into C,M,Y,K order by two rounds of
// unpacks, 16 bytes (4 pixels) per store.
#include "decoder_color/ycck_to_cmyk_mcu.h"

#include <emmintrin.h>

#include <cstddef>

#include "primitives/mcu_sampling.h"

namespace {

inline __m128i load(const int16_t* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

template <bool kAligned>
inline void store(uint8_t* p, __m128i v) {
  if constexpr (kAligned) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
}

struct CONSTANTS {
  __m128i red_weights = _mm_setr_epi16(11485, 257, 11485, 257, 11485, 257, 11485, 257);
  __m128i blue_weights = _mm_setr_epi16(14516, 257, 14516, 257, 14516, 257, 14516, 257);
  __m128i green_weights = _mm_setr_epi16(5638, 11700, 5638, 11700, 5638, 11700, 5638, 11700);
  __m128i four_k = _mm_set1_epi16(4096);
  __m128i green_bias = _mm_set1_epi32(2088960);  // 127.5 * 2^14
  __m128i v255 = _mm_set1_epi16(255);
  __m128i v128 = _mm_set1_epi16(128);
};

// The three 32-bit terms of four chroma samples (lanes 0..3 of cb and cr as
// selected by `unpack`).
struct TERMS32 {
  __m128i red, green, blue;
};

template <bool kHigh>
inline TERMS32 terms32(__m128i cb, __m128i cr, const CONSTANTS& c) {
  const __m128i cr_k = kHigh ? _mm_unpackhi_epi16(cr, c.four_k) : _mm_unpacklo_epi16(cr, c.four_k);
  const __m128i cb_k = kHigh ? _mm_unpackhi_epi16(cb, c.four_k) : _mm_unpacklo_epi16(cb, c.four_k);
  const __m128i cb_cr = kHigh ? _mm_unpackhi_epi16(cb, cr) : _mm_unpacklo_epi16(cb, cr);
  return {_mm_srai_epi32(_mm_madd_epi16(cr_k, c.red_weights), 13),
          _mm_srai_epi32(_mm_sub_epi32(_mm_madd_epi16(cb_cr, c.green_weights), c.green_bias), 14),
          _mm_srai_epi32(_mm_madd_epi16(cb_k, c.blue_weights), 13)};
}

// Low 16 bits of each 32-bit term, duplicated into both halves of its lane: one
// term per chroma sample becomes one term per pixel of a horizontally doubled row.
inline __m128i lowWordTwice(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 0, 0)),
                             _MM_SHUFFLE(2, 2, 0, 0));
}

// Eight pixels' 16-bit channel terms.
struct TERMS16 {
  __m128i red, green, blue;
};

// C, M, Y as 16-bit values before the clamp, and the K byte value.
struct CMYK16 {
  __m128i c, m, y, k;
};

inline CMYK16 toCmyk(__m128i luma, __m128i k, const TERMS16& t, const CONSTANTS& c) {
  return {_mm_sub_epi16(c.v255, _mm_add_epi16(luma, t.red)),
          _mm_sub_epi16(c.v255, _mm_sub_epi16(luma, t.green)),
          _mm_sub_epi16(c.v255, _mm_add_epi16(luma, t.blue)), _mm_add_epi16(k, c.v128)};
}

// Sixteen pixels (a then b) into 64 bytes.
template <bool kAligned>
inline void storeSixteen(const CMYK16& a, const CMYK16& b, uint8_t* dst) {
  const __m128i c = _mm_packus_epi16(a.c, b.c);
  const __m128i m = _mm_packus_epi16(a.m, b.m);
  const __m128i y = _mm_packus_epi16(a.y, b.y);
  const __m128i k = _mm_packus_epi16(a.k, b.k);
  const __m128i cm_lo = _mm_unpacklo_epi8(c, m), cm_hi = _mm_unpackhi_epi8(c, m);
  const __m128i yk_lo = _mm_unpacklo_epi8(y, k), yk_hi = _mm_unpackhi_epi8(y, k);
  store<kAligned>(dst, _mm_unpacklo_epi16(cm_lo, yk_lo));
  store<kAligned>(dst + 16, _mm_unpackhi_epi16(cm_lo, yk_lo));
  store<kAligned>(dst + 32, _mm_unpacklo_epi16(cm_hi, yk_hi));
  store<kAligned>(dst + 48, _mm_unpackhi_epi16(cm_hi, yk_hi));
}

// Eight pixels into 32 bytes.
template <bool kAligned>
inline void storeEight(const CMYK16& a, uint8_t* dst) {
  const __m128i cm = _mm_packus_epi16(a.c, a.m);  // C0..C7 M0..M7
  const __m128i yk = _mm_packus_epi16(a.y, a.k);
  const __m128i cm_i = _mm_unpacklo_epi8(cm, _mm_unpackhi_epi64(cm, cm));
  const __m128i yk_i = _mm_unpacklo_epi8(yk, _mm_unpackhi_epi64(yk, yk));
  store<kAligned>(dst, _mm_unpacklo_epi16(cm_i, yk_i));
  store<kAligned>(dst + 16, _mm_unpackhi_epi16(cm_i, yk_i));
}

template <bool kAligned>
void cmyk444Simd(const int16_t* y, const int16_t* cb, const int16_t* cr, const int16_t* k,
                 uint8_t* dst, ptrdiff_t pitch) {
  const CONSTANTS c;
  for (int row = 0; row < 8; ++row, dst += pitch) {
    const __m128i vcb = load(cb + 8 * row), vcr = load(cr + 8 * row);
    const TERMS32 lo = terms32<false>(vcb, vcr, c);
    const TERMS32 hi = terms32<true>(vcb, vcr, c);
    // 4:4:4 saturates each term to 16 bits.
    const TERMS16 t{_mm_packs_epi32(lo.red, hi.red), _mm_packs_epi32(lo.green, hi.green),
                    _mm_packs_epi32(lo.blue, hi.blue)};
    storeEight<kAligned>(toCmyk(load(y + 8 * row), load(k + 8 * row), t, c), dst);
  }
}

// One 16-pixel row of a subsampled MCU: the chroma terms of its eight chroma
// samples (lo: samples 0..3 for pixels 0..7, hi: 4..7 for pixels 8..15), the luma
// and K rows of the left and the right block.
struct CHROMA_ROW {
  TERMS16 left, right;
};

inline CHROMA_ROW chromaRow(const int16_t* cb, const int16_t* cr, const CONSTANTS& c) {
  const __m128i vcb = load(cb), vcr = load(cr);
  const TERMS32 lo = terms32<false>(vcb, vcr, c);
  const TERMS32 hi = terms32<true>(vcb, vcr, c);
  return {{lowWordTwice(lo.red), lowWordTwice(lo.green), lowWordTwice(lo.blue)},
          {lowWordTwice(hi.red), lowWordTwice(hi.green), lowWordTwice(hi.blue)}};
}

template <bool kAligned>
inline void subsampledRow(const CHROMA_ROW& t, const int16_t* y_left, const int16_t* k_left,
                          uint8_t* dst, const CONSTANTS& c) {
  storeSixteen<kAligned>(toCmyk(load(y_left), load(k_left), t.left, c),
                         toCmyk(load(y_left + 64), load(k_left + 64), t.right, c), dst);
}

template <bool kAligned>
void cmyk422Simd(const int16_t* y, const int16_t* cb, const int16_t* cr, const int16_t* k,
                 uint8_t* dst, ptrdiff_t pitch) {
  const CONSTANTS c;
  for (int row = 0; row < 8; ++row, dst += pitch) {
    subsampledRow<kAligned>(chromaRow(cb + 8 * row, cr + 8 * row, c), y + 8 * row, k + 8 * row,
                            dst, c);
  }
}

template <bool kAligned>
void cmyk420Simd(const int16_t* y, const int16_t* cb, const int16_t* cr, const int16_t* k,
                 uint8_t* dst, ptrdiff_t pitch) {
  const CONSTANTS c;
  for (int crow = 0; crow < 8; ++crow, dst += 2 * pitch) {
    const CHROMA_ROW t = chromaRow(cb + 8 * crow, cr + 8 * crow, c);
    // Output rows 2 crow and 2 crow + 1 lie in Y/K blocks 0, 1 (upper half) or
    // 2, 3 (lower half), at block rows 2 (crow mod 4) and the one below.
    const ptrdiff_t base = 128 * (crow / 4) + 16 * (crow % 4);
    subsampledRow<kAligned>(t, y + base, k + base, dst, c);
    subsampledRow<kAligned>(t, y + base + 8, k + base + 8, dst + pitch, c);
  }
}

// Aligned stores need every row start aligned: the destination and the pitch.
inline bool rowsAligned(const uint8_t* dst, uint32_t pitch) {
  return isAligned16(dst) && (pitch & 15u) == 0;
}

// Scalar path: 32-bit two's-complement arithmetic written with unsigned wraps.
inline int32_t wrapMul(int32_t weight, int32_t sample) {
  return static_cast<int32_t>(static_cast<uint32_t>(weight) * static_cast<uint32_t>(sample));
}

inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t clampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

template <MCU_SAMPLING kSampling>
void cmykScalar(const int16_t* y, const int16_t* cb, const int16_t* cr, const int16_t* k,
                uint8_t* dst, ptrdiff_t pitch) {
  constexpr int kWidth = mcuSamplingWidth(kSampling);
  constexpr int kHeight = mcuSamplingHeight(kSampling);
  for (int row = 0; row < kHeight; ++row, dst += pitch) {
    for (int x = 0; x < kWidth; ++x) {
      int luma_index, chroma_index;
      if constexpr (kSampling == MCU_SAMPLING::k444) {
        luma_index = 8 * row + x;
        chroma_index = 8 * row + x;
      } else if constexpr (kSampling == MCU_SAMPLING::k422) {
        luma_index = 64 * (x / 8) + 8 * row + x % 8;
        chroma_index = 8 * row + x / 2;
      } else {
        luma_index = 128 * (row / 8) + 64 * (x / 8) + 8 * (row % 8) + x % 8;
        chroma_index = 8 * (row / 2) + x / 2;
      }
      const int32_t l = y[luma_index], u = cb[chroma_index], v = cr[chroma_index];
      const int32_t red = wrapAdd(wrapMul(91881, v) >> 16, l + 128);
      const int32_t green = wrapAdd(wrapAdd(wrapMul(-22554, u), wrapMul(-46802, v)) >> 16, l + 128);
      const int32_t blue = wrapAdd(wrapMul(116130, u) >> 16, l + 128);
      uint8_t* p = dst + 4 * x;
      p[0] = static_cast<uint8_t>(255 - clampByte(red));
      p[1] = static_cast<uint8_t>(255 - clampByte(green));
      p[2] = static_cast<uint8_t>(255 - clampByte(blue));
      p[3] = static_cast<uint8_t>(k[luma_index] + 128);  // low 8 bits: K wraps here
    }
  }
}

template <MCU_SAMPLING kSampling>
PRIMITIVE_STATUS cmykEntry(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  if (planes == nullptr || destination == nullptr || planes[0] == nullptr ||
      planes[1] == nullptr || planes[2] == nullptr || planes[3] == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  if (pitch <= 0) return PRIMITIVE_STATUS_BAD_STEP;
  const int16_t* y = planes[0];
  const int16_t* cb = planes[1];
  const int16_t* cr = planes[2];
  const int16_t* k = planes[3];
  if (isAligned16(y) && isAligned16(cb) && isAligned16(cr) && isAligned16(k)) {
    const uint32_t step = static_cast<uint32_t>(pitch);
    if constexpr (kSampling == MCU_SAMPLING::k444) ycckToCmykMcu444Simd(y, cb, cr, k, destination, step);
    if constexpr (kSampling == MCU_SAMPLING::k422) ycckToCmykMcu422Simd(y, cb, cr, k, destination, step);
    if constexpr (kSampling == MCU_SAMPLING::k420) ycckToCmykMcu420Simd(y, cb, cr, k, destination, step);
  } else {
    cmykScalar<kSampling>(y, cb, cr, k, destination, pitch);
  }
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

void ycckToCmykMcu444Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                          const int16_t* k, uint8_t* destination, uint32_t pitch) {
  if (rowsAligned(destination, pitch)) {
    cmyk444Simd<true>(y, cb, cr, k, destination, pitch);
  } else {
    cmyk444Simd<false>(y, cb, cr, k, destination, pitch);
  }
}

void ycckToCmykMcu422Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                          const int16_t* k, uint8_t* destination, uint32_t pitch) {
  if (rowsAligned(destination, pitch)) {
    cmyk422Simd<true>(y, cb, cr, k, destination, pitch);
  } else {
    cmyk422Simd<false>(y, cb, cr, k, destination, pitch);
  }
}

void ycckToCmykMcu420Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                          const int16_t* k, uint8_t* destination, uint32_t pitch) {
  if (rowsAligned(destination, pitch)) {
    cmyk420Simd<true>(y, cb, cr, k, destination, pitch);
  } else {
    cmyk420Simd<false>(y, cb, cr, k, destination, pitch);
  }
}

PRIMITIVE_STATUS ycckToCmykMcu444(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return cmykEntry<MCU_SAMPLING::k444>(planes, destination, pitch);
}
PRIMITIVE_STATUS ycckToCmykMcu422(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return cmykEntry<MCU_SAMPLING::k422>(planes, destination, pitch);
}
PRIMITIVE_STATUS ycckToCmykMcu420(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return cmykEntry<MCU_SAMPLING::k420>(planes, destination, pitch);
}
