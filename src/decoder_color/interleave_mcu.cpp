// Planar to interleaved 3-byte MCU kernels.
//
// SSE2: the saturating add of 128 followed by the unsigned saturating pack gives
// clamp(s + 128, 0, 255) for every 16-bit s. Three vectors of eight words a, b, c
// become the 24 words a0 b0 c0 a1 ... c7 by pairing them into 32-bit lanes
// (a_i b_i), (b_i c_i) and (c_i a_i+1), which appear in the output in the cycle
//   AB0 CA0 BC1 AB2 | CA2 BC3 AB4 CA4 | BC5 AB6 CA6 BC7
// and are gathered with byte shifts and 32/64-bit unpacks.
#include "decoder_color/interleave_mcu.h"

#include "decoder_color/word_spread.h"
#include "primitives/mcu_sampling.h"

#include <emmintrin.h>

#include <cstddef>

namespace {

// Turns the separate sample blocks of one MCU into rows of 3-byte pixels. The checked entries go
// through interleaveEntry, which validates its arguments and then picks an SSE2 kernel or the
// scalar loop by plane alignment. In the kernels, samples are level-shifted as words on loading,
// woven by interleave3 (or spread by repeatMcu444Simd) and narrowed to bytes only at the store, so
// clamping happens last. The add here must saturate: 32767 + 128 stays 32767 and packs to 255,
// where a wrapping add would turn negative and pack to 0.
inline __m128i loadShifted(const int16_t* p) {
  return _mm_adds_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi16(128));
}

inline void storeU(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The 24 woven words of eight pixels, in output order. They are still 16-bit, so two of these
// vectors pack into one 16-byte store and a vector left over can share a store with a neighbour.
struct WORDS24 {
  __m128i o0, o1, o2;
};

inline WORDS24 interleave3(__m128i a, __m128i b, __m128i c) {
  const __m128i ab_lo = _mm_unpacklo_epi16(a, b), ab_hi = _mm_unpackhi_epi16(a, b);
  const __m128i bc_lo = _mm_unpacklo_epi16(b, c), bc_hi = _mm_unpackhi_epi16(b, c);
  // Moves a up by one word so that c_i pairs with a_i+1. The zero shifted in lands beside c7 in
  // the last lane of ca_hi, which no output vector takes.
  const __m128i a_next = _mm_srli_si128(a, 2);
  const __m128i ca_lo = _mm_unpacklo_epi16(c, a_next), ca_hi = _mm_unpackhi_epi16(c, a_next);
  // Byte shifts bring the wanted 32-bit lane to the bottom, since the unpacks take low lanes. Here
  // bc_lo shifted by 4 starts at (b1 c1) and ab_lo shifted by 8 at (a2 b2), giving AB0 CA0 BC1
  // AB2.
  const __m128i o0 = _mm_unpacklo_epi64(
      _mm_unpacklo_epi32(ab_lo, ca_lo),
      _mm_unpacklo_epi32(_mm_srli_si128(bc_lo, 4), _mm_srli_si128(ab_lo, 8)));
  const __m128i o1 = _mm_unpacklo_epi64(
      _mm_unpacklo_epi32(_mm_srli_si128(ca_lo, 8), _mm_srli_si128(bc_lo, 12)),
      _mm_unpacklo_epi32(ab_hi, ca_hi));
  const __m128i o2 = _mm_unpacklo_epi64(
      _mm_unpacklo_epi32(_mm_srli_si128(bc_hi, 4), _mm_srli_si128(ab_hi, 8)),
      _mm_unpacklo_epi32(_mm_srli_si128(ca_hi, 8), _mm_srli_si128(bc_hi, 12)));
  return {o0, o1, o2};
}

// One 16-pixel row: component 0 from the same row of the left and right blocks,
// components 1 and 2 from one row of eight samples, each doubled horizontally.
inline void subsampledRow(const int16_t* c0_left, __m128i c1, __m128i c2, uint8_t* dst) {
  const WORDS24 l = interleave3(loadShifted(c0_left), _mm_unpacklo_epi16(c1, c1),
                                _mm_unpacklo_epi16(c2, c2));
  // The right half reads component 0 one block on, 64 samples later, and takes chroma samples 4 to
  // 7 from the high unpacks.
  const WORDS24 r = interleave3(loadShifted(c0_left + 64), _mm_unpackhi_epi16(c1, c1),
                                _mm_unpackhi_epi16(c2, c2));
  storeU(dst, _mm_packus_epi16(l.o0, l.o1));
  // Eight pixels fill 24 bytes, so the middle store joins the last 8 bytes of the left half to the
  // first 8 of the right; the row is 48 bytes in three stores.
  storeU(dst + 16, _mm_packus_epi16(l.o2, r.o0));
  storeU(dst + 32, _mm_packus_epi16(r.o1, r.o2));
}

// Widens before adding, so 32767 gives 32895 and clamps to 255, as the saturating vector add and
// pack do.
inline uint8_t clampShifted(int16_t s) {
  const int32_t v = static_cast<int32_t>(s) + 128;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

template <MCU_SAMPLING kSampling>
void interleaveScalar(const int16_t* c0, const int16_t* c1, const int16_t* c2, uint8_t* dst,
                      ptrdiff_t pitch) {
  constexpr int kWidth = mcuSamplingWidth(kSampling);
  constexpr int kHeight = mcuSamplingHeight(kSampling);
  for (int row = 0; row < kHeight; ++row, dst += pitch) {
    for (int x = 0; x < kWidth; ++x) {
      // Finds the block first, then the sample within it. For 16x16, row 9 and x 10 give block 1 *
      // 2 + 1 = 3 and index 192 + 8 + 2 = 202.
      const int first = 64 * ((row / 8) * (kWidth / 8) + x / 8) + 8 * (row % 8) + x % 8;
      // Scales the pixel position down to the single 8x8 chroma block. The same pixel gives row 72
      // / 16 = 4 and column 80 / 16 = 5, index 37; at full size the scaling changes nothing.
      const int other = 8 * (row * 8 / kHeight) + x * 8 / kWidth;
      dst[3 * x] = clampShifted(c0[first]);
      dst[3 * x + 1] = clampShifted(c1[other]);
      dst[3 * x + 2] = clampShifted(c2[other]);
    }
  }
}

template <MCU_SAMPLING kSampling>
PRIMITIVE_STATUS interleaveEntry(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  if (planes == nullptr || destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  // The array pointer has to be tested before its elements are read. Only the first three are
  // used, so a fourth component is ignored.
  if (planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  if (pitch <= 0) return PRIMITIVE_STATUS_BAD_STEP;
  const int16_t* c0 = planes[0];
  const int16_t* c1 = planes[1];
  const int16_t* c2 = planes[2];
  // The kernels load with _mm_load_si128, which faults on an unaligned address, so one unaligned
  // plane sends the whole MCU to the scalar loop. The destination's alignment does not matter.
  if (isAligned16(c0) && isAligned16(c1) && isAligned16(c2)) {
    const uint32_t step = static_cast<uint32_t>(pitch);
    if constexpr (kSampling == MCU_SAMPLING::k444) interleaveMcu444Simd(c0, c1, c2, destination, step);
    if constexpr (kSampling == MCU_SAMPLING::k422) interleaveMcu422Simd(c0, c1, c2, destination, step);
    if constexpr (kSampling == MCU_SAMPLING::k420) interleaveMcu420Simd(c0, c1, c2, destination, step);
  } else {
    interleaveScalar<kSampling>(c0, c1, c2, destination, pitch);
  }
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

void interleaveMcu444Simd(const int16_t* c0, const int16_t* c1, const int16_t* c2,
                          uint8_t* destination, uint32_t pitch) {
  const ptrdiff_t step = pitch;
  for (int row = 0; row < 8; row += 2) {
    const WORDS24 a = interleave3(loadShifted(c0 + 8 * row), loadShifted(c1 + 8 * row),
                                  loadShifted(c2 + 8 * row));
    const WORDS24 b = interleave3(loadShifted(c0 + 8 * row + 8), loadShifted(c1 + 8 * row + 8),
                                  loadShifted(c2 + 8 * row + 8));
    uint8_t* first = destination + row * step;
    uint8_t* second = first + step;
    // Each row ends in 8 bytes, so one pack serves the tails of both rows: the low half for the
    // first, the high half for the second. The 8-byte stores keep each row to 24 bytes.
    const __m128i tails = _mm_packus_epi16(a.o2, b.o2);
    storeU(first, _mm_packus_epi16(a.o0, a.o1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(first + 16), tails);
    storeU(second, _mm_packus_epi16(b.o0, b.o1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(second + 16), _mm_srli_si128(tails, 8));
  }
}

void interleaveMcu422Simd(const int16_t* c0, const int16_t* c1, const int16_t* c2,
                          uint8_t* destination, uint32_t pitch) {
  const ptrdiff_t step = pitch;
  for (int row = 0; row < 8; ++row) {
    subsampledRow(c0 + 8 * row, loadShifted(c1 + 8 * row), loadShifted(c2 + 8 * row),
                  destination + row * step);
  }
}

void interleaveMcu420Simd(const int16_t* c0, const int16_t* c1, const int16_t* c2,
                          uint8_t* destination, uint32_t pitch) {
  const ptrdiff_t step = pitch;
  for (int crow = 0; crow < 8; ++crow) {
    const __m128i u = loadShifted(c1 + 8 * crow), v = loadShifted(c2 + 8 * crow);
    // Each chroma row covers two luma rows, and four chroma rows use up a pair of blocks. Chroma
    // row 5 gives 128 + 16 = 144, row 2 of block 2, and writes output rows 10 and 11.
    const int16_t* left = c0 + 128 * (crow / 4) + 16 * (crow % 4);
    uint8_t* dst = destination + 2 * crow * step;
    subsampledRow(left, u, v, dst);
    subsampledRow(left + 8, u, v, dst + step);
  }
}

void repeatMcu444Simd(const int16_t* c0, uint8_t* destination, int32_t pitch) {
  for (int row = 0; row < 8; ++row, destination += pitch) {
    const WORD_TRIPLE w = spreadToThreeBytes(loadShifted(c0 + 8 * row));
    storeU(destination, _mm_packus_epi16(w.v0, w.v1));
    // Packs v2 with itself only to fill the register; the low 8 bytes alone are stored.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + 16), _mm_packus_epi16(w.v2, w.v2));
  }
}

PRIMITIVE_STATUS interleaveMcu444(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return interleaveEntry<MCU_SAMPLING::k444>(planes, destination, pitch);
}
PRIMITIVE_STATUS interleaveMcu422(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return interleaveEntry<MCU_SAMPLING::k422>(planes, destination, pitch);
}
PRIMITIVE_STATUS interleaveMcu420(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return interleaveEntry<MCU_SAMPLING::k420>(planes, destination, pitch);
}
